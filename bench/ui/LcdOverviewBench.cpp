// The monitor panel's spectrum feed: one 2048-point transform and the 40 band
// levels of a 4096-sample block, as the window hands it on every UI tick.
// budget_ratio >= 1 means a frame takes at most 1/300 of a 60 Hz frame.
#include "ui/topbar/LCDWaveformOverview.h"

#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>

namespace {

void LcdOverview_PushSpectrumFrame(benchmark::State& state)
{
    const BenchApplication benchApp;
    LCDWaveformOverview panel;
    panel.setMode(LCDWaveformOverview::Spectrum, false);
    std::vector<float> block(4096);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * double(i) / 48000.0)
                                      + 0.2 * std::sin(2 * std::numbers::pi * 157.0 * double(i) / 48000.0));
    double total = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        panel.pushSpectrumFrame(block, 48000.0);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++frames;
        benchmark::DoNotOptimize(panel.bands().data());
    }
    const double mean = frames > 0 ? total / double(frames) : 0.0;
    state.counters["frame_ms"] = mean;
    state.counters["budget_ratio"] = mean > 0.0 ? (1000.0 / 60.0 / 300.0) / mean : 0.0;
}

} // namespace

BENCHMARK(LcdOverview_PushSpectrumFrame)->Unit(benchmark::kMicrosecond);
