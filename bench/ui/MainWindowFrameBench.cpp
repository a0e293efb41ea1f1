// One frame of the empty main window at 1700 x 920: the window's per-frame
// steps and the change listeners, then the layout and paint flush after the
// window was asked to repaint. The quickest of the runs is taken, so a busy
// machine does not count; budget_ratio >= 1 means a frame takes at most a
// quarter of a 60 Hz frame (16.7 ms / 4).
#include "ui/mainwindow/MainWindow.h"

#include "bench/BenchApplication.h"
#include "bench/ui/ShownMainWindow.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

void MainWindow_EmptyFrame(benchmark::State& state)
{
    const BenchApplication benchApp;
    auto holder = shownMainWindow();
    MainWindow* window = holder.get();
    double quickest = 1e9;
    for (auto _ : state) {
        window->update();
        const auto start = std::chrono::steady_clock::now();
        window->updateUi();
        window->flushLayoutAndPaint();
        quickest = std::min(quickest,
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["frame_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? (1000.0 / 60.0 / 4.0) / quickest : 0.0;
}

} // namespace

BENCHMARK(MainWindow_EmptyFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
