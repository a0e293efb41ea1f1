// Rebuilding what a 10-minute stereo clip at 44.1 kHz plays, against a plain
// copy of its samples: a trimmed window (its slice), the slice reversed, and a
// tape stretch to 1.25 times the length read out along the map. Within five
// copies: budget_ratio >= 1.
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Makes 52,920,000 interleaved samples, about 106 MB. The int cast can turn the shifted product
// negative, and so can its remainder, so values lie between -29999 and 9999, which still fits 16
// bits.
std::shared_ptr<const std::vector<std::int16_t>> tenMinutesOfStereo()
{
    auto s = std::make_shared<std::vector<std::int16_t>>(std::size_t(600) * 44100 * 2);
    for (std::size_t i = 0; i < s->size(); ++i)
        (*s)[i] = std::int16_t(int(i * 2654435761u >> 16) % 20000 - 10000);
    return s;
}

void Timeline_RefreshContentTenMinutes(benchmark::State& state)
{
    const BenchApplication benchApp;
    // Chosen by the Arg values at the registration: 0 is the plain trimmed window, 1 the reversed
    // one, 2 the tape stretch.
    const int variant = int(state.range(0));
    const auto source = tenMinutesOfStereo();
    TimelineView view;
    morvellan::ClipData clip;
    clip.id = 1;
    clip.channels = 2;
    clip.sampleRate = 44100;
    clip.clipLengthSeconds = 599.0;
    clip.sourceAudio.pcm = source;
    // Starting 1 s in, with 599 s of length, an unstretched window reaches the end of the 600 s
    // source but never covers all of it.
    clip.sourceWindowStartSeconds = 1.0;
    clip.reversed = variant == 1;
    clip.timeStretchRatio = variant == 2 ? 1.25 : 1.0;
    view.addClipItem(&clip, false);
    ClipItem* item = view.clipItemForId(1);

    double copyMs = 0.0, refreshMs = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto copy = std::make_shared<const std::vector<std::int16_t>>(*source);
        benchmark::DoNotOptimize(copy->data());
        copyMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Freed outside both timed spans, so releasing the copy costs neither side and its memory
        // isn't held during the refresh.
        copy.reset();
        start = std::chrono::steady_clock::now();
        item->refreshContent();
        benchmark::DoNotOptimize(clip.playingAudio.pcm->data());
        refreshMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++rounds;
    }
    // The floor of 1 avoids dividing by zero if the loop never ran.
    copyMs /= std::max(rounds, 1);
    refreshMs /= std::max(rounds, 1);
    state.counters["copy_ms"] = copyMs;
    state.counters["refresh_ms"] = refreshMs;
    state.counters["copies"] = copyMs > 0.0 ? refreshMs / copyMs : 0.0;
    // With a 40 ms copy and a 100 ms refresh, copies is 2.5 and this is 200 / 100 = 2.
    state.counters["budget_ratio"] = refreshMs > 0.0 ? 5.0 * copyMs / refreshMs : 0.0;
    // The clip is a local declared after the view and is destroyed first, so the view gives it up
    // here.
    view.takeClips();
}

} // namespace

BENCHMARK(Timeline_RefreshContentTenMinutes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(4);
