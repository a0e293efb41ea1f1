// What the periodic update spends on extension events: the fingerprint of a
// 10,000-note pattern and one comparison pass with 64 edited patterns of 16
// notes each (unchanged content, so nothing is sent). budget_ratio >= 1 means
// the two together stay within a tenth of a 60 Hz frame.
#include "model/PatternContentHash.h"
#include "model/TempoMap.h"
#include "ui/mainwindow/extensions/ExtensionHooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Makes repeatable patterns and times two separate stretches of each iteration: hashing one large
// pattern, then marking 64 small ones as changed and dispatching. One dispatch before the loop
// gives the hook state its baseline, and that same state is carried through all passes. The
// medians of both stretches are added and held against the budget.
morvellan::PatternInfo patternOf(int notes, int seed)
{
    morvellan::PatternInfo p;
    p.beats = 64.0;
    for (int i = 0; i < notes; ++i) {
        morvellan::Note n;
        // The seed shifts the pitches: seed 0 starts with 36, 43 and seed 1 with 37, 44.
        n.note = 36 + (i * 7 + seed) % 60;
        n.velocity = 40 + (i * 13) % 80;
        n.startStep = i * 0.25;
        n.lengthSteps = 1.0 + (i % 4);
        n.probability = 0.3f + float(i % 7) / 10.0f;
        n.artic = i % 3;
        p.notes.push_back(n);
    }
    return p;
}

void ExtensionHooksFrameShare(benchmark::State& state)
{
    const morvellan::PatternInfo big = patternOf(10000, 1);
    morvellan::PatternTable patterns;
    QStringList ids;
    for (int i = 0; i < 64; ++i) {
        const QString id = QStringLiteral("pattern_%1").arg(i);
        patterns[id] = patternOf(16, i);
        ids << id;
    }
    TempoMap tempo(120.0);
    TimelineMarkers markers;
    scripthooks::Facts facts;
    // Facts holds plain addresses, so the tempo map, patterns and markers must outlive the
    // dispatch calls.
    facts.tempoMap = &tempo;
    facts.patterns = &patterns;
    facts.markers = &markers;
    scripthooks::State hooks;
    const std::uint32_t mask = 0x3F000u; // kinds 12 to 17
    // Counts every send, those of the baseline dispatch included.
    int sent = 0;
    auto send = [&sent](int, const QVariantMap&) { ++sent; };
    scripthooks::dispatch(hooks, facts, mask, send); // the baseline

    std::vector<double> hashMs, passMs;
    for (auto _ : state) {
        const auto a = std::chrono::steady_clock::now();
        // DoNotOptimize keeps the compiler from dropping a hash whose result is not used.
        benchmark::DoNotOptimize(morvellan::patternContentHash(big));
        const auto b = std::chrono::steady_clock::now();
        // The ids are marked again in each pass so that all 64 are up for comparison; the inserts
        // count towards the pass time.
        for (const QString& id : std::as_const(ids))
            hooks.changedPatterns.insert(id);
        scripthooks::dispatch(hooks, facts, mask, send);
        const auto c = std::chrono::steady_clock::now();
        hashMs.push_back(std::chrono::duration<double, std::milli>(b - a).count());
        passMs.push_back(std::chrono::duration<double, std::milli>(c - b).count());
    }
    // Takes a copy, as nth_element reorders it. For an even count this is the upper middle value:
    // the third smallest of four.
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double hash = median(hashMs), pass = median(passMs);
    const double budget = 1000.0 / 60.0 / 10.0;
    state.counters["hash_10k_ms"] = hash;
    state.counters["pass_64_ms"] = pass;
    state.counters["sent"] = sent;
    state.counters["budget_ratio"] = hash + pass > 0.0 ? budget / (hash + pass) : 0.0;
}
// No iteration count is set, so the library picks one and may call the function several times;
// each call builds its patterns and hook state anew.
BENCHMARK(ExtensionHooksFrameShare)->Unit(benchmark::kMillisecond);

} // namespace
