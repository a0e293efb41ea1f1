// The matchable engine's knob render: a 2 s note of all three layers on one thread,
// and a note fading into denormal range against a plain one.
// Each reports its ratio to the budget (budget_ratio >= 1 meets it).
#include "tools/matching/KnobRender.h"

#include "bench/BenchTimed.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

a2ie::KnobRenderSettings twoSeconds()
{
    a2ie::KnobRenderSettings s;
    s.note = 57;
    s.holdMs = 1000.0;
    s.releaseMs = 1000.0;
    return s;
}

// Tone, noise and a seven-copy synth layer with pitch drop, vibrato and a swept filter.
a2ie::KnobVector busyNote()
{
    a2ie::KnobVector k = a2ie::archetypes()[5].knobs;
    a2ie::setKnobValue(k, 0, 2.0);
    a2ie::setKnobValue(k, 2, 15.0);
    a2ie::setKnobValue(k, 44, 0.5);
    a2ie::setKnobValue(k, 64, -12.0);
    a2ie::setKnobValue(k, 68, 2.0);
    a2ie::setKnobValue(k, 71, 0.3);
    a2ie::setKnobValue(k, 98, 1.0);
    a2ie::setKnobValue(k, 105, 1.0);
    a2ie::setKnobValue(k, 6, 2000.0);
    return k;
}

// At least 100 times real time: a 2 s note in 20 ms.
void KnobRender_TwoSecondNote(benchmark::State& state)
{
    const a2ie::KnobVector knobs = busyNote();
    a2ie::renderKnobs(knobs, twoSeconds()); // builds the shape bank
    benchtimed::timed(state, 2000.0 / 100.0, [&] { benchmark::DoNotOptimize(a2ie::renderKnobs(knobs, twoSeconds())); });
}
BENCHMARK(KnobRender_TwoSecondNote)->Unit(benchmark::kMillisecond)->MinTime(1.0);

double meanMs(const a2ie::KnobVector& knobs, int runs)
{
    double total = 0.0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(a2ie::renderKnobs(knobs, twoSeconds()));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return total / runs;
}

// A quiet note whose layers decay within milliseconds and ring on in a resonant filter
// costs at most 1.2 times the same note held at full level.
void KnobRender_DenormalTail(benchmark::State& state)
{
    a2ie::KnobVector plain = busyNote();
    a2ie::setKnobValue(plain, 101, 0.95);
    a2ie::KnobVector fading = plain;
    for (int id : {32, 64, 96})
        a2ie::setKnobValue(fading, id, -47.0);
    for (int id : {42, 70, 107})
        a2ie::setKnobValue(fading, id, 20.0);
    a2ie::setKnobValue(fading, 45, 300.0);
    a2ie::setKnobValue(fading, 108, 0.0);
    meanMs(plain, 2);
    double ratio = 0.0;
    for (auto _ : state)
        ratio = meanMs(fading, 5) / meanMs(plain, 5);
    state.counters["cost_ratio"] = ratio;
    state.counters["budget_ratio"] = ratio > 0.0 ? 1.2 / ratio : 0.0;
}
BENCHMARK(KnobRender_DenormalTail)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
