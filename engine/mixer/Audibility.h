#pragma once
// Audibility: whether a channel is rendered, from mute, solo, the channels it
// feeds and channel groups; and the effective volume of a channel in a block.

#include "engine/mixer/MixerState.h"

#include <cstdint>

namespace engine {

struct AudibilityNode {
    std::int32_t route = -1;
    std::int32_t sends[8] = {};
    int sendCount = 0;
    std::uint8_t muted = 0;
    std::uint8_t soloed = 0;
};

/** Builds the block's table from the audio-side records. [[ audio_thread ]] */
void buildAudibility(const MixerChannelRecord* records, int count);
void computeAudibility(const AudibilityNode* nodes, int n, std::uint8_t* audible, std::uint8_t* downstreamOfSolo,
                       std::uint8_t* feedsSolo);

/** Audio-side test; channels outside 0..127 are audible. [[ audio_thread ]] */
bool isChannelAudible(int channel);
bool channelMutedNow(int channel);
bool channelSoloedNow(int channel);
/** Fader volume at block fraction x (automation ramp or stored; 1 outside 0..127). [[ audio_thread ]] */
float channelVolumeAt(int channel, float x);

/** GUI queries on the GUI-side masks and the live automation snapshot. [[ gui_thread ]] */
bool isChannelMuted(int channel);
bool isChannelSoloed(int channel);
float groupVolumeFactor(int channel);

} // namespace engine
