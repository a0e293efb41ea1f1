/*
 * Gives read access to 16-bit audio and converts it back to floats at its original level.
 */
#include "model/Pcm16Buffer.h"

namespace morvellan {

const std::vector<std::int16_t>& Pcm16Buffer::samples() const
{
    // Static, so the returned reference stays valid when there is no buffer.
    static const std::vector<std::int16_t> empty;
    return pcm ? *pcm : empty;
}

std::vector<float> Pcm16Buffer::toFloats() const
{
    const std::vector<std::int16_t>& in = samples();
    std::vector<float> out(in.size());
    constexpr float k = 1.0f / 32767.0f;
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = static_cast<float>(in[i]) * k;
    if (scale != 1.0f)
        for (float& v : out)
            v *= scale;
    return out;
}

} // namespace morvellan
