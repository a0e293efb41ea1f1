// Opening the settings dialog: construction with its first page built, then
// its first paint at 920 x 680. The quickest of the runs is taken, so a busy
// machine does not count; budget_ratio >= 1 means the whole opening fits in
// six frames of a 60 Hz screen (6 x 16.7 ms).
#include "ui/settings/SettingsDialog.h"

#include "bench/BenchApplication.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

void Settings_OpenAndFirstPaint(benchmark::State& state)
{
    const BenchApplication benchApp;
    QImage target(QSize(920, 680), QImage::Format_ARGB32_Premultiplied);
    double quickest = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SettingsDialog dialog;
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.render(&target);
        quickest = std::min(quickest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["open_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? (6.0 * 1000.0 / 60.0) / quickest : 0.0;
}

} // namespace

BENCHMARK(Settings_OpenAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);
