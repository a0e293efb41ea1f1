#include "model/edits/ClipLevelGain.h"

#include <algorithm>

namespace cliplevel {

float gainAt(const std::vector<Knot>& knots, double frame)
{
    if (knots.empty())
        return 1.0f;
    if (frame <= knots.front().frame)
        return knots.front().gain;
    if (frame >= knots.back().frame)
        return knots.back().gain;
    auto it = std::upper_bound(knots.begin(), knots.end(), frame,
                               [](double f, const Knot& k) { return f < k.frame; });
    const Knot& b = *it;
    const Knot& a = *(it - 1);
    if (b.frame <= a.frame)
        return b.gain;
    const double t = (frame - a.frame) / (b.frame - a.frame);
    return static_cast<float>(a.gain + (b.gain - a.gain) * t);
}

void applyGain(const Knots& knots, float* frames, std::int64_t frameCount, int channels, std::int64_t firstFrame)
{
    if (!knots || knots->empty() || !frames || frameCount <= 0 || channels <= 0)
        return;
    for (std::int64_t i = 0; i < frameCount; ++i) {
        const float g = gainAt(*knots, static_cast<double>(firstFrame + i));
        if (g == 1.0f)
            continue;
        float* f = frames + i * channels;
        for (int c = 0; c < channels; ++c)
            f[c] *= g;
    }
}

} // namespace cliplevel
