/*
 * Double-buffers channel audio for sidechain use: one set is written during the current sub-block
 * while the other keeps the previous one for reading. The flip must come first, as it swaps the
 * sets, stores the new counts and resets the ready flags. Publishing then overwrites the
 * pre-filled input of a channel, and readers pass the same set index and are given the opposite
 * set.
 */
#include "engine/graph/Sidechain.h"

#include "engine/mixer/ChannelActivity.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace engine {
namespace {

struct SidechainSet {
    float left[kMaxChannels][kBlockFrames];
    float right[kMaxChannels][kBlockFrames];
    std::atomic<std::uint8_t> ready[kMaxChannels];
    int frames = 0;
    int channels = 0;
};

SidechainSet g_sets[2];
int g_current = 0;

} // namespace

int currentSidechainSet() { return g_current; }

int rtFlipSidechainSets(int frames, int v)
{
    g_current = 1 - g_current;
    SidechainSet& s = g_sets[g_current];
    const int previous = s.channels;
    s.frames = frames;
    s.channels = v;
    const ChannelActivity& a = channelActivity();
    // The loop also covers the channels of this set's last use, so stale flags go. With 10
    // channels then and 4 now, slots 4 to 9 are cleared and not refilled.
    for (int y = 0; y < std::max(v, previous) && y < kMaxChannels; ++y) {
        s.ready[y].store(0, std::memory_order_relaxed);
        if (y < v && frames <= kBlockFrames && a.hasInput[y] && isChannelAudible(y)) {
            std::memcpy(s.left[y], channelInputLeft(y), sizeof(float) * static_cast<std::size_t>(frames));
            std::memcpy(s.right[y], channelInputRight(y), sizeof(float) * static_cast<std::size_t>(frames));
            s.ready[y].store(1, std::memory_order_relaxed);
        }
    }
    return g_current;
}

void publishSidechain(int set, int channel, const float* left, const float* right, int frames)
{
    if (set < 0 || set > 1 || channel < 0 || channel >= kMaxChannels || frames > kBlockFrames)
        return;
    SidechainSet& s = g_sets[set];
    std::memcpy(s.left[channel], left, sizeof(float) * static_cast<std::size_t>(frames));
    std::memcpy(s.right[channel], right, sizeof(float) * static_cast<std::size_t>(frames));
    s.ready[channel].store(1, std::memory_order_relaxed);
}

// Hands out pointers into the set, not copies, so they hold this signal only until the next flip
// makes that set the one being written. On false, pair is left untouched.
bool sidechainInput(int set, int source, int frames, const float* pair[2])
{
    if (set < 0 || set > 1 || source < 0 || source >= kMaxChannels)
        return false;
    const SidechainSet& other = g_sets[1 - set];
    if (!other.ready[source].load(std::memory_order_relaxed) || other.frames < frames)
        return false;
    pair[0] = other.left[source];
    pair[1] = other.right[source];
    return true;
}

} // namespace engine
