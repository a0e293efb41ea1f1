#pragma once
/*
 * The 37 factory sounds: name, kind and the parameter values that differ from
 * the defaults. The state blob records a sound by its row. Constant data.
 */

#include "mvp/poly/PolyParameters.h"

#include <array>
#include <span>

namespace mpoly {

inline constexpr int kFactorySoundCount = 37;

struct ParamOverride {
    unsigned index; // 73 or more is skipped
    float value;
};

struct FactorySound {
    const char* name;
    const char* kind;
    std::span<const ParamOverride> overrides;
};

/** The rows in their fixed order; row 0 is "Init". */
const std::array<FactorySound, kFactorySoundCount>& factorySounds();

/** The 73 values a row stands for: the defaults with its overrides laid over
    them; a row outside 0..36 gives the defaults. */
std::array<float, kParamCount> factorySoundValues(int row);

} // namespace mpoly
