#pragma once

// The performance-log record. Switched on by MORVELLAN_PERFLOG (read once
// before main); the event delivery and the native message probe of the
// application object add to its counters with atomic adds.

#include <atomic>
#include <cstdint>

struct PerfLog
{
    std::atomic<bool> enabled { false }; // first field: whether the log is on

    std::atomic<uint64_t> deliveryNs { 0 };
    std::atomic<uint64_t> deliveryCount { 0 };
    std::atomic<uint64_t> messageCount { 0 };
    std::atomic<uint64_t> paintMessageCount { 0 };
    std::atomic<uint64_t> timerMessageCount { 0 };
    std::atomic<uint64_t> gapAfterTimerNs { 0 };
    std::atomic<uint64_t> gapAfterOtherNs { 0 };
    std::atomic<int64_t> lastMessageNs { -1 };
    std::atomic<bool> lastWasTimer { false };

    /** The log's own clock in nanoseconds (monotonic). [[ any_thread ]] */
    int64_t nowNs() const;
};

/** The process-wide performance-log record. [[ any_thread ]] */
PerfLog& perfLog();
