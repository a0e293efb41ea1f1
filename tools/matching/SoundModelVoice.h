/*
 * Holds what a note must carry from one block to the next as plain public fields, with the
 * partials in a fixed array. The settings in use and the pending ones are separate copies, so new
 * values can wait beside a sounding note until applyPendingSettings is called. A VoiceSnapshot,
 * which snapshotAt returns for a time t, is also the form in which synth::Layer::render takes the
 * start and the end of a block.
 */
#pragma once
// One note of the matchable engine: stretched harmonic partials, counter-hashed
// noise through a morphing state-variable filter, and the synth layer, rendered
// deterministically in 32-sample blocks without allocating.

#include "tools/matching/KnobTable.h"
#include "tools/matching/SynthLayer.h"

#include <cstdint>

namespace a2ie {

struct SoundModelVoice {
    // synth::Layer::render writes its loops and its gain ramp with a literal 32, so this length
    // cannot be changed here alone.
    static constexpr int kBlock = 32;
    static constexpr int kMaxPartials = 128;
    static constexpr int kPartialSlots = 132;
    static constexpr std::uint32_t kDefaultSeed = 0xA21E5EEDu;

    struct Partial {
        int n = 1;
        double ratio = 1.0;
        float ratioF = 1.0f;
        // Belongs with ratio and ratioF: the defaults agree because log2(1) = 0.
        float log2Ratio = 0.0f;
        double baseAmp = 0.0, maxAmp = 0.0, attackTime = 0.0, decayRate = 0.0, decayStep = 1.0;
        double decayLevel = 1.0, sustainLevel = 1.0;
        bool started = false;
        float spectralGain = 1.0f;
        bool needsRolloff = false;
        float startAmp = 0.0f, endAmp = 0.0f;
        double bound = 0.0;
        float k1 = 0.0f, k2 = 0.0f;
    };

    struct Noise {
        bool active = false;
        double scale = 0.0, k = 2.0;
        double low = 0.0, band = 1.0, high = 0.0;
        double decayLevel = 1.0, decayStep = 1.0;
        bool decayStarted = false;
        double sustain = 0.0;
        double level = 0.0, envLevel = 0.0;
        double cutoffHz = -1.0;
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, m0 = 0.0f, m1 = 0.0f, m2 = 0.0f;
        float ic1eq = 0.0f, ic2eq = 0.0f;
    };

    VoiceSettings pendingSettings;
    bool settingsChanged = false;
    VoiceSettings settings;
    double sampleRate = 48000.0;
    // Depends on sampleRate and has to be updated with it; the default is 32 / 48000, about 0.667
    // ms.
    double blockSeconds = kBlock / 48000.0;
    double fundamentalHz = 261.63;
    std::uint32_t noiseSeed = kDefaultSeed;
    std::int64_t blockIndex = 0;
    std::int64_t samplesServed = 0;
    // Starts at kBlock, one past the last valid index of block.
    std::int32_t blockPosition = kBlock;
    float block[kBlock] = {};
    bool released = false;
    double releaseTime = 0.0;
    double lfoOmega = 0.0;
    double rolloffStart = 14000.0, rolloffEnd = 18000.0;
    double fundamentalCycles = 0.0;
    double pitchHz = 0.0;
    // Negative start values cannot equal a real pitch in Hz.
    double gainsForHz = -1.0, ratesForHz = -1.0;
    double cullThreshold = 0.0;
    double sustainRate = 0.0, sustainStep = 1.0, sustain = 0.0;
    bool allPastAttack = false;
    int partialCount = 0;
    Partial partials[kPartialSlots];
    Noise noise;
    // Layer::prepare sizes the layer's tables and fetches its bank, so it must have run for the
    // current rate if the layer's start is not to allocate.
    synth::Layer synthLayer;

    void noteOn(int note, const VoiceSettings& settings, double sampleRate, std::uint32_t seed);
    /** The next 32 samples into block. [[ audio_thread ]] */
    void renderBlock();
    void applyPendingSettings();

    double pitchAt(double t) const;
    double tremoloAt(double t) const;
    double releaseGain(double t) const;
    VoiceSnapshot snapshotAt(double t) const;

private:
    double fade(double t) const;
    void setUpTone();
    void setUpNoise(bool keepStates);
    void noiseEnvelope(double t);
    void spectralGains(double pitch);
    void partialAmplitudes(double t1, double pitch);
    void renderPartials(double pitch);
    void renderNoise(double from, double to);
    synth::PitchModulation pitchModulation() const;
};

/** White-noise power gain of the voice's noise filter (sum of its squared impulse response). */
double noiseFilterPowerGain(double cutoff, double rate, double k, double low, double band, double high);

} // namespace a2ie
