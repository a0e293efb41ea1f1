/*
 * Moves the calling thread up or down, trying the strongest scheduling change first and reporting
 * the first one the system accepts. Nice values go through the kernel's thread id, policies
 * through the caller's pthread handle. To undo a change, take a snapshot on the same thread
 * beforehand and restore it there afterwards, since nothing is remembered between calls.
 */
#include "platform/ThreadPriority.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

int threadId()
{
    return int(::syscall(SYS_gettid));
}

// On Linux the nice value belongs to the thread named by its id.
bool setThreadNice(int value)
{
    return ::setpriority(PRIO_PROCESS, id_t(threadId()), value) == 0;
}

} // namespace

const char* appliedPriorityName(AppliedPriority applied)
{
    switch (applied) {
    case AppliedPriority::RealTime: return "real-time";
    case AppliedPriority::Nice: return "nice";
    case AppliedPriority::Idle: return "idle";
    case AppliedPriority::Unchanged: return "unchanged";
    }
    return "unchanged";
}

AppliedPriority raiseThreadPriority(int realTimePriority)
{
    const int minimum = ::sched_get_priority_min(SCHED_FIFO);
    const int maximum = ::sched_get_priority_max(SCHED_FIFO);
    int wanted = std::clamp(realTimePriority, std::max(minimum, 1), std::max(maximum, 1));
    // Within the limit when it allows some real-time priority; otherwise the full
    // request, which only a privileged process gets.
    rlimit limit{};
    // A request of 70 under a limit of 20 asks for 20, since more than the limit would be refused
    // without privilege.
    if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= 1)
        wanted = std::min<int>(wanted, int(limit.rlim_cur));
    sched_param param{};
    param.sched_priority = wanted;
    if (::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0)
        return AppliedPriority::RealTime;
    const int current = ::getpriority(PRIO_PROCESS, id_t(threadId()));
    // From nice 0 with a limit that allows down to -5, -10 is refused and -5 taken. A thread
    // already at -5 stops there once -10 fails, so a step never weakens it.
    for (int value : {-10, -5, -1}) {
        if (value >= current)
            break;
        if (setThreadNice(value))
            return AppliedPriority::Nice;
    }
    return AppliedPriority::Unchanged;
}

AppliedPriority lowerThreadPriority()
{
    // SCHED_IDLE accepts only static priority 0.
    sched_param param{};
    param.sched_priority = 0;
    if (::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param) == 0)
        return AppliedPriority::Idle;
    if (setThreadNice(19))
        return AppliedPriority::Nice;
    return AppliedPriority::Unchanged;
}

ThreadPrioritySnapshot currentThreadPriority()
{
    ThreadPrioritySnapshot out;
    sched_param param{};
    if (::pthread_getschedparam(::pthread_self(), &out.policy, &param) == 0)
        out.priority = param.sched_priority;
    out.nice = ::getpriority(PRIO_PROCESS, id_t(threadId()));
    return out;
}

void restoreThreadPriority(const ThreadPrioritySnapshot& saved)
{
    sched_param param{};
    param.sched_priority = saved.priority;
    ::pthread_setschedparam(::pthread_self(), saved.policy, &param);
    // Set apart from the policy, because lowering may have changed either one.
    setThreadNice(saved.nice);
}

bool setCurrentThreadNice(int value)
{
    return setThreadNice(value);
}

} // namespace platform
