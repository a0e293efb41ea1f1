#pragma once
// The performance-log counters that the plug-in back ends feed on their audio
// threads (atomics only, no lock) and the log writer reads and resets.

#include <atomic>
#include <cstdint>

namespace engine {

struct PerformanceStats
{
    std::atomic<std::uint64_t> noteOns{0};
    std::atomic<std::uint64_t> noteOffs{0};
    std::atomic<std::uint64_t> noteOnsAfterOff{0};  ///< a note-on later than a note-off of its key in one block
    std::atomic<std::uint64_t> noteOnsAtOff{0};     ///< at the same offset
    std::atomic<std::uint64_t> noteOnsBeforeOff{0}; ///< earlier
    std::atomic<std::uint64_t> staleNoteOnsDropped{0};
    std::atomic<std::uint64_t> eventsBeyondLookahead{0};
    std::atomic<std::int64_t> lastNoteOnFrame[128] = {}; ///< 0 when no note is open on the key
    std::atomic<std::int64_t> shortestNote{0};           ///< frames; 0 while none was measured
    std::atomic<std::int64_t> longestNote{0};
    std::atomic<std::uint32_t> backendsWithEvents{0};   ///< bit per back end (1 in-process VST3, 16 CLAP)
    std::atomic<std::uint32_t> backendsWithOnAtOrBeforeOff{0};
    std::atomic<std::int32_t> peakOutputX1000{0};    ///< reset to 0 when read
    std::atomic<std::int32_t> minOutputGainX1000{1001}; ///< reset to 1001 when read
};

/** The process-wide counters. [[ any_thread ]] */
PerformanceStats& performanceStats();

/** Whether the performance log is on: MORVELLAN_PERFLOG starts with "1" (read once). [[ any_thread ]] */
bool performanceLogOn();

/** Atomic helpers for the counters. */
void raiseAtomicMax(std::atomic<std::int32_t>& value, std::int32_t candidate);
void recordNoteLength(std::int64_t frames);

} // namespace engine
