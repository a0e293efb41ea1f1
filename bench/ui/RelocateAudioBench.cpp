// Pointing a moved audio file's references at its new place in a window with
// 5,000 audio clips (50 files). budget_ratio >= 1 means one relocation takes
// at most a quarter of a 60 Hz frame (4.17 ms).
#include "bench/BenchApplication.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// Fills the timeline with audio clips in one batch, then moves one file's references back and
// forth between two paths. Afterwards it counts the clips that carry the path the last move should
// have left, so a fast but incomplete relocation shows up in the exact counter.
void RelocateAudio_5000Clips(benchmark::State& state)
{
    const BenchApplication benchApp;
    MainWindow w;
    TimelineView* view = w.timeline.data();
    view->setTrackCount(64);
    view->beginClipBatch();
    for (int i = 0; i < 5'000; ++i) {
        morvellan::ClipData clip;
        clip.kind = QStringLiteral("audio");
        clip.filePath = QStringLiteral("/rec/Takes/Take %1.wav").arg(i % 50);
        clip.trackIndex = i % 64;
        // The integer division starts a new column every 64 clips: clip 130 lands on track 2 at
        // 4.0 s.
        clip.timelinePositionSeconds = (i / 64) * 2.0;
        clip.clipLengthSeconds = 1.5;
        view->createClipFromData(clip, false);
    }
    view->endClipBatch();

    const QString a = QStringLiteral("/rec/Takes/Take 7.wav");
    const QString b = QStringLiteral("/songs/Demo/Audio/Take 7.wav");
    double total = 0.0;
    int moves = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The direction alternates so that each run finds clips to change; repeating a to b would
        // match none after the first.
        w.relocateAudioPath(moves % 2 == 0 ? a : b, moves % 2 == 0 ? b : a);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++moves;
    }
    int moved = 0;
    for (const morvellan::ClipData* c : view->clips)
        moved += c->filePath == (moves % 2 == 0 ? a : b) ? 1 : 0;
    const double mean = moves > 0 ? total / moves : 0.0;
    state.counters["relocate_ms"] = mean;
    // Take 7 is used by every 50th clip, so 5,000 / 50 = 100 clips must match.
    state.counters["exact"] = moved == 100 ? 1 : 0;
    state.counters["budget_ratio"] = mean > 0.0 ? (0.25 * 1000.0 / 60.0) / mean : 0.0;
}

} // namespace

BENCHMARK(RelocateAudio_5000Clips)->Unit(benchmark::kMillisecond)->Iterations(20);
