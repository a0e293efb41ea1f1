#pragma once
// A menu's entries as the user reads them, and one entry by its text (in the
// menu itself or anywhere in its submenus).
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

/** The first action with this text in the menu or its submenus, depth first, or null. */
inline QAction* nestedMenuAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = nestedMenuAction(a->menu(), text))
                return inner;
    }
    return nullptr;
}
