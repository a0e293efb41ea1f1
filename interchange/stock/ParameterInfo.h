#pragma once
// The parameter row the stock-device tables are made of. Same 84-byte layout as
// the in-house plug-in interface's row, so a table can be handed to code that
// reads those rows (findParamRowFirst and the like).

#include <cstddef>
#include <cstdint>

struct ParameterInfo {
    std::int32_t id;
    char name[48];        // NUL-terminated
    char unit[16];        // NUL-terminated, empty when none
    float min;
    float max;
    float defaultValue;
    std::int32_t stepped; // 0 continuous, 1 switch or choice (some tables use 2)
};

static_assert(sizeof(ParameterInfo) == 84);
static_assert(offsetof(ParameterInfo, name) == 4 && offsetof(ParameterInfo, unit) == 52);
static_assert(offsetof(ParameterInfo, min) == 68 && offsetof(ParameterInfo, max) == 72);
static_assert(offsetof(ParameterInfo, defaultValue) == 76 && offsetof(ParameterInfo, stepped) == 80);
