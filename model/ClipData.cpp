/*
 * Computes the timing, level and sample views of a live clip from its fields. Time maps run
 * through the warp points when warping is active and at least two exist, and otherwise through one
 * constant stretch factor. That factor and the frame counts of levels and fades share the same
 * repitch ratio, so a change to pitchRatio moves them all. Nothing here modifies the clip.
 */
#include "model/ClipData.h"

#include "model/Curves.h"

#include <algorithm>
#include <cmath>

namespace morvellan {

namespace {

bool warping(const ClipData& c) { return c.warp.isActive(); }

// Linear through the segment that holds x; beyond either end along the end segment.
// `key` picks the coordinate searched, `value` the one returned.
template <typename Key, typename Value>
double throughSegments(const std::vector<std::pair<double, double>>& pts, double x, Key key, Value value,
                       bool degenerateToStart)
{
    // The list needs at least two points; both callers check this first.
    const std::size_t n = pts.size();
    std::size_t end = 1;
    if (x >= key(pts[n - 1]))
        end = n - 1;
    else if (x <= key(pts[0]))
        end = 1;
    else
        while (end < n - 1 && !(key(pts[end]) > x))
            ++end;
    const auto& a = pts[end - 1];
    const auto& b = pts[end];
    const double span = key(b) - key(a);
    // The loop above stops at a point strictly beyond x, so a segment without length is met mainly
    // at the two ends of the list.
    if (span > 1e-12)
        return value(a) + (value(b) - value(a)) * (x - key(a)) / span;
    return degenerateToStart ? value(a) : value(b);
}

} // namespace

double Clip::pitchRatio(const ClipData& clip)
{
    // Warp points alone decide the timing while warping, so repitch must not change the speed as
    // well.
    if (warping(clip))
        return 1.0;
    if (std::abs(clip.repitchSemitones) < 1e-9)
        return 1.0;
    // Twelve semitones up give 2, twelve down give 0.5.
    return std::pow(2.0, clip.repitchSemitones / 12.0);
}

double ClipData::stretchFactor() const
{
    const double r = std::clamp(timeStretchRatio, 0.05, 20.0);
    // Faster playback shortens the clip: a stretch of 2 with +12 semitones gives 2 / 2 = 1. The
    // lower limit also keeps the division in sourceSecondsAt away from zero.
    return std::clamp(r / Clip::pitchRatio(*this), 0.001, 400.0);
}

double ClipData::sourceSecondsAt(double t) const
{
    if (warping(*this) && warpPoints.size() >= 2)
        return throughSegments(warpPoints, t, [](const auto& p) { return p.first; },
                               [](const auto& p) { return p.second; }, false);
    // With a factor of 2 and a window start of 3, t = 4 gives 4 / 2 + 3 = 5, and warpMap(5) leads
    // back to 4.
    return t / stretchFactor() + sourceWindowStartSeconds;
}

double ClipData::warpMap(double s) const
{
    // Same points with key and value swapped. For a stretch of clip time without source length,
    // the earlier clip time is returned.
    if (warping(*this) && warpPoints.size() >= 2)
        return throughSegments(warpPoints, s, [](const auto& p) { return p.second; },
                               [](const auto& p) { return p.first; }, true);
    return stretchFactor() * (s - sourceWindowStartSeconds);
}

double ClipData::beatMarkerTempo() const
{
    const QList<WarpMarker>& m = warp.markers;
    if (m.size() < 2)
        return 120.0;
    const double seconds = m.last().sourceSeconds - m.first().sourceSeconds;
    // Markers at 1 s, beat 0 and 3 s, beat 5 give 5 * 60 / 2 = 150. Inner markers have no
    // influence.
    return seconds > 0.0 ? (m.last().beat - m.first().beat) * 60.0 / seconds : 120.0;
}

cliplevel::Knots ClipData::levelKnots() const
{
    // A clip made from rendered audio alone counts its frames in that.
    const std::vector<int16_t>& pcm =
        sourceAudio.samples().empty() ? playingAudio.samples() : sourceAudio.samples();
    if (levels.isEmpty() || pcm.empty() || channels <= 0 || sampleRate <= 0)
        return {};
    const double frames = static_cast<double>(pcm.size()) / channels;
    // Source frames used up per second of playback: 88200 at 44100 Hz with +12 semitones.
    const double framesPerSecond = Clip::pitchRatio(*this) * sampleRate;
    return cliplevel::knotsFromRegions(levels, frames, reversed, *this, framesPerSecond, 1.0);
}

std::vector<float> ClipData::processedSamples(bool applyFades, bool applyGain) const
{
    std::vector<float> out = playingAudio.toFloats();
    const int ch = std::max(channels, 1);
    const std::int64_t n = static_cast<std::int64_t>(out.size()) / ch;
    if (n < 1)
        return out;

    // Levels apply whatever the two flags say, and before the fades and gain.
    cliplevel::applyGain(levelKnots(), out.data(), n, ch, 0);

    // Gains both ways: a clip turned down plays quieter in the tools too.
    double gain = 1.0;
    if (applyGain && std::abs(gainDb) > 1e-6)
        gain = std::pow(10.0, std::clamp(gainDb, -144.0, 36.0) / 20.0);

    std::int64_t g = 0;
    std::int64_t h = 0;
    if (applyFades) {
        // Fade lengths are in played seconds, so a repitched clip needs more or fewer frames: 0.5
        // s at 44100 Hz and +12 semitones covers 44100 frames.
        const double e = std::max(Clip::pitchRatio(*this), 1e-6) * std::max(sampleRate, 1);
        g = static_cast<std::int64_t>(std::max(fadeInSeconds, 0.0) * e);
        h = static_cast<std::int64_t>(std::max(fadeOutSeconds, 0.0) * e);
    }
    if (g == 0 && h == 0 && gain == 1.0)
        return out;
    for (std::int64_t i = 0; i < n; ++i) {
        double f = 1.0;
        if (i < g)
            f = fades::curveGain(fadeInCurve, static_cast<float>(static_cast<double>(i) / g),
                                 static_cast<float>(fadeInBend));
        // The position runs from 1 at the first fade frame down to 1/h at the last one. Where both
        // fades overlap, their gains multiply.
        if (h > 0 && i + h >= n)
            f *= fades::curveGain(fadeOutCurve, static_cast<float>(1.0 - static_cast<double>(i + h - n) / h),
                                  static_cast<float>(fadeOutBend));
        f *= gain;
        if (f == 1.0)
            continue;
        float* frame = out.data() + i * ch;
        for (int c = 0; c < ch; ++c)
            frame[c] = static_cast<float>(frame[c] * f);
    }
    return out;
}

} // namespace morvellan
