#pragma once
/*
 * MorvPoly's 73 parameters: the one table of names, units, ranges, defaults and
 * step flags, the choice names of the stepped rows and the tapers that map a
 * control position 0..1 to a value. A parameter's index is its identity in the
 * state blob, the sound files, the host's automation and the engine.
 * Constant data; any thread.
 */

#include "mvp/MvpInterface.h"

#include <array>
#include <cstdint>
#include <span>

namespace mpoly {

inline constexpr int kParamCount = 73;

enum Param : int {
    Osc1Range = 0, Osc1Saw, Osc1Pulse, Osc1Triangle, Osc1Width, PwmSource, PwmDepth,
    Osc2Range, Osc2Saw, Osc2Pulse, Osc2Triangle, Osc2Width, Osc2Interval, Osc2Fine,
    Sync, CrossMod, Character, Age,
    Osc1Level, Osc2Level, SubLevel, SubOctave, NoiseLevel, NoiseColour,
    PolyModEnv, PolyModOsc2, PolyModToPitch, PolyModToWidth, PolyModToFilter,
    FilterModel, FilterSlope, FilterMode, Cutoff, Resonance, FilterEnv, FilterLfo, KeyTrack,
    HighPass, Drive, VelocityToFilter,
    Env1Attack, Env1Decay, Env1Sustain, Env1Release,
    Env2Attack, Env2Decay, Env2Sustain, Env2Release, AmpMode, VelocityToAmp,
    LfoWave, LfoRate, LfoDelay, LfoRetrigger, Vibrato, Tremolo, WheelVibrato,
    VoiceMode, Voices, UnisonDetune, Glide, BendRange,
    Arp, ArpMode, ArpRange, ArpRate, ArpHold, ArpGate,
    ChorusI, ChorusII, ChorusNoise, Volume, Tune,
};
static_assert(Tune == kParamCount - 1);

enum class Taper { Linear, Logarithmic, Square, Stepped };

/** The 73 rows (84 bytes each, id = index). */
const std::array<morvellan::mvp::ParameterInfo, kParamCount>& parameterTable();

/** The default column: the "Init" sound. */
const std::array<float, kParamCount>& defaultValues();

/** Rounds to the nearest whole number, halves away from zero. */
float roundHalfAway(float value);

/** What the plug-in stores for a value: rounded on stepped rows, then clamped
    to the row (a NaN becomes the minimum). index must be 0..72. */
float conformValue(int index, float value);

/** A stepped or choice row as the engine reads it: rounded, clamped to lo..hi. */
int steppedValue(float value, int lo, int hi);

Taper taperOf(int index);

/** Value for a control position (clamped to 0..1 first). */
float positionToValue(int index, float position);

/** Control position of a value (clamped to the row first). */
float valueToPosition(int index, float value);

/** Upper-case choice names of a choice row; empty for every other row. */
std::span<const char* const> choiceNames(int index);

} // namespace mpoly
