#pragma once
// Waiting on the event loop for a condition, bounded, for the versions tests.

#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace versionstest {

/** Runs the loop until done() holds or ms pass; returns done() at the end. */
inline bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

} // namespace versionstest
