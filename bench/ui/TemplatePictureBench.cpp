// The warped template picture of a full template card at the reference size
// 372 x 209, made afresh each time (new picture key, so nothing is cached).
// frame_ratio is its share of a 60 Hz frame; budget_ratio >= 1 means it stays
// under half a frame.
#include "ui/startscreen/StartCards.h"

#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <QPixmapCache>

#include <chrono>

namespace {

void StartScreen_WarpedTemplatePicture(benchmark::State& state)
{
    const BenchApplication benchApp;
    startpage::StartCard card(startpage::StartCard::Template);
    const startpage::StartEntry recording = startpage::builtInEntries().value(1);
    double total = 0.0;
    for (auto _ : state) {
        card.setEntry(recording); // a fresh picture key
        const auto start = std::chrono::steady_clock::now();
        const QPixmap pm = card.tiltedPicture(QSize(372, 209), 1.0);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(pm.cacheKey());
        QPixmapCache::clear();
    }
    const double each = total / double(state.iterations());
    const double frame = 1000.0 / 60.0;
    state.counters["picture_ms"] = each;
    state.counters["frame_ratio"] = each / frame;
    state.counters["budget_ratio"] = each > 0.0 ? (frame / 2.0) / each : 0.0;
}

} // namespace

BENCHMARK(StartScreen_WarpedTemplatePicture)->Unit(benchmark::kMillisecond)->Iterations(30);
