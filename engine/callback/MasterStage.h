#pragma once

#include <cstdint>

namespace engine {

/** Peaks of one device block's output (reset at block entry). */
struct OutputBlockPeaks {
    float both = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
};

/** Master volume and output of n frames: volume (ramped when automated),
    the post bus, overs, [-1, 1] limiting, non-finite samples to 0, scope,
    holes, and interleaved stereo into output frame `done`. [[ audio_thread ]] */
void rtMasterStage(const float* masterLeft, const float* masterRight, const float* postLeft, const float* postRight,
                   float* output, std::uint32_t done, std::uint32_t n, OutputBlockPeaks& peaks);

} // namespace engine
