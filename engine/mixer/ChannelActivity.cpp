/*
 * Decides for each device block which channels need rendering, which plug-ins to process and with
 * what pan gains. rtRefreshMixerCopy brings the audio-side records up to date,
 * rtComputeChannelActivity derives flags, gains and the process list from them, and
 * rtPrepareChannelInputs then clears buffers and sets pointers for each sub-block. They share the
 * one ChannelActivity object and must run in that order, after the block's automation has been
 * applied, since pan and width read it.
 */
#include "engine/mixer/ChannelActivity.h"

#include "engine/meters/Meters.h"
#include "engine/mixer/Automation.h"
#include "engine/mixer/SideTables.h"
#include "engine/offline/OfflineRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// Static storage, so the callback allocates nothing. Each row holds kBlockFrames samples, which is
// the upper limit for the frames passed to rtPrepareChannelInputs.
float g_inputLeft[kMaxChannels][kBlockFrames];
float g_inputRight[kMaxChannels][kBlockFrames];

bool inRange(int c, int v) { return c >= 0 && c < v; }

float ownPan(int channel)
{
    if (channel < 0 || channel >= kMaxChannels)
        return 0.0f;
    return channelPan(channel);
}

// Ids below 1 count as empty slots, and ids that no longer fit are dropped. Duplicates are not
// filtered out.
void appendProcess(ChannelActivity& a, std::int32_t id)
{
    if (id >= 1 && a.processCount < kProcessListCapacity)
        a.processList[a.processCount++] = id;
}

// Replaces a rack by the plug-ins in its chains, and a disabled rack by nothing. A rack id inside
// a chain is skipped, so expansion goes one level deep and cannot recurse.
void appendWithRacks(ChannelActivity& a, std::int32_t id)
{
    if (!isRackId(id)) {
        appendProcess(a, id);
        return;
    }
    const EffectRackConfig& rack = sideTableCopy().racks[id - kRackIdBase];
    if (!rack.enabled)
        return;
    for (int k = 0; k < rack.chainCount && k < 8; ++k)
        for (int i = 0; i < rack.chains[k].count && i < 32; ++i)
            if (!isRackId(rack.chains[k].ids[i]))
                appendProcess(a, rack.chains[k].ids[i]);
}

} // namespace

ChannelActivity& channelActivity()
{
    static ChannelActivity a;
    return a;
}

float* channelInputLeft(int channel) { return g_inputLeft[channel]; }
float* channelInputRight(int channel) { return g_inputRight[channel]; }

// The squares of the two gains add up to 2 at any position, which keeps the power constant. Centre
// gives an angle of pi / 4 and 1.0 on both sides; hard right gives 0 and about 1.414.
void panGains(double pan, float& left, float& right)
{
    const double p = std::clamp(pan, -1.0, 1.0);
    const double angle = (p + 1.0) * (M_PI / 4.0);
    left = static_cast<float>(std::sqrt(2.0) * std::cos(angle));
    right = static_cast<float>(std::sqrt(2.0) * std::sin(angle));
}

// Automation replaces the channel's stored pan, then the stored pans of its groups are added; a
// group's own pan automation is not used here. A channel at 0.5 in a group at 0.7 sums to 1.2 and
// is clamped to 1.
float channelPanAt(int channel, float x)
{
    float pan = ownPan(channel);
    const BlockAutomation& automation = blockAutomation();
    if (channel >= 0 && channel < kMaxChannels && automation.automationActive && automation.panAutomated[channel])
        pan = automation.panStart[channel] + (automation.panEnd[channel] - automation.panStart[channel]) * x;
    const ChannelActivity& a = channelActivity();
    if (a.anyGroupMask && channel >= 0 && channel < kMaxChannels) {
        const ChannelMask& m = a.groupMasks[channel];
        for (int g = 0; g < kMaxChannels; ++g)
            if (m.test(g))
                pan += ownPan(g);
    }
    return std::clamp(pan, -1.0f, 1.0f);
}

void rtRefreshMixerCopy()
{
    ChannelActivity& a = channelActivity();
    const std::uint64_t gen = routingGeneration();
    // copiedGeneration starts with all bits set, so the first call normally takes a copy.
    if (gen == a.copiedGeneration)
        return;
    // The audio thread must not wait for another thread's lock. On failure copiedGeneration stays
    // unchanged, so the next block tries again.
    std::unique_lock<std::mutex> lock(mixerStateMutex(), std::try_to_lock);
    if (!lock.owns_lock())
        return; // busy: keep the previous copy for this block
    copyMixerStructure(a.records, a.groupMasks);
    rtCopySideTables();
    // Read again while the lock is held, because the generation may have moved since the test
    // above.
    a.copiedGeneration = routingGeneration();
    a.anyGroupMask = false;
    for (const auto& m : a.groupMasks)
        a.anyGroupMask = a.anyGroupMask || !m.empty();
}

void rtComputeChannelActivity(int v)
{
    ChannelActivity& a = channelActivity();
    v = std::clamp(v, 1, kMaxChannels);
    // Saved before it is overwritten: rtPrepareChannelInputs needs the old count to reset channels
    // that have just dropped out.
    a.previousUsedChannels = a.usedChannels;
    a.usedChannels = v;
    std::memset(a.hasInput, 0, sizeof a.hasInput);
    std::memset(a.pdcExempt, 0, sizeof a.pdcExempt);
    a.processCount = 0;

    // Gains for both block ends are computed for the full table, not just the first v channels.
    for (int c = 0; c < kMaxChannels; ++c) {
        panGains(channelPanAt(c, 0.0f), a.panStartLeft[c], a.panStartRight[c]);
        panGains(channelPanAt(c, 1.0f), a.panEndLeft[c], a.panEndRight[c]);
    }

    for (int c = 0; c < v; ++c) {
        const MixerChannelRecord& r = a.records[c];
        if (r.sourceId >= 1 || r.extraSourceCount != 0 || r.insertCount != 0)
            a.hasInput[c] = 1;
        // A route wakes both ends, so the target is rendered even with no source of its own.
        // Targets at or above v are ignored, here and for sends.
        if (inRange(r.routeTarget, v)) {
            a.hasInput[c] = 1;
            a.hasInput[r.routeTarget] = 1;
            a.pdcExempt[r.routeTarget] = 1;
        }
        // A channel with its main output off and no sends leaves nowhere: it only runs when
        // something feeds it (a source, inserts, a route or another rule below).
        if (r.sendCount != 0) {
            a.hasInput[c] = 1;
            for (int s = 0; s < r.sendCount && s < 8; ++s) {
                const int t = r.sends[s].target;
                if (inRange(t, v)) {
                    a.hasInput[t] = 1;
                    a.pdcExempt[t] = 1;
                }
            }
        }
        const BlockAutomation& automation = blockAutomation();
        if (channelWidth(c) != 1.0f || (automation.automationActive && automation.widthAutomated[c]))
            a.hasInput[c] = 1;
        // Extra outputs wake their target channels but, unlike routes and sends, do not set
        // pdcExempt.
        if (r.sourceId >= 1) {
            for (int e = 0; e < r.extraOutputCount && e < 31; ++e) {
                const int t = r.extraOutputTargets[e];
                if (inRange(t, v) && t != c)
                    a.hasInput[t] = 1;
            }
        }
        if (isCapturingChannel(c))
            a.hasInput[c] = 1;
    }
    const ChannelMask always = alwaysActiveChannels();
    const int live = liveChannel();
    for (int c = 0; c < v; ++c)
        if (always.test(c) || c == live)
            a.hasInput[c] = 1;

    // List order is channel by channel: source, extra sources, then inserts. Auxiliary chains,
    // clip chains, shared instruments and master inserts follow.
    for (int c = 0; c < v; ++c) {
        const MixerChannelRecord& r = a.records[c];
        appendProcess(a, r.sourceId);
        for (int i = 0; i < r.extraSourceCount && i < 8; ++i)
            appendProcess(a, r.extraSourceIds[i]);
        for (int i = 0; i < r.insertCount && i < 128; ++i)
            appendWithRacks(a, r.insertIds[i]);
    }
    const SideTableCopy& tables = sideTableCopy();
    for (int e = 0; e < tables.auxChainCount; ++e)
        for (int i = 0; i < tables.auxChains[e].count && i < 8; ++i)
            appendProcess(a, tables.auxChains[e].ids[i]);
    for (int e = 0; e < tables.clipChainCount; ++e) {
        for (int i = 0; i < tables.clipChains[e].count && i < 8; ++i)
            appendProcess(a, tables.clipChains[e].ids[i]);
        if (inRange(tables.clipChains[e].channel, v))
            a.hasInput[tables.clipChains[e].channel] = 1;
    }
    a.excludedCount = 0;
    for (int e = 0; e < tables.sharedCount; ++e) {
        const SharedInstrument& sh = tables.shared[e];
        bool multiOutput = false;
        // An instrument that is also the source of a channel with extra outputs was listed by the
        // loop above. It is skipped here, so it is neither listed as excluded nor allowed to wake
        // its span channels.
        for (int c = 0; c < v && !multiOutput; ++c)
            multiOutput = a.records[c].sourceId == sh.instrumentId && a.records[c].extraOutputCount >= 1;
        if (multiOutput)
            continue;
        appendProcess(a, sh.instrumentId);
        if (a.excludedCount < 64)
            a.excludedPlugins[a.excludedCount++] = sh.instrumentId;
        for (int k = 0; k < sh.spanCount && k < 128; ++k)
            if (inRange(sh.spans[k].channel, v))
                a.hasInput[sh.spans[k].channel] = 1;
    }
    for (int i = 0; i < tables.masterInsertCount && i < 128; ++i)
        appendWithRacks(a, tables.masterInsertIds[i]);

    // Has to come last, as clip chains and shared instruments above still set flags.
    a.anyHasInput = false;
    for (int c = 0; c < v; ++c)
        a.anyHasInput = a.anyHasInput || a.hasInput[c];
}

void rtPrepareChannelInputs(int frames)
{
    ChannelActivity& a = channelActivity();
    const int v = a.usedChannels;
    // Covers channels used in the previous block too. If the count falls from 16 to 8, channels 8
    // to 15 get null pointers instead of keeping stale ones.
    const int cover = std::max(v, a.previousUsedChannels);
    for (int c = 0; c < cover && c < kMaxChannels; ++c) {
        const bool active = c < v && a.hasInput[c];
        // Only active channels are cleared; an inactive one keeps old samples in its buffer, but
        // its pointer is null.
        if (active) {
            std::memset(g_inputLeft[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
            std::memset(g_inputRight[c], 0, sizeof(float) * static_cast<std::size_t>(frames));
        }
        a.inputPointersLeft[c] = active ? g_inputLeft[c] : nullptr;
        a.inputPointersRight[c] = active ? g_inputRight[c] : nullptr;
    }
}

} // namespace engine
