// Scrolling the arrangement down and up with 128 tracks: one step of the
// timeline's vertical bar per frame, the header list following it, then the
// layout and paint flush of the window at 1700 x 920. The mean step is
// reported; budget_ratio >= 1 means a step takes at most a quarter of a
// 60 Hz frame (16.7 ms / 4).
#include "ui/mainwindow/MainWindow.h"

#include "bench/BenchApplication.h"

#include <QCoreApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

void MainWindow_CoupledScroll128(benchmark::State& state)
{
    const BenchApplication benchApp;
    auto holder = std::make_unique<MainWindow>();
    MainWindow* window = holder.get();
    window->resize(1700, 920);
    window->show();
    if (window->timeline)
        window->timeline->setTrackCount(128);
    for (int t = int(window->trackHeaders.size()); t < 128; ++t)
        window->addTrackHeaderRow(t, QStringLiteral("Track %1").arg(t + 1));
    window->trackHeaderList->relayoutNow();
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    QScrollBar* bar = window->timelineVerticalBar();
    if (!bar || bar->maximum() <= 0) {
        state.SkipWithError("the timeline does not scroll");
        return;
    }
    constexpr int kStep = 60;
    int direction = 1;
    double total = 0.0;
    int steps = 0;
    for (auto _ : state) {
        int next = bar->value() + direction * kStep;
        if (next > bar->maximum() || next < 0) {
            direction = -direction;
            next = bar->value() + direction * kStep;
        }
        const auto start = std::chrono::steady_clock::now();
        bar->setValue(next);
        window->flushLayoutAndPaint();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++steps;
    }
    const double mean = steps > 0 ? total / steps : 0.0;
    state.counters["headers_follow"] = window->trackHeaderList->verticalScrollBar()->value() == bar->value() ? 1 : 0;
    state.counters["step_ms"] = mean;
    state.counters["budget_ratio"] = mean > 0.0 ? (1000.0 / 60.0 / 4.0) / mean : 0.0;
}

} // namespace

BENCHMARK(MainWindow_CoupledScroll128)->Unit(benchmark::kMillisecond)->Iterations(240);
