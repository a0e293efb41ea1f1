#pragma once
/*
 * The dynamic equaliser's parameter table and factory presets, built once on
 * first use and shared read-only by the plug-in, the engine and the editor.
 * Index = band x 11 + field for bands 0..7; index 88 is the output gain.
 */

#include "mvp/MvpInterface.h"

#include <array>
#include <cstdint>

namespace mvde {

inline constexpr int kBandCount = 8;
inline constexpr int kFieldsPerBand = 11;
inline constexpr int kOutputParam = kBandCount * kFieldsPerBand; // 88
inline constexpr int kParamCount = kOutputParam + 1;            // 89

enum BandField : int {
    FieldOn = 0,
    FieldType,
    FieldFreq,
    FieldGain,
    FieldQ,
    FieldSlope,
    FieldDynamic,
    FieldThreshold,
    FieldRange,
    FieldAttack,
    FieldRelease,
};

constexpr int bandParam(int band, int field)
{
    return band * kFieldsPerBand + field;
}

/** The 89 parameter rows. [[ any_thread ]] after the first call. */
const std::array<morvellan::mvp::ParameterInfo, kParamCount>& parameterTable();

struct FactoryPreset {
    const char* name;
    std::array<float, kParamCount> values;
};

inline constexpr int kFactoryPresetCount = 7;

/** The seven factory presets as full parameter rows. */
const std::array<FactoryPreset, kFactoryPresetCount>& factoryPresetRows();

} // namespace mvde
