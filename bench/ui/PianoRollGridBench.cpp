// The piano-roll note grid. Paint: a 1920 x 1080 view over 10,000 and 50,000
// notes at 24 and 2 px per step, budget 8 ms (the slow-paint guard of the
// grid's slide animation). Move step: one drag step of 4,000 selected notes,
// budget 1 ms. Quantize: 50,000 notes, budget 20 times a bare copy of the
// list. budget_ratio >= 1 means within budget.
#include "ui/pianoroll/PianoRollGridWidget.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Averages over the iterations, counting at least one so that a run without any cannot divide by
// zero. The ratio is budget over average: 4 ms against a budget of 8 gives 2, and an average of
// zero reports 0.
void report(benchmark::State& state, double totalMs, double worstMs, double budgetMs)
{
    const double avg = totalMs / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["avg_ms"] = avg;
    state.counters["worst_ms"] = worstMs;
    state.counters["budget_ratio"] = avg > 0.0 ? budgetMs / avg : 0.0;
}

/** count notes over the first span steps, pitches 40..94, velocities all over. */
QList<NoteData> spread(int count, double span)
{
    QList<NoteData> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i) {
        NoteData n;
        // 7 and 55 share no factor, so any 55 notes in a row take each pitch once.
        n.note = 40 + (i * 7) % 55;
        // The factor 1.37 carries the starts past the span and fmod wraps them back, so the list
        // is not in time order. With 4,000 notes over 512 steps each start lies about 0.175 after
        // the last, until the wrap.
        n.startStep = std::fmod(i * (span / count) * 1.37, span);
        n.lengthSteps = 0.5 + (i % 6);
        n.velocity = 1 + (i * 13) % 127;
        n.mute = i % 37 == 0;
        // Ids run from 1 to count without gaps; the paint benchmark picks its selection by them.
        n.id = i + 1;
        notes.append(n);
    }
    return notes;
}

void PianoRollGrid_Paint(benchmark::State& state)
{
    // Declared before the grid and so destroyed after it, since Qt widgets need a living
    // application.
    const BenchApplication benchApp;
    const int count = int(state.range(0));
    const double pps = double(state.range(1));
    PianoRollGridWidget grid;
    grid.setLengthSteps(1024);
    grid.setZoom(pps, 20);
    // Notes over the whole extent; the view shows 80 steps at 24 px, 960 at 2 px.
    grid.setNotes(spread(count, 1024));
    QSet<int> selected;
    // Every fiftieth note is selected, 200 of 10,000, so selected and plain notes are both
    // painted.
    for (int id = 1; id <= count; id += 50)
        selected.insert(id);
    grid.setSelection(selected);
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const QRegion view(0, 40 * 20, 1920, 1080);
    // One untimed render first, so that work done only on the first paint stays out of the average
    // and the worst case.
    grid.render(&target, QPoint(), view, {});
    double total = 0.0, worst = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        grid.render(&target, QPoint(), view, {});
        const double ms = msSince(t0);
        total += ms;
        worst = std::max(worst, ms);
    }
    report(state, total, worst, 8.0);
}

void PianoRollGrid_MoveStep4000(benchmark::State& state)
{
    const BenchApplication benchApp;
    PianoRollGridWidget grid;
    grid.setNotes(spread(4000, 512));
    grid.selectAll();
    const NoteData& anchor = grid.notes().first();
    const QPointF press = grid.noteRect(anchor).center();
    QMouseEvent down(QEvent::MouseButtonPress, press, grid.mapToGlobal(press), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&grid, &down);
    // The timed steps are only meaningful inside a drag, so without one the benchmark reports an
    // error instead of a flattering time.
    if (!grid.gestureActive()) {
        state.SkipWithError("the press started no move");
        return;
    }
    double total = 0.0, worst = 0.0;
    int i = 0;
    for (auto _ : state) {
        // Offsets are taken from the press point and do not add up. The x part changes at every
        // step, so no step repeats the position before it: i = 0 gives (0, -40), i = 9 gives (24,
        // 40).
        const QPointF to = press + QPointF(24.0 * (i % 8), 20.0 * ((i % 5) - 2));
        ++i;
        const auto t0 = std::chrono::steady_clock::now();
        grid.dragMove(to);
        const double ms = msSince(t0);
        total += ms;
        worst = std::max(worst, ms);
    }
    report(state, total, worst, 1.0);
    grid.cancelGesture();
}

void PianoRollGrid_Quantize50000(benchmark::State& state)
{
    const BenchApplication benchApp;
    const QList<NoteData> source = spread(50000, 4096);
    double copyTotal = 0.0, quantizeTotal = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        QList<NoteData> notes = source;
        // QList shares its data until written to. Detaching forces the real copy here; otherwise
        // it would fall into the quantize time, and copyTotal would hold next to nothing.
        notes.detach();
        copyTotal += msSince(t0);
        QList<int> removed;
        t0 = std::chrono::steady_clock::now();
        quantizeNoteList(notes, {}, 1.0, true, 8191.0, &removed, 0.0);
        quantizeTotal += msSince(t0);
        benchmark::DoNotOptimize(notes.size());
    }
    const double n = double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["copy_ms"] = copyTotal / n;
    state.counters["quantize_ms"] = quantizeTotal / n;
    // Both totals cover the same rounds, so no division by n is needed. A copy of 0.5 ms allows 10
    // ms, and a quantize of 5 ms then scores 2.
    state.counters["budget_ratio"] = quantizeTotal > 0.0 ? 20.0 * copyTotal / quantizeTotal : 0.0;
}

} // namespace

// The arguments are note count and pixels per step; the run with 0 notes shows what the empty grid
// alone costs.
BENCHMARK(PianoRollGrid_Paint)
    ->Args({0, 24})->Args({10000, 24})->Args({10000, 2})->Args({50000, 24})->Args({50000, 2})
    ->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PianoRollGrid_MoveStep4000)->Iterations(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PianoRollGrid_Quantize50000)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
