/*
 * Keeps one process-wide set of counters and updates their extremes with compare-exchange loops,
 * so several threads can report at once without a lock.
 */
#include "engine/ClapEngineHooks.h"

#include <cstdlib>

namespace engine {

PerformanceStats& performanceStats()
{
    static PerformanceStats stats;
    return stats;
}

bool performanceLogOn()
{
    static const bool on = [] {
        const char* v = std::getenv("MORVELLAN_PERFLOG");
        return v && v[0] == '1';
    }();
    return on;
}

void raiseAtomicMax(std::atomic<std::int32_t>& value, std::int32_t candidate)
{
    std::int32_t cur = value.load(std::memory_order_relaxed);
    // A failed exchange reloads `cur`, so the loop ends once another thread has stored a value at
    // least as high.
    while (candidate > cur && !value.compare_exchange_weak(cur, candidate, std::memory_order_relaxed)) {
    }
}

void recordNoteLength(std::int64_t frames)
{
    PerformanceStats& s = performanceStats();
    std::int64_t cur = s.shortestNote.load(std::memory_order_relaxed);
    // Zero means not measured yet, so a first length of 480 replaces it and a later 960 does not.
    while ((cur == 0 || frames < cur) && !s.shortestNote.compare_exchange_weak(cur, frames, std::memory_order_relaxed)) {
    }
    cur = s.longestNote.load(std::memory_order_relaxed);
    while (frames > cur && !s.longestNote.compare_exchange_weak(cur, frames, std::memory_order_relaxed)) {
    }
}

} // namespace engine
