#pragma once
// The built-in synthesizer's 88 patch parameters and its 142 factory presets:
// constant data, built once per process on first use.

#include <cstdint>

namespace morvsynth {

constexpr int kPatchSize = 88;
constexpr int kPresetCount = 142;

/** One parameter row, laid out as the in-house parameter rows (84 bytes). */
struct ParamRow {
    std::int32_t id;
    char name[48];
    char unit[16];
    float min;
    float max;
    float defaultValue;
    std::int32_t kind; // 0 continuous, 1 stepped, 2 "FM Depth"
};
static_assert(sizeof(ParamRow) == 84);

/** The 88 rows in id order. */
const ParamRow* parameterTable();
/** The id of a parameter name, or -1. */
int parameterId(const char* name);

struct Preset {
    const char* name;
    std::int32_t category; // 0 "Init"; 1 bass, 2 leads, 3 pads, 4 keys, 5 plucks, 6 effects, 7 rhythmic
    float values[kPatchSize];
    const char* tags;
};

/** The 142 presets in their fixed order. [[ any_thread ]] */
const Preset* factoryPresets();

/** The default patch (the table's default column). */
void defaultPatch(float* values);

} // namespace morvsynth
