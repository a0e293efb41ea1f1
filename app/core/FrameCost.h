#pragma once
// Frame-cost counters per section: how often a section ran, its total and
// longest time and the gap since its previous start. Counted only while the
// performance log is on. [[ gui_thread ]]

#include <cstdint>

namespace perf {

struct SectionCost {
    std::uint64_t count = 0;
    std::int64_t totalNs = 0;
    std::int64_t maxNs = 0;
    std::int64_t gapNs = 0;   // since the previous start
    std::int64_t lastStartNs = -1;
};

constexpr int kSections = 16;

void setFrameCostLog(bool on);
bool frameCostLog();
/** The counters of a section 0..15 (an empty record outside). */
SectionCost frameCost(int section);
void resetFrameCosts();

/** Adds the scope's elapsed time to a section while the log is on. */
class ScopedFrameTimer {
public:
    explicit ScopedFrameTimer(int section);
    ~ScopedFrameTimer();
    ScopedFrameTimer(const ScopedFrameTimer&) = delete;
    ScopedFrameTimer& operator=(const ScopedFrameTimer&) = delete;

private:
    int m_section = -1;
    std::int64_t m_startNs = 0;
};

} // namespace perf
