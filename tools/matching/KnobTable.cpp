/*
 * Holds the knob table and converts between knob positions in 0..1, values in the units of the
 * table and the physical settings a voice takes. A row's id is its slot in the knob vector, while
 * its place in the table is its index in VoiceSettings and in the conversion list, so these orders
 * must change together. Defaults and archetypes are written as values and stored as positions
 * through positionOf.
 */
#include "tools/matching/KnobTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace a2ie {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Negative infinity stands for silence and gives a gain of exactly 0; -20 dB gives 0.1.
double dbToGain(double db) { return db == -kInf ? 0.0 : std::pow(10.0, db / 20.0); }

} // namespace

// The curves are 0 linear, 1 exponential, 2 power, 3 signed power around the middle, 4 decibels
// with silence at the bottom and 5 exponential with infinity at the top. positionOf holds the
// inverse of each, so a change to one needs the same change in the other.
double ParamSpec::valueAt(float position) const
{
    const double p = std::clamp(static_cast<double>(position), 0.0, 1.0);
    switch (curve) {
    case 0: {
        if (minimum < 0.0 && maximum > 0.0) {
            // The zero position is rounded to float exactly as positionOf returns it, so a stored
            // zero reads back as exactly 0. For Tilt, -6 to 24, that position is 6/30 = 0.2. The
            // clamp absorbs the small overshoot this rounding can cause at the ends.
            const double z = static_cast<float>(-minimum / (maximum - minimum));
            return std::clamp((p - z) * (maximum - minimum), minimum, maximum);
        }
        return minimum + (maximum - minimum) * p;
    }
    case 1:
        // Equal steps of position multiply the value by equal factors, which needs a minimum above
        // zero.
        return minimum * std::pow(maximum / minimum, p);
    case 2:
        // A power above 1 gives small values more travel: Vibrato, 0 to 80 with power 3, is at 10
        // cents in the middle.
        return minimum + (maximum - minimum) * std::pow(p, power);
    case 3: {
        // Maps 0..1 to -1..1, so 0.5 means no change. With maximum 4 and power 2, position 0.75
        // gives s = 0.5 and the value 1. The row's minimum is not used.
        const double s = 2.0 * p - 1.0;
        const double sign = s > 0.0 ? 1.0 : (s < 0.0 ? -1.0 : 0.0);
        return sign * std::pow(std::abs(s), power) * maximum;
    }
    case 4:
        // Only position 0 is silent. Just above it the level begins near the minimum, and with -48
        // the middle is -24 dB.
        return p <= 0.0 ? -kInf : (1.0 - p) * minimum;
    case 5:
        // Position 1 means no decay at all; for Sustain Decay the middle is about 9487 ms.
        return p >= 1.0 ? kInf : minimum * std::pow(maximum / minimum, p);
    default:
        return 0.0;
    }
}

float ParamSpec::positionOf(double value) const
{
    double p = 0.0;
    switch (curve) {
    case 0:
        if (minimum < 0.0 && maximum > 0.0 && value == 0.0)
            return static_cast<float>(-minimum / (maximum - minimum));
        p = (value - minimum) / (maximum - minimum);
        break;
    case 1:
        p = std::log(value / minimum) / std::log(maximum / minimum);
        break;
    case 2:
        p = std::pow((value - minimum) / (maximum - minimum), 1.0 / power);
        break;
    case 3:
        if (value == 0.0)
            return 0.5f;
        // The inverse of the signed power curve: value 1 with maximum 4 and power 2 gives 0.5 +
        // 0.5 * 0.5 = 0.75.
        p = 0.5 + 0.5 * (value > 0.0 ? 1.0 : -1.0) * std::pow(std::abs(value) / maximum, 1.0 / power);
        break;
    case 4:
        if (value == -kInf)
            return 0.0f;
        if (value >= 0.0)
            return 1.0f;
        // For a minimum of -48, -12 dB gives 0.75. A level below the minimum comes out negative
        // and ends at 0, which is silence.
        p = 1.0 - value / minimum;
        break;
    case 5:
        if (value == kInf)
            return 1.0f;
        p = std::log(value / minimum) / std::log(maximum / minimum);
        break;
    default:
        return 0.0f;
    }
    // NaN (a log or power of a value outside the range) ends at 0 too.
    if (!(p > 0.0))
        p = 0.0;
    return static_cast<float>(std::min(1.0, p));
}

std::span<const ParamSpec> parameterTable()
{
    // Columns are id, name, unit, curve, minimum, maximum, power and default. Changing any number
    // here changes engineSpecHash, and files made for the former table are then refused.
    static const std::vector<ParamSpec> table = {
        {0, "Pitch Drop", "st", 3, 0, 24, 2, 0},
        {1, "Pitch Time", "ms", 1, 2, 1000, 1, 60},
        {2, "Vibrato", "cents", 2, 0, 80, 3, 0},
        {3, "Tremolo", "", 2, 0, 1, 2, 0},
        {4, "LFO Rate", "Hz", 1, 0.5, 14, 1, 5.5},
        {5, "LFO Fade", "ms", 2, 0, 2000, 2, 0},
        {6, "Release", "ms", 1, 5, 5000, 1, 300},
        {32, "Tone Level", "dB", 4, -48, 0, 1, 0},
        {33, "Tilt", "dB/oct", 0, -6, 24, 1, 6},
        {34, "Even", "dB", 0, -40, 6, 1, 0},
        {35, "Fundamental", "dB", 0, -24, 12, 1, 0},
        {36, "Formant", "Hz", 1, 120, 6000, 1, 1000},
        {37, "Formant Gain", "dB", 0, -18, 24, 1, 0},
        {38, "Formant Width", "oct", 1, 0.25, 4, 1, 1},
        {39, "Stretch", "B", 2, 0, 0.004, 3, 0},
        {40, "Attack", "ms", 1, 0.5, 3000, 1, 2},
        {41, "Swell", "", 0, 0, 1, 1, 0},
        {42, "Decay", "ms", 1, 20, 30000, 1, 1000},
        {43, "Damping", "", 0, 0, 1.5, 1, 0.5},
        {44, "Sustain", "", 0, 0, 1, 1, 0},
        {45, "Sustain Decay", "ms", 5, 300, 300000, 1, kInf},
        {46, "Ring", "", 0, 0, 1, 1, 0},
        {47, "Ring Freq", "Hz", 1, 150, 8000, 1, 1500},
        {64, "Noise Level", "dB", 4, -48, 0, 1, -kInf},
        {65, "Noise Freq", "Hz", 1, 60, 16000, 1, 3000},
        {66, "Noise Shape", "", 0, 0, 1, 1, 0.5},
        {67, "Noise Q", "", 0, 0, 0.95, 1, 0.3},
        {68, "Noise Sweep", "oct", 3, 0, 4, 2, 0},
        {69, "Noise Attack", "ms", 1, 0.5, 2000, 1, 1},
        {70, "Noise Decay", "ms", 1, 5, 10000, 1, 200},
        {71, "Noise Sustain", "", 0, 0, 1, 1, 0},
        {96, "Synth Level", "dB", 4, -48, 0, 1, -kInf},
        {97, "Shape", "", 0, 0, 1, 1, 0.4},
        {98, "Spread", "", 0, 0, 1, 1, 0},
        {99, "Sub", "", 2, 0, 1, 2, 0},
        {100, "Cutoff", "Hz", 1, 40, 18000, 1, 18000},
        {101, "Resonance", "", 0, 0, 0.95, 1, 0},
        {102, "Filter Shape", "", 0, 0, 1, 1, 0},
        {103, "Filter Env", "oct", 3, 0, 6, 2, 0},
        {104, "Env Decay", "ms", 1, 5, 5000, 1, 300},
        {105, "Wobble", "oct", 3, 0, 4, 2, 0},
        {106, "Synth Attack", "ms", 1, 0.5, 3000, 1, 1},
        {107, "Synth Decay", "ms", 1, 5, 10000, 1, 500},
        {108, "Synth Sustain", "", 0, 0, 1, 1, 1},
    };
    return table;
}

const ParamSpec* findParam(std::int32_t id)
{
    for (const ParamSpec& row : parameterTable())
        if (row.id == id)
            return &row;
    return nullptr;
}

KnobVector& fillDefaultPositions(KnobVector& knobs)
{
    // Ids have gaps, so slots without a row are set to 0 here to make equal settings compare
    // equal.
    knobs.fill(0.0f);
    for (const ParamSpec& row : parameterTable())
        knobs[static_cast<std::size_t>(row.id)] = row.positionOf(row.defaultValue);
    return knobs;
}

KnobVector defaultKnobs()
{
    KnobVector knobs;
    return fillDefaultPositions(knobs);
}

void setKnobValue(KnobVector& knobs, std::int32_t id, double value)
{
    if (const ParamSpec* row = findParam(id))
        knobs[static_cast<std::size_t>(id)] = row->positionOf(value);
}

VoiceSettings voiceSettingsFromKnobs(const KnobVector& knobs)
{
    // Conversion per row: 0 as is, 1 ms to seconds, 2 dB to gain.
    static constexpr std::uint8_t kConversion[kVoiceSettingCount] = {
        0, 1, 0, 0, 0, 1, 1,                                     // pitch and modulation
        2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0,          // tone
        2, 0, 0, 0, 0, 1, 1, 0,                                  // noise
        2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0,                   // synth
    };
    VoiceSettings s;
    double* out = s.values();
    int i = 0;
    // The counter i follows table order, not the ids: the eighth row, id 32, fills out[7], which
    // is toneLevel.
    for (const ParamSpec& row : parameterTable()) {
        const double v = row.valueAt(knobs[static_cast<std::size_t>(row.id)]);
        switch (kConversion[i]) {
        case 1: out[i] = v / 1000.0; break;
        case 2: out[i] = dbToGain(v); break;
        default: out[i] = v; break;
        }
        ++i;
    }
    return s;
}

std::vector<Archetype> archetypes()
{
    struct Change {
        std::int32_t id;
        double value;
    };
    struct Recipe {
        const char* name;
        bool synthOnly;
        std::vector<Change> changes;
    };
    const Recipe recipes[] = {
        {"synth saw", true, {}},
        {"synth pluck", true, {{100, 600}, {103, 3}, {104, 250}, {108, 0}, {107, 400}}},
        {"synth pad", true, {{98, 0.5}, {100, 3000}, {106, 300}, {6, 800}}},
        {"synth square", true, {{97, 0.6}, {100, 4000}}},
        {"synth wobble", true, {{100, 1500}, {101, 0.5}, {105, 2}, {4, 4}}},
        {"tone + synth", false, {{96, -12}}},
    };
    std::vector<Archetype> out;
    out.reserve(std::size(recipes));
    for (const Recipe& r : recipes) {
        Archetype a{r.name, defaultKnobs()};
        if (r.synthOnly) {
            // Position 0 on the tone and noise levels is negative infinity dB, so only the synth
            // is heard.
            a.knobs[32] = 0.0f;
            a.knobs[64] = 0.0f;
            setKnobValue(a.knobs, 96, 0.0);
        }
        // Applied last, so a recipe can override both the defaults and the synth-only levels.
        // "tone + synth" keeps the tone at 0 dB and puts the synth at -12 dB, position 0.75.
        for (const Change& c : r.changes)
            setKnobValue(a.knobs, c.id, c.value);
        out.push_back(a);
    }
    return out;
}

} // namespace a2ie
