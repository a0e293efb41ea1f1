// The captured-MIDI list rebuilds its passages from the whole capture history
// (200,000 events) once a second while it shows, and guesses the tempo of a
// new passage once: budget_ratio >= 1 means each fits one 16.7 ms frame.
#include "ui/mainwindow/transport/CapturedPassages.h"

#include "bench/BenchTimed.h"

#include <benchmark/benchmark.h>

#include <deque>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

std::deque<CapturedEvent> fullHistory()
{
    std::deque<CapturedEvent> events;
    double t = 0.0;
    for (std::size_t i = 0; events.size() < CaptureHistory::kMaxRecords; ++i) {
        CapturedEvent on;
        on.time = t;
        on.kind = CapturedEvent::NoteOn;
        on.number = std::uint8_t(48 + i % 24);
        on.value = 100;
        CapturedEvent off = on;
        off.kind = CapturedEvent::NoteOff;
        off.time = t + 0.004;
        events.push_back(on);
        events.push_back(off);
        t += (i % 400 == 399) ? 4.0 : 0.0085; // a pause now and then makes a new passage
    }
    return events;
}

void Capture_RebuildPassagesFrom200kEvents(benchmark::State& state)
{
    const std::deque<CapturedEvent> events = fullHistory();
    std::size_t passages = 0;
    benchtimed::timed(state, kFrameMs, [&] {
        passages = buildCapturedPassages(events, events.back().time + 1.0).size();
        benchmark::DoNotOptimize(passages);
    });
    state.counters["passages"] = double(passages);
}
BENCHMARK(Capture_RebuildPassagesFrom200kEvents)->Unit(benchmark::kMillisecond);

void Capture_GuessTempoOfLongPassage(benchmark::State& state)
{
    CapturedPassage passage;
    for (int i = 0; i < 4000; ++i) {
        CapturedNote n;
        n.start = i * 0.3125 + ((i * 7919) % 21 - 10) * 0.001;
        n.end = n.start + 0.2;
        passage.notes.push_back(n);
    }
    double guess = 0.0;
    benchtimed::timed(state, kFrameMs, [&] {
        guess = guessPassageTempo(passage, 120.0).guess;
        benchmark::DoNotOptimize(guess);
    });
    state.counters["guess_bpm"] = guess;
}
BENCHMARK(Capture_GuessTempoOfLongPassage)->Unit(benchmark::kMillisecond);

} // namespace
