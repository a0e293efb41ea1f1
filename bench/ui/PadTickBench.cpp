// One 16 ms tick of the pad sampler panel with all 16 pads sounding: the hit
// feed, levels and play positions read and the pads and the slice strip
// marked for repainting. budget_ratio >= 1 means the tick takes at most 1 ms
// (a sixteenth of its period); paint_ms is the repaint that follows it.
#include "engine/pads/PadSampler.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadSliceFiles.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

void PadPanel_TickSixteenPads(benchmark::State& state)
{
    const BenchApplication benchApp;
    QTemporaryDir dir;
    std::vector<float> tone(48000 * 4);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.6f * float(std::sin(double(i) * 0.03) * std::exp(-double(i) / 60000.0));
    const QString path = dir.filePath("tone.wav");
    writePadWav(path, tone.data(), std::int64_t(tone.size()), 1, 48000);
    engine::resetAllPads();
    PadSamplerPanel panel;
    for (int i = 0; i < 16; ++i)
        panel.loadSampleOntoPad(i, path, 0, 0, QString("Pad %1").arg(i + 1));
    panel.resize(1280, 774);
    panel.show();
    panel.tickTimer()->stop();
    QApplication::processEvents();
    engine::setPadStreamRunning(true);
    std::vector<float> l(768), r(768);
    double total = 0.0, painting = 0.0;
    std::int64_t ticks = 0;
    for (auto _ : state) {
        if (ticks % 40 == 0)
            for (int i = 0; i < 16; ++i)
                engine::padNoteOn(i, 60 + (i * 7) % 60);
        engine::renderPadVoices(l.data(), r.data(), nullptr, nullptr, 0, 768, 0); // 16 ms of sound
        const auto start = std::chrono::steady_clock::now();
        panel.onTick();
        const auto ticked = std::chrono::steady_clock::now();
        QApplication::processEvents();
        total += std::chrono::duration<double>(ticked - start).count();
        painting += std::chrono::duration<double>(std::chrono::steady_clock::now() - ticked).count();
        ++ticks;
    }
    const double mean = ticks > 0 ? total / double(ticks) : 0.0;
    state.counters["mean_ms"] = mean * 1000.0;
    state.counters["paint_ms"] = ticks > 0 ? painting / double(ticks) * 1000.0 : 0.0;
    state.counters["budget_ratio"] = mean > 0.0 ? 0.001 / mean : 0.0;
}

} // namespace

BENCHMARK(PadPanel_TickSixteenPads)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();
