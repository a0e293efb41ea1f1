// Bringing the engine's clip-effect table up to date with 500 audio clips of two
// effects each, nothing changed since the last run: within 1/16 of a 60 Hz frame
// and no clone made; budget_ratio >= 1 passes.
#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <benchmark/benchmark.h>

namespace {

// Fills a timeline with clips, runs one untimed sync so that the engine's table matches them, and
// then times further syncs that find nothing to do. The effect instance ids are listed before and
// after the timed part, and a difference in any id or in their order marks the run as an error.
void ClipEffects_Sync500Clips(benchmark::State& state)
{
    const BenchApplication benchApp;
    MainWindow w;
    TimelineView* view = w.timeline.data();
    view->setTrackCount(32);
    view->beginClipBatch();
    for (int i = 0; i < 500; ++i) {
        morvellan::ClipData clip;
        clip.kind = QStringLiteral("audio");
        clip.filePath = QStringLiteral("/rec/Takes/Take %1.wav").arg(i);
        // Clips fill the 32 tracks row by row: clip 33 lands on track 1 at 2.0 s, and 1.5 s clips
        // leave gaps of 0.5 s.
        clip.trackIndex = i % 32;
        clip.timelinePositionSeconds = (i / 32) * 2.0;
        clip.clipLengthSeconds = 1.5;
        // The ids run from 700,000 to 700,999 without repeats.
        for (int k = 0; k < 2; ++k)
            clip.clipEffects.append({ 700'000 + 2 * i + k, QStringLiteral("Dynamic EQ"), k == 1 && i % 5 == 0 });
        view->createClipFromData(clip, false);
    }
    view->endClipBatch();
    for (morvellan::ClipData* c : view->clips)
        view->assignClipId(c);
    w.syncClipEffects();
    auto ids = [view] {
        QList<std::int32_t> out;
        for (const morvellan::ClipData* c : view->clips)
            for (const morvellan::ClipEffectEntry& e : c->clipEffects)
                out.append(e.instanceId);
        return out;
    };
    // Taken after the first sync, so ids that it assigned count as the baseline.
    const QList<std::int32_t> before = ids();
    if (before.size() != 1000)
        state.SkipWithError("the fixture lost effects");
    benchtimed::timed(state, 1000.0 / 60.0 / 16.0, [&] { w.syncClipEffects(); });
    if (ids() != before)
        state.SkipWithError("an unchanged sync replaced instances");
}

} // namespace

BENCHMARK(ClipEffects_Sync500Clips)->Unit(benchmark::kMillisecond)->Iterations(200);
