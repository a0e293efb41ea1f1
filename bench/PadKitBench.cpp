// Loading the "808" drum machine kit onto the pads: 16 renders and 16 WAV
// files on the GUI thread while the user waits. Budget 300 ms.
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

void PadKit_Load808(benchmark::State& state)
{
    const BenchApplication benchApp;
    QTemporaryDir data; // the rendered files go to a scratch folder of its own
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    PadSamplerPanel panel;
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(panel.loadDrumMachineKit(0, false));
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (before.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", before);
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["budget_ratio"] = worst > 0.0 ? 0.3 / worst : 0.0; // under 300 ms
}

} // namespace

BENCHMARK(PadKit_Load808)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
