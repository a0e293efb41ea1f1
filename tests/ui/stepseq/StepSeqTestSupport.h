#pragma once
// Helpers shared by the step sequencer's tests.
#include <QElapsedTimer>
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

} // namespace stepseqtest
