// The instrument-twin reconciliation that runs before every sequencer publish:
// 2,000 pattern clips of 100 instruments with nothing changed must stay within
// 1/16 of a 60 Hz frame and make no instance call; budget_ratio >= 1 passes.
#include "ui/mainwindow/plugins/TwinTables.h"

#include "bench/BenchTimed.h"

#include <benchmark/benchmark.h>

namespace {

void Twins_ReconcileUnchanged2000Clips(benchmark::State& state)
{
    auto makeClips = [] {
    QList<twins::ClipView> clips;
    for (int i = 0; i < 2000; ++i) {
        twins::ClipView c;
        c.key = QStringLiteral("pattern_%1").arg(i);
        c.instrument = 1 + i % 100;
        c.channel = (i / 100) % 3; // each instrument on three channels at once: channel twins
        c.start = (i / 300) * 4.0;
        c.end = c.start + 4.0;
        clips.append(c);
    }
    return clips;
    };
    const QList<twins::ClipView> clips = makeClips();
    const QList<twins::ClipView> sameAgain = makeClips(); // as the window builds it anew: compared element by element
    int calls = 0;
    std::int32_t next = 10'000;
    twins::Host host;
    host.alive = [](std::int32_t) { return true; };
    host.reported = [](std::int32_t) { return true; };
    host.isInsert = [](std::int32_t) { return false; };
    host.clone = [&calls, &next](std::int32_t) { ++calls; return ++next; };
    host.remove = [&calls](std::int32_t) { ++calls; };
    host.bypass = [&calls](std::int32_t, bool) { ++calls; };
    host.now = [] { return qint64(1'000'000); };
    twins::Tables tables;
    twins::reconcile(clips, {}, tables, host);
    if (tables.links.isEmpty())
        state.SkipWithError("the fixture made no twins");
    calls = 0;
    benchtimed::timed(state, 1000.0 / 60.0 / 16.0, [&] { twins::reconcile(sameAgain, {}, tables, host); });
    if (calls != 0)
        state.SkipWithError("an unchanged reconciliation touched instances");
}

} // namespace

BENCHMARK(Twins_ReconcileUnchanged2000Clips)->Unit(benchmark::kMillisecond)->Iterations(200);
