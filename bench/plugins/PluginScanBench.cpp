// The plug-in scan over Debian's plug-in folders: a warm scan (facts known,
// folder listings gone, as at a new start) and a cold one (every file read
// again), each reported as a ratio to a bare walk of the same folders. The
// budget for the warm scan is 3 times the walk.

#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PluginScan.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

const QStringList kFolders { QStringLiteral("/usr/lib/vst"), QStringLiteral("/usr/lib/vst3"), QStringLiteral("/usr/lib/lxvst") };

struct ScanSetup {
    QTemporaryDir caches;
    ScanSetup()
    {
        ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst;/usr/lib/vst3;/usr/lib/lxvst", 1);
        for (const char* name : { "CATALOG", "FACTS", "SHELL", "SCAN" })
            ::setenv((std::string("MORVELLAN_PLUGIN_") + name + "_CACHE").c_str(),
                     (caches.path() + QStringLiteral("/%1.json").arg(QLatin1String(name))).toUtf8().constData(), 1);
        scanVstPlugins(false); // facts, CLAP modules and in-house plug-ins in place
    }
};

ScanSetup& setup()
{
    static ScanSetup s;
    return s;
}

double bareWalkMs()
{
    QElapsedTimer t;
    t.start();
    int files = 0;
    for (const QString& folder : kFolders) {
        QDirIterator it(folder, { QStringLiteral("*.vst3"), QStringLiteral("*.so") }, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            files += QFileInfo(it.filePath()).size() > 0 ? 1 : 0;
        }
    }
    benchmark::DoNotOptimize(files);
    return double(t.nsecsElapsed()) / 1e6;
}

void scanAgainstWalk(benchmark::State& state, bool forced)
{
    if (!QFileInfo(QStringLiteral("/usr/lib/vst3/ZamComp.vst3")).isDir()) {
        state.SkipWithError("zam-plugins is not installed");
        return;
    }
    setup();
    double walk = 0, scan = 0;
    for (auto _ : state) {
        walk += bareWalkMs();
        pluginscan::dropFolderListings();
        QElapsedTimer t;
        t.start();
        scanVstPlugins(forced);
        scan += double(t.nsecsElapsed()) / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["walkMs"] = walk / n;
    state.counters["scanMs"] = scan / n;
    state.counters["ratioToWalk"] = walk > 0 ? scan / walk : 0;
    const auto last = pluginscan::lastScanTimings();
    for (const char* key : { "walkMs", "readMs", "typeMs", "clapMs", "stockAndAuMs", "totalMs" })
        state.counters[std::string("last.") + key] = last.value(QLatin1String(key)).toDouble();
    if (!forced)
        state.counters["ratioToBudget"] = walk > 0 ? scan / (3.0 * walk) : 0;
}

void BM_PluginScanWarm(benchmark::State& state)
{
    scanAgainstWalk(state, false);
}
BENCHMARK(BM_PluginScanWarm)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PluginScanCold(benchmark::State& state)
{
    scanAgainstWalk(state, true);
}
BENCHMARK(BM_PluginScanCold)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
