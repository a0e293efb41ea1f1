// Conversion of float audio into 16-bit buffers, with headroom above full scale.
#include "model/Pcm16Buffer.h"

#include "model/media/PeakGain.h"

#include <algorithm>
#include <cmath>

namespace morvellan {

namespace {

// Shared by both conversions. With gain 2, a sample of 1.0 becomes 0.5, then 16383.5, and is
// stored as 16384; toFloats gives back about 1.00003.
Pcm16Buffer convert(const std::vector<float>& samples, float gain)
{
    auto pcm = std::make_shared<std::vector<std::int16_t>>(samples.size());
    const float inverse = gain == 1.0f ? 1.0f : 1.0f / gain;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float v = samples[i];
        if (gain != 1.0f)
            v *= inverse;
        // Still needed after the division, because the gain stops at 64: a sample of 100 becomes
        // 1.5625, is cut to 1 and plays back as 64.
        v = std::clamp(v, -1.0f, 1.0f); // NaN stays NaN and becomes 0 below
        const float scaled = v * 32767.0f;
        (*pcm)[i] = std::isnan(scaled) ? std::int16_t(0) : static_cast<std::int16_t>(std::nearbyint(scaled));
    }
    Pcm16Buffer out;
    out.pcm = std::move(pcm);
    out.scale = gain;
    return out;
}

} // namespace

Pcm16Buffer Pcm16Buffer::fromFloats(const std::vector<float>& samples)
{
    // A gain of 1 means anything beyond full scale is clipped.
    return convert(samples, 1.0f);
}

Pcm16Buffer Pcm16Buffer::fromFloatsWithHeadroom(const std::vector<float>& samples)
{
    return convert(samples, audioPeakGain(samples.data(), samples.size(), 1.0f));
}

} // namespace morvellan
