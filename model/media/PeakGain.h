#pragma once
// The level a buffer must be divided by to fit full scale.

#include <cstddef>

namespace morvellan {

/** The largest absolute sample (NaN samples ignored); when it is above 1,
    min(peak x factor, 64), otherwise exactly 1. [[ any_thread ]] */
float audioPeakGain(const float* samples, std::size_t count, float factor);

} // namespace morvellan
