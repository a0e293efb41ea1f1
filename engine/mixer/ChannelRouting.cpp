/*
 * Offers channel-level calls on top of the mixer state: resetting routing, reading a group gain
 * and listing live plug-in instances with their names. The names come from a callback held in an
 * atomic pointer, so it can be set or replaced while other threads list.
 */
#include "engine/mixer/ChannelRouting.h"

#include "engine/instances/PluginId.h"
#include "engine/mixer/Audibility.h"
#include "engine/mixer/MixerState.h"

#include <atomic>
#include <cstring>
#include <vector>

namespace engine {

namespace {

std::atomic<PluginInstanceNamer> g_namer { nullptr };

/** Cuts a UTF-8 text to fit width - 1 bytes without splitting a character. */
void copyName(const char* name, char* out, int width)
{
    // If the first byte cut off is a continuation byte, the cut moves back to the start of that
    // character. With width 3, "aé" takes three bytes, so n drops to 2, then 1, and "a" remains.
    int n = int(std::strlen(name));
    if (n > width - 1) {
        n = width - 1;
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, name, std::size_t(n));
    out[n] = '\0';
}

} // namespace

void resetChannelRouting()
{
    for (int channel = 0; channel < kMaxChannels; ++channel) {
        setChannelSourceAndInserts(channel, 0, nullptr, 0);
        setChannelExtraSources(channel, nullptr, 0);
        setChannelSends(channel, nullptr, nullptr, nullptr, 0, 1);
    }
}

float channelVcaGain(int channel)
{
    if (channel < 0 || channel >= kMaxChannels)
        return 1.0f;
    return groupVolumeFactor(channel);
}

void setPluginInstanceNamer(PluginInstanceNamer namer)
{
    g_namer.store(namer);
}

// names is a flat table of nameWidth bytes per row and needs room for capacity rows. Without a
// namer the names are empty.
int listPluginInstances(std::int32_t* ids, char* names, int nameWidth, int capacity)
{
    if (!ids || !names || nameWidth < 2 || capacity < 1)
        return 0;
    std::vector<PluginId> live(static_cast<std::size_t>(capacity));
    const int n = collectLiveInstanceIds(live.data(), capacity);
    const PluginInstanceNamer namer = g_namer.load();
    // One byte larger than a row, so copyName can see that a name is too long and cut it between
    // characters.
    std::vector<char> scratch(static_cast<std::size_t>(nameWidth) + 1);
    for (int i = 0; i < n; ++i) {
        ids[i] = live[std::size_t(i)];
        scratch[0] = '\0';
        if (namer)
            namer(ids[i], scratch.data(), nameWidth + 1);
        scratch[std::size_t(nameWidth)] = '\0';
        copyName(scratch.data(), names + std::size_t(i) * std::size_t(nameWidth), nameWidth);
    }
    return n;
}

int loadAudioUnit(const char*, const char*, int)
{
    return -1;
}

} // namespace engine
