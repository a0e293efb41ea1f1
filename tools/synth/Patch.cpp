/*
 * Turns a flat array of patch values, indexed by parameter id, into engine settings. Loading a
 * patch runs each id through one switch, which converts units (percentages to fractions, decibels
 * to gain, on/off values to flags) and writes to the engine's settings, its modulation settings, a
 * few engine setters or the switchboard. The switchboard holds each oscillator's on flag and level
 * separately, because the level the engine sees is derived from both. Some values depend on others
 * already stored, so the order in which ids are applied matters.
 */
#include "tools/synth/Patch.h"

#include "tools/synth/Engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace a2ie {

namespace {

float percent(float x) { return x * 0.01f; }
// Adds a half and truncates, then clamps to 0..n with n included, so n is the highest index rather
// than the number of options: with n = 2, 2.6 becomes 3 and is held at 2.
int choice(float x, int n) { return std::clamp(int(x + 0.5f), 0, n); }
bool isOn(float x) { return x >= 0.5f; }
// Rounds non-negative values to the nearest integer, so 2.6 gives int(3.1) = 3. Unlike choice() it
// sets no bounds.
int truncated(float x) { return int(x + 0.5f); }

} // namespace

float* fillPatchDefaults(float* values)
{
    // A null pointer is not written to and comes back as null.
    if (values)
        morvsynth::defaultPatch(values);
    return values;
}

float modDepthScale(int destination)
{
    // A raw depth of 100 becomes 24 for destination 1, 8 for destination 3 and 1 for the others.
    return destination == 1 ? 0.24f : (destination == 3 ? 0.08f : 0.01f);
}

// Passes one 64-point sine cycle of peak 0.72 through tanh(d * s) / d and compares its RMS with
// the clean sine. The result already includes the division by d, so callers multiply plain tanh(d
// * x) by it. For d = 8 it comes to about 0.54.
float driveCompensation(float d)
{
    // Zero drive would divide by zero below; the voice skips its tanh stage in that case too.
    if (d <= 0.0f)
        return 1.0f;
    double num = 0.0, den = 0.0;
    for (int i = 0; i < 64; ++i) {
        const double s = 0.72 * std::sin(2.0 * std::numbers::pi * i / 64.0);
        const double y = std::tanh(d * s) / d;
        num += y * y;
        den += s * s;
    }
    const double r = std::sqrt(num / den);
    // The tiny-r test comes first so that 1.0 / r is not evaluated for a zero ratio; the make-up
    // is capped at 8 before the division by d.
    const double g = (r <= 1e-6 || 1.0 / r > 8.0) ? 8.0 : 1.0 / r;
    return float(g / d);
}

void applyPatchValue(mvsynth::Engine& engine, OscSwitchboard& board, int id, float x)
{
    mvsynth::EngineSettings& s = engine.settings();
    mvsynth::ModSettings& m = engine.modSettings();
    switch (id) {
    case 0: board.osc1On = isOn(x); break;
    case 9: board.osc2On = isOn(x); break;
    case 1: board.osc1Wave = truncated(x); break;
    case 10: board.osc2Wave = truncated(x); break;
    case 2: s.positionA = percent(x); break;
    case 11: s.positionB = percent(x); break;
    // Coarse pitch snaps to whole semitones, while the fine value stays in hundredths of a
    // semitone and is divided by 100 in the voice.
    case 3: s.pitchA = std::round(x); break;
    case 12: s.pitchB = std::round(x); break;
    case 4: s.fineA = x; break;
    case 13: s.fineB = x; break;
    case 5: board.osc1Level = percent(x); break;
    case 14: board.osc2Level = percent(x); break;
    case 6: s.unisonA = truncated(x); break;
    case 15: s.unisonB = truncated(x); break;
    case 7: s.detuneA = x; break;
    case 16: s.detuneB = x; break;
    case 8: s.spreadA = percent(x); break;
    case 17: s.spreadB = percent(x); break;
    case 18: s.fmDepth = percent(x); break;
    case 19: s.filter1Type = choice(x, 2); break;
    case 72: s.filter2Type = choice(x, 2); break;
    case 20: s.cutoff = x; break;
    case 73: s.filter2Cutoff = x; break;
    case 21: s.resonance = percent(x); break;
    case 74: s.filter2Resonance = percent(x); break;
    case 22: s.keyTrack = percent(x); break;
    case 23: s.envToCutoff = x; break;
    case 24: s.velToCutoff = x; break;
    case 25: s.ampAttack = x; break;
    case 26: s.ampDecay = x; break;
    case 27: s.ampSustain = percent(x); break;
    case 28: s.ampRelease = x; break;
    case 29: s.modAttack = x; break;
    case 30: s.modDecay = x; break;
    case 31: s.modSustain = percent(x); break;
    case 32: s.modRelease = x; break;
    case 33: m.lfo1.rate = x; break;
    case 39: m.lfo2.rate = x; break;
    case 34: m.lfo1.shape = choice(x, 5); break;
    case 40: m.lfo2.shape = choice(x, 5); break;
    case 35: m.lfo1.sync = isOn(x); break;
    case 41: m.lfo2.sync = isOn(x); break;
    case 36: m.lfo1.division = truncated(x); break;
    case 42: m.lfo2.division = truncated(x); break;
    case 37: m.lfo1.global = isOn(x); break;
    case 43: m.lfo2.global = isOn(x); break;
    case 38: m.lfo1.retrigger = isOn(x); break;
    case 44: m.lfo2.retrigger = isOn(x); break;
    case 45: m.lfo1ToPitch = x; break;
    case 47: m.lfo1ToCutoff = x; break;
    case 51: m.env2ToPitch = x; break;
    case 46: m.lfo1ToWave = percent(x); break;
    case 48: m.lfo2ToAmp = percent(x); break;
    case 49: m.lfo2ToPan = percent(x); break;
    case 50: m.lfo2ToMix = percent(x); break;
    case 52: m.env2ToWave = percent(x); break;
    case 53: m.wheelDest = choice(x, 8); break;
    case 55: m.atDest = choice(x, 8); break;
    // The scale comes from the destination already stored, so id 53 must be applied before 54, and
    // 54 again after 53 changes. With destination 1, a value of 50 is stored as 12.
    case 54: m.wheelDepth = x * modDepthScale(m.wheelDest); break;
    case 56: m.atDepth = x * modDepthScale(m.atDest); break;
    case 57: engine.setPolyphony(std::max(1, truncated(x))); break;
    case 59: engine.setGlide(x > 0.0f ? x : 0.0f); break;
    case 60: engine.setLegatoGlide(isOn(x)); break;
    case 61: s.velToAmp = percent(x); break;
    // Decibels to linear gain: 0 gives 1 and -20 gives 0.1. The gain stays on the board for the
    // caller to apply.
    case 62: board.outputGain = std::pow(10.0f, x / 20.0f); break;
    case 63: s.noiseLevel = percent(x); break;
    case 66: s.subLevel = percent(x); break;
    case 64:
        // Maps 0..100 to a drive of 0..8, so 50 gives 4. The make-up is computed from the drive
        // and must be refreshed with it.
        s.drive1 = std::clamp(x, 0.0f, 100.0f) * 8.0f / 100.0f;
        s.drive1Makeup = driveCompensation(s.drive1);
        break;
    case 76:
        s.drive2 = std::clamp(x, 0.0f, 100.0f) * 8.0f / 100.0f;
        s.drive2Makeup = driveCompensation(s.drive2);
        break;
    case 65: s.filter1Slope = choice(x, 2); break;
    case 75: s.filter2Slope = choice(x, 2); break;
    case 67: s.osc1ToFilter2 = isOn(x); break;
    case 68: s.osc2ToFilter2 = isOn(x); break;
    case 69: s.subToFilter2 = isOn(x); break;
    case 70: s.noiseToFilter2 = isOn(x); break;
    case 71: s.serialRouting = isOn(x); break;
    case 77: s.osc2AmpLink = isOn(x); break;
    case 78: s.osc2Attack = x; break;
    case 79: s.osc2Decay = x; break;
    case 80: s.osc2Sustain = percent(x); break;
    case 81: s.osc2Release = x; break;
    case 84: s.warpA = choice(x, 8); break;
    case 86: s.warpB = choice(x, 8); break;
    case 85: s.warpAmountA = std::clamp(x * 0.01f, 0.0f, 1.0f); break;
    case 87: s.warpAmountB = std::clamp(x * 0.01f, 0.0f, 1.0f); break;
    default: break; // 58, 82, 83: no pitch bend and no chorus in this render
    }
    // Ids 0..17 feed the oscillator switches, waves and levels. An oscillator that is off gets
    // level 0 while its own level stays on the board, so switching it back on restores it.
    if (id >= 0 && id <= 17) {
        s.levelA = board.osc1On ? board.osc1Level : 0.0f;
        s.levelB = board.osc2On ? board.osc2Level : 0.0f;
        engine.selectTables(board.osc1Wave, board.osc2Wave);
    }
}

OscSwitchboard applyPatch(mvsynth::Engine& engine, const float* values)
{
    OscSwitchboard board;
    // values must hold kPatchSize entries. Ascending order puts each modulation destination ahead
    // of its depth.
    for (int id = 0; id < morvsynth::kPatchSize; ++id)
        applyPatchValue(engine, board, id, values[id]);
    return board;
}

} // namespace a2ie
