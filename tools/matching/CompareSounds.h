#pragma once
// The distance terms between a target and a candidate description.

#include "tools/matching/SoundDescription.h"

namespace a2ie {

struct SoundDistance {
    double spectral = 1.0e9;
    double envelope = 1.0e9;
    bool valid = false;
    double partials = 0.0;
    double onset = 0.0;
    double transient = 0.0;
    bool harmonic = false;
};

/** a is the target, b the candidate. Pure. [[ any_thread ]] */
SoundDistance compareSounds(const SoundDescription& a, const SoundDescription& b);

} // namespace a2ie
