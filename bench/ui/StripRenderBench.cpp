// A mixer strip rendered before its fader against a bare offline render of the
// same length: preparing the engine and putting it back may add at most a tenth.
// budget_ratio = 1.1 x bare / strip; >= 1 passes.
#include "bench/BenchApplication.h"
#include "engine/sequencer/SequencerThread.h"
#include "model/ClipData.h"
#include "ui/audiotools/RenderRunner.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/timeline/TimelineView.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>

namespace {

void StripRender_AgainstBareRender(benchmark::State& state)
{
    const BenchApplication benchApp;
    MainWindow w;
    for (int i = 0; i < 16; ++i) // a 32 s song over two tracks
        if (!patternclips::addMidiPatternClip(w, 1 + i % 2, i * 2.0, false))
            state.SkipWithError("no pattern clip");
    QTemporaryDir dir;
    const QString stripPath = dir.filePath(QStringLiteral("strip.wav"));
    const QString barePath = dir.filePath(QStringLiteral("bare.wav"));
    double strip = 0.0;
    double bare = 0.0;
    bool ok = true;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const patternbounce::Result s = w.renderStripPreFader(1, QStringLiteral("Bench"), QString(), stripPath, false);
        strip += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ok = ok && s.ok;

        audiotools::RenderRequest request;
        request.title = QStringLiteral("Bench");
        request.lengthSeconds = w.timeline->contentEndSeconds();
        request.outputPath = barePath;
        request.stripRender = true;
        start = std::chrono::steady_clock::now();
        const patternbounce::Result b = audiotools::renderAudioWithProgress(&w, request);
        bare += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ok = ok && b.ok;
    }
    if (!ok)
        state.SkipWithError("a render failed");
    state.counters["song_s"] = w.timeline->contentEndSeconds();
    state.counters["strip_ms"] = strip / double(state.iterations());
    state.counters["bare_ms"] = bare / double(state.iterations());
    state.counters["budget_ratio"] = strip > 0.0 ? 1.1 * bare / strip : 0.0;
    engine::stopSequencerThread(); // the strip renders published the song
}

} // namespace

BENCHMARK(StripRender_AgainstBareRender)->Unit(benchmark::kMillisecond)->Iterations(5);
