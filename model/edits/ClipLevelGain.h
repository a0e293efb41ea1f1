#pragma once
// A clip's level envelope as gain knots over the frames of its playing audio,
// and the gain applied to interleaved float frames.

#include <cstdint>
#include <memory>
#include <vector>

namespace cliplevel {

struct Knot {
    double frame = 0.0; // frame of the playing audio
    float gain = 1.0f;  // linear
};
using Knots = std::shared_ptr<const std::vector<Knot>>;

/** Gain of the envelope at a frame: linear between knots, the end values beyond them. */
float gainAt(const std::vector<Knot>& knots, double frame);

/** Multiplies every sample of each frame by the envelope's gain at that frame
    (firstFrame + index); frames at exactly 1 are left alone. [[ any_thread ]] */
void applyGain(const Knots& knots, float* frames, std::int64_t frameCount, int channels, std::int64_t firstFrame);

} // namespace cliplevel
