#pragma once

// Answers for the modal message boxes and menus a test's click opens: they
// are found while their own event loop runs, read, pictured and answered.

#include "SettingsFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace settingstest {

/** Answers the next modal message box with the button of that text, noting what it showed. */
struct BoxAnswer
{
    QString button;
    QString title;
    QString text;
    QString informative;
    QString defaultButton;
    QStringList buttons;
    QString shot; // file name of a picture of the box, or empty
    bool seen = false;
    QObject guard; // ends the polling with the answer

    void arm()
    {
        QTimer::singleShot(0, &guard, [this] { poll(); });
    }

    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, &guard, [this] { poll(); });
            return;
        }
        seen = true;
        title = box->windowTitle();
        text = box->text();
        informative = box->informativeText();
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            buttons << b->text().remove(QLatin1Char('&'));
            if (b->text().remove(QLatin1Char('&')) == button)
                chosen = b;
        }
        if (!shot.isEmpty())
            saveShot(box, shot);
        if (chosen)
            chosen->click();
        else
            box->reject();
    }
};

/** Answers the next popup menu with the action of that text ("" closes it), noting its actions. */
struct MenuAnswer
{
    QString action;
    QStringList enabled;
    QStringList disabled;
    QStringList checked;
    bool seen = false;
    QObject guard;

    void arm()
    {
        QTimer::singleShot(0, &guard, [this] { poll(); });
    }

    void poll()
    {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            QTimer::singleShot(10, &guard, [this] { poll(); });
            return;
        }
        seen = true;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            (a->isEnabled() ? enabled : disabled) << a->text();
            if (a->isChecked())
                checked << a->text();
            if (a->text() == action)
                chosen = a;
        }
        if (chosen && chosen->isEnabled()) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    }
};

} // namespace settingstest
