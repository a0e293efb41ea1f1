#pragma once
// A clip's level envelope as gain knots over the frames of its playing audio,
// and the gain applied to interleaved float frames.

#include "model/ClipEdits.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace morvellan {
struct ClipData;
}

namespace cliplevel {

struct Knot {
    double frame = 0.0; // frame of the playing audio
    float gain = 1.0f;  // linear
};
using Knots = std::shared_ptr<const std::vector<Knot>>;

/** Gain of the envelope at a frame: a smoothstep blend between knots, the end
    values beyond them. The cursor is the caller's: walking forward with one
    cursor costs constant time per frame; a step backwards restarts it. */
float gainAt(const std::vector<Knot>& knots, double frame, std::size_t& cursor);
float gainAt(const Knots& knots, double frame, std::size_t& cursor);
/** The same without a cursor kept between calls. */
float gainAt(const std::vector<Knot>& knots, double frame);

/** The knots of level ranges over `frames` frames: each ranges' knot time is mapped to
    clip time by the clip's warp map and times framesPerSecond; a reversed clip mirrors
    them (frames - reverseOffset - position). Null when no pair of knots changes the
    level over the audio, or a position is not finite. */
Knots knotsFromRegions(const QList<Level>& levels, double frames, bool reversed, const morvellan::ClipData& clip,
                       double framesPerSecond, double reverseOffset);

/** Multiplies every sample of each frame by the envelope's gain at that frame
    (firstFrame + index); frames at exactly 1 are left alone. [[ any_thread ]] */
void applyGain(const Knots& knots, float* frames, std::int64_t frameCount, int channels, std::int64_t firstFrame);

} // namespace cliplevel
