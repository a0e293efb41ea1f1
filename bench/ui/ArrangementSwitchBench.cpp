// Switching the window's timeline between an arrangement of 10,000 clips and an
// empty one and back: each switch moves the clip objects out of the timeline
// into their entry and back. budget_ratio >= 1 means one switch takes at most
// six 60 Hz frames (100 ms).
#include "bench/BenchApplication.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void Arrangements_Switch10000Clips(benchmark::State& state)
{
    const BenchApplication benchApp;
    MainWindow w;
    TimelineView* view = w.timeline.data();
    view->setTrackCount(128);
    view->beginClipBatch();
    for (int i = 0; i < 10'000; ++i) {
        morvellan::ClipData clip;
        clip.kind = QStringLiteral("midi");
        clip.trackIndex = i % 128;
        clip.timelinePositionSeconds = (i / 128) * 2.0;
        clip.clipLengthSeconds = 1.5;
        view->createClipFromData(clip, false);
    }
    view->endClipBatch();
    w.newArrangement(false);
    w.switchToArrangement(QStringLiteral("arr1"));

    double total = 0.0;
    int switches = 0;
    bool exact = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.switchToArrangement(QStringLiteral("arr2"));
        w.switchToArrangement(QStringLiteral("arr1"));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        switches += 2;
        exact = exact && view->clips.size() == 10'000 && view->clips.first()->timelinePositionSeconds == 0.0;
    }
    const double mean = switches > 0 ? total / switches : 0.0;
    state.counters["switch_ms"] = mean;
    state.counters["exact"] = exact ? 1 : 0;
    state.counters["budget_ratio"] = mean > 0.0 ? (6.0 * 1000.0 / 60.0) / mean : 0.0;
}

} // namespace

BENCHMARK(Arrangements_Switch10000Clips)->Unit(benchmark::kMillisecond)->Iterations(3);
