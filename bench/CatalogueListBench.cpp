// The plug-in catalogue as one flat list (keys, labels, makers and categories)
// over 500 VST3 bundles whose makers and categories come from their module
// information, against three 16.7 ms frames (budget_ratio >= 1: within them).
#include "bench/BenchTimed.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/browser/spotlight/PluginFileCatalogue.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Writes one module information file per plug-in under the temporary directory and appends a
// matching descriptor to the shared catalogue. The process id in the root keeps two runs at the
// same time from writing to each other's files.
void fillCatalogue()
{
    // The catalogue is shared by the whole process and the library may call the benchmark function
    // more than once, so a repeated call returns before it clears and refills the list.
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString root = QString::fromStdString(
        (std::filesystem::temp_directory_path() / ("morvellan-cataloguebench-" + std::to_string(::getpid()))).string());
    QList<PluginDescriptor>& list = pluginscan::catalogue();
    list.clear();
    for (int i = 0; i < 500; ++i) {
        const QString bundle = root + QStringLiteral("/Plug %1.vst3").arg(i);
        QDir().mkpath(bundle + QStringLiteral("/Contents/x86_64-linux"));
        QFile info(bundle + QStringLiteral("/Contents/Resources/moduleinfo.json"));
        QDir().mkpath(bundle + QStringLiteral("/Contents/Resources"));
        // The makers repeat every 40 plug-ins and the categories alternate: number 83 gets Maker 3
        // and Reverb, number 80 gets Maker 0 and Delay.
        if (info.open(QIODevice::WriteOnly))
            info.write(QStringLiteral(R"({ "Factory Info": { "Vendor": "Maker %1" }, "Classes": [ { "CID": "%2",
                "Category": "Audio Module Class", "Name": "Plug %3", "Sub Categories": [ "Fx", "%4" ] } ] })")
                           .arg(i % 40)
                           .arg(i, 32, 16, QLatin1Char('0'))
                           .arg(i)
                           .arg(i % 2 ? QStringLiteral("Reverb") : QStringLiteral("Delay"))
                           .toUtf8());
        PluginDescriptor d;
        d.name = QStringLiteral("Plug %1").arg(i);
        d.path = bundle + QStringLiteral("/Contents/x86_64-linux/Plug %1.so").arg(i);
        d.kind = i % 5 == 0 ? 0 : 1;
        // The same 32-digit hexadecimal number as the CID in the bundle's file, but in upper case:
        // number 255 ends in FF here and in ff there.
        d.vst3ClassId = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')).toUpper();
        list.append(d);
    }
    // The list was filled by hand, so its flags are set by hand too, before the derived lists are
    // rebuilt from it.
    pluginscan::CatalogueFlags& flags = pluginscan::catalogueFlags();
    flags.loaded = true;
    flags.lazyAdded = true;
    pluginscan::rebuildInstrumentAndEffectLists();
}

void Catalogue_ListOf500Vst3BundlesAgainstThreeFrames(benchmark::State& state)
{
    fillCatalogue();
    int items = 0;
    // The map is made inside the step, so each run fills an empty one. With a budget of 50.1 ms, a
    // mean of 25.05 ms gives a budget_ratio of 2.
    benchtimed::timed(state, 3 * 16.7, [&] {
        QHash<QString, PluginDescriptor> ids;
        items = int(catalogPlugins(0, &ids, true).size());
        benchmark::DoNotOptimize(ids);
    });
    state.counters["items"] = items;
}

} // namespace

BENCHMARK(Catalogue_ListOf500Vst3BundlesAgainstThreeFrames)->Unit(benchmark::kMillisecond)->Iterations(10);
