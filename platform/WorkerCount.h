#pragma once
/*
 * How many worker threads a pool may start: the processors this process may
 * run on (its affinity mask, which containers and taskset narrow), not the
 * machine's count. Threads: [[ any_thread ]].
 */

namespace platform {

/** The processors in the calling thread's affinity mask; at least 1. Falls
    back to std::thread::hardware_concurrency when the mask cannot be read. */
int availableCores();

/** requested when it is 1 or more, else availableCores(). */
int workerCount(int requested);

} // namespace platform
