// The piano roll's instrument picker: the 500-ms watch reading the loaded
// instances (a list of 300 made afresh on every check, as the engine's list
// is) and comparing them with the ones listed (nothing changed, so no
// rebuild), and a full rebuild of a list of 200 instances with its groups,
// counts and popup width. budget_ratio >= 1 means the watch takes under 1 ms and the
// rebuild fits in one 60 Hz frame.
#include "bench/BenchApplication.h"
#include "model/ClipData.h"
#include "ui/pianoroll/InstrumentPickerList.h"
#include "ui/pianoroll/PianoRollView.h"

#include <benchmark/benchmark.h>

#include <QComboBox>

#include <chrono>

namespace {

/** `count` live instances of 20 plug-ins (so most come in groups), one plug-in of the 20 an effect. */
QList<instrpicker::LivePlugin> instances(int count)
{
    static const char* const names[] = { "Kars",   "Nekobi",  "ZamComp", "Helm",   "Surge",  "Dexed",   "Vital",
                                         "Odin",   "Monique", "Tal-U",  "Obxd",   "Amsynth", "Yoshimi", "Zyn",
                                         "Sfizz",  "Drumkv1", "Samplv1", "Padthv1", "Synthv1", "Geonkick" };
    QList<instrpicker::LivePlugin> out;
    for (int i = 0; i < count; ++i) {
        const int kind = i % 20;
        const int copy = i / 20;
        QString name = QString::fromLatin1(names[kind]);
        if (copy > 0)
            name += QStringLiteral(" #%1").arg(copy + 1);
        out.append({ 100 + i, name, kind % 3 == 0 ? QStringLiteral("VST3") : QStringLiteral("VST2"), kind != 2 });
    }
    return out;
}

/** A pattern whose 64 notes are spread over eight of the instances. */
morvellan::ClipData pattern()
{
    morvellan::ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.patternSteps = 64;
    clip.pluginId = 100;
    for (int i = 0; i < 64; ++i) {
        NoteData n;
        n.note = 48 + i % 24;
        n.startStep = i;
        n.lengthSteps = 1;
        n.velocity = 100;
        n.pluginId = 100 + (i % 8) * 21;
        clip.midiNotes.append(n);
    }
    return clip;
}

void InstrumentPicker_WatchCheck300Live(benchmark::State& state)
{
    const BenchApplication benchApp;
    PianoRollView roll;
    roll.livePlugins = [] { return instances(300); };
    morvellan::ClipData clip = pattern();
    roll.showPattern(&clip);
    roll.syncPluginDropdown(); // the first check lists them
    const QString signature = roll.pluginDropdownSignature;
    constexpr int kChecks = 200;
    double total = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kChecks; ++i)
            roll.syncPluginDropdown();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        runs += kChecks;
    }
    const double mean = runs > 0 ? total / double(runs) : 0.0;
    state.counters["check_ms"] = mean;
    state.counters["unchanged"] = roll.pluginDropdownSignature == signature ? 1 : 0;
    state.counters["budget_ratio"] = mean > 0.0 ? 1.0 / mean : 0.0;
}
BENCHMARK(InstrumentPicker_WatchCheck300Live)->Unit(benchmark::kMillisecond)->Iterations(10);

void InstrumentPicker_Rebuild200Entries(benchmark::State& state)
{
    const BenchApplication benchApp;
    const QList<instrpicker::LivePlugin> live = instances(200);
    PianoRollView roll;
    roll.livePlugins = [&live] { return live; };
    morvellan::ClipData clip = pattern();
    roll.showPattern(&clip);
    double total = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        roll.buildInstrumentList();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    const double mean = runs > 0 ? total / double(runs) : 0.0;
    state.counters["rebuild_ms"] = mean;
    state.counters["rows"] = roll.instrumentBox ? roll.instrumentBox->count() : 0;
    state.counters["budget_ratio"] = mean > 0.0 ? (1000.0 / 60.0) / mean : 0.0;
}
BENCHMARK(InstrumentPicker_Rebuild200Entries)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
