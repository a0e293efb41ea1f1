// Zooming a large arrangement: 20 zoom steps over 128 tracks on a 1920 x 1080
// viewport, each step painted, with the zoom snapshot on and off, at 400 and
// 4000 clips. With the snapshot the frame time does not follow the clip count
// and stays under 16 ms (budget_ratio >= 1). Then the automation layer of one
// lane holding 10,000 points (its paint less that of a 10-point lane), within 4 ms.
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

/** Milliseconds per paint of the whole viewport with one lane of `points` points, at changing scales. */
double lanePaintMs(int points, int rounds)
{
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
    for (int p = 0; p < points; ++p)
        clip.points.append({ p * 600.0 / points, (p % 11) / 10.0, (p % 3) ? 0.5 : 0.0, p % 5 == 0 ? 1 : 0 });
    lane.clips.append(clip);
    view.addAutomationLane(lane);
    view.show();
    QImage target(view.viewport()->size(), QImage::Format_RGB32);
    double total = 0.0;
    for (int r = 0; r < rounds; ++r) {
        // A new scale each time, so no cached lane picture is reused.
        view.setZoomPercent(100.0 + (r % 50));
        const auto start = std::chrono::steady_clock::now();
        QPainter p(&target);
        view.render(&p, QRectF(target.rect()), view.viewport()->rect());
        p.end();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return total / std::max(rounds, 1);
}

void Timeline_AutomationLayer10000Points(benchmark::State& state)
{
    const BenchApplication benchApp;
    double dense = 0.0, sparse = 0.0;
    for (auto _ : state) {
        dense = lanePaintMs(10000, 20);
        sparse = lanePaintMs(10, 20);
    }
    // The layer's own share: the paint with 10,000 points less the same paint with 10.
    const double layer = std::max(dense - sparse, 1e-3);
    state.counters["paint_ms"] = dense;
    state.counters["layer_ms"] = layer;
    state.counters["budget_ratio"] = 4.0 / layer;
}

} // namespace

BENCHMARK(Timeline_ZoomSteps)
    ->Args({ 400, 1 })
    ->Args({ 4000, 1 })
    ->Args({ 4000, 0 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(Timeline_AutomationLayer10000Points)->Unit(benchmark::kMillisecond)->Iterations(1);
