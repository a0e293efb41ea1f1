// The palette derived from the seeds, as on every pointer move of a seed
// slider, from the default palette with a light background and soft track
// colours. The mean of the runs is taken; budget_ratio >= 1 means a
// derivation takes no more than 0.02 of a 60 Hz frame (0.334 ms).
#include "bench/BenchTimed.h"

#include "ui/theme/BuiltInThemes.h"
#include "ui/themeeditor/ThemeDerive.h"

#include <benchmark/benchmark.h>

namespace {

void ThemeDerive_PalettePerMove(benchmark::State& state)
{
    ThemePalette base;
    fillDefaultPalette(base);
    themederive::Seeds seeds;
    seeds.light = true;
    seeds.tracks = 1;
    seeds.tintStrength = 0.03;
    double tint = 0;
    benchtimed::timed(state, 0.02 * 1000.0 / 60.0, [&] {
        tint = tint >= 359 ? 0 : tint + 1;
        seeds.tint = tint;
        benchmark::DoNotOptimize(themederive::derivePalette(base, seeds, {}));
    });
}

} // namespace

BENCHMARK(ThemeDerive_PalettePerMove)->Unit(benchmark::kMicrosecond)->Iterations(500);
