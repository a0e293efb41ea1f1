// One refresh of the Ready to Open column with ten cards: the list derived
// from the settings and the files on disk, the cards given their records and
// the figures summed. The quickest of the runs is taken; budget_ratio >= 1
// means a refresh fits in an eighth of a 60 Hz frame (16.7 ms / 8).
#include "ui/settings/ReadyCards.h"

#include "bench/BenchApplication.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

void Settings_ReadyRefreshTenCards(benchmark::State& state)
{
    const BenchApplication benchApp;
    QTemporaryDir profile;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    {
        QSettings settings;
        settings.clear();
        QStringList pinned;
        QVariantMap slow;
        for (int i = 0; i < 10; ++i) {
            const QString path = profile.path() + QStringLiteral("/Plug%1.vst3").arg(i);
            QDir().mkpath(path);
            (i < 4 ? pinned.append(path) : void(slow.insert(path, 1000 + i)));
        }
        settings.setValue(QStringLiteral("plugins/readyPinned"), pinned);
        settings.setValue(QStringLiteral("plugins/slowLoads"), slow);
    }
    readypage::services().copyState = [](const QString& path) { return path.endsWith(QLatin1String("3.vst3")) ? 2 : 0; };
    readypage::services().copyElapsedMs = [](const QString&) { return std::int64_t(-1); };

    double quickest = 1e9;
    {
        readypage::Panel panel{readypage::Hooks{}};
        panel.refreshTimer().stop();
        panel.resize(760, 1200);
        if (panel.cards().size() != 10)
            state.SkipWithError("the column does not hold ten cards");
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            readypage::rebuildCards(&panel);
            quickest = std::min(quickest,
                                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    readypage::restoreServices();
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    state.counters["refresh_ms"] = quickest;
    state.counters["budget_ratio"] = quickest > 0.0 ? (1000.0 / 60.0 / 8.0) / quickest : 0.0;
}

} // namespace

BENCHMARK(Settings_ReadyRefreshTenCards)->Unit(benchmark::kMillisecond)->Iterations(20);
