/*
 * Scans for the absolute peak and turns it into a divisor for the buffer.
 */
#include "model/media/PeakGain.h"

#include <algorithm>
#include <cmath>

namespace morvellan {

float audioPeakGain(const float* samples, std::size_t count, float factor)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i) {
        const float v = std::fabs(samples[i]);
        if (v > peak) // false for NaN
            peak = v;
    }
    // With factor 1.5, a peak of 2 gives 3.
    if (peak > 1.0f)
        return std::min(peak * factor, 64.0f);
    return 1.0f;
}

} // namespace morvellan
