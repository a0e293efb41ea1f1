// One input watch tick over 64 simulated channels with four armed tracks: held
// levels, the auto route, chips and the advice checks. budget_ratio >= 1 means
// a tick takes at most a hundredth of a 16.7 ms frame.
#include "ui/mainwindow/MainWindow.h"

#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

void MainWindow_InputWatchTick64Channels(benchmark::State& state)
{
    const BenchApplication benchApp;
    auto window = std::make_unique<MainWindow>();
    qint64 now = 0;
    window->inputs.clock = [&now] { return now; };
    std::array<float, 64> peaks {};
    for (int c = 0; c < 64; ++c)
        peaks[c] = 0.001f * float(c % 7);
    peaks[9] = 0.4f;
    window->setSimulatedInputs(true, 64, peaks.data());
    for (int t : { 0, 1, 2, 3 })
        window->setTrackArmed(t, true);
    window->setTrackInput(1, 1011, false);
    window->setTrackInput(2, 12, false);
    window->pollInputWarnings();
    benchtimed::timed(state, 16.7 / 100.0, [&] {
        now += 16;
        window->pollInputWarnings();
        benchmark::DoNotOptimize(window->inputs.allLevels[9]);
    });
}

} // namespace

BENCHMARK(MainWindow_InputWatchTick64Channels)->Unit(benchmark::kMicrosecond)->Iterations(2000);
