/*
 * Passes the master bus through its inserts in table order and leaves the result in the caller's
 * buffers. Sleep state and offline frame counters are indexed by table position, so an empty entry
 * is skipped without shifting the ones behind it. The counters are atomic because other threads
 * may read them while audio runs.
 */
#include "engine/graph/MasterInserts.h"

#include "engine/graph/PluginSlots.h"
#include "engine/mixer/ChannelActivity.h"
#include "engine/mixer/EffectRacks.h"
#include "engine/mixer/SideTables.h"

#include <cstring>

namespace engine {
namespace {

ChannelSlotState g_masterSlots[128];
std::atomic<std::uint64_t> g_stageFrames[128] {};
float g_spareLeft[kBlockFrames];
float g_spareRight[kBlockFrames];

} // namespace

void rtMasterInsertChain(float* left, float* right, int n)
{
    const SideTableCopy& tables = sideTableCopy();
    if (tables.masterInsertCount <= 0)
        return;
    sanitize(left, n);
    sanitize(right, n);
    float* curL = left;
    float* curR = right;
    float* scrL = g_spareLeft;
    float* scrR = g_spareRight;
    const bool offline = offlineRenderRunning();
    for (int i = 0; i < tables.masterInsertCount && i < 128; ++i) {
        const std::int32_t x = tables.masterInsertIds[i];
        if (x < 1)
            continue;
        if (isRackId(x)) {
            renderRack(x, curL, curR, n, -1, -1);
            continue;
        }
        // processSlot may put its output in the spare pair; these pointers still reach the
        // unprocessed signal for wetDryStage.
        float* dryL = curL;
        float* dryR = curR;
        if (!processSlot(g_masterSlots[i], x, curL, curR, scrL, scrR, n, nullptr))
            continue;
        if (offline)
            g_stageFrames[i].fetch_add(static_cast<std::uint64_t>(n), std::memory_order_relaxed);
        wetDryStage(true, x, n, curL, curR, dryL, dryR);
    }
    // An odd number of pair exchanges leaves the result in the spare buffers, so it has to be
    // copied back.
    if (curL != left) {
        std::memcpy(left, curL, sizeof(float) * static_cast<std::size_t>(n));
        std::memcpy(right, curR, sizeof(float) * static_cast<std::size_t>(n));
    }
}

void rtWakeMasterSlots()
{
    for (auto& s : g_masterSlots) {
        s.asleep = 0;
        s.silentBlocks = 0;
    }
}

std::uint64_t masterStageFrames(int position)
{
    return (position >= 0 && position < 128) ? g_stageFrames[position].load() : 0;
}

void resetMasterStageFrames()
{
    for (auto& f : g_stageFrames)
        f.store(0);
}

} // namespace engine
