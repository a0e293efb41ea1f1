/*
 * Declares the LFO state, the modulation settings and the function that combines them for one
 * block. LfoPair::init comes first, then step once per block, which leaves each LFO's value at the
 * block's start and end. applyModulation takes single LFO values through ModInputs and fills
 * ModOutputs.
 */
#pragma once
// The two LFOs, the modulation settings and the per-block modulation results.

#include <cstdint>

namespace mvsynth {

struct LfoSettings {
    float rate = 5.0f;
    std::int32_t shape = 0;
    bool sync = false;
    // Index into the division table, used only while sync is set; 9 is a quarter note.
    std::int32_t division = 9;
    // A global LFO is skipped by LfoPair::retrigger whatever the next flag says.
    bool global = false;
    bool retrigger = true;
};

struct ModSettings {
    LfoSettings lfo1;
    LfoSettings lfo2;
    float lfo1ToPitch = 0.0f;
    float lfo1ToWave = 0.0f;
    float lfo1ToCutoff = 0.0f;
    float lfo2ToAmp = 0.0f;
    float lfo2ToPan = 0.0f;
    float lfo2ToMix = 0.0f;
    float env2ToPitch = 0.0f;
    float env2ToWave = 0.0f;
    // 0 routes nowhere; 1 to 8 pick pitch, wave, cutoff, amp, pan, mix, LFO 1 depth and LFO 2
    // depth.
    std::int32_t wheelDest = 7;
    float wheelDepth = 0.0f;
    std::int32_t atDest = 0;
    float atDepth = 0.0f;
    double tempo = 120.0;
};

/** The sync divisions' names and lengths in beats, index 0..17. */
const char* divisionName(int index);
double divisionBeats(int index);

/** The rate an LFO runs at, in Hz, clamped to 0.01..30. */
double lfoRate(const LfoSettings& lfo, double tempo);

struct ModInputs {
    float lfo1 = 0.0f;
    float lfo2 = 0.0f;
    float modEnv = 0.0f;
    float wheel = 0.0f;
    float aftertouch = 0.0f;
};

struct ModOutputs {
    float pitch = 0.0f;
    float wave = 0.0f;
    float cutoff = 0.0f;
    float amp = 1.0f;
    float pan = 0.0f;
    float mix = 0.0f;
};

struct LfoPair {
    struct Lfo {
        double sampleRate = 48000.0;
        float phase = 0.0f;
        float increment = 0.0f;
        float previousRandom = 0.0f;
        float currentRandom = 0.0f;
        // Must not be 0, where the generator would stay stuck.
        std::uint32_t randomState = 0x9E3779B9u;
    };
    Lfo lfo[2];
    float startValue[2] = {};
    float endValue[2] = {};
    bool started = false;

    void init(double sampleRate, std::uint32_t seed);
    void step(const ModSettings& settings, int n);
    void retrigger(const ModSettings& settings);
    static float shapeValue(const Lfo& lfo, std::int32_t shape, float phase);
};

void applyModulation(const ModSettings& settings, const ModInputs& inputs, ModOutputs& out);

} // namespace mvsynth
