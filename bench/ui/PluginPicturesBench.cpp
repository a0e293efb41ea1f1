// Background plug-in work seen from the GUI thread. Probe pass: the longest
// single turn of the event loop while the installed VST2 plug-ins are probed
// (children start one per turn); budget two 60 Hz frames. Picture round: a
// list's request of an undecoded picture, its delivery to a listener and the
// request that then finds it, without the pool's decode; budget a quarter
// frame. budget_ratio >= 1 meets the budget.
#include "bench/BenchApplication.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginProbes.h"
#include "plugins/scan/ProbeRunner.h"
#include "ui/shared/PluginPictureService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void PluginPictures_ProbePassGuiStall(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir caches;
    ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", caches.filePath(QStringLiteral("plugin-scan.json")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PLUGIN_FACTS_CACHE", caches.filePath(QStringLiteral("plugin-facts.json")).toUtf8().constData(), 1);
    const QStringList candidates = QFileInfo::exists(QStringLiteral("/usr/lib/vst"))
        ? pluginscan::collectProbeCandidates({ QStringLiteral("/usr/lib/vst") }, true)
        : QStringList();
    double longest = 0.0;
    for (auto _ : state) {
        pluginscan::scanCache() = {};
        pluginscan::ProbeRunner runner;
        bool done = false;
        runner.doneCallback = [&] { done = true; };
        auto start = std::chrono::steady_clock::now();
        runner.enqueue(candidates);
        longest = std::max(longest, msSince(start));
        const auto passStart = std::chrono::steady_clock::now();
        while (!done && msSince(passStart) < 300000) {
            start = std::chrono::steady_clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, msSince(start));
        }
    }
    ::unsetenv("MORVELLAN_PLUGIN_SCAN_CACHE");
    ::unsetenv("MORVELLAN_PLUGIN_FACTS_CACHE");
    state.counters["files"] = double(candidates.size());
    state.counters["longest_turn_ms"] = longest;
    state.counters["budget_ratio"] = longest > 0.0 ? 2.0 * kFrameMs / longest : 0.0;
}
BENCHMARK(PluginPictures_ProbePassGuiStall)->Iterations(1)->Unit(benchmark::kMillisecond);

void PluginPictures_DecodeToListenerRound(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("synth.png"));
    QImage editor(640, 220, QImage::Format_RGB32);
    for (int y = 0; y < editor.height(); ++y)
        for (int x = 0; x < editor.width(); ++x)
            editor.setPixel(x, y, qRgb((x * 3) & 255, (y * 5) & 255, (x ^ y) & 255));
    editor.save(path);
    double aspect = 0.0;
    const QImage decoded = PluginPictureService::decodeFile(path, PluginPictureService::targetSizeFor(1.0), &aspect);
    PluginPictureService service;
    int told = 0;
    service.addListener([&](const QString&) { ++told; });
    double total = 0.0;
    int rounds = 0;
    for (auto _ : state) {
        service.forget(path);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(service.request(path));
        service.deliver(path, decoded, aspect, service.generation);
        benchmark::DoNotOptimize(service.request(path));
        total += msSince(start);
        ++rounds;
        // Each round queues a decode; drain them so results do not pile up across rounds.
        state.PauseTiming();
        service.pool()->waitForDone();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    service.pool()->waitForDone();
    const double mean = rounds > 0 ? total / rounds : 0.0;
    state.counters["round_ms"] = mean;
    state.counters["budget_ratio"] = mean > 0.0 ? kFrameMs / 4.0 / mean : 0.0;
    state.counters["listener_calls"] = told;
}
BENCHMARK(PluginPictures_DecodeToListenerRound)->Iterations(2000);

} // namespace
