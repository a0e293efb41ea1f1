// Zooming a large arrangement: 20 zoom steps over 128 tracks on a 1920 x 1080
// viewport, each step painted, with the zoom snapshot on and off, at 400 and
// 4000 clips. With the snapshot the frame time does not follow the clip count
// and stays under 16 ms (budget_ratio >= 1). Then the automation layer of one
// lane holding 10,000 points, within 4 ms per paint.
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"
#include "bench/ui/TimelineBenchReport.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

void Timeline_ZoomSteps(benchmark::State& state)
{
    const BenchApplication benchApp;
    const int clipCount = int(state.range(0));
    const bool snapshot = state.range(1) != 0;
    TimelineView::zoomSnapshotForced() = snapshot ? 1 : 0;
    std::vector<std::unique_ptr<morvellan::ClipData>> owned;
    {
        TimelineView view;
        view.resize(1920, 1080);
        view.setTrackCount(128);
        view.setTrackHeight(44);
        view.beginClipBatch();
        for (int i = 0; i < clipCount; ++i) {
            auto clip = std::make_unique<morvellan::ClipData>();
            clip->kind = QStringLiteral("audio");
            clip->trackIndex = i % 128;
            clip->timelinePositionSeconds = (i / 128) * 2.5 + (i % 7) * 0.1;
            clip->clipLengthSeconds = 2.0;
            clip->name = QStringLiteral("Clip %1").arg(i);
            view.addClipItem(clip.get(), false);
            owned.push_back(std::move(clip));
        }
        view.endClipBatch();
        view.show();
        view.viewport()->grab();
        double total = 0.0;
        int frames = 0;
        for (auto _ : state) {
            view.setZoomPercent(100);
            view.holdZoomGesture(true);
            double percent = 100.0;
            for (int step = 0; step < 20; ++step) {
                percent *= 1.02;
                const auto start = std::chrono::steady_clock::now();
                view.zoomToPercent(percent, view.horizontalScrollBar()->value());
                view.viewport()->grab();
                total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                ++frames;
            }
            view.holdZoomGesture(false);
        }
        const double per = total / std::max(frames, 1);
        state.counters["frame_ms"] = per;
        state.counters["budget_ratio"] = per > 0.0 ? 16.0 / per : 0.0;
        state.counters["clips"] = clipCount;
        state.counters["snapshot"] = snapshot ? 1 : 0;
        view.takeClips();
    }
    TimelineView::zoomSnapshotForced() = -1;
}

void Timeline_AutomationLayer10000Points(benchmark::State& state)
{
    const BenchApplication benchApp;
    TimelineView view;
    view.resize(1920, 1080);
    view.setTrackCount(8);
    Automation::Lane lane;
    lane.target.kind = Automation::TrackPan;
    lane.target.trackIndex = 0;
    lane.parentTrack = 0;
    Automation::Clip clip;
    clip.name = QStringLiteral("Dense");
    clip.durationSeconds = 600.0;
    for (int p = 0; p < 10000; ++p)
        clip.points.append({ p * 0.06, (p % 11) / 10.0, (p % 3) ? 0.5 : 0.0, p % 5 == 0 ? 1 : 0 });
    lane.clips.append(clip);
    view.addAutomationLane(lane);
    view.show();
    QImage target(view.viewport()->size(), QImage::Format_RGB32);
    double total = 0.0;
    int zoom = 0;
    for (auto _ : state) {
        // A new scale each time, so no cached lane picture is reused.
        view.setZoomPercent(100.0 + (zoom++ % 50));
        const auto start = std::chrono::steady_clock::now();
        QPainter p(&target);
        view.render(&p, QRectF(target.rect()), view.viewport()->rect());
        p.end();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double per = total / double(state.iterations());
    state.counters["paint_ms"] = per;
    state.counters["budget_ratio"] = per > 0.0 ? 4.0 / per : 0.0;
}

} // namespace

BENCHMARK(Timeline_ZoomSteps)
    ->Args({ 400, 1 })
    ->Args({ 4000, 1 })
    ->Args({ 4000, 0 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(Timeline_AutomationLayer10000Points)->Unit(benchmark::kMillisecond)->Iterations(10);
