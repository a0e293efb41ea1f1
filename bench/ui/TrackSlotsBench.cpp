// Taking 32 tracks out of a 128-track, 10,000-clip arrangement and putting them
// back, over a real timeline view and plain strip records (a send into each
// taken track, one routed plug-in per track). Between pairs the event loop runs
// as it does between a user's edits (deferred deletes, the scene's index).
// budget_ratio >= 1 means the pair takes at most three 60 Hz frames (50 ms).
#include "ui/mainwindow/tracks/TimelineTrackHost.h"

#include "bench/BenchApplication.h"
#include "ui/timeline/TimelineView.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void TrackSlots_TakeAndPutBack32Of128(benchmark::State& state)
{
    const BenchApplication benchApp;
    TimelineView view;
    view.resize(1600, 900);
    view.setTrackCount(128);
    view.beginClipBatch();
    for (int i = 0; i < 10'000; ++i) {
        morvellan::ClipData clip;
        clip.kind = QStringLiteral("midi");
        clip.trackIndex = i % 128;
        clip.timelinePositionSeconds = (i / 128) * 2.0;
        clip.clipLengthSeconds = 1.5;
        view.createClipFromData(clip, false);
    }
    view.endClipBatch();
    QCoreApplication::processEvents();

    struct Strip {
        QString name;
        QList<morvellan::SendState> sends;
        bool mainOutput = true;
    };
    QList<Strip> strips(128);
    for (int t = 0; t < 128; ++t) {
        strips[t].name = QStringLiteral("Track %1").arg(t + 1);
        strips[t].sends = { morvellan::SendState { (t + 1) % 128, 0.5, false } };
    }
    QHash<std::int32_t, QList<int>> targets;
    for (int t = 0; t < 128; ++t)
        targets.insert(1000 + t, { t, (t + 64) % 128 });
    TimelineTrackHost host(&view);
    host.stripTotal = [&] { return int(strips.size()); };
    host.readStrip = [&](int t) {
        TrackSlotHost::StripInfo info;
        info.sends = strips.value(t).sends;
        info.mainOutput = strips.value(t).mainOutput;
        return info;
    };
    host.writeSends = [&](int t, const QList<morvellan::SendState>& sends, bool main) {
        strips[t].sends = sends;
        strips[t].mainOutput = main;
    };
    host.save = [&](int t) { return std::any(strips.value(t)); };
    host.restore = [&](int t, const std::any& saved) { strips[t] = std::any_cast<Strip>(saved); };
    host.reset = [&](int t) { strips[t] = Strip { QStringLiteral("Track %1").arg(t + 1), {}, true }; };
    host.plugins = [&] { return targets.keys(); };
    host.sidechainOf = [](std::int32_t) { return -1; };
    host.targetsOf = [&](std::int32_t id) { return targets.value(id); };
    host.applyOutputs = [&](std::int32_t id, int, const QList<int>& t) { targets[id] = t; };
    TrackSlots trackSlots(host);
    QList<int> taken;
    for (int t = 0; t < 128; t += 4)
        taken.append(t);

    double total = 0.0;
    int rounds = 0;
    bool exact = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TrackBundle bundle;
        trackSlots.takeTracks(taken, bundle);
        trackSlots.putTracks(bundle);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++rounds;
        // The window's event loop between edits: deferred deletes and the scene's index.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        exact = exact && view.clips.size() == 10'000 && strips[3].sends.size() == 1 && targets[1000].first() == 0;
    }
    const double mean = rounds > 0 ? total / rounds : 0.0;
    state.counters["pair_ms"] = mean;
    state.counters["exact"] = exact ? 1 : 0;
    state.counters["budget_ratio"] = mean > 0.0 ? (3.0 * 1000.0 / 60.0) / mean : 0.0;
}

} // namespace

BENCHMARK(TrackSlots_TakeAndPutBack32Of128)->Unit(benchmark::kMillisecond)->Iterations(5);
