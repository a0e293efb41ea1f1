/*
 * Processes clip audio ahead of the channel graph, using static buffers and slot state keyed by a
 * chain's position in the side table. Callers find that position with clipChainIndex and fill the
 * matching pair; rtRunClipChains then sums the processed result into the target channel's input.
 * It has to run before the graph reads those inputs, and on one thread, because the chains share
 * one scratch pair.
 */
#include "engine/graph/ClipChains.h"

#include "engine/graph/PluginSlots.h"
#include "engine/mixer/ChannelActivity.h"
#include "engine/mixer/SideTables.h"

#include <cstring>

namespace engine {
namespace {

float g_chainLeft[kMaxClipChains][kBlockFrames];
float g_chainRight[kMaxClipChains][kBlockFrames];
float g_scratchLeft[kBlockFrames];
float g_scratchRight[kBlockFrames];
ChannelSlotState g_slots[kMaxClipChains][8];

} // namespace

int clipChainIndex(std::int32_t clipId)
{
    if (clipId == 0)
        return -1;
    const SideTableCopy& t = sideTableCopy();
    for (int k = 0; k < t.clipChainCount; ++k)
        if (t.clipChains[k].clipId == clipId)
            return k;
    return -1;
}

// There is no range check, so a -1 from clipChainIndex has to be filtered out first.
float* clipChainInputLeft(int chain) { return g_chainLeft[chain]; }
float* clipChainInputRight(int chain) { return g_chainRight[chain]; }

void rtRunClipChains(int n, int v)
{
    const SideTableCopy& t = sideTableCopy();
    const ChannelActivity& a = channelActivity();
    for (int k = 0; k < t.clipChainCount; ++k) {
        const ClipEffectChain& chain = t.clipChains[k];
        const int target = chain.channel;
        if (target >= 0 && target < v && a.hasInput[target]) {
            sanitize(g_chainLeft[k], n);
            sanitize(g_chainRight[k], n);
            float* curL = g_chainLeft[k];
            float* curR = g_chainRight[k];
            float* scrL = g_scratchLeft;
            float* scrR = g_scratchRight;
            for (int i = 0; i < chain.count && i < 8; ++i)
                processSlot(g_slots[k][i], chain.ids[i], curL, curR, scrL, scrR, n, nullptr);
            // processSlot can exchange the current and scratch pairs, so the result is read
            // through curL and curR, which may no longer point at the chain buffers.
            float* inL = channelInputLeft(target);
            float* inR = channelInputRight(target);
            for (int f = 0; f < n; ++f) {
                inL[f] += curL[f];
                inR[f] += curR[f];
            }
        }
        // Clip audio of a chain whose channel has no input this block is dropped.
        std::memset(g_chainLeft[k], 0, sizeof(float) * static_cast<std::size_t>(n));
        std::memset(g_chainRight[k], 0, sizeof(float) * static_cast<std::size_t>(n));
    }
}

} // namespace engine
