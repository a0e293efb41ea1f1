// Applying the 200-track benchmark project to the window and building it back,
// each against twice the time of reading its file text (the file read benchmark's
// work); apply_ratio and build_ratio >= 1 mean within that budget.
#include "ui/mainwindow/MainWindow.h"

#include "bench/BenchApplication.h"
#include "model/ProjectState.h"

#include <QElapsedTimer>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using namespace morvellan;

/** 200 tracks of 25 clips (every other one a pattern clip), 1,000 patterns of 200 notes, 200 instruments. */
ProjectState benchmarkProject()
{
    ProjectState s;
    s.metadata.projectName = QStringLiteral("Benchmark");
    for (int p = 0; p < 1000; ++p) {
        PatternState pat;
        pat.id = QStringLiteral("pattern-%1").arg(p);
        pat.name = QStringLiteral("Pattern %1").arg(p);
        // Ids run from 1 to 50, so each is shared by 20 patterns.
        pat.pluginId = p % 50 + 1;
        pat.patternSteps = 64;
        pat.patternBeats = 16;
        for (int n = 0; n < 200; ++n) {
            Note note;
            // Pitches stay within 36 to 83. As 7 and 48 share no factor, 48 notes in a row all
            // differ in pitch.
            note.note = 36 + (n * 7) % 48;
            note.velocity = 64 + n % 63;
            note.startStep = n * 0.25;
            // Lengths cycle through 0.5, 0.75, 1.0 and 1.25 steps while notes start 0.25 apart, so
            // neighbours overlap. The last note starts at 49.75 and ends at step 51, inside the
            // 64.
            note.lengthSteps = 0.5 + (n % 4) * 0.25;
            pat.midiNotes.append(note);
        }
        s.patterns.append(pat);
    }
    for (int t = 0; t < 200; ++t) {
        TrackState track;
        track.trackId = t;
        track.trackName = QStringLiteral("Track %1").arg(t);
        track.trackColorHex = QStringLiteral("#336699");
        track.volumeLevel = 0.8;
        for (int c = 0; c < 25; ++c) {
            ClipState clip;
            // Ids run from 1 to 5,000 without a repeat across tracks: track 2, clip 3 gets 54.
            clip.clipId = t * 25 + c + 1;
            clip.trackIndex = t;
            clip.timelinePositionSeconds = c * 4.0;
            clip.clipLengthSeconds = 4.0;
            if (c % 2 == 0) {
                clip.kind = QStringLiteral("pattern");
                // The remainder keeps the reference on an existing pattern. Track 40 starts again
                // at pattern-0, since 40 * 25 is 1,000, so tracks 40 apart share their patterns.
                clip.patternId = QStringLiteral("pattern-%1").arg((t * 25 + c) % 1000);
                clip.patternSteps = 64;
                clip.patternBeats = 16;
            } else {
                clip.filePath = QStringLiteral("Audio/Take %1-%2.wav").arg(t).arg(c);
                clip.sourceSampleOffsetEnd = 176400;
            }
            track.clips.append(clip);
        }
        s.tracks.append(track);
        PluginState plugin;
        plugin.refId = t + 1;
        plugin.role = QStringLiteral("instrument");
        plugin.mixerChannel = t;
        plugin.path = QStringLiteral("/bench/Instrument%1.vst3").arg(t);
        // Each instrument's chunk is filled with a different byte value, so no two chunks are
        // equal.
        plugin.stateChunk = QByteArray(2048, char(t));
        s.plugins.append(plugin);
    }
    return s;
}

void ProjectApply_BenchmarkProject(benchmark::State& state)
{
    const BenchApplication benchApp;
    const QByteArray text = QJsonDocument(benchmarkProject().toJson()).toJson(QJsonDocument::Indented);
    double readMs = 0.0, applyMs = 0.0, buildMs = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // This read gives both the yardstick for the two ratios and the project that is applied
        // below.
        const ProjectState project = readProjectDocument(text);
        readMs = double(clock.nsecsElapsed()) / 1e6;

        MainWindow w;
        w.headless = true; // in place: the plug-in loads are stand-ins
        w.projectPluginLoader = [](const PluginState& p, QList<int>*) { return 5000 + p.refId; };
        // Restarting here leaves the window's construction out of the apply time.
        clock.restart();
        w.applyProjectState(project);
        applyMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        // Building works on what the apply just put into the window, so the order of the two steps
        // matters.
        const ProjectState built = w.buildProjectState();
        buildMs = double(clock.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(built);
    }
    state.counters["read_ms"] = readMs;
    state.counters["apply_ms"] = applyMs;
    state.counters["build_ms"] = buildMs;
    // Reading in 50 ms and applying in 80 ms gives 100 / 80 = 1.25. The floor of 0.001 ms prevents
    // a division by zero.
    state.counters["apply_ratio"] = 2.0 * readMs / std::max(applyMs, 0.001);
    state.counters["build_ratio"] = 2.0 * readMs / std::max(buildMs, 0.001);
}

} // namespace

// The loop overwrites its times on each pass, so the counters describe this single run.
BENCHMARK(ProjectApply_BenchmarkProject)->Iterations(1)->Unit(benchmark::kMillisecond);
