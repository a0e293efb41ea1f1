// One relayout of the arrangement timeline: 2,000 audio clips on 128 tracks
// (clip-bound automation checked, the engine's clip list restaged and
// committed). frame_ratio is the relayout's share of a 60 Hz frame;
// budget_ratio >= 1 means it stays within a quarter of a frame.
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"
#include "bench/ui/TimelineBenchReport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

void Timeline_RelayoutClips(benchmark::State& state)
{
    const BenchApplication benchApp;
    TimelineView view;
    view.resize(1200, 700);
    view.setTrackCount(128);
    // A handful of shared sample buffers, as clips of the same files share theirs.
    std::vector<std::shared_ptr<std::vector<std::int16_t>>> buffers;
    for (int b = 0; b < 8; ++b)
        buffers.push_back(std::make_shared<std::vector<std::int16_t>>(48000 * 2, std::int16_t(1000 + b)));
    std::vector<std::unique_ptr<morvellan::ClipData>> clips;
    view.beginClipBatch();
    for (int i = 0; i < 2000; ++i) {
        auto clip = std::make_unique<morvellan::ClipData>();
        clip->trackIndex = i % 128;
        clip->timelinePositionSeconds = (i / 128) * 2.5;
        clip->clipLengthSeconds = 2.0;
        clip->channels = 2;
        clip->sampleRate = 48000;
        clip->gainDb = (i % 5) - 2.0;
        clip->fadeInSeconds = 0.01;
        clip->playingAudio.pcm = buffers[i % buffers.size()];
        clip->isMuted = i % 17 == 0;
        view.addClipItem(clip.get(), false);
        clips.push_back(std::move(clip));
    }
    view.endClipBatch();

    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.relayoutClips();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRelayout = total / double(state.iterations());
    reportFrameShare(state, "relayout_ms", perRelayout, 0.25);
    state.counters["staged"] = view.engineCounts.staged;
    view.clearClips();
}

} // namespace

BENCHMARK(Timeline_RelayoutClips)->Unit(benchmark::kMillisecond);
