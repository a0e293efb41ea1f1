#pragma once
// The matchable knobs: 44 rows of id, range and curve, the 192-slot knob vector,
// the physical voice settings a vector stands for, and the archetype vectors.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace a2ie {

struct ParamSpec {
    std::int32_t id = 0;
    const char* name = "";
    const char* unit = "";
    std::uint8_t curve = 0;
    double minimum = 0.0;
    double maximum = 1.0;
    double power = 1.0;
    double defaultValue = 0.0;

    /** Position (clamped into 0..1) to value. */
    double valueAt(float position) const;
    /** Value to position, clamped into 0..1 (the zero position of a linear row aside). */
    float positionOf(double value) const;
};

constexpr int kKnobSlots = 192;
using KnobVector = std::array<float, kKnobSlots>;

/** The 44 rows in table order. [[ any_thread ]] */
std::span<const ParamSpec> parameterTable();
/** The row of an id, or null. */
const ParamSpec* findParam(std::int32_t id);

KnobVector& fillDefaultPositions(KnobVector& knobs);
KnobVector defaultKnobs();
/** Stores the position of value at knobs[id]; an id without a row changes nothing. */
void setKnobValue(KnobVector& knobs, std::int32_t id, double value);

constexpr int kVoiceSettingCount = 44;

/** The knobs in physical units: seconds, Hz, gains, dB, octaves. */
struct VoiceSettings {
    double pitchDrop = 0.0, pitchTime = 0.06, vibrato = 0.0, tremolo = 0.0, lfoRate = 5.5, lfoFade = 0.0, release = 0.3;
    double toneLevel = 1.0, tilt = 6.0, even = 0.0, fundamental = 0.0, formant = 1000.0, formantGain = 0.0,
           formantWidth = 1.0, stretch = 0.0, attack = 0.002, swell = 0.0, decay = 1.0, damping = 0.5, sustain = 0.0,
           sustainDecay = std::numeric_limits<double>::infinity(), ring = 0.0, ringFreq = 1500.0;
    double noiseLevel = 0.0, noiseFreq = 3000.0, noiseShape = 0.5, noiseQ = 0.3, noiseSweep = 0.0, noiseAttack = 0.001,
           noiseDecay = 0.2, noiseSustain = 0.0;
    double synthLevel = 0.0, shape = 0.4, spread = 0.0, sub = 0.0, cutoff = 18000.0, resonance = 0.0, filterShape = 0.0,
           filterEnv = 0.0, envDecay = 0.3, wobble = 0.0, synthAttack = 0.002, synthDecay = 0.5, synthSustain = 1.0;

    double* values() { return &pitchDrop; }
    const double* values() const { return &pitchDrop; }
};
static_assert(sizeof(VoiceSettings) == kVoiceSettingCount * sizeof(double));

VoiceSettings voiceSettingsFromKnobs(const KnobVector& knobs);

struct Archetype {
    const char* name;
    KnobVector knobs;
};

std::vector<Archetype> archetypes();

} // namespace a2ie
