#pragma once
// Effect chains on single arrangement clips: the clip's audio collects in the
// chain's input buffers, runs through the chain and joins its channel's input
// before the graph.

#include <cstdint>

namespace engine {

/** The index of the first clip effect chain of clipId, or -1 (0 has none). [[ audio_thread ]] */
int clipChainIndex(std::int32_t clipId);
float* clipChainInputLeft(int chain);
float* clipChainInputRight(int chain);

/** Runs every chain into its channel's input and clears the chain buffers. [[ audio_thread ]] */
void rtRunClipChains(int frames, int channelCount);

} // namespace engine
