// A project of 50 plug-ins whose loads take 5 to 200 ms, restored across
// event-loop passes: the longest stretch in which the event loop could not run
// (measured by a 1 ms timer) against the budget of the longest load plus 40 ms;
// budget_ratio >= 1 means the window kept drawing between loads.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/PluginRestoreJob.h"

#include "bench/BenchApplication.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

namespace {

constexpr int kPlugins = 50;
constexpr int kLongestLoadMs = 200;

/** Load i takes 5..200 ms, spread over the list; the last one is the longest. */
int loadMs(int i) { return i == kPlugins - 1 ? kLongestLoadMs : 5 + (i * 37) % 196; }

void PluginRestore_SteppedFakeLoads(benchmark::State& state)
{
    const BenchApplication benchApp;
    double longestGapMs = 0.0;
    double totalMs = 0.0;
    for (auto _ : state) {
        MainWindow w;
        w.loadingProject = true;
        w.projectPluginLoader = [](const morvellan::PluginState& p, QList<int>*) {
            std::this_thread::sleep_for(std::chrono::milliseconds(loadMs(p.refId - 1)));
            return 1000 + p.refId;
        };
        morvellan::ProjectState project;
        for (int i = 0; i < kPlugins; ++i) {
            morvellan::PluginState p;
            p.refId = i + 1;
            p.path = QStringLiteral("/bench/Fake%1.vst3").arg(i);
            p.mixerChannel = i;
            project.plugins.append(p);
        }
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - lastTick);
            lastTick = now;
        });
        QEventLoop loop;
        w.applyProjectState(project);
        w.whenPluginsLoaded([&] { loop.quit(); });
        lastTick = clock.elapsed();
        ticker.start();
        loop.exec();
        ticker.stop();
        totalMs = double(clock.elapsed());
        longestGapMs = std::max(longestGapMs, double(longest));
    }
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["restore_ms"] = totalMs;
    state.counters["budget_ratio"] = double(kLongestLoadMs + 40) / std::max(longestGapMs, 1.0);
}

} // namespace

BENCHMARK(PluginRestore_SteppedFakeLoads)->Iterations(1)->Unit(benchmark::kMillisecond);
