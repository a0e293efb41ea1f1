#pragma once
// The measuring thread of an exchange benchmark runs as the engine's audio thread
// does: real-time (FIFO 80, above the host programs' audio threads at 70), so a
// host thread it wakes does not take its core in the middle of the measurement.
// Without real-time rights the thread stays as it was.

#include <pthread.h>
#include <sched.h>

class BenchRealtimeThread
{
public:
    BenchRealtimeThread()
    {
        m_saved = ::pthread_getschedparam(::pthread_self(), &m_policy, &m_param) == 0;
        sched_param p{};
        p.sched_priority = 80;
        m_raised = m_saved && ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &p) == 0;
    }
    ~BenchRealtimeThread()
    {
        if (m_raised)
            ::pthread_setschedparam(::pthread_self(), m_policy, &m_param);
    }
    BenchRealtimeThread(const BenchRealtimeThread&) = delete;
    BenchRealtimeThread& operator=(const BenchRealtimeThread&) = delete;
    bool raised() const { return m_raised; }

private:
    int m_policy = SCHED_OTHER;
    sched_param m_param{};
    bool m_saved = false;
    bool m_raised = false;
};
