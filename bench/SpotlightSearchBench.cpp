// One keystroke in the plug-in spotlight (the query scored over every entry and
// the rows handed to the list) over 2,000 entries against a quarter of a
// 16.7 ms frame and over 10,000 against a whole frame; the command palette's
// rebuild over the registry against 1 ms (budget_ratio >= 1: within budget).
#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"

#include "app/core/ActionRegistry.h"
#include "ui/browser/spotlight/CommandPalette.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"

#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QWidget>

namespace {

// Generated plug-in entries feed an overlay whose search field is typed into from code, and
// registered dummy actions feed the command palette. Each benchmark builds its widgets first and
// hands just the keystroke or the rebuild to benchtimed::timed with a budget in milliseconds.
// Entries depend on their index alone, so each run searches the same list.
QList<spotlight::Entry> manyEntries(int count)
{
    static const char* const makers[] = { "Acme", "Bolt Audio", "Fab", "Zed Instruments", "Morvellan" };
    static const char* const words[] = { "Comp", "Verb", "Delay", "Synth", "Drive", "Filter", "Keys", "Drum" };
    static const char* const categories[] = { "dynamics", "reverb", "delay", "synth", "drive", "filter", "keys", "drums" };
    QList<spotlight::Entry> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        spotlight::Entry e;
        // Entry 9 becomes "Verb 9 Lite", since 9 % 8 = 1 and 9 % 3 = 0. The category uses the same
        // i % 8, so word and category stay paired.
        e.name = QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(words[i % 8])).arg(i).arg(i % 3 ? "Pro" : "Lite");
        e.maker = QString::fromLatin1(makers[i % 5]);
        e.format = i % 4 == 0 ? QStringLiteral("CLAP") : QStringLiteral("VST3");
        e.category = QString::fromLatin1(categories[i % 8]);
        e.isInstrument = e.category == QLatin1String("synth") || e.category == QLatin1String("keys")
                         || e.category == QLatin1String("drums");
        e.path = QStringLiteral("/plugins/%1.vst3").arg(i);
        e.key = QStringLiteral("path:/plugins/%1.vst3").arg(i);
        out.append(e);
    }
    return out;
}

void keystroke(benchmark::State& state, int count, double budgetMs)
{
    // Declared first because Qt widgets need an application object before them and until they are
    // gone.
    BenchApplication app;
    QWidget parent;
    parent.resize(1280, 800);
    auto* overlay = new spotlight::Overlay(&parent, manyEntries(count), {}, false);
    int n = 0;
    static const char* const queries[] = { "c", "co", "com", "comp", "compr", "compre" };
    benchtimed::timed(state, budgetMs, [&] {
        // Neighbouring queries differ, also at the wrap from "compre" to "c". That matters because
        // QLineEdit emits textChanged only when the text really changes.
        overlay->searchField()->setText(QString::fromLatin1(queries[n++ % 6]));
        benchmark::DoNotOptimize(overlay->results()->rows.size());
    });
    state.counters["rows"] = double(overlay->results()->rows.size());
    // Deleting the child takes it off the parent's list, so the parent does not delete it again.
    delete overlay;
}

void Spotlight_KeystrokeOver2000EntriesAgainstAQuarterFrame(benchmark::State& state)
{
    keystroke(state, 2000, 16.7 / 4);
}

void Spotlight_KeystrokeOver10000EntriesAgainstAFrame(benchmark::State& state)
{
    keystroke(state, 10000, 16.7);
}

void Palette_RebuildOverTheRegistryAgainstOneMs(benchmark::State& state)
{
    BenchApplication app;
    for (int i = 0; i < 150; ++i)
        Actions::registerAction({ QStringLiteral("bench.action%1").arg(i), QStringLiteral("Bench Action %1").arg(i),
                                  i % 4, {}, false, {}, false, QString(), [](const QVariantMap&) { return true; } });
    CommandPalette palette(nullptr, [](Shortcuts::Scope) { return true; });
    // Signals are held back so that setting the text starts no search through the field; the
    // rebuild is called directly in the timed part. The text occurs, ignoring case, in 61 of the
    // 150 names: 1, 10 to 19 and 100 to 149.
    palette.searchField()->blockSignals(true);
    palette.searchField()->setText(QStringLiteral("action 1"));
    palette.searchField()->blockSignals(false);
    benchtimed::timed(state, 1.0, [&] { palette.rebuild(); });
    for (int i = 0; i < 150; ++i)
        Actions::unregisterAction(QStringLiteral("bench.action%1").arg(i));
}

} // namespace

BENCHMARK(Spotlight_KeystrokeOver2000EntriesAgainstAQuarterFrame)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(Spotlight_KeystrokeOver10000EntriesAgainstAFrame)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(Palette_RebuildOverTheRegistryAgainstOneMs)->Unit(benchmark::kMillisecond)->Iterations(50);
