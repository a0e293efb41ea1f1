// What every publication of the song adds under the linear workflow: the
// pattern clips re-bound to their tracks' instruments and the linked clips
// counted, over 128 tracks and 2,000 pattern clips of 500 patterns. The
// engine counts as running, so every clip asks after its track's instrument.
// budget_ratio >= 1 means both take at most a tenth of a 60 Hz frame.
#include "engine/Vst3EngineHooks.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void MainWindow_SyncInstrumentsAndCountLinkedClips(benchmark::State& state)
{
    const BenchApplication benchApp;
    auto window = std::make_unique<MainWindow>();
    window->activeWorkflow = [] { return 1; };
    window->trackInstrumentPluginId = [](int track) { return 100 + track; };
    TimelineView* view = window->timeline.data();
    while (view->trackCount() < 128 && addWindowTrack(*window) >= 0) {
    }
    QStringList ids;
    for (int p = 0; p < 500; ++p)
        ids << window->createPattern(QColor(), QString());
    for (int i = 0; i < 2000; ++i) {
        morvellan::ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.name = QStringLiteral("Clip");
        clip.patternId = ids[i % ids.size()];
        clip.trackIndex = i % 128;
        clip.followsTrack = true;
        clip.timelinePositionSeconds = 2.0 * (i / 128);
        clip.clipLengthSeconds = 2.0;
        view->createClipFromData(clip, false);
    }
    engine::setProcessing(true);
    int shared = 0;
    benchtimed::timed(state, 16.7 / 10.0, [&] {
        window->syncPatternInstruments();
        shared = window->countSharedClips();
    });
    engine::setProcessing(false);
    benchmark::DoNotOptimize(shared);
}

} // namespace

BENCHMARK(MainWindow_SyncInstrumentsAndCountLinkedClips)->Unit(benchmark::kMillisecond)->Iterations(50);
