// The arrangement ruler on a 1600 px wide timeline with 1,000 tempo changes:
// a paint from the cached background (budget_ratio >= 1 within 1 ms) and a
// paint that renders the background again after a scroll (within 8 ms). Then
// one step of a tempo-marker drag with 200 markers over 2,000 clips: the
// marker list installed again, the tempo map rebuilt and the clips retimed
// (within 16 ms).
#include "ui/timeline/TimelineRuler.h"
#include "ui/timeline/TimelineView.h"

#include "bench/BenchApplication.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// The window owns the view and the ruler through Qt parenting, while clips owns the ClipData.
// Since clips is destroyed before window, the destructor must take the clips out of the view
// first.
struct Frame
{
    QWidget window;
    TimelineView* view = nullptr;
    TimelineRuler* ruler = nullptr;
    std::vector<std::unique_ptr<morvellan::ClipData>> clips;

    Frame(int tempoChanges, int clipCount)
    {
        auto* layout = new QVBoxLayout(&window);
        view = new TimelineView(&window);
        ruler = new TimelineRuler(view, &window);
        layout->addWidget(ruler);
        layout->addWidget(view);
        window.resize(1600, 400);
        view->setTrackCount(16);
        for (int i = 0; i < clipCount; ++i) {
            auto clip = std::make_unique<morvellan::ClipData>();
            clip->kind = QStringLiteral("audio");
            clip->trackIndex = i % 16;
            // Clip 40 lands on track 8 in column 2, at 4.0 s. Clips last 1.5 s in 2 s columns, so
            // none overlap on a track; 2,000 clips fill 125 columns.
            clip->timelinePositionSeconds = 2.0 * (i / 16);
            clip->clipLengthSeconds = 1.5;
            view->addClipItem(clip.get(), false);
            clips.push_back(std::move(clip));
        }
        TimelineMarkers markers;
        for (int i = 0; i < tempoChanges; ++i) {
            TimelineMarker m;
            m.id = i + 1;
            // Markers sit 4 beats apart with tempos cycling from 90 to 150, so marker 100 is at
            // beat 400. The drag benchmark relies on that position.
            m.beats = 4.0 * i;
            m.tempo = 90.0 + (i % 7) * 10.0;
            m.tempoShape = i % 3 == 0 ? 1 : 0;
            m.group = 1;
            markers.append(m);
        }
        view->setMarkers(markers);
        view->setSongTempoView(false, false, true);
        // Showing the window lays it out, which gives the ruler its size before the benchmarks
        // create a target image from it.
        window.show();
    }
    ~Frame()
    {
        for (morvellan::ClipData* c : view->takeClips())
            (void)c; // owned here
    }
};

// Times one whole paint, from opening the painter to ending it, so it serves both for warming up
// and for measuring.
double paintMs(TimelineRuler& ruler, QImage& target)
{
    const auto start = std::chrono::steady_clock::now();
    QPainter p(&target);
    ruler.render(&p);
    p.end();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/** Mean paint time, background renders during the run and the ratio to a budget in ms. */
void reportPaint(benchmark::State& state, double totalMs, int renders, double budgetMs)
{
    const double per = totalMs / double(state.iterations());
    state.counters["paint_ms"] = per;
    state.counters["renders"] = double(renders);
    state.counters["budget_ratio"] = per > 0.0 ? budgetMs / per : 0.0;
}

void Timeline_RulerPaintCached(benchmark::State& state)
{
    const BenchApplication benchApp;
    Frame f(1000, 0);
    QImage target(f.ruler->size(), QImage::Format_ARGB32_Premultiplied);
    // An untimed paint fills the cache. The render count is read only after it, so the reported
    // difference covers the loop alone and is 0 when the cached background served throughout.
    paintMs(*f.ruler, target);
    const int renders = f.ruler->backgroundRenders();
    double total = 0.0;
    for (auto _ : state)
        total += paintMs(*f.ruler, target);
    reportPaint(state, total, f.ruler->backgroundRenders() - renders, 1.0);
}

void Timeline_RulerPaintRerendered(benchmark::State& state)
{
    const BenchApplication benchApp;
    Frame f(1000, 0);
    QImage target(f.ruler->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = f.view->horizontalScrollBar();
    const int renders = f.ruler->backgroundRenders();
    double total = 0.0;
    int step = 0;
    for (auto _ : state) {
        // Alternates between 400, or the bar's maximum if that is smaller, and 0, so the position
        // changes on every run as long as the bar has any range. The scroll itself isn't timed,
        // only the paint after it.
        bar->setValue((++step % 2) * std::min(bar->maximum(), 400));
        total += paintMs(*f.ruler, target);
    }
    reportPaint(state, total, f.ruler->backgroundRenders() - renders, 8.0);
}

void Timeline_TempoMarkerDragStep(benchmark::State& state)
{
    const BenchApplication benchApp;
    Frame f(200, 2000);
    TimelineMarkers markers = f.view->markers();
    double total = 0.0;
    int step = 0;
    for (auto _ : state) {
        // Switches between beat 400.5 and 400.0. The neighbours are at 396 and 404, so the markers
        // keep their order, and the first step already differs from the installed list.
        markers[100].beats = 400.0 + (++step % 2) * 0.5;
        const auto start = std::chrono::steady_clock::now();
        // Only the installation is timed; no paint is requested inside the span.
        f.view->setMarkers(markers);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double per = total / double(state.iterations());
    state.counters["step_ms"] = per;
    // A step of 8 ms gives 16 / 8 = 2.
    state.counters["budget_ratio"] = per > 0.0 ? 16.0 / per : 0.0;
}

} // namespace

BENCHMARK(Timeline_RulerPaintCached)->Unit(benchmark::kMillisecond);
BENCHMARK(Timeline_RulerPaintRerendered)->Unit(benchmark::kMillisecond);
// The count is fixed at 20 here, while the two paint benchmarks let the library choose theirs.
BENCHMARK(Timeline_TempoMarkerDragStep)->Unit(benchmark::kMillisecond)->Iterations(20);
