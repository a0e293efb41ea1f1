// The start screen from construction to its first painted frame at 1080 x 660,
// offscreen. budget_ratio >= 1 means it stays under six frames of 16.7 ms.
#include "ui/startscreen/MorvellanDashboard.h"

#include "bench/BenchApplication.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void StartScreen_ConstructAndFirstPaint(benchmark::State& state)
{
    const BenchApplication benchApp;
    { MorvellanDashboard warm; } // fonts, icons and style caches once
    QImage frame(1080, 660, QImage::Format_ARGB32_Premultiplied);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        MorvellanDashboard dashboard;
        dashboard.resize(1080, 660);
        dashboard.render(&frame);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double perScreen = total / double(state.iterations());
    state.counters["first_paint_ms"] = perScreen;
    state.counters["budget_ratio"] = perScreen > 0.0 ? (6 * 16.7) / perScreen : 0.0;
}

} // namespace

BENCHMARK(StartScreen_ConstructAndFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);
