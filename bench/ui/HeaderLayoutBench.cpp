// The full header laid out again from its lists, then the status cluster's
// corner fit for one step of a window resize, at 1700 x 920. The quickest of
// the runs is taken; budget_ratio >= 1 means both together stay within a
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

void MainWindow_HeaderLayoutAndFit(benchmark::State& state)
{
    const BenchApplication benchApp;
    auto holder = shownMainWindow();
    MainWindow* window = holder.get();
    LayoutIO::State full;
    full.headerLeft = { QStringLiteral("masterKnobs"), QStringLiteral("lcd") };
    full.headerCenter = { QStringLiteral("transport") };
    full.headerRight = { QStringLiteral("status"), QStringLiteral("menus") };
    int width = 1700;
    double quickest = 1e9;
    for (auto _ : state) {
        width = width == 1700 ? 1699 : 1700;
        window->resize(width, 920);
        const auto start = std::chrono::steady_clock::now();
        window->applyHeaderLayout(full, clipLauncherPairKeys());
        window->fitStatusCluster();
        quickest = std::min(quickest,
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        QCoreApplication::processEvents();
    }
    state.counters["layout_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? (1000.0 / 60.0 / 4.0) / quickest : 0.0;
}

} // namespace

BENCHMARK(MainWindow_HeaderLayoutAndFit)->Unit(benchmark::kMillisecond)->Iterations(30);
