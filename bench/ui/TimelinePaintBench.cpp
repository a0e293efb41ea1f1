// The timeline's picture on a 1920 x 1080 viewport with 128 rows and 16
// automation lanes: background and foreground (no clips) as one render of the
// viewport, as a share of a 60 Hz frame; budget_ratio >= 1 means it stays
// within a quarter of a frame. Then a 30-step zoom gesture painted from the
// zoom snapshot: rebuild_budget_ratio >= 1 means at most 2 rebuilds.
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"
#include "bench/ui/TimelineBenchReport.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void setUp(TimelineView& view)
{
    view.resize(1920, 1080);
    view.setTrackCount(128);
    view.setTrackHeight(44);
    for (int i = 0; i < 16; ++i) {
        Automation::Lane lane;
        lane.target.kind = Automation::TrackVolume;
        lane.target.trackIndex = i;
        lane.parentTrack = i;
        lane.muted = i % 4 == 0;
        Automation::Clip clip;
        clip.name = QStringLiteral("Ride");
        clip.startSeconds = 1.0 + i;
        clip.durationSeconds = 30.0;
        for (int p = 0; p < 40; ++p)
            clip.points.append({ clip.startSeconds + p * 0.75, (p % 7) / 7.0, p % 3 ? 0.0 : 0.4 });
        lane.clips.append(clip);
        view.addAutomationLane(lane);
    }
    view.setLoopRange(4.0, 12.0);
    view.setLoopEnabled(true);
    view.show();
}

void Timeline_PaintBackgroundForeground(benchmark::State& state)
{
    const BenchApplication benchApp;
    TimelineView view;
    setUp(view);
    QImage target(view.viewport()->size(), QImage::Format_RGB32);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPainter p(&target);
        view.render(&p, QRectF(target.rect()), view.viewport()->rect());
        p.end();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double per = total / double(state.iterations());
    reportFrameShare(state, "paint_ms", per, 0.25);
}

void Timeline_ZoomGestureSnapshot(benchmark::State& state)
{
    const BenchApplication benchApp;
    TimelineView::zoomSnapshotForced() = 1;
    TimelineView view;
    setUp(view);
    qint64 rebuilds = 0;
    for (auto _ : state) {
        view.setZoomPercent(100);
        const qint64 before = TimelineView::zoomSnapshotStats().rebuilds;
        view.holdZoomGesture(true);
        double percent = 100.0;
        for (int step = 0; step < 30; ++step) {
            percent *= 1.01;
            view.zoomToPercent(percent, view.horizontalScrollBar()->value());
            view.viewport()->grab();
        }
        view.holdZoomGesture(false);
        rebuilds = TimelineView::zoomSnapshotStats().rebuilds - before;
    }
    TimelineView::zoomSnapshotForced() = -1;
    state.counters["rebuilds"] = double(rebuilds);
    state.counters["rebuild_budget_ratio"] = rebuilds > 0 ? 2.0 / double(rebuilds) : 2.0;
}

} // namespace

BENCHMARK(Timeline_PaintBackgroundForeground)->Unit(benchmark::kMillisecond);
BENCHMARK(Timeline_ZoomGestureSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);
