// The mixer's meter tick with 128 strips of which about 20 are in view, and a
// performance-log scope while the log is off against an empty loop.
// budget_ratio >= 1 means a tick takes at most 100 µs; scope_overhead_ns is
// the extra cost per disabled scope (budget 2 ns).
#include "bench/BenchApplication.h"
#include "services/crash/PerfLog.h"
#include "ui/mixer/MixerView.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void Mixer_MeterTick128Strips(benchmark::State& state)
{
    const BenchApplication benchApp;
    MixerView view(nullptr, 128);
    view.resize(1920, 1080); // about 20 strips in view
    view.show();
    QCoreApplication::processEvents();
    float levels[128];
    for (int i = 0; i < 128; ++i)
        levels[i] = 0.2f + 0.005f * float(i);
    view.meterState.setOverride(levels, levels, 128);
    view.onMeterTick();
    double total = 0.0;
    long ticks = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.onMeterTick();
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        ++ticks;
        benchmark::DoNotOptimize(view.meterState.peakL[5]);
    }
    const double mean = ticks > 0 ? total / double(ticks) : 0.0;
    state.counters["tick_us"] = mean;
    state.counters["budget_ratio"] = mean > 0.0 ? 100.0 / mean : 0.0;
}

void PerfLog_DisabledScope(benchmark::State& state)
{
    PerfLog& log = perfLog();
    const bool was = log.enabled.exchange(false);
    constexpr int kRounds = 1 << 16;
    double scoped = 0.0, empty = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            PerfPaintScope scope(PerfView::Mixer, i);
            benchmark::ClobberMemory();
        }
        scoped += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i)
            benchmark::ClobberMemory();
        empty += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    log.enabled = was;
    const double rounds = double(state.iterations()) * kRounds;
    const double overhead = rounds > 0 ? (scoped - empty) / rounds : 0.0;
    state.counters["scope_overhead_ns"] = overhead;
    state.counters["budget_ratio"] = overhead > 0.0 ? 2.0 / overhead : 1000.0;
}

} // namespace

BENCHMARK(Mixer_MeterTick128Strips)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(PerfLog_DisabledScope)->Unit(benchmark::kMillisecond)->Iterations(50);
