#pragma once
// The engine's own sound sources, run by the callback once per sub-block
// before the mix graph: launched audio clips, pad voices, sample voices and
// (where the per-frame loop did not) the metronome.

#include <cstdint>

namespace engine {

/** Adds launched clips, pads, sample voices and the metronome (unless the per-frame loop
    already ran it) for one sub-block. [[ audio_thread ]] */
void rtRenderEngineSources(float* directLeft, float* directRight, const float* frameGain, std::uint32_t frames,
                           std::uint32_t advancing, bool playing, double beatsPerFrame, bool patternMode,
                           double rate, std::uint64_t blockStartClock, bool offline, bool metronomeDone);

} // namespace engine
