/*
 * Expands compact rows into the 89-entry parameter table and the seven full preset rows.
 * parameterTable builds its table on the first call, and factoryPresetRows fills its presets from
 * that table, so asking for the presets first builds the table too. Both results are
 * function-local statics: C++ builds each one once, even when threads race for the first call, and
 * later calls just return a const reference.
 */
#include "mvp/dynamiceq/DynEqParameters.h"
#include "mvp/kit/PluginKit.h"

#include <cstdio>

namespace mvde {

namespace {

using morvellan::mvp::ParameterInfo;

struct FieldRow {
    const char* name;
    const char* unit;
    float min, max, defaultValue;
    bool stepped;
};

// The rows must stay in the order of BandField, because buildTable uses k both as row number and
// as field offset. The Freq default of 0 lies below its own minimum and does not reach the table:
// kDefaultFreqs replaces it.
constexpr FieldRow kFields[kFieldsPerBand] = {
    { "On", "", 0.f, 1.f, 0.f, true },
    { "Type", "", 0.f, 4.f, 0.f, true },
    { "Freq", "Hz", 20.f, 20000.f, 0.f, false },
    { "Gain", "dB", -24.f, 24.f, 0.f, false },
    { "Q", "", 0.1f, 10.f, 1.f, false },
    { "Slope", "", 0.f, 3.f, 1.f, true },
    { "Dynamic", "", 0.f, 1.f, 0.f, true },
    { "Threshold", "dB", -60.f, 0.f, -24.f, false },
    { "Range", "dB", -24.f, 24.f, -6.f, false },
    { "Attack", "ms", 0.1f, 100.f, 5.f, false },
    { "Release", "ms", 5.f, 1000.f, 120.f, false },
};

constexpr float kDefaultFreqs[kBandCount] = { 80.f, 200.f, 500.f, 1000.f, 2500.f, 5000.f, 8000.f, 12000.f };

std::array<ParameterInfo, kParamCount> buildTable()
{
    std::array<ParameterInfo, kParamCount> table {};
    for (int band = 0; band < kBandCount; ++band) {
        for (int k = 0; k < kFieldsPerBand; ++k) {
            const FieldRow& f = kFields[k];
            char name[48];
            std::snprintf(name, sizeof name, "Band %d %s", band + 1, f.name);
            const float def = k == FieldFreq ? kDefaultFreqs[band] : f.defaultValue;
            // The id is also the index into the table: band 2, shown as "Band 3", with FieldFreq
            // lands at 2 x 11 + 2 = 24.
            const int id = bandParam(band, k);
            mvpkit::fillParameterInfo(table[id], id, name, f.unit, f.min, f.max, def, f.stepped);
        }
    }
    mvpkit::fillParameterInfo(table[kOutputParam], kOutputParam, "Output", "dB", -24.f, 24.f, 0.f, false);
    return table;
}

struct PresetBand {
    int type;
    float freq, gain, q;
    int slope;
    bool dynamic;
    float threshold, range, attack, release;
};

// bandCount must exceed neither the two slots of bands nor the entries a row really gives:
// leftover slots are zero-filled and would switch on a band at 0 Hz.
struct PresetSpec {
    const char* name;
    int bandCount;
    PresetBand bands[2];
};

constexpr PresetSpec kPresets[kFactoryPresetCount] = {
    { "Init", 0, {} },
    { "Vocal: tame harsh S", 2,
      { { 3, 80.f, 0.f, 1.f, 1, false, -24.f, -6.f, 5.f, 120.f },
        { 0, 6500.f, 0.f, 2.4f, 1, true, -32.f, -9.f, 1.f, 60.f } } },
    { "Vocal: de-box", 2,
      { { 3, 90.f, 0.f, 1.f, 1, false, -24.f, -6.f, 5.f, 120.f },
        { 0, 420.f, 0.f, 1.6f, 1, true, -28.f, -6.f, 10.f, 150.f } } },
    { "Bass: tighten the low end", 2,
      { { 3, 30.f, 0.f, 1.f, 2, false, -24.f, -6.f, 5.f, 120.f },
        { 0, 120.f, 0.f, 1.4f, 1, true, -18.f, -5.f, 15.f, 200.f } } },
    { "Mix: smooth the top", 1, { { 2, 7000.f, 0.f, 0.7f, 1, true, -30.f, -4.f, 5.f, 200.f } } },
    { "Drums: soften the cymbals", 2,
      { { 0, 9500.f, 0.f, 1.2f, 1, true, -30.f, -7.f, 1.f, 80.f },
        { 0, 3200.f, 0.f, 2.f, 1, true, -26.f, -4.f, 2.f, 100.f } } },
    { "Vocal: lift when dull", 1, { { 2, 9000.f, 0.f, 0.7f, 1, true, -40.f, 4.f, 20.f, 300.f } } },
};

std::array<FactoryPreset, kFactoryPresetCount> buildPresets()
{
    const auto& table = parameterTable();
    std::array<FactoryPreset, kFactoryPresetCount> presets {};
    for (int p = 0; p < kFactoryPresetCount; ++p) {
        FactoryPreset& preset = presets[p];
        preset.name = kPresets[p].name;
        // Defaults go in first, so bands past bandCount keep On = 0 and the output gain stays at 0
        // dB.
        for (int i = 0; i < kParamCount; ++i)
            preset.values[i] = table[i].defaultValue;
        for (int b = 0; b < kPresets[p].bandCount; ++b) {
            const PresetBand& s = kPresets[p].bands[b];
            // v points at the band's first of 11 consecutive values, so the field enumerators
            // serve directly as offsets.
            float* v = &preset.values[bandParam(b, 0)];
            v[FieldOn] = 1.f;
            v[FieldType] = float(s.type);
            v[FieldFreq] = s.freq;
            v[FieldGain] = s.gain;
            v[FieldQ] = s.q;
            v[FieldSlope] = float(s.slope);
            v[FieldDynamic] = s.dynamic ? 1.f : 0.f;
            v[FieldThreshold] = s.threshold;
            v[FieldRange] = s.range;
            v[FieldAttack] = s.attack;
            v[FieldRelease] = s.release;
        }
    }
    return presets;
}

} // namespace

const std::array<ParameterInfo, kParamCount>& parameterTable()
{
    static const std::array<ParameterInfo, kParamCount> table = buildTable();
    return table;
}

const std::array<FactoryPreset, kFactoryPresetCount>& factoryPresetRows()
{
    static const std::array<FactoryPreset, kFactoryPresetCount> presets = buildPresets();
    return presets;
}

} // namespace mvde
