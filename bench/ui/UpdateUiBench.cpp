// One tick of the main window's heartbeat with 128 tracks, 2,000 clips and 64
// plug-in automation lanes: idle (a still, stopped playhead) and playing (the
// song moving one 60 Hz frame per tick, every lane sending). The engine's
// counters and the plug-in sends are stand-ins, so only the window's own
// work is timed. budget_ratio >= 1 means the median tick stays within 0.12 of
// a 60 Hz frame.
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// Callbacks on the window are replaced by lambdas that read local variables, and each iteration
// moves those locals on before it times a single updateUi call. Song position, clock and block
// count therefore follow the iteration number and not real time. Clips, lanes and callbacks are
// all in place, and pending events handled, before the first timed tick. Every tick's time is
// kept, because the result is a median and not a mean.
void MainWindow_UpdateUi(benchmark::State& state)
{
    const bool playing = state.range(0) != 0;
    const BenchApplication benchApp;
    auto window = std::make_unique<MainWindow>();
    if (!window->timeline) {
        state.SkipWithError("the window has no timeline");
        return;
    }
    TimelineView* view = window->timeline.data();
    view->setTrackCount(128);
    std::vector<std::unique_ptr<morvellan::ClipData>> clips;
    view->beginClipBatch();
    for (int i = 0; i < 2000; ++i) {
        auto clip = std::make_unique<morvellan::ClipData>();
        clip->trackIndex = i % 128;
        // Whole-number division gives one clip per track and round: i = 300 lands on track 44 at
        // 5.0 s.
        clip->timelinePositionSeconds = (i / 128) * 2.5;
        clip->clipLengthSeconds = 2.0;
        clip->channels = 2;
        clip->sampleRate = 48000;
        view->addClipItem(clip.get(), false);
        // The view was given the raw pointer; moving the unique_ptr, or growing the vector, leaves
        // the clip data at the same address.
        clips.push_back(std::move(clip));
    }
    view->endClipBatch();
    QList<Automation::Lane> lanes;
    for (int l = 0; l < 64; ++l) {
        Automation::Lane lane;
        lane.laneId = l + 1;
        lane.target.kind = Automation::PluginParam;
        // Eight lanes per plug-in, each with its own parameter: l = 13 is plug-in 2, parameter 5.
        lane.target.pluginId = 1 + l / 8;
        lane.target.paramId = std::uint32_t(l % 8);
        for (int c = 0; c < 16; ++c) {
            Automation::Clip clip;
            clip.startSeconds = c * 4.0;
            clip.durationSeconds = 4.0;
            // Point times count from the song's start. The 33rd point falls on the clip's end (32
            // x 0.125 = 4 s) with value 0, where the next clip begins, also at 0.
            for (int p = 0; p <= 32; ++p)
                clip.points.append({clip.startSeconds + p * 0.125, (p % 4) / 3.0});
            lane.clips.append(clip);
        }
        lanes.append(lane);
    }
    view->automationLanes = lanes;

    // 600 ticks of 1/60 s take the song from 1 s to 11 s, well inside the 64 s the lanes cover.
    double position = 1.0;
    std::int64_t now = 1000000;
    std::uint64_t blocks = 0;
    int sends = 0;
    window->songPositionSeconds = [&] { return position; };
    window->sendPluginParameter = [&](std::int32_t, std::uint32_t, double) {
        ++sends;
        return true;
    };
    window->heartbeatClockMs = [&] { return now; };
    window->readHeartbeat = [&](bool) {
        MainWindow::HeartbeatReading r;
        r.engineRunning = r.processing = true;
        r.blocks = blocks;
        r.generation = 1;
        r.bufferFrames = 256;
        return r;
    };
    window->playing = playing;
    window->transportCalls.isPlaying = [playing] { return playing; };
    // Handling an event can post another, hence several passes; what the setup queued is dealt
    // with before timing starts.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();

    std::vector<double> ticks;
    for (auto _ : state) {
        if (playing)
            position += 1.0 / 60.0;
        now += 16;
        // Three blocks of 256 frames are 768 frames, which at 48 kHz last the same 16 ms the clock
        // moves.
        blocks += 3;
        const auto start = std::chrono::steady_clock::now();
        window->updateUi();
        ticks.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // For 600 ticks this puts the 301st smallest at index 300, so a few slow ticks hardly matter.
    std::nth_element(ticks.begin(), ticks.begin() + ticks.size() / 2, ticks.end());
    const double median = ticks[ticks.size() / 2];
    const double frame = 1000.0 / 60.0;
    state.counters["tick_ms"] = median;
    state.counters["frame_ratio"] = median / frame;
    state.counters["budget_ratio"] = median > 0.0 ? 0.12 * frame / median : 0.0;
    state.counters["sends"] = sends;
    // The clip data is destroyed before the window, being declared after it, so the view is
    // emptied while the data still exists.
    view->clearClips();
}

} // namespace

BENCHMARK(MainWindow_UpdateUi)->ArgName("playing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(600);
