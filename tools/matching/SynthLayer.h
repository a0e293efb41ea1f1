#pragma once
// The synth layer of the sound-model voice: up to seven detuned copies of a
// band-limited shape morphing sine → triangle → saw → square → 25 % → 12 % pulse,
// a sub sine, a morphing state-variable filter and an ADSR-like envelope.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace a2ie {

struct VoiceSettings;

/** What the voice tells its synth layer at one block edge. */
struct VoiceSnapshot {
    double time = 0.0;
    double pitch = 0.0;
    double releaseGain = 1.0;
    double tremolo = 1.0;
    double lfo = 0.0;
};

namespace synth {

constexpr int kShapes = 6;
constexpr int kBands = 21;
constexpr int kPeriod = 8192;
constexpr int kTableLength = kPeriod + 3;
constexpr int kShapeStride = kBands * kTableLength;

/** Band-limited tables of the six shapes, 21 bands each; immutable once built. */
struct Bank {
    double sampleRate = 0.0;
    std::int32_t harmonics[kBands] = {};
    std::vector<float> tables;
    const float* table(int shape, int band) const { return tables.data() + shape * kShapeStride + band * kTableLength; }
};

/** Fourier coefficients of a shape: sine part o, cosine part t of harmonic j >= 1. */
void shapeCoefficients(int shape, int j, double& o, double& t);
int harmonicCount(double rate, int band);
std::shared_ptr<const Bank> buildBank(double rate);
/** The shared bank of a rate, built by the first caller. [[ any_thread ]] */
std::shared_ptr<const Bank> bankFor(double rate);
/** Band 0..19 and the fraction 0..1 toward the next one. */
std::pair<int, double> bandOf(double hz);

struct Settings {
    double level = 0.0, shape = 0.4, spread = 0.0, sub = 0.0, cutoff = 18000.0, resonance = 0.0, filterShape = 0.0,
           filterEnv = 0.0, envDecay = 0.3, wobble = 0.0, attack = 0.002, decay = 0.5, sustain = 1.0;
};
Settings settingsOf(const VoiceSettings& v);

struct PitchModulation {
    double drop = 0.0;     // semitones
    double time = 0.06;    // seconds
    double vibrato = 0.0;  // cents
};

class Layer
{
public:
    /** Takes the bank and table storage for rate, so that a later update allocates nothing. */
    void prepare(double rate);
    float start(double pitch, const Settings& settings, const PitchModulation& mod, double rate, const VoiceSnapshot& at0);
    void update(double pitch, const Settings& settings, const PitchModulation& mod, double fundamentalPhase);
    /** Adds one 32-sample block into out. [[ audio_thread ]] */
    void render(const VoiceSnapshot& s0, const VoiceSnapshot& s1, float* out);
    double envelope(double t) const;

    bool active() const { return m_active; }
    int oscillatorCount() const { return m_oscCount; }
    float oscillatorGain(int i) const { return m_gain[i]; }
    double oscillatorRatio(int i) const { return m_ratio[i]; }
    int shapeIndex() const { return m_shapeIndex; }
    double morph() const { return m_morph; }
    bool staticPitch() const { return m_staticPitch; }
    int firstBand() const { return m_firstBand; }
    int lastBand() const { return m_lastBand; }
    double lastCutoff() const { return m_lastCutoff; }

private:
    double endGain(const VoiceSnapshot& s) const;
    void buildTables(double pitch, const PitchModulation& mod);

    Settings m_settings;
    double m_rate = 48000.0;
    bool m_active = false;
    bool m_keepTables = false;
    std::shared_ptr<const Bank> m_bank;
    double m_bankRate = 0.0;
    int m_shapeIndex = 0;
    double m_morph = 0.0;
    bool m_staticPitch = true;
    int m_firstBand = 0, m_lastBand = 0;
    std::vector<float> m_tables;
    int m_oscCount = 1;
    float m_gain[7] = {};
    double m_ratio[7] = {};
    double m_phaseOffset[7] = {};
    double m_power = 0.5, m_subAmp = 0.0, m_normaliser = 0.0, m_masterPhase = 0.0;
    float m_currentGain = 0.0f;
    double m_k = 2.0, m_peak = 1.5;
    double m_wLow = 1.0, m_wBand = 0.0, m_wHigh = 0.0;
    double m_lastCutoff = -1.0;
    float m_a1 = 0.0f, m_a2 = 0.0f, m_a3 = 0.0f;
    float m_s1 = 0.0f, m_s2 = 0.0f;
};

} // namespace synth
} // namespace a2ie
