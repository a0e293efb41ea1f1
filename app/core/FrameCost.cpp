/*
 * Adds up running times per section in a fixed array that lasts for the process. A timer notes its
 * start when built and books the elapsed time when destroyed.
 */
#include "app/core/FrameCost.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace perf {

namespace {

bool g_on = false;
std::array<SectionCost, kSections> g_costs;

std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void setFrameCostLog(bool on) { g_on = on; }
bool frameCostLog() { return g_on; }

SectionCost frameCost(int section)
{
    return section >= 0 && section < kSections ? g_costs[std::size_t(section)] : SectionCost{};
}

void resetFrameCosts() { g_costs.fill(SectionCost{}); }

ScopedFrameTimer::ScopedFrameTimer(int section)
{
    if (!g_on || section < 0 || section >= kSections)
        return;
    m_section = section;
    m_startNs = nowNs();
    SectionCost& c = g_costs[std::size_t(section)];
    // The first start after a reset finds -1 and records no gap; starts at 1000 and 5000 record
    // 4000.
    c.gapNs = c.lastStartNs >= 0 ? m_startNs - c.lastStartNs : 0;
    c.lastStartNs = m_startNs;
}

ScopedFrameTimer::~ScopedFrameTimer()
{
    // Still -1 when the constructor declined. The log switch is not read again, so a timer begun
    // while it was on is counted.
    if (m_section < 0)
        return;
    const std::int64_t elapsed = nowNs() - m_startNs;
    SectionCost& c = g_costs[std::size_t(m_section)];
    ++c.count;
    c.totalNs += elapsed;
    c.maxNs = std::max(c.maxNs, elapsed);
}

} // namespace perf
