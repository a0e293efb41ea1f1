#pragma once
// Measurements of the engine and its machine: the process CPU meter and
// working set (with the plug-in host programs), physical memory, callback
// timing statistics and the peak helper.

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

/** CPU percent since the previous call (0 on the first) and the working set
    in bytes; false when either pointer is null. [[ gui_thread ]] */
bool processCpuUsage(double* cpuPercent, std::uint64_t* workingSetBytes);

/** One reading of the CPU meter's sources (CPU and wall time in 100 ns units). */
struct CpuReading {
    std::uint64_t cpuTime = 0;
    std::uint64_t workingSet = 0;
    std::uint64_t wallTime = 0;
    double cores = 0.0;
};
/** Replaces the meter's sources (tests); null restores the system's. */
void setCpuReadingSource(CpuReading (*source)());
/** Adds the plug-in host programs' working sets and CPU times (100 ns units). */
void setHostProcessUsage(void (*usage)(std::uint64_t* workingSet, std::uint64_t* cpuTime));

std::uint64_t availablePhysicalMemory();
std::uint64_t totalPhysicalMemory();

/** The value of "MORVELLAN_CALLBACK_STATS", empty when unset. */
std::string callbackStatsPath();
/** Unpublishes the timing buffer, waits for two callback passes, then publishes capacity zeros. */
void resetCallbackTimings(std::uint64_t capacity);
/** Unpublishes the buffer, waits, and returns the samples recorded. */
std::vector<std::uint64_t> takeCallbackTimings();
/** Returns at once without a running device stream; else waits (<= 500 ms) for two more blocks. */
void waitForCallbackPasses();
/** Appends the statistics line to the file of "MORVELLAN_CALLBACK_STATS". */
void writeCallbackStats(const std::vector<std::uint64_t>& samples, std::uint64_t workerItems);
/** Mix threads in use and the requested count for the statistics line (the mix workers' by default). */
void setMixThreadSources(int (*threadsInUse)(), int (*requested)());

/** Offline render begin: when "MORVELLAN_CALLBACK_STATS" is set and not empty,
    prepares the timing buffer for a render of `frames` and remembers the
    mix workers' item count. */
void beginRenderCallbackStats(std::uint64_t frames);
/** Offline render finish: takes the samples and writes the statistics line. */
void finishRenderCallbackStats();

/** Largest absolute sample; 0 for null or count below 1. [[ any_thread ]] */
float peakAbs(const float* samples, int count);

/** Callback side: one timing sample, (frames << 40) | body ns, while published. [[ audio_thread ]] */
void rtAppendCallbackTiming(unsigned long frames, std::uint64_t bodyNs);

} // namespace engine
