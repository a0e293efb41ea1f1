/*
 * Turns level ranges in seconds into gain knots counted in playback frames, and multiplies that
 * curve into interleaved audio. knotsFromRegions takes the curve from levelsToKnots, moves it
 * through the clip's warp map and gives null when nothing would change, which applyGain takes as
 * leave the audio alone. applyGain walks the frames in order and asks gainAt for each one, passing
 * the same cursor along.
 */
#include "model/edits/ClipLevelGain.h"

#include "model/ClipData.h"
#include "model/edits/ClipLevels.h"

#include <algorithm>
#include <cmath>

namespace cliplevel {

float gainAt(const std::vector<Knot>& knots, double frame, std::size_t& cursor)
{
    const std::size_t n = knots.size();
    if (n == 0)
        return 1.0f;
    std::size_t i = cursor;
    if (i >= n || (i > 0 && frame < knots[i - 1].frame))
        i = 0;
    while (i < n && frame >= knots[i].frame)
        ++i;
    // The cursor is left at the first knot later than this frame, so the next call can go on from
    // there.
    cursor = i;
    if (i == 0)
        return knots.front().gain;
    if (i == n)
        return knots.back().gain;
    const Knot& a = knots[i - 1];
    const Knot& b = knots[i];
    if (a.gain == b.gain)
        return a.gain;
    const double span = b.frame - a.frame;
    if (!(span > 0.0))
        return b.gain;
    const float t = static_cast<float>((frame - a.frame) / span);
    // Between knots (0, gain 1) and (100, gain 0), frame 25 gives t = 0.25 and a blend of 0.15625,
    // so the gain is 0.84375.
    return a.gain + (b.gain - a.gain) * (t * t * (3.0f - 2.0f * t));
}

float gainAt(const Knots& knots, double frame, std::size_t& cursor)
{
    return knots ? gainAt(*knots, frame, cursor) : 1.0f;
}

float gainAt(const std::vector<Knot>& knots, double frame)
{
    std::size_t cursor = 0;
    return gainAt(knots, frame, cursor);
}

Knots knotsFromRegions(const QList<Level>& levels, double frames, bool reversed, const morvellan::ClipData& clip,
                       double framesPerSecond, double reverseOffset)
{
    if (levels.isEmpty() || !(frames > 0.0))
        return {};
    std::vector<Knot> knots;
    for (const TimeKnot& k : levelsToKnots(levels)) {
        const double position = clip.warpMap(k.time) * framesPerSecond;
        if (!std::isfinite(position))
            return {};
        knots.push_back({ position, k.gain });
    }
    if (reversed) {
        for (Knot& k : knots)
            k.frame = frames - reverseOffset - k.frame;
        // Mirroring turns the order round: of 1000 frames with no offset, knots at 200 and 300
        // become 800 and 700. Reversing the list makes it ascend again.
        std::reverse(knots.begin(), knots.end());
    }
    // The search in gainAt needs positions that never fall, so a knot behind its predecessor is
    // pulled up to it. Where two knots then share a position, the gain jumps to the later one.
    for (std::size_t i = 1; i < knots.size(); ++i)
        knots[i].frame = std::max(knots[i].frame, knots[i - 1].frame);
    // A pair counts only if its stretch overlaps the audio between 0 and frames and one of its
    // ends differs from unity.
    bool audible = false;
    for (std::size_t j = 0; j + 1 < knots.size() && !audible; ++j)
        audible = (knots[j].gain != 1.0f || knots[j + 1].gain != 1.0f) && frames > knots[j].frame
            && knots[j + 1].frame > 0.0;
    if (!audible)
        return {};
    return std::make_shared<const std::vector<Knot>>(std::move(knots));
}

void applyGain(const Knots& knots, float* frames, std::int64_t frameCount, int channels, std::int64_t firstFrame)
{
    if (!knots || knots->empty() || !frames || frameCount <= 0 || channels <= 0)
        return;
    std::size_t cursor = 0;
    for (std::int64_t i = 0; i < frameCount; ++i) {
        const float g = gainAt(*knots, static_cast<double>(firstFrame + i), cursor);
        if (g == 1.0f)
            continue;
        float* f = frames + i * channels;
        for (int c = 0; c < channels; ++c)
            f[c] *= g;
    }
}

} // namespace cliplevel
