// The clip editor's views at 1920 px. Canvas: a repaint after the view moved
// (columns and image rebuilt) at 1, 100, 367, 368 and 10,000 source frames
// per pixel of a stereo clip, budget 4 ms (a quarter of a 60 Hz frame); a
// playhead-only update (two 7-px strips from the cached image), budget
// 0.5 ms. Notes view: a repaint over a valid background, budget 2 ms.
// budget_ratio >= 1 means within budget.
#include "ui/editors/clipeditor/ClipPitchView.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/shared/SongKey.h"

#include "bench/BenchApplication.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Renders widgets straight into a QImage and times each render with its own steady clock, so no
// window or event loop takes part. Each benchmark prepares its view, changes one thing per
// iteration (view start, playhead or hovered note) before the clock starts, then hands the summed
// and worst times to report(). The canvas benchmarks share one generated clip. The two cache
// benchmarks first render once untimed and later publish how far the view's build counter has
// moved since.
constexpr int kWidth = 1920;
constexpr int kRate = 44100;
// The widest case shows 10,000 * 1920 / 44100 = 435.4 s, which leaves about 14.6 s for the view to
// move in.
constexpr double kSeconds = 450.0; // room for 10,000 frames per pixel across 1920 px
// Both views paint every pixel (opaque paint events), as on screen: no background first.
const QWidget::RenderFlags kOpaque {};

// The static local is filled on the first call and then shared, so only the first benchmark to ask
// pays for generating 19,845,000 frames, and it does so before its timed loop.
std::shared_ptr<const std::vector<std::int16_t>> stereoClip()
{
    static const auto pcm = [] {
        const std::int64_t frames = std::int64_t(kSeconds * kRate);
        auto out = std::make_shared<std::vector<std::int16_t>>(std::size_t(frames * 2));
        // A fixed seed and unsigned wrap-around give the same noise on each run, so timings
        // compare like with like.
        std::uint32_t noise = 84;
        for (std::int64_t j = 0; j < frames; ++j) {
            noise = noise * 1664525u + 1013904223u;
            const double t = double(j) / kRate;
            const double swell = 0.5 + 0.4 * std::sin(2.0 * M_PI * 0.3 * t);
            // The bracket stays within -1 to 1 and swell within 0.1 to 0.9, so the left channel
            // peaks below 0.9 * 30000 = 27000 and fits 16 bits.
            const double v = swell * (0.7 * std::sin(2.0 * M_PI * 110.0 * t) + 0.3 * ((noise >> 9) / 8388608.0 - 1.0));
            (*out)[std::size_t(2 * j)] = std::int16_t(v * 30000);
            (*out)[std::size_t(2 * j + 1)] = std::int16_t(v * 26000);
        }
        return out;
    }();
    return pcm;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Must be called after the loop, when state.iterations() holds the number of passes; the max with
// 1 keeps the division defined. With a total of 120 ms over 60 passes and a budget of 4 ms, the
// average is 2 ms and the ratio 2.
void report(benchmark::State& state, double totalMs, double worstMs, double budgetMs)
{
    const double avg = totalMs / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["avg_ms"] = avg;
    state.counters["worst_ms"] = worstMs;
    state.counters["budget_ratio"] = avg > 0.0 ? budgetMs / avg : 0.0;
}

void ClipCanvas_RepaintAfterViewMove(benchmark::State& state)
{
    const BenchApplication benchApp;
    const double fpp = double(state.range(0));
    ClipWaveformCanvas canvas;
    canvas.resize(kWidth, 240);
    canvas.setWaveform(stereoClip(), 2, kRate, {}, kSeconds, QColor(70, 150, 220));
    canvas.setLevels({ { 10.0, 20.0, -9.0, 0.2, 0.2 } }, true);
    // The zoom is the clip length divided by the wanted span. For 100 frames per pixel the span is
    // 100 * 1920 / 44100 = 4.35 s and the zoom about 103. The frames_per_pixel counter shows what
    // the canvas made of it.
    canvas.setZoom(kSeconds / (fpp * kWidth / kRate));
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    double total = 0.0, worst = 0.0;
    double start = 5.0;
    for (auto _ : state) {
        // 0.013 of the span is about 25 of the 1920 pixels, whatever the zoom.
        start += canvas.visibleSpan() * 0.013; // every frame a new view: columns and image rebuilt
        // At 10,000 frames per pixel the second step would reach 16.3 + 435.4 = 451.7 s, past the
        // clip's end, so the view starts again from 0.
        if (start + canvas.visibleSpan() > kSeconds)
            start = 0.0;
        canvas.setViewStart(start);
        const auto t0 = std::chrono::steady_clock::now();
        canvas.render(&target, QPoint(), QRegion(), kOpaque);
        const double ms = msSince(t0);
        total += ms;
        worst = std::max(worst, ms);
    }
    report(state, total, worst, 4.0);
    state.counters["frames_per_pixel"] = canvas.framesPerPixel();
}

void ClipCanvas_PlayheadOnly(benchmark::State& state)
{
    const BenchApplication benchApp;
    ClipWaveformCanvas canvas;
    canvas.resize(kWidth, 240);
    canvas.setWaveform(stereoClip(), 2, kRate, {}, kSeconds, QColor(70, 150, 220));
    canvas.setZoom(kSeconds / (368.0 * kWidth / kRate));
    canvas.setViewStart(30.0);
    QImage target(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&target); // caches valid from here on
    const int builds = canvas.imageBuilds;
    double total = 0.0, worst = 0.0;
    double t = 30.0;
    for (auto _ : state) {
        // The old position is read before t advances, because the strip there has to be repainted
        // to remove the old line.
        const double old = canvas.xForSeconds(t);
        // A step is 1920 / 500 = 3.84 px, so 400 iterations cover about 1536 px and stay inside
        // the view.
        t += canvas.visibleSpan() / 500.0;
        if (t > 30.0 + canvas.visibleSpan())
            t = 30.0;
        canvas.setPlayheadSeconds(t);
        const double x = canvas.xForSeconds(t);
        // Each strip reaches 3 px to either side of the line's pixel. At 3.84 px a step the two
        // overlap, and the region union keeps the shared pixels from counting twice.
        const QRegion strips = QRegion(int(old) - 3, 0, 7, canvas.height()) + QRegion(int(x) - 3, 0, 7, canvas.height());
        const auto t0 = std::chrono::steady_clock::now();
        canvas.render(&target, QPoint(), strips, kOpaque);
        const double ms = msSince(t0);
        total += ms;
        worst = std::max(worst, ms);
    }
    report(state, total, worst, 0.5);
    // Stays 0 as long as the timed renders are served from the image built before the loop.
    state.counters["image_rebuilds"] = canvas.imageBuilds - builds;
}

void ClipPitchView_RepaintOverValidBackground(benchmark::State& state)
{
    const BenchApplication benchApp;
    applyProjectKey(2, 1);
    const double seconds = 20.0;
    const auto pcm = std::make_shared<std::vector<std::int16_t>>(std::size_t(seconds * kRate), std::int16_t(0));
    for (std::size_t j = 0; j < pcm->size(); ++j)
        (*pcm)[j] = std::int16_t(12000 * std::sin(2.0 * M_PI * 294.0 * double(j) / kRate));
    // Declared before the view, which is given its address, so that it is destroyed after the
    // view.
    ClipWaveformCanvas canvas;
    canvas.resize(kWidth, 240);
    canvas.setWaveform(pcm, 1, kRate, {}, seconds, QColor(90, 200, 140));
    ClipPitchView view(&canvas);
    view.resize(kWidth, 300);
    view.auditionOn = false;
    ClipPitchView::Source source;
    source.audio = pcm;
    source.windowEnd = seconds;
    view.setSource(source);
    auto analysis = std::make_shared<pitchedit::Analysis>();
    analysis->sampleRate = kRate;
    analysis->durationSeconds = seconds;
    analysis->pitch.assign(std::size_t(seconds / analysis->hopSeconds), 0.0f);
    for (int i = 0; i < 40; ++i) {
        // Notes start every 0.5 s and last 0.42 s; the last ends at 19.92 s, inside the 20 s clip.
        // The pitches lie between 60.2 and 71.2: note 1 gets 67.2 and note 2 gets 62.2.
        const double a = i * 0.5, b = a + 0.42, p = 60.0 + (i * 7) % 12 + 0.2;
        analysis->notes.push_back({ a, b, p, 0.3f });
        // The 0.005 has to agree with hopSeconds, which sized the array: at that hop there are
        // 4000 entries and the last note ends near entry 3984. Entries between notes keep 0.
        for (std::size_t k = std::size_t(a / 0.005); k < std::size_t(b / 0.005); ++k)
            analysis->pitch[k] = float(p + 0.1 * std::sin(double(k)));
    }
    // The ready-made analysis goes in with the request value the view holds after setSource.
    view.takeAnalysis(view.analysisRequest, analysis);
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&target); // the background is drawn once
    const int builds = view.backgroundBuilds;
    double total = 0.0, worst = 0.0;
    int hover = 0;
    for (auto _ : state) {
        // The notes list is the divisor here, so the analysis must have filled it before the loop.
        view.hoverIndex = hover++ % int(view.notes.size()); // hover moves: only the overlay changes
        const auto t0 = std::chrono::steady_clock::now();
        view.render(&target, QPoint(), QRegion(), kOpaque);
        const double ms = msSince(t0);
        total += ms;
        worst = std::max(worst, ms);
    }
    report(state, total, worst, 2.0);
    state.counters["background_rebuilds"] = view.backgroundBuilds - builds;
}

} // namespace

// The benchmark's own time covers the whole loop body, moving the view included; avg_ms and
// worst_ms cover the render alone.
BENCHMARK(ClipCanvas_RepaintAfterViewMove)->Arg(1)->Arg(100)->Arg(367)->Arg(368)->Arg(10000)
    ->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClipCanvas_PlayheadOnly)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClipPitchView_RepaintOverValidBackground)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
