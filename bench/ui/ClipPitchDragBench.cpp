// A drag of the clip editor's Pitch knob, step by step, through the strip's
// own drag probe: the knob callback, the layout pass and the repaints of a
// waveform canvas, the window and the arrangement, over an 8 s stereo clip
// in Tape (length follows the pitch) and in Beats (length kept). Budget: a
// step's work (call, layout and paints) within 8 ms, half a 60 Hz frame; the
// probe itself fills each step to 8 ms. budget_ratio >= 1 means within budget.
// Then the same drag on the clip editor panel over a 10-minute stereo clip.
#include "ui/editors/clipeditor/ClipEditControls.h"
#include "ui/editors/clipeditor/ClipEditorPanel.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"
#include "tests/ui/timeline/QuietTimelineHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct BareHost : QuietTimelineHost {
    QUndoStack stack;
    QUndoStack* undoStack() override { return &stack; }
};

/** The bench window: a two-track arrangement at the top of a column. */
struct BenchWindow {
    BareHost host;
    QWidget window;
    QVBoxLayout* column = nullptr;
    TimelineView* view = nullptr;

    explicit BenchWindow(int height)
    {
        window.resize(1400, height);
        column = new QVBoxLayout(&window);
        view = new TimelineView(&host, &window);
        view->setTrackCount(2);
    }
};

/** A stereo clip with id 1 of that length, its audio still to be set. */
std::unique_ptr<morvellan::ClipData> stereoClip(double seconds, int rate)
{
    auto clip = std::make_unique<morvellan::ClipData>();
    clip->id = 1;
    clip->clipLengthSeconds = seconds;
    clip->sourceWindowSeconds = seconds;
    clip->channels = 2;
    clip->sampleRate = rate;
    return clip;
}

void ClipControls_PitchDrag(benchmark::State& state)
{
    const BenchApplication benchApp;
    constexpr int kRate = 44100;
    constexpr double kSeconds = 8.0;
    std::vector<float> pcm(std::size_t(kSeconds * kRate) * 2);
    for (std::size_t j = 0; j < pcm.size() / 2; ++j) {
        const double t = double(j) / kRate;
        pcm[2 * j] = pcm[2 * j + 1] = float(0.5 * std::sin(2.0 * M_PI * 220.0 * t) * (0.6 + 0.4 * std::sin(t * 3.0)));
    }
    BenchWindow bench(700);
    QWidget& window = bench.window;
    QVBoxLayout* column = bench.column;
    TimelineView* view = bench.view;
    auto* canvas = new ClipWaveformCanvas(&window);
    auto clip = stereoClip(kSeconds, kRate);
    clip->sourceAudio = morvellan::Pcm16Buffer::fromFloats(pcm);
    clip->playingAudio = clip->sourceAudio;
    view->addClipItem(clip.get(), false);
    canvas->setWaveform(clip->sourceAudio.pcm, 2, kRate, {}, kSeconds, QColor(70, 150, 220));
    auto* controls = new ClipEditControls(view, nullptr, 2, &window);
    column->addWidget(view, 1);
    column->addWidget(canvas, 1);
    column->addWidget(controls);
    window.show();
    controls->setClipId(1);

    const int mode = int(state.range(0));
    double work = 0.0, worst = 0.0;
    int steps = 0;
    for (auto _ : state) {
        const QJsonObject o = controls->benchPitchDrag(40, mode);
        const double stepWork = o["callAvgMs"].toDouble() + o["layoutAvgMs"].toDouble() + o["canvasPaintAvgMs"].toDouble()
            + o["windowPaintAvgMs"].toDouble() + o["arrangementPaintAvgMs"].toDouble();
        work += stepWork;
        worst = std::max(worst, o["stepMaxMs"].toDouble());
        steps += o["steps"].toInt();
    }
    const double avg = work / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["step_work_ms"] = avg;
    state.counters["worst_step_ms"] = worst;
    state.counters["budget_ratio"] = avg > 0.0 ? 8.0 / avg : 0.0;
    state.counters["steps"] = steps;
    view->takeClips();
}

/** The drag on the clip editor panel over a 10-minute stereo clip, 200 steps, in Tape, Beats and Tones.
    Each step lasts at least 8 ms; floor_ratio = 8 / step average (1 is on the floor, 0.89 is 1 ms over). */
void ClipEditorPanel_PitchDrag(benchmark::State& state)
{
    const BenchApplication benchApp;
    constexpr int kRate = 44100;
    constexpr double kSeconds = 600.0;
    auto pcm = std::make_shared<std::vector<std::int16_t>>(std::size_t(kSeconds * kRate) * 2);
    for (std::size_t j = 0; j < pcm->size() / 2; ++j) {
        const double t = double(j) / kRate;
        const auto v = std::int16_t(12000.0 * std::sin(2.0 * M_PI * 220.0 * t) * (0.6 + 0.4 * std::sin(t * 0.7)));
        (*pcm)[2 * j] = v;
        (*pcm)[2 * j + 1] = std::int16_t(v / 2);
    }
    BenchWindow bench(800);
    QWidget& window = bench.window;
    QVBoxLayout* column = bench.column;
    TimelineView* view = bench.view;
    auto* panel = new ClipEditorPanel(view, nullptr, &window);
    column->addWidget(view, 1);
    column->addWidget(panel, 1);
    auto clip = stereoClip(kSeconds, kRate);
    clip->playingAudio.pcm = pcm; // no source samples: no background sound pieces during the drag
    view->addClipItem(clip.get(), false);
    window.show();
    panel->setClip(clip.get());
    // The window's first paints and the clip's waveform work settle before the drag.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    const int mode = int(state.range(0));
    double stepAvg = 0.0, worst = 0.0;
    int over = 0, runs = 0;
    QJsonObject last;
    for (auto _ : state) {
        const QJsonObject o = panel->controls->benchPitchDrag(200, mode);
        last = o;
        stepAvg += o["stepAvgMs"].toDouble();
        worst = std::max(worst, o["stepMaxMs"].toDouble());
        over += o["stepsOver16ms"].toInt();
        ++runs;
        clip->pitchSemitones = clip->repitchSemitones = 0.0; // each run starts from the same clip
        clip->clipLengthSeconds = kSeconds;
        panel->refresh();
    }
    stepAvg /= std::max(1, runs);
    state.counters["step_avg_ms"] = stepAvg;
    state.counters["worst_step_ms"] = worst;
    state.counters["steps_over_16ms"] = over;
    state.counters["floor_ratio"] = stepAvg > 0.0 ? 8.0 / stepAvg : 0.0;
    // Where the slowest step went, by part.
    for (const char* part : { "call", "layout", "canvasPaint", "windowPaint", "arrangementPaint" })
        state.counters[std::string(part) + "_max_ms"] = last[QStringLiteral("%1MaxMs").arg(QLatin1String(part))].toDouble();
    view->takeClips();
}

} // namespace

BENCHMARK(ClipControls_PitchDrag)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClipEditorPanel_PitchDrag)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
