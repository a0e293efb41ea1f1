/*
 * Holds one constant table of rows and answers questions about it: ranges, defaults, rounding,
 * choice names and the mapping between a control position and a value. Lookups go by row index
 * straight into kRows, while the ParameterInfo copy is built from the same rows on first use.
 * taperOf picks the curve for both positionToValue and valueToPosition, which keeps the two
 * inverse to each other apart from rounding on stepped rows.
 */
#include "mvp/poly/PolyParameters.h"
#include "mvp/kit/PluginKit.h"

#include <cmath>

namespace mpoly {

using morvellan::mvp::ParameterInfo;

namespace {

// A nonzero stepped makes values round to whole numbers and overrides a curve chosen by index.
// Rows on the logarithmic curve need min above zero, since the mapping divides by it.
struct Row {
    int id;
    const char* name;
    const char* unit;
    float min, max, defaultValue;
    int stepped;
};

// Rows are found by position, so their order must match enum Param and id must equal the position.
// The compiler rejects a surplus row, but a shortfall would be filled with zeros and null names.
constexpr Row kRows[kParamCount] = {
    { 0, "Osc 1 Range", "", 0.0f, 3.0f, 1.0f, 1 },
    { 1, "Osc 1 Saw", "", 0.0f, 1.0f, 1.0f, 1 },
    { 2, "Osc 1 Pulse", "", 0.0f, 1.0f, 0.0f, 1 },
    { 3, "Osc 1 Triangle", "", 0.0f, 1.0f, 0.0f, 1 },
    { 4, "Osc 1 Width", "", 0.0f, 1.0f, 0.0f, 0 },
    { 5, "PWM Source", "", 0.0f, 2.0f, 0.0f, 1 },
    { 6, "PWM Depth", "", 0.0f, 1.0f, 0.5f, 0 },
    { 7, "Osc 2 Range", "", 0.0f, 3.0f, 1.0f, 1 },
    { 8, "Osc 2 Saw", "", 0.0f, 1.0f, 1.0f, 1 },
    { 9, "Osc 2 Pulse", "", 0.0f, 1.0f, 0.0f, 1 },
    { 10, "Osc 2 Triangle", "", 0.0f, 1.0f, 0.0f, 1 },
    { 11, "Osc 2 Width", "", 0.0f, 1.0f, 0.0f, 0 },
    { 12, "Osc 2 Interval", "st", -12.0f, 24.0f, 0.0f, 1 },
    { 13, "Osc 2 Fine", "ct", -50.0f, 50.0f, 6.0f, 0 },
    { 14, "Sync", "", 0.0f, 1.0f, 0.0f, 1 },
    { 15, "Cross Mod", "", 0.0f, 1.0f, 0.0f, 0 },
    { 16, "Character", "", 0.0f, 1.0f, 0.0f, 1 },
    { 17, "Age", "", 0.0f, 1.0f, 0.2f, 0 },
    { 18, "Osc 1 Level", "", 0.0f, 1.0f, 0.8f, 0 },
    { 19, "Osc 2 Level", "", 0.0f, 1.0f, 0.0f, 0 },
    { 20, "Sub Level", "", 0.0f, 1.0f, 0.0f, 0 },
    { 21, "Sub Octave", "", 0.0f, 1.0f, 0.0f, 1 },
    { 22, "Noise Level", "", 0.0f, 1.0f, 0.0f, 0 },
    { 23, "Noise Colour", "", 0.0f, 1.0f, 0.0f, 0 },
    { 24, "Poly Mod Env", "", -1.0f, 1.0f, 0.0f, 0 },
    { 25, "Poly Mod Osc 2", "", 0.0f, 1.0f, 0.0f, 0 },
    { 26, "Poly Mod to Pitch", "", 0.0f, 1.0f, 1.0f, 1 },
    { 27, "Poly Mod to Width", "", 0.0f, 1.0f, 0.0f, 1 },
    { 28, "Poly Mod to Filter", "", 0.0f, 1.0f, 0.0f, 1 },
    { 29, "Filter Model", "", 0.0f, 2.0f, 0.0f, 1 },
    { 30, "Filter Slope", "", 0.0f, 1.0f, 0.0f, 1 },
    { 31, "Filter Mode", "", 0.0f, 3.0f, 0.0f, 1 },
    { 32, "Cutoff", "", 0.0f, 1.0f, 0.75f, 0 },
    { 33, "Resonance", "", 0.0f, 1.0f, 0.1f, 0 },
    { 34, "Filter Env", "", -1.0f, 1.0f, 0.25f, 0 },
    { 35, "Filter LFO", "", 0.0f, 1.0f, 0.0f, 0 },
    { 36, "Key Track", "", 0.0f, 1.0f, 0.5f, 0 },
    { 37, "High Pass", "", 0.0f, 1.0f, 0.0f, 0 },
    { 38, "Drive", "", 0.0f, 1.0f, 0.0f, 0 },
    { 39, "Velocity to Filter", "", 0.0f, 1.0f, 0.0f, 0 },
    { 40, "Env 1 Attack", "s", 0.001f, 3.0f, 0.002f, 0 },
    { 41, "Env 1 Decay", "s", 0.002f, 19.0f, 0.6f, 0 },
    { 42, "Env 1 Sustain", "", 0.0f, 1.0f, 0.3f, 0 },
    { 43, "Env 1 Release", "s", 0.002f, 17.0f, 0.4f, 0 },
    { 44, "Env 2 Attack", "s", 0.001f, 3.0f, 0.002f, 0 },
    { 45, "Env 2 Decay", "s", 0.002f, 19.0f, 0.6f, 0 },
    { 46, "Env 2 Sustain", "", 0.0f, 1.0f, 0.8f, 0 },
    { 47, "Env 2 Release", "s", 0.002f, 17.0f, 0.3f, 0 },
    { 48, "Amp Mode", "", 0.0f, 1.0f, 0.0f, 1 },
    { 49, "Velocity to Amp", "", 0.0f, 1.0f, 0.0f, 0 },
    { 50, "LFO Wave", "", 0.0f, 6.0f, 0.0f, 1 },
    { 51, "LFO Rate", "Hz", 0.04f, 21.0f, 4.0f, 0 },
    { 52, "LFO Delay", "s", 0.0f, 5.0f, 0.0f, 0 },
    { 53, "LFO Retrigger", "", 0.0f, 1.0f, 0.0f, 1 },
    { 54, "Vibrato", "", 0.0f, 1.0f, 0.0f, 0 },
    { 55, "Tremolo", "", 0.0f, 1.0f, 0.0f, 0 },
    { 56, "Wheel Vibrato", "", 0.0f, 1.0f, 0.5f, 0 },
    { 57, "Voice Mode", "", 0.0f, 3.0f, 0.0f, 1 },
    { 58, "Voices", "", 1.0f, 16.0f, 8.0f, 1 },
    { 59, "Unison Detune", "", 0.0f, 1.0f, 0.3f, 0 },
    { 60, "Glide", "", 0.0f, 1.0f, 0.0f, 0 },
    { 61, "Bend Range", "st", 1.0f, 24.0f, 2.0f, 1 },
    { 62, "Arp", "", 0.0f, 1.0f, 0.0f, 1 },
    { 63, "Arp Mode", "", 0.0f, 4.0f, 0.0f, 1 },
    { 64, "Arp Range", "", 1.0f, 4.0f, 1.0f, 1 },
    { 65, "Arp Rate", "", 0.0f, 5.0f, 3.0f, 1 },
    { 66, "Arp Hold", "", 0.0f, 1.0f, 0.0f, 1 },
    { 67, "Arp Gate", "", 0.05f, 1.0f, 0.5f, 0 },
    { 68, "Chorus I", "", 0.0f, 1.0f, 1.0f, 1 },
    { 69, "Chorus II", "", 0.0f, 1.0f, 0.0f, 1 },
    { 70, "Chorus Noise", "", 0.0f, 1.0f, 0.25f, 0 },
    { 71, "Volume", "dB", -36.0f, 12.0f, -6.0f, 0 },
    { 72, "Tune", "ct", -100.0f, 100.0f, 0.0f, 0 },
};

// A choice's place in its list is the parameter's value, so reordering would change what stored
// sounds mean. The count must be the row's maximum plus one: four names for 0..3, where the
// default 1 reads 8'.
constexpr const char* kRange[] = { "16'", "8'", "4'", "2'" };
constexpr const char* kPwmSource[] = { "MANUAL", "LFO", "ENV 1" };
constexpr const char* kFilterModel[] = { "GLASS", "PUNCH", "SILK" };
constexpr const char* kFilterMode[] = { "LOW", "BAND", "HIGH", "NOTCH" };
constexpr const char* kLfoWave[] = { "TRIANGLE", "SINE", "SQUARE", "SAW UP", "SAW DOWN", "S&H", "RANDOM" };
constexpr const char* kVoiceMode[] = { "POLY", "UNISON", "MONO", "LEGATO" };
constexpr const char* kArpMode[] = { "UP", "DOWN", "UP DOWN", "RANDOM", "PLAYED" };
constexpr const char* kArpRate[] = { "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" };

std::array<ParameterInfo, kParamCount> buildTable()
{
    std::array<ParameterInfo, kParamCount> table {};
    for (int i = 0; i < kParamCount; ++i) {
        const Row& r = kRows[i];
        mvpkit::fillParameterInfo(table[std::size_t(i)], r.id, r.name, r.unit, r.min, r.max, r.defaultValue,
                                  r.stepped != 0);
    }
    return table;
}

} // namespace

const std::array<ParameterInfo, kParamCount>& parameterTable()
{
    // Built on the first call; C++ makes that initialisation happen once even when several threads
    // arrive together.
    static const std::array<ParameterInfo, kParamCount> table = buildTable();
    return table;
}

const std::array<float, kParamCount>& defaultValues()
{
    static const std::array<float, kParamCount> values = [] {
        std::array<float, kParamCount> v {};
        // Defaults are taken as written, without conformValue, so a row's default has to lie
        // within its range and be whole if stepped.
        for (int i = 0; i < kParamCount; ++i)
            v[std::size_t(i)] = kRows[i].defaultValue;
        return v;
    }();
    return values;
}

float roundHalfAway(float value)
{
    return std::round(value);
}

float conformValue(int index, float value)
{
    const Row& r = kRows[index];
    // Rounding comes before the clamp: 30.4 for Osc 2 Interval becomes 30, then 24.
    if (r.stepped)
        value = roundHalfAway(value);
    // Written as a negated test because a NaN fails the comparison and so ends up here.
    if (!(value >= r.min))
        return r.min;
    return value > r.max ? r.max : value;
}

int steppedValue(float value, int lo, int hi)
{
    const float v = roundHalfAway(value);
    if (!(v >= float(lo)))
        return lo;
    // The cast comes after both limits, since converting a NaN or a float too large for int is
    // undefined. With limits 1..4, 7.6 rounds to 8 and returns 4.
    return v > float(hi) ? hi : int(v);
}

Taper taperOf(int index)
{
    if (index < 0 || index >= kParamCount)
        return Taper::Linear;
    if (kRows[index].stepped)
        return Taper::Stepped;
    // The logarithmic rows start above zero, as the curve needs. LfoDelay starts at 0, so it gets
    // the square curve, which also gives finer control near the bottom.
    switch (index) {
    case Env1Attack: case Env1Decay: case Env1Release:
    case Env2Attack: case Env2Decay: case Env2Release:
    case LfoRate:
        return Taper::Logarithmic;
    case LfoDelay:
        return Taper::Square;
    default:
        return Taper::Linear;
    }
}

float positionToValue(int index, float position)
{
    if (index < 0 || index >= kParamCount)
        return 0.f;
    const float p = position < 0.f ? 0.f : (position > 1.f ? 1.f : position);
    const double lo = kRows[index].min, hi = kRows[index].max;
    switch (taperOf(index)) {
    // Equal steps of position multiply the value by equal factors: LFO Rate at 0.5 gives the
    // square root of 0.04 * 21, about 0.92 Hz. On the square curve, LFO Delay at 0.5 gives 5 *
    // 0.25 = 1.25 s.
    case Taper::Logarithmic: return float(lo * std::pow(hi / lo, double(p)));
    case Taper::Square: return float((hi - lo) * double(p) * double(p) + lo);
    case Taper::Stepped: return roundHalfAway(float((hi - lo) * double(p) + lo));
    case Taper::Linear: break;
    }
    return float((hi - lo) * double(p) + lo);
}

float valueToPosition(int index, float value)
{
    if (index < 0 || index >= kParamCount)
        return 0.f;
    const double lo = kRows[index].min, hi = kRows[index].max;
    double v = value;
    if (!(v >= lo))
        v = lo;
    if (v > hi)
        v = hi;
    switch (taperOf(index)) {
    case Taper::Logarithmic: return float(std::log(v / lo) / std::log(hi / lo));
    // Undoes the squaring: 1.25 s of LFO Delay is 0.25 of the range, whose root is position 0.5.
    case Taper::Square: return float(std::sqrt((v - lo) / (hi - lo)));
    case Taper::Stepped:
    case Taper::Linear: break;
    }
    // A stepped value is not rounded here: 6.5 on Osc 2 Interval gives 18.5 / 36, between two
    // steps.
    return float((v - lo) / (hi - lo));
}

// The spans refer to the constant lists above, so they stay valid for the whole run. On/off rows
// such as Osc 1 Saw are stepped too but get an empty span.
std::span<const char* const> choiceNames(int index)
{
    switch (index) {
    case Osc1Range: case Osc2Range: return kRange;
    case PwmSource: return kPwmSource;
    case FilterModel: return kFilterModel;
    case FilterMode: return kFilterMode;
    case LfoWave: return kLfoWave;
    case VoiceMode: return kVoiceMode;
    case ArpMode: return kArpMode;
    case ArpRate: return kArpRate;
    default: return {};
    }
}

} // namespace mpoly
