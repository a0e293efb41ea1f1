// What ten loaded extensions that listen to nothing and map nothing cost the
// window per frame: the periodic pass over the compared events with the
// host's mask, the event sources' mask tests, and a burst of 64 MIDI messages
// offered to the scripts. budget_ratio >= 1 means under 1 % of a 60 Hz frame.

#include "bench/BenchApplication.h"
#include "bench/extensions/BenchScriptPackage.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ui/mainwindow/extensions/ExtensionHooks.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

void BM_IdleExtensionsPerFrame(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir dir;
    qputenv("MORVELLAN_PACKAGES_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
    Scripts::Host& host = Scripts::Host::instance();
    Scripts::setExtensions(&host);
    for (int i = 0; i < 10; ++i) {
        const QString id = QStringLiteral("com.example.idle%1").arg(i);
        const Packages::Package p = benchscript::scriptPackage(
            dir.path() + QLatin1Char('/') + id, id,
            "local n = 0\nmorvellan.actions.register('tick', 'Tick', function() n = n + 1 end)");
        if (!host.loadExtension(p).ok) {
            state.SkipWithError("an extension did not load");
            return;
        }
    }
    scripthooks::State hooks;
    morvellan::PatternTable patterns;
    TimelineMarkers markers;
    scripthooks::Facts facts;
    facts.patterns = &patterns;
    facts.markers = &markers;
    const auto send = [&host](int kind, const QVariantMap& payload) { host.runHook(kind, payload); };
    double best = 1e12;
    int frame = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int n = 0; n < 100; ++n, ++frame) {
            facts.playing = (frame / 30) % 2 == 1;
            facts.position = frame * 0.0167;
            scripthooks::dispatch(hooks, facts, host.hookMask(), send);
            for (int kind = 0; kind < 18; ++kind)
                if (Scripts::switches().hookMask & (1u << unsigned(kind)))
                    host.runHook(kind, {});
            for (int m = 0; m < 64; ++m)
                Scripts::offerMidiToScripts(0x90, m & 15, 36 + (m & 63), 100);
        }
        best = std::min(best, t.nsecsElapsed() / 1e6 / 100.0);
    }
    host.unloadAll();
    Scripts::setExtensions(nullptr);
    state.counters["frame_ms"] = best;
    state.counters["budget_ratio"] = best > 0 ? (kFrameMs * 0.01) / best : 0.0;
}
BENCHMARK(BM_IdleExtensionsPerFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
