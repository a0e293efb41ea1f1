// "Make Chords" on a 20,000-note pattern in the note grid: the chord rendered
// into every note and the note list rebuilt once. budget_ratio >= 1 means the
// tool fits in one 60 Hz frame.
#include "bench/BenchApplication.h"
#include "ui/pianoroll/PianoRollGridWidget.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void NoteTools_MakeChords20000Notes(benchmark::State& state)
{
    const BenchApplication benchApp;
    QList<NoteData> notes;
    for (int i = 0; i < 20'000; ++i) {
        NoteData n;
        n.note = 36 + i % 48;
        n.startStep = (i / 5) * 1.0;
        n.lengthSteps = 1.0;
        n.velocity = 90;
        notes.append(n);
    }
    PianoRollGridWidget grid;
    grid.setLengthSteps(4096);
    double total = 0.0;
    std::int64_t runs = 0;
    bool exact = true;
    for (auto _ : state) {
        state.PauseTiming();
        grid.setNotes(notes);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool changed = grid.makeChords(2, 0);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        exact = exact && changed && grid.notes().size() == 60'000;
        ++runs;
    }
    const double mean = runs > 0 ? total / double(runs) : 0.0;
    state.counters["tool_ms"] = mean;
    state.counters["exact"] = exact ? 1 : 0;
    state.counters["budget_ratio"] = mean > 0.0 ? (1000.0 / 60.0) / mean : 0.0;
}
BENCHMARK(NoteTools_MakeChords20000Notes)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
