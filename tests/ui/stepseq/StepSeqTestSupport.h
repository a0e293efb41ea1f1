#pragma once
// Helpers shared by the step sequencer's tests.
#include "tests/support/MenuTexts.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QString>
#include <QTest>

namespace stepseqtest {

// Runs the event loop until the condition holds; false after `ms`.
template <class Condition>
bool waitFor(Condition condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The action with this text in the menu or any of its submenus, or null.
inline QAction* actionNamed(QMenu* menu, const QString& text) { return nestedMenuAction(menu, text); }

} // namespace stepseqtest
