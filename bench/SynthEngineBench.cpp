// The built-in wavetable synthesizer's cost. Sixteen voices with eight-fold unison
// and a warp mode on oscillator 1, in 128-frame blocks at 48 kHz, against a budget
// of a quarter of the block (below 1 is within budget); and the scoring render of
// the default patch (1 s held, 1 s released, 96 000 samples) on one thread against
// a budget of a hundredth of real time.
#include "tools/synth/Engine.h"
#include "tools/synth/Patch.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void Synth_SixteenVoicesUnisonWarp(benchmark::State& state)
{
    const double rate = 48000.0;
    const int frames = 128;
    mvsynth::Engine engine;
    if (!engine.prepare(rate, 32)) {
        state.SkipWithError("no wavetable bank");
        return;
    }
    std::vector<float> patch(morvsynth::kPatchSize);
    a2ie::fillPatchDefaults(patch.data());
    patch[6] = 8;    // "OSC 1 Unison"
    patch[7] = 20;   // "OSC 1 Detune"
    patch[84] = int(state.range(0)); // "OSC 1 Warp"
    patch[85] = 50;  // "OSC 1 Warp Amount"
    patch[57] = 16;  // "Polyphony"
    patch[27] = 100; // "Amp Sustain": every voice keeps sounding
    a2ie::applyPatch(engine, patch.data());
    engine.ensureTables();
    for (int k = 0; k < 16; ++k)
        engine.noteOn(36 + 3 * k, 100);
    std::vector<float> l(frames), r(frames);
    for (int i = 0; i < 100; ++i)
        engine.render(l.data(), r.data(), frames);

    std::vector<double> times;
    times.reserve(1 << 20);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        engine.render(l.data(), r.data(), frames);
        benchmark::DoNotOptimize(l.data());
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += s;
        times.push_back(s);
    }
    std::sort(times.begin(), times.end());
    const double blockSeconds = frames / rate;
    const double mean = times.empty() ? 0.0 : total / double(times.size());
    const double p999 = times.empty() ? 0.0 : times[std::size_t(double(times.size() - 1) * 0.999)];
    state.counters["voices"] = engine.activeVoices();
    state.counters["block_fraction"] = mean / blockSeconds;
    state.counters["mean_vs_budget"] = mean / blockSeconds / 0.25;
    state.counters["p999_vs_budget"] = p999 / blockSeconds / 0.25;
}
// Warp modes 1 (sync), 3 (pulse width) and 8 (saturate); 0 for the plain path.
BENCHMARK(Synth_SixteenVoicesUnisonWarp)->Arg(0)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void Synth_DefaultScoringRender(benchmark::State& state)
{
    const double rate = 48000.0;
    std::vector<float> patch(morvsynth::kPatchSize);
    a2ie::fillPatchDefaults(patch.data());
    // The bank lives across renders, as sound matching holds it for a whole search.
    auto bank = mvsynth::WavetableBank::forRate(rate);
    std::vector<float> l(128), r(128), mono(96000);
    double total = 0;
    std::int64_t renders = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        mvsynth::Engine engine;
        engine.prepare(rate, 16);
        const a2ie::OscSwitchboard board = a2ie::applyPatch(engine, patch.data());
        engine.ensureTables();
        engine.noteOn(60, 100);
        for (int at = 0; at < 96000; at += 128) {
            if (at == 48000)
                engine.noteOff(60);
            engine.render(l.data(), r.data(), 128);
            for (int i = 0; i < 128; ++i)
                mono[std::size_t(at + i)] = 0.5f * (l[std::size_t(i)] + r[std::size_t(i)]) * board.outputGain;
        }
        benchmark::DoNotOptimize(mono.data());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++renders;
    }
    const double perRender = renders ? total / double(renders) : 0.0;
    const double realtime = perRender > 0.0 ? 2.0 / perRender : 0.0;
    state.counters["times_realtime"] = realtime;
    state.counters["vs_budget"] = realtime > 0.0 ? 100.0 / realtime : 0.0;
}
BENCHMARK(Synth_DefaultScoringRender)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
