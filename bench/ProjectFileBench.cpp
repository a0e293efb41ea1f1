// Project file throughput: a generated project of 200 tracks, 5,000 clips and
// 200,000 notes, read from and written to its indented JSON text.

#include "model/ProjectState.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

using namespace morvellan;

// A fixed project is built in memory and turned into indented JSON once, and that one text feeds
// the three benchmarks below. Reading parses it on each pass, while writing and copying parse it
// once before their loops and then work on the resulting state. Nothing random goes in, so runs
// stay comparable, and a changed count or formula here changes the input of all three.
ProjectState makeLargeProject()
{
    ProjectState s;
    s.metadata.projectName = QStringLiteral("Benchmark");
    constexpr int kTracks = 200;
    constexpr int kClipsPerTrack = 25;  // 5,000 clips
    constexpr int kPatterns = 1000;
    constexpr int kNotesPerPattern = 200; // 200,000 notes
    for (int p = 0; p < kPatterns; ++p) {
        PatternState pat;
        pat.id = QStringLiteral("pattern-%1").arg(p);
        pat.name = QStringLiteral("Pattern %1").arg(p);
        pat.pluginId = p % 50 + 1;
        pat.patternSteps = 64;
        pat.patternBeats = 16;
        for (int n = 0; n < kNotesPerPattern; ++n) {
            Note note;
            note.note = 36 + (n * 7) % 48;
            note.velocity = 64 + n % 63;
            // Starts advance by a quarter step, so the last note (n = 199) starts at 49.75, lasts
            // 1.25 and ends at 51, inside the pattern's 64 steps.
            note.startStep = n * 0.25;
            note.lengthSteps = 0.5 + (n % 4) * 0.25;
            if (n % 10 == 0)
                note.probability = 0.75f;
            pat.midiNotes.append(note);
        }
        s.patterns.append(pat);
    }
    for (int t = 0; t < kTracks; ++t) {
        TrackState track;
        track.trackId = t;
        track.trackName = QStringLiteral("Track %1").arg(t);
        track.trackColorHex = QStringLiteral("#336699");
        track.volumeLevel = 0.8;
        for (int c = 0; c < kClipsPerTrack; ++c) {
            ClipState clip;
            // Ids start at 1 and do not repeat across tracks: track 2, clip 3 gets 2 * 25 + 3 + 1
            // = 54.
            clip.clipId = t * kClipsPerTrack + c + 1;
            clip.trackIndex = t;
            clip.timelinePositionSeconds = c * 4.0;
            clip.clipLengthSeconds = 4.0;
            // Even slots hold patterns and odd ones audio, 13 and 12 per track.
            if (c % 2 == 0) {
                clip.kind = QStringLiteral("pattern");
                // Clips share patterns once the count wraps: track 40, clip 0 gives 1000 % 1000 =
                // 0, pattern-0 again.
                clip.patternId = QStringLiteral("pattern-%1").arg((t * kClipsPerTrack + c) % kPatterns);
                clip.patternSteps = 64;
                clip.patternBeats = 16;
            } else {
                clip.filePath = QStringLiteral("Audio/Take %1-%2.wav").arg(t).arg(c);
                clip.sourceSampleOffsetEnd = 176400;
                clip.levels.append({0.5, 1.5, -6, 0.005, 0.005});
            }
            track.clips.append(clip);
        }
        s.tracks.append(track);
        PluginState plugin;
        plugin.refId = t + 1;
        plugin.role = QStringLiteral("instrument");
        plugin.mixerChannel = t;
        plugin.stateChunk = QByteArray(2048, char(t));
        s.plugins.append(plugin);
    }
    return s;
}

const QByteArray& largeProjectText()
{
    // Built on the first call and kept for the rest of the process. Callers fetch it before their
    // timed loops, so generating the project is not measured.
    static const QByteArray text = QJsonDocument(makeLargeProject().toJson()).toJson(QJsonDocument::Indented);
    return text;
}

void BM_ProjectFileRead(benchmark::State& state)
{
    const QByteArray& text = largeProjectText();
    for (auto _ : state) {
        bool ok = false;
        // The state lives inside the loop body, so freeing it counts towards the read time as
        // well.
        ProjectState s = readProjectDocument(text, &ok);
        benchmark::DoNotOptimize(s);
        if (!ok)
            state.SkipWithError("document did not read");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_ProjectFileRead)->Unit(benchmark::kMillisecond);

void BM_ProjectFileWrite(benchmark::State& state)
{
    const ProjectState s = readProjectDocument(largeProjectText());
    int64_t bytes = 0;
    for (auto _ : state) {
        QByteArray text = QJsonDocument(s.toJson()).toJson(QJsonDocument::Indented);
        bytes += text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ProjectFileWrite)->Unit(benchmark::kMillisecond);

// The autosave copies the state on the GUI thread; copies share their lists.
void BM_ProjectStateCopy(benchmark::State& state)
{
    const ProjectState s = readProjectDocument(largeProjectText());
    for (auto _ : state) {
        ProjectState copy = s;
        benchmark::DoNotOptimize(copy);
    }
}
// With no unit set, this result is reported in the library's default, nanoseconds.
BENCHMARK(BM_ProjectStateCopy);

} // namespace
