#pragma once
/*
 * Thread priority: the stand-in for the "Pro Audio" multimedia class and
 * time-critical thread priority (raise) and background thread mode (lower).
 *
 * Both act on the calling thread only and never fail: they apply the best level
 * the system allows and say which one that was, so the caller can log it.
 *   raise: SCHED_FIFO when the real-time limit (RLIMIT_RTPRIO) or privilege
 *          allows it, else a negative nice value when RLIMIT_NICE allows it, else
 *          nothing.
 *   lower: SCHED_IDLE, else nice 19, else nothing.
 *
 * Threads: [[ any_thread ]], meant for a thread's start-up (system calls).
 */

namespace platform {

enum class AppliedPriority
{
    RealTime,   ///< SCHED_FIFO
    Nice,       ///< the nice value of the thread changed
    Idle,       ///< SCHED_IDLE
    Unchanged,  ///< the system refused every step
};

/** "real-time", "nice", "idle" or "unchanged", for logs. */
const char* appliedPriorityName(AppliedPriority applied);

/** Raises the calling thread; realTimePriority (1 to 99) is capped at what the
    limit allows. */
AppliedPriority raiseThreadPriority(int realTimePriority = 70);

/** Lowers the calling thread to background work. */
AppliedPriority lowerThreadPriority();

/** The calling thread's scheduling policy, static priority and nice value. */
struct ThreadPrioritySnapshot
{
    int policy = 0;
    int priority = 0;
    int nice = 0;
};

ThreadPrioritySnapshot currentThreadPriority();

/** Puts the calling thread back to the snapshot, as far as the system allows
    (a reused pool thread after lowered work). */
void restoreThreadPriority(const ThreadPrioritySnapshot& saved);

/** Sets the calling thread's nice value (a below-normal priority at 10);
    false when the system refuses. */
bool setCurrentThreadNice(int value);

} // namespace platform
