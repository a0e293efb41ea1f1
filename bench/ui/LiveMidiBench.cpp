// 512 live notes (256 note-ons and their note-offs, the most one drain routes)
// through the window's MIDI routing with a chord effect on the instrument.
// The engine's note calls are stand-ins, so only the window's own work is
// timed. budget_ratio >= 1 means the 512 notes take at most a twentieth of a
// 16.7 ms frame.
#include "ui/mainwindow/MainWindow.h"

#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void MainWindow_RouteLiveMidi(benchmark::State& state)
{
    const BenchApplication benchApp;
    auto window = std::make_unique<MainWindow>();
    int sent = 0;
    window->liveMidi.calls.noteOn = [&sent](std::int32_t, int, int) { return ++sent > 0; };
    window->liveMidi.calls.noteOff = [&sent](std::int32_t, int) { return ++sent > 0; };
    window->liveMidi.calls.isPluginLoaded = [](std::int32_t) { return true; };
    window->liveMidi.newPatternInstrumentId = [] { return 5; };
    window->activeWorkflow = [] { return 0; };
    window->midiFxChains.insert(5, midifx::Chain { midifx::makeEffect(4) });
    benchtimed::timed(state, 16.7 / 20.0, [&] {
        for (int i = 0; i < 256; ++i)
            window->routeMidiMessage(0x90, 0, 36 + i % 48, 100, false);
        for (int i = 0; i < 256; ++i)
            window->routeMidiMessage(0x80, 0, 36 + i % 48, 0, false);
    });
    benchmark::DoNotOptimize(sent);
}

} // namespace

BENCHMARK(MainWindow_RouteLiveMidi)->Unit(benchmark::kMillisecond)->Iterations(50);
