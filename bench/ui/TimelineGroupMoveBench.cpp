// One mouse move of a drag of 500 selected clips: every clip moved by the
// leader's snapped step and placed again. The budget is a quarter of a 60 Hz
// frame (4.17 ms); budget_ratio >= 1 meets it.
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"

#include <QGraphicsScene>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

void Timeline_GroupMove500(benchmark::State& state)
{
    const BenchApplication benchApp;
    TimelineView view;
    view.resize(1600, 600);
    view.setTrackCount(20);
    std::vector<std::unique_ptr<morvellan::ClipData>> clips;
    for (int i = 0; i < 500; ++i) {
        auto clip = std::make_unique<morvellan::ClipData>();
        clip->trackIndex = i % 20;
        clip->timelinePositionSeconds = 2.0 * (i / 20);
        clip->clipLengthSeconds = 1.5;
        view.addClipItem(clip.get(), false);
        clips.push_back(std::move(clip));
    }
    view.relayoutClips();
    for (ClipItem* item : view.clipItems())
        item->setSelected(true);
    ClipItem* leader = view.clipItems().at(250);
    view.beginGroupMove(leader);
    double total = 0.0;
    int step = 0;
    for (auto _ : state) {
        const double dx = 10.0 + 3.0 * (++step % 40);
        const auto start = std::chrono::steady_clock::now();
        view.moveGroup(QPointF(dx, (step % 3) * 72.0), false);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double per = total / double(state.iterations());
    state.counters["move_ms"] = per;
    state.counters["budget_ratio"] = per > 0.0 ? (1000.0 / 60.0 * 0.25) / per : 0.0;
    view.groupMove.clear();
    (void)view.takeClips();
}

} // namespace

BENCHMARK(Timeline_GroupMove500)->Unit(benchmark::kMillisecond);
