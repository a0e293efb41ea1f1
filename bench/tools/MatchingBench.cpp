// Sound matching: one patch evaluation (render, describe, compare) of a 2 s note on
// one thread, and a whole search at a budget of 3,000 on 8 threads.
// Each reports its ratio to the budget (budget_ratio >= 1 meets it).
#include "tools/matching/Search.h"

#include "bench/BenchTimed.h"
#include "tools/matching/RenderPatch.h"
#include "tools/wavetables/WavetableBank.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace a2ie::search;

const SeedPreset& seedNamed(const char* name)
{
    for (const SeedPreset& s : seedPresets())
        if (std::strcmp(s.name, name) == 0)
            return s;
    return seedPresets().front();
}

// A 2 s note (1 s held, 1 s released) of a moved "Glass Bells", described as a recording is.
const mvsynth::reference::Reference& reference()
{
    static const mvsynth::reference::Reference r = [] {
        mvsynth::reference::Reference ref;
        ref.renderNote = 57;
        std::vector<float> patch(seedNamed("Glass Bells").patch, seedNamed("Glass Bells").patch + kPatchSize);
        patch[20] *= 0.5f;
        patch[26] *= 0.5f;
        a2ie::RenderSettings s;
        s.note = ref.renderNote;
        const std::vector<float> x = a2ie::renderPatch(patch.data(), s);
        ref.description = a2ie::describeWithDefaults(x, s.rate);
        ref.description.hasHarmonic = true;
        a2ie::measurePartials(x.data(), static_cast<std::int32_t>(x.size()), s.rate, 220.0, ref.description);
        a2ie::measureTransient(x.data(), static_cast<std::int32_t>(x.size()), s.rate, ref.description);
        return ref;
    }();
    return r;
}

// At least 50 evaluations a second on one thread.
void Matching_EvaluatePatch(benchmark::State& state)
{
    const auto bank = mvsynth::WavetableBank::forRate(48000.0);
    const mvsynth::reference::Reference& ref = reference();
    SearchSettings s;
    s.note = ref.renderNote;
    const SeedPreset& seed = seedNamed("Supersaw Anthem");
    benchtimed::timed(state, 1000.0 / 50.0, [&] { benchmark::DoNotOptimize(evaluatePatch(ref.description, seed.patch, s)); });
}
BENCHMARK(Matching_EvaluatePatch)->Unit(benchmark::kMillisecond)->Iterations(20);

// A budget of 3,000 well under a minute: 30 s.
void Matching_FindPatch(benchmark::State& state)
{
    const mvsynth::reference::Reference& ref = reference();
    const int threads = 8;
    double seconds = 0.0;
    benchtimed::timed(state, 30000.0, [&] {
        const auto start = std::chrono::steady_clock::now();
        const MatchResult r = findPatch(ref, 3000, 1, threads, nullptr);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("findPatch: budget 3000, %d threads, %d evaluations, score %.3f from \"%s\" in %.2f s\n", threads,
            r.evaluations, static_cast<double>(r.score), r.seedName ? r.seedName : "", seconds);
    });
    state.counters["threads"] = threads;
}
BENCHMARK(Matching_FindPatch)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
