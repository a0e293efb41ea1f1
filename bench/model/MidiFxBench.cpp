// The MIDI effect chain over a long pattern: 4096 steps, 128 notes held for the
// whole pattern through an Up-Down arpeggiator over four octaves, and 128 notes
// of 32 steps each, back to back over the pattern, repeated at 1/64. The chain
// runs for every snapshot the sequencer publishes; budget_ratio >= 1 means a
// call fits in its 1 ms budget (thread CPU time). Last, the note tools' run of
// a 1,000-note pattern through an arpeggiator at 1/64, note repeat and a chord,
// against a tenth of a 16.7 ms UI frame.
#include "model/edits/MidiFxProcess.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

// Thread CPU time: what the call costs, not what other work on the machine takes.
double threadMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Times each call of `run` (which gives the notes out) in thread CPU time; counts the mean
// call, the notes the last call gave and the budget over the mean.
template <class Run>
void timeCalls(benchmark::State& state, double budgetMs, Run run)
{
    double total = 0.0;
    std::int64_t calls = 0;
    std::size_t produced = 0;
    for (auto _ : state) {
        const double start = threadMs();
        const auto out = run();
        total += threadMs() - start;
        produced = out.size();
        benchmark::DoNotOptimize(out.data());
        ++calls;
    }
    const double mean = calls > 0 ? total / double(calls) : 0.0;
    state.counters["call_ms"] = mean;
    state.counters["notes_out"] = double(produced);
    state.counters["budget_ratio"] = mean > 0.0 ? budgetMs / mean : 0.0;
}

void runChain(benchmark::State& state, const std::vector<midifx::MidiFxNote>& notes, const midifx::Effect& effect)
{
    midifx::MidiFxContext context;
    context.lengthSteps = 4096;
    context.seed = 7;
    const midifx::Chain chain {effect};
    timeCalls(state, 1.0, [&] { return midifx::processChain(notes, chain, context); });
}

void MidiFxChain_Arpeggiator128Held(benchmark::State& state)
{
    std::vector<midifx::MidiFxNote> notes;
    for (int i = 0; i < 128; ++i)
        notes.push_back({0.0, 4096.0, i, 100, false, false, i});
    midifx::Effect arp = midifx::makeEffect(7);
    arp.settings[0] = 2; // Up-Down
    arp.settings[1] = 11;
    arp.settings[3] = 4;
    runChain(state, notes, arp);
}
BENCHMARK(MidiFxChain_Arpeggiator128Held)->Unit(benchmark::kMicrosecond);

void MidiFxChain_NoteRepeat128Notes(benchmark::State& state)
{
    std::vector<midifx::MidiFxNote> notes;
    for (int i = 0; i < 128; ++i)
        notes.push_back({i * 32.0, 32.0, 48 + i % 12, 100, false, false, i});
    midifx::Effect repeat = midifx::makeEffect(8);
    repeat.settings[0] = 16; // 1/64
    runChain(state, notes, repeat);
}
BENCHMARK(MidiFxChain_NoteRepeat128Notes)->Unit(benchmark::kMicrosecond);

void MidiFxChain_Run1000NotesArpRepeatChord(benchmark::State& state)
{
    std::vector<midifx::Note> notes;
    for (int i = 0; i < 1000; ++i)
        notes.push_back({double(i), 1.5, 36 + (i * 7) % 48, 60 + i % 60, false, i});
    midifx::Effect arp = midifx::makeEffect(7);
    arp.settings[0] = 2;  // Up-Down
    arp.settings[1] = 16; // 1/64
    const midifx::Chain chain {arp, midifx::makeEffect(8), midifx::makeEffect(4)};
    midifx::Context context;
    context.patternSteps = 1000;
    context.seed = 90;
    constexpr double budgetMs = 16.7 * 0.1;
    timeCalls(state, budgetMs, [&] { return runMidiFxChain(chain, notes, context); });
}
BENCHMARK(MidiFxChain_Run1000NotesArpRepeatChord)->Unit(benchmark::kMicrosecond);

} // namespace
