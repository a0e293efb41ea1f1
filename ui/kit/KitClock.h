#pragma once
// The time base of the kit's moving widgets. Every animation reads time
// through one process-wide source (the monotonic clock by default), so that a
// test can step it. GUI thread only.

#include <QtGlobal>

#include <functional>

namespace kit {

/** The process-wide time source in nanoseconds; replace it to step time. */
std::function<qint64()>& clockSource();

/** Now, in nanoseconds of the clock source. */
qint64 clockNowNs();

/** A QElapsedTimer-like stopwatch on the clock source. */
class Clock
{
public:
    void start() { m_startNs = clockNowNs(); }
    /** Restarts and returns the milliseconds since the previous start. */
    qint64 restart()
    {
        const qint64 now = clockNowNs();
        const qint64 ms = m_startNs < 0 ? 0 : (now - m_startNs) / 1000000;
        m_startNs = now;
        return ms;
    }
    qint64 nsecsElapsed() const { return m_startNs < 0 ? 0 : clockNowNs() - m_startNs; }
    qint64 elapsed() const { return nsecsElapsed() / 1000000; }
    bool isValid() const { return m_startNs >= 0; }
    void invalidate() { m_startNs = -1; }

private:
    qint64 m_startNs = -1;
};

} // namespace kit
