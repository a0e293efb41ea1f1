#pragma once
// The generated wavetables 6..56: one row per table with its generator, which
// turns a frame's morph position x (0 first frame, 1 last) into harmonics.

#include "tools/wavetables/ShapeFunctions.h"

#include <cstdint>

namespace mvsynth {

using Generator = int (*)(double x, HarmonicFrame& out);

struct GeneratorRow {
    const char* name;
    std::int32_t group;
    std::int32_t frames;
    Generator generator; // null: not generated here, the bank plays "Saw" instead
};

constexpr int kFirstGeneratedTable = 6;
constexpr int kTableCount = 57;

/** Rows for indexes 6..56, in index order. */
const GeneratorRow* generatorTable();
/** The row of a table index 6..56, or null. */
const GeneratorRow* generatorRow(int index);
/** The name of any table index 0..56 ("" outside). */
const char* wavetableName(int index);

namespace gen {

struct FormantSet {
    double f[4];
    double g[4];
};

FormantSet formantSetAt(const FormantSet* sets, int count, double x);
int formantSeries(HarmonicFrame& out, const FormantSet& set, double tilt, double bandwidth, double floor, int harmonics);

int bitSteps(double x, HarmonicFrame& out);
int chip(double x, HarmonicFrame& out);
int bowedString(double x, HarmonicFrame& out);
int brass(double x, HarmonicFrame& out);
int choir(double x, HarmonicFrame& out);

} // namespace gen
} // namespace mvsynth
