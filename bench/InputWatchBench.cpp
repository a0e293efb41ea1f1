// One input watch tick over 64 simulated channels with four armed tracks: held
// levels, the auto route, chips and the advice checks. budget_ratio >= 1 means
// a tick takes at most a hundredth of a 16.7 ms frame; allocations counts the
// operator new calls of the measured ticks, which must be none.
#include "ui/mainwindow/MainWindow.h"

#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"
#include "tests/support/CountingNew.h"
#include "tests/ui/mainwindow/InputWatchScene.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void MainWindow_InputWatchTick64Channels(benchmark::State& state)
{
    const BenchApplication benchApp;
    auto window = std::make_unique<MainWindow>();
    qint64 now = 0;
    window->inputs.clock = [&now] { return now; };
    testsupport::armFourOnSixtyFourInputs(*window);
    window->pollInputWarnings();
    window->pollInputWarnings();
    testsupport::gAllocations = 0;
    benchtimed::timed(state, 16.7 / 100.0, [&] {
        now += 16;
        testsupport::gCounting = true;
        window->pollInputWarnings();
        testsupport::gCounting = false;
        benchmark::DoNotOptimize(window->inputs.allLevels[9]);
    });
    const int allocations = testsupport::gAllocations.load();
    state.counters["allocations"] = allocations;
    if (allocations > 0)
        state.SkipWithError("a watch tick allocated");
}

} // namespace

BENCHMARK(MainWindow_InputWatchTick64Channels)->Unit(benchmark::kMicrosecond)->Iterations(2000);
