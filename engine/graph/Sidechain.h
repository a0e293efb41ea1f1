#pragma once
// Sidechain output sets: two sets of 128 channel slots that flip every
// sub-block; plug-ins read the set that is not being published, so they see
// the previous sub-block's signal of any channel.

#include <cstdint>

namespace engine {

/** Before the graph: flip the set, store the counts, clear the ready flags and
    pre-fill the slots of audible channels with input. Returns the set index. [[ audio_thread ]] */
int rtFlipSidechainSets(int frames, int channelCount);

/** The set being published this sub-block. */
int currentSidechainSet();

/** Publishes a channel's signal into a set (frames at most 2048). */
void publishSidechain(int set, int channel, const float* left, const float* right, int frames);

/** The signal of `source` in the set other than `set`, when it was ready there
    with at least `frames` frames; fills pair and returns true. */
bool sidechainInput(int set, int source, int frames, const float* pair[2]);

} // namespace engine
