// MorvPoly's rendering cost: sixteen "POLY" voices with every waveform, the
// sub oscillator, noise and both choruses, per block at 48 and 96 kHz. Each
// result gives the mean and the worst block as shares of the block's duration,
// and the worst (and the 99.9th percentile) against its budget: a quarter of
// the block at 48 kHz, half at 96 kHz; below 1 is within budget.
#include "mvp/poly/PolyPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void MorvPoly_SixteenVoicesWithChorus(benchmark::State& state)
{
    const double rate = double(state.range(0));
    const int frames = int(state.range(1));
    auto* plugin = new mpoly::PolyPlugin(nullptr);
    plugin->prepare(rate, 2048);
    using namespace mpoly;
    const std::pair<int, float> sound[] = {
        { Voices, 16 }, { Osc1Pulse, 1 }, { Osc1Triangle, 1 }, { Osc2Pulse, 1 }, { Osc2Triangle, 1 },
        { Osc2Level, 0.6f }, { SubLevel, 0.3f }, { NoiseLevel, 0.1f }, { CrossMod, 0.2f }, { Character, 1 },
        { PwmSource, 1 }, { ChorusI, 1 }, { ChorusII, 1 }, { Resonance, 0.6f }, { Env2Sustain, 1 },
    };
    for (const auto& [index, value] : sound)
        plugin->setParameter(index, value);
    plugin->reset();
    for (int k = 0; k < 16; ++k)
        plugin->noteOn(36 + 3 * k, 0.8f, 0);
    const auto count = std::size_t(frames);
    std::vector<float> l(count), r(count);
    float* out[2] = { l.data(), r.data() };
    for (int i = 0; i < 100; ++i)
        plugin->process(nullptr, out, frames);

    std::vector<double> times;
    times.reserve(1 << 20);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        plugin->process(nullptr, out, frames);
        benchmark::DoNotOptimize(l.data());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += s;
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    const double worst = times.empty() ? 0.0 : times.back();
    // The single worst block also holds whatever the machine's scheduler did;
    // the 99.9th percentile shows the synthesizer's own worst case.
    const double p999 = times.empty() ? 0.0 : times[std::size_t(double(times.size() - 1) * 0.999)];
    const double blockSeconds = frames / rate;
    const double budget = rate > 48000.0 ? 0.5 : 0.25;
    state.counters["realtime_fraction"] = total / double(state.iterations()) / blockSeconds;
    state.counters["worst_block_fraction"] = worst / blockSeconds;
    state.counters["worst_vs_budget"] = worst / blockSeconds / budget;
    state.counters["p999_vs_budget"] = p999 / blockSeconds / budget;
    state.SetItemsProcessed(state.iterations() * frames);
    plugin->destroy();
}

} // namespace

BENCHMARK(MorvPoly_SixteenVoicesWithChorus)
    ->Args({ 48000, 64 })
    ->Args({ 48000, 512 })
    ->Args({ 96000, 64 })
    ->Args({ 96000, 512 });
