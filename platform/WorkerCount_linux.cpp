/*
 * Sizes a thread pool from the calling thread's affinity mask, with the hardware thread count as
 * the fallback and 1 as the floor.
 */
#include "platform/WorkerCount.h"

#include <sched.h>

#include <thread>

namespace platform {

int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? int(hw) : 1;
}

int workerCount(int requested) { return requested >= 1 ? requested : availableCores(); }

} // namespace platform
