// Dynamic equaliser processing cost: eight dynamic Bell bands on a stereo
// signal at 48 kHz, per block, with the share of real time the block takes.
#include "mvp/dynamiceq/DynEqEngine.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

// Sets all bands up alike, runs the engine in over untimed blocks, then times one block per
// iteration.
void DynEq_EightDynamicBands(benchmark::State& state)
{
    const int frames = int(state.range(0));
    constexpr double kRate = 48000.0;
    mvde::DynEqEngine engine;
    engine.prepare(kRate);
    for (int b = 0; b < mvde::kBandCount; ++b) {
        engine.setParameter(mvde::bandParam(b, mvde::FieldOn), 1.f);
        engine.setParameter(mvde::bandParam(b, mvde::FieldType), 0.f);
        engine.setParameter(mvde::bandParam(b, mvde::FieldGain), 2.f);
        engine.setParameter(mvde::bandParam(b, mvde::FieldDynamic), 1.f);
        engine.setParameter(mvde::bandParam(b, mvde::FieldThreshold), -40.f);
    }
    // The fixed seed repeats the same noise in each run, and the two channels get different
    // samples.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    const std::size_t count = static_cast<std::size_t>(frames);
    std::vector<float> inL(count), inR(count), outL(count), outR(count);
    for (std::size_t i = 0; i < inL.size(); ++i) {
        inL[i] = d(rng);
        inR[i] = d(rng);
    }
    float* in[2] = { inL.data(), inR.data() };
    // Output goes to separate buffers, so the equalised signal is not fed back in as the next
    // block's input.
    float* out[2] = { outL.data(), outR.data() };
    // These blocks let the engine's state move on from its start before timing: 12,800 frames, or
    // about 0.27 s, at 128 frames a block.
    for (int i = 0; i < 100; ++i)
        engine.process(in, out, frames);

    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine.process(in, out, frames);
        benchmark::DoNotOptimize(outL.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // 128 frames last about 2.67 ms, so a mean of 0.1 ms per block is a fraction of 0.0375.
    const double blockSeconds = frames / kRate;
    state.counters["realtime_fraction"] = seconds / double(state.iterations()) / blockSeconds;
    // An item is one stereo frame, not one sample per channel.
    state.SetItemsProcessed(state.iterations() * frames);
}

} // namespace

BENCHMARK(DynEq_EightDynamicBands)->Arg(128)->Arg(512);
