/*
 * Decides which mixer channels are heard, from mute, solo, groups, routes and sends, with
 * automation taking the place of stored values. buildAudibility turns the channel records into
 * nodes, computeAudibility fills a shared table from them, and isChannelAudible answers from that
 * table. When no channel has a group, route or send, the table stays invalid and the answer comes
 * from the flags. channelMutedNow and channelSoloedNow read the block's automation, while
 * isChannelMuted, isChannelSoloed and groupVolumeFactor ask the lanes for their current value.
 */
#include "engine/mixer/Audibility.h"

#include "engine/mixer/Automation.h"
#include "engine/mixer/ChannelActivity.h"
#include "engine/mixer/SideTables.h"

#include <algorithm>
#include <cstring>

namespace engine {
namespace {

struct AudibilityTable {
    std::uint8_t audible[kMaxChannels] = {};
    std::uint8_t downstreamOfSolo[kMaxChannels] = {};
    std::uint8_t feedsSolo[kMaxChannels] = {};
    bool valid = false;
    int count = 0;
    AudibilityNode nodes[kMaxChannels];
};

AudibilityTable& table()
{
    static AudibilityTable t;
    return t;
}

bool valid(int c, int n) { return c >= 0 && c < n; }

// Bit g in the channel's mask makes channel g's own state apply here too: with bit 5 set, muting
// channel 5 mutes this one. The masks of g itself are not followed.
bool mutedOrGroup(int ch, bool (*own)(int), bool groups)
{
    if (own(ch))
        return true;
    if (!groups)
        return false;
    const ChannelMask& m = channelActivity().groupMasks[ch];
    for (int g = 0; g < kMaxChannels; ++g)
        if (m.test(g) && own(g))
            return true;
    return false;
}

double laneNow(int kind, int ch, bool& has)
{
    has = hasChannelAutomation(kind, ch);
    if (!has)
        return 0.0;
    const double v = automationValueNow(kind, ch);
    // A lane can exist and still yield no value; results at or below -1e9 count as none, and
    // callers fall back to the stored setting.
    has = v > -1e9;
    return v;
}

// A lane value replaces the stored flag in both directions: at 0.2 it gives false even when the
// flag is set.
bool guiFlag(int ch, int kind, bool stored)
{
    bool has = false;
    // The lane's own range maps the value; mute and solo lanes run 0..1.
    const double v = laneNow(kind, ch, has);
    return has ? v >= 0.5 : stored;
}

} // namespace

bool channelMutedNow(int ch)
{
    if (ch < 0 || ch >= kMaxChannels)
        return false;
    const BlockAutomation& a = blockAutomation();
    if (a.automationActive && a.muteAutomated[ch])
        return a.muteValue[ch] != 0;
    return channelMutedFlag(ch);
}

bool channelSoloedNow(int ch)
{
    if (ch < 0 || ch >= kMaxChannels)
        return false;
    const BlockAutomation& a = blockAutomation();
    if (a.automationActive && a.soloAutomated[ch])
        return a.soloValue[ch] != 0;
    return channelSoloedFlag(ch);
}

// Mute wins over solo: a muted channel, or one whose route meets a muted channel, is silent. Once
// anything is soloed, the others are heard only if they feed a soloed channel or receive from one.
// With n at 0 or below the output arrays are not written.
void computeAudibility(const AudibilityNode* nodes, int n, std::uint8_t* audible, std::uint8_t* down,
                       std::uint8_t* feeds)
{
    if (n <= 0)
        return;
    n = std::min(n, kMaxChannels);
    bool anySolo = false;
    for (int i = 0; i < n; ++i)
        anySolo = anySolo || nodes[i].soloed;
    std::memset(down, 0, static_cast<std::size_t>(n));
    std::memset(feeds, 0, static_cast<std::size_t>(n));
    if (anySolo) {
        for (int i = 0; i < n; ++i) {
            int c = nodes[i].route;
            // Four hops at most, which also ends a routing loop. If channel 0 is soloed and routes
            // to 2, down[2] keeps its output path open; if 2 is soloed instead, feeds[0] keeps its
            // input sounding.
            for (int hop = 0; hop < 4 && valid(c, n); ++hop, c = nodes[c].route) {
                if (nodes[i].soloed)
                    down[c] = 1;
                if (nodes[c].soloed)
                    feeds[i] = 1;
            }
        }
        if (n <= 256) {
            std::uint8_t reached[kMaxChannels] = {};
            // Repeats because a send target may itself send to a channel this pass has already
            // gone by. A target is marked only once, so n passes are enough.
            for (int pass = 0; pass < n; ++pass) {
                bool changed = false;
                for (int j = 0; j < n; ++j) {
                    if (!(nodes[j].soloed || feeds[j] || down[j] || reached[j]))
                        continue;
                    for (int s = 0; s < nodes[j].sendCount && s < 8; ++s) {
                        const int t = nodes[j].sends[s];
                        if (valid(t, n) && t != j && !reached[t]) {
                            reached[t] = 1;
                            changed = true;
                        }
                    }
                }
                if (!changed)
                    break;
            }
            for (int j = 0; j < n; ++j) {
                if (!reached[j])
                    continue;
                // A channel reached by a send needs the channels along its own route open as well,
                // or its signal would stop there.
                down[j] = 1;
                int c = nodes[j].route;
                for (int hop = 0; hop < 4 && valid(c, n); ++hop, c = nodes[c].route)
                    down[c] = 1;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        bool muted = nodes[i].muted != 0;
        int c = nodes[i].route;
        for (int hop = 0; hop < 4 && !muted && valid(c, n); ++hop, c = nodes[c].route)
            muted = nodes[c].muted != 0;
        audible[i] = !muted && (!anySolo || nodes[i].soloed || down[i] || feeds[i]);
    }
}

void buildAudibility(const MixerChannelRecord* records, int count)
{
    AudibilityTable& t = table();
    // Cleared first, so an early return leaves isChannelAudible on the flags and not on an older
    // table.
    t.valid = false;
    if (!records || count <= 0)
        return;
    count = std::min(count, kMaxChannels);
    const bool groups = channelActivity().anyGroupMask;
    bool structure = groups;
    for (int j = 0; j < count && !structure; ++j)
        structure = records[j].routeTarget >= 0 || records[j].sendCount > 0;
    if (!structure)
        return;
    for (int j = 0; j < count; ++j) {
        AudibilityNode& node = t.nodes[j];
        node.route = records[j].routeTarget;
        node.sendCount = std::min(records[j].sendCount, 8);
        for (int s = 0; s < node.sendCount; ++s)
            node.sends[s] = records[j].sends[s].target;
        // Group mute and solo are folded into the node here, so computeAudibility has to deal only
        // with routes and sends.
        node.muted = mutedOrGroup(j, channelMutedNow, groups);
        node.soloed = mutedOrGroup(j, channelSoloedNow, groups);
    }
    computeAudibility(t.nodes, count, t.audible, t.downstreamOfSolo, t.feedsSolo);
    for (int j = count; j < t.count && j < kMaxChannels; ++j)
        t.audible[j] = 1;
    t.count = count;
    t.valid = true;
}

bool isChannelAudible(int ch)
{
    if (ch < 0 || ch >= kMaxChannels || ignoreMuteSolo())
        return true;
    const AudibilityTable& t = table();
    if (t.valid)
        return ch >= t.count || t.audible[ch];
    const bool groups = channelActivity().anyGroupMask;
    if (mutedOrGroup(ch, channelMutedNow, groups))
        return false;
    if (soloCount() == 0 && !blockAutomation().soloAutomationOn)
        return true;
    return mutedOrGroup(ch, channelSoloedNow, groups);
}

float channelVolumeAt(int ch, float x)
{
    if (ch < 0 || ch >= kMaxChannels)
        return 1.0f;
    const BlockAutomation& a = blockAutomation();
    // x = 0 gives volumeStart and x = 1 volumeEnd; from 0.5 to 1.0, x = 0.25 gives 0.625. x is not
    // clamped.
    if (a.automationActive && a.volumeAutomated[ch])
        return a.volumeStart[ch] + (a.volumeEnd[ch] - a.volumeStart[ch]) * x;
    return channelVolume(ch);
}

bool isChannelMuted(int ch)
{
    if (ch < 0 || ch >= kMaxChannels)
        return false;
    if (guiFlag(ch, 5, channelMutedFlag(ch)))
        return true;
    const ChannelMask m = groupMaskOf(ch);
    for (int g = 0; g < kMaxChannels; ++g)
        if (m.test(g) && guiFlag(g, 5, channelMutedFlag(g)))
            return true;
    return false;
}

bool isChannelSoloed(int ch)
{
    if (ch < 0 || ch >= kMaxChannels)
        return false;
    if (guiFlag(ch, 6, channelSoloedFlag(ch)))
        return true;
    const ChannelMask m = groupMaskOf(ch);
    for (int g = 0; g < kMaxChannels; ++g)
        if (m.test(g) && guiFlag(g, 6, channelSoloedFlag(g)))
            return true;
    return false;
}

// Multiplies the volumes of the channels in the mask: two groups at 0.5 and 0.8 give 0.4, and an
// empty mask gives 1. The channel's own volume is left out unless its own bit is set.
float groupVolumeFactor(int ch)
{
    if (ch < 0 || ch >= kMaxChannels)
        return 1.0f;
    const ChannelMask m = groupMaskOf(ch);
    float f = 1.0f;
    for (int g = 0; g < kMaxChannels; ++g) {
        if (!m.test(g))
            continue;
        bool has = false;
        const double v = laneNow(0, g, has);
        f *= has ? static_cast<float>(v) : channelVolume(g);
    }
    return f;
}

} // namespace engine
