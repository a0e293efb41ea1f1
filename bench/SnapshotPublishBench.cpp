// One sequencer publication of a project with 1k, 10k and 100k notes on 128
// tracks: looping clips, expression curves and slides, through a host that
// answers like a running engine and swallows the hand-over. Reports the time
// of one publication and, as budget_ratio, a quarter of a 16.7 ms frame over
// that time (>= 1 within budget; the budget holds for 10k notes).
#include "ui/mainwindow/transport/SequencerPublish.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

class BenchHost final : public seqpub::Host {
public:
    QList<morvellan::ClipData*> list;
    bool engineRunning() const override { return true; }
    bool hasTimeline() const override { return true; }
    const QList<morvellan::ClipData*>& clips() const override { return list; }
    int timelineTrackCount() const override { return 128; }
    bool pluginExists(std::int32_t id) const override { return id >= 900001; }
    int bendRange(std::int32_t) const override { return 12; }
    seqpub::LibraryInfo library(const morvellan::ClipData&) const override { return {true, 32, false}; }
    const morvellan::ClipData* followedClip() const override { return list.isEmpty() ? nullptr : list.front(); }
};

void SnapshotPublish(benchmark::State& state)
{
    const int totalNotes = int(state.range(0));
    constexpr int kTracks = 128;
    const int clipsPerTrack = std::max(1, totalNotes / (kTracks * 16));
    const int notesPerClip = std::max(1, totalNotes / (kTracks * clipsPerTrack));
    std::vector<std::unique_ptr<morvellan::ClipData>> owned;
    BenchHost host;
    const mpe::ExpressionPtr curve = morvellan::makeNoteExpression({{0, 0}, {1, 2}, {2, -1}}, {{0, 0.2f}, {2, 0.9f}}, {});
    for (int t = 0; t < kTracks; ++t) {
        for (int c = 0; c < clipsPerTrack; ++c) {
            auto clip = std::make_unique<morvellan::ClipData>();
            clip->id = int(owned.size()) + 1;
            clip->kind = QStringLiteral("pattern");
            clip->trackIndex = t;
            clip->patternSteps = 64;
            clip->patternId = QStringLiteral("p");
            clip->timelinePositionSeconds = c * 8.0;
            clip->clipLengthSeconds = 8.0;
            clip->pluginId = 900001 + t;
            clip->patternLoops = c == 0; // the first clip of a track repeats its 32-step pattern
            for (int n = 0; n < notesPerClip; ++n) {
                morvellan::Note note;
                note.note = 48 + (n * 7) % 24;
                note.startStep = (n * 8.0) / notesPerClip;
                note.lengthSteps = 0.5;
                note.slide = n % 8 == 7;
                if (n % 16 == 0)
                    note.expression = curve;
                clip->midiNotes.append(note);
            }
            clip->midiEvents = {{7, 1, 90, 0}, {10, 3, 40, 0}};
            host.list.append(clip.get());
            owned.push_back(std::move(clip));
        }
    }
    seqpub::State publishState;
    seqpub::Snapshot snapshot;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        seqpub::publish(host, publishState, &snapshot);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(snapshot.notes.songNotes.data());
    }
    const double perMs = seconds * 1000.0 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["publish_ms"] = perMs;
    state.counters["budget_ratio"] = perMs > 0.0 ? (16.7 / 4.0) / perMs : 0.0;
    state.counters["song_notes"] = double(snapshot.notes.songNotes.size());
}

BENCHMARK(SnapshotPublish)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
