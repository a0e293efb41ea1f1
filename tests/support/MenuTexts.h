#pragma once
// A menu's entries as the user reads them, and one entry by its text.
#include <QAction>
#include <QMenu>
#include <QStringList>

/** The actions' texts in order, "-" for a separator. */
inline QStringList menuTexts(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

/** The first action with this text, or null. */
inline QAction* menuAction(const QMenu& menu, const QString& text)
{
    for (QAction* a : menu.actions())
        if (a->text() == text)
            return a;
    return nullptr;
}
