#pragma once
// Per-block channel decisions of the audio callback: the audio-side copy of
// the mixer structure, which channels must be rendered (hasInput), the
// plug-in process list, pan gains and the channel pointer tables. Everything
// lives in fixed arrays that the callback rewrites; nothing is allocated.

#include "engine/mixer/Audibility.h"
#include "engine/mixer/MixerState.h"

#include <cstdint>

namespace engine {

inline constexpr int kProcessListCapacity = 35136;
inline constexpr int kBlockFrames = 2048;

/** What the callback decides per device block (audio thread only). */
struct ChannelActivity {
    MixerChannelRecord records[kMaxChannels];   // audio-side copy
    ChannelMask groupMasks[kMaxChannels];
    bool anyGroupMask = false;
    std::uint64_t copiedGeneration = ~std::uint64_t(0);

    int usedChannels = 16;                      // v, 1..128
    int previousUsedChannels = 0;
    std::uint8_t hasInput[kMaxChannels] = {};
    bool anyHasInput = false;
    std::uint8_t pdcExempt[kMaxChannels] = {};
    std::int32_t processList[kProcessListCapacity] = {};
    std::int32_t excludedPlugins[64] = {};  // shared instruments the callback renders itself
    int excludedCount = 0;
    int processCount = 0;
    float panStartLeft[kMaxChannels] = {};
    float panStartRight[kMaxChannels] = {};
    float panEndLeft[kMaxChannels] = {};
    float panEndRight[kMaxChannels] = {};

    float* inputPointersLeft[kMaxChannels] = {};
    float* inputPointersRight[kMaxChannels] = {};
};

/** The callback's channel state. */
ChannelActivity& channelActivity();

/** Channel input buffers (2048 frames per channel and side). */
float* channelInputLeft(int channel);
float* channelInputRight(int channel);

/** Pan law: p in -1..1 -> (left, right) = sqrt(2) (cos, sin) of (p + 1) pi / 4. [[ any_thread ]] */
void panGains(double pan, float& left, float& right);

/** The channel's pan at block fraction x, with its group masks' pans, -1..1. [[ audio_thread ]] */
float channelPanAt(int channel, float x);


/** Block entry: copy the structure when the routing generation moved (try-lock). */
void rtRefreshMixerCopy();

/** Block entry: pan gains, hasInput flags and the process list for v channels. */
void rtComputeChannelActivity(int usedChannels);

/** Sub-block: zero the input buffers of channels with input and rebuild the pointer tables. */
void rtPrepareChannelInputs(int frames);


} // namespace engine
