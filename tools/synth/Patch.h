#pragma once
// Applying the 88-value synth patch to an engine prepared for rendering.

#include "interchange/stock/SynthPatchTable.h"

#include <cstdint>

namespace mvsynth {
class Engine;
}

namespace a2ie {

/** Kept beside the engine while a patch is applied. */
struct OscSwitchboard {
    bool osc1On = true;
    bool osc2On = true;
    float osc1Level = 1.0f;
    float osc2Level = 0.35f;
    std::int32_t osc1Wave = 3;
    std::int32_t osc2Wave = 0;
    float outputGain = 1.0f;
};

/** Writes the default patch; returns values. */
float* fillPatchDefaults(float* values);

/** The factor a wheel or aftertouch depth is scaled by for its destination. */
float modDepthScale(int destination);

/** The level compensation of a drive d (0..8): about the undriven level again. */
float driveCompensation(float d);

/** Applies one value; ids 58, 82 and 83 change nothing. */
void applyPatchValue(mvsynth::Engine& engine, OscSwitchboard& board, int id, float x);

/** Applies ids 0..87 in order and returns the switchboard (its output gain included). */
OscSwitchboard applyPatch(mvsynth::Engine& engine, const float* values);

} // namespace a2ie
