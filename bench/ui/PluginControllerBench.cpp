// The plug-in controller's per-tick work over 300 quiet instances: the periodic
// update and the crash poll, each against a budget of a sixteenth of a 60 Hz
// frame. budget_ratio >= 1 means the work stays inside its budget.
#include "ui/plugins/controller/PluginController.h"

#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr double kBudgetMs = kFrameMs / 16.0;

void report(benchmark::State& state, double totalMs)
{
    const double each = totalMs / double(state.iterations());
    state.counters["ms"] = each;
    state.counters["frame_ratio"] = each / kFrameMs;
    state.counters["budget_ratio"] = each > 0.0 ? kBudgetMs / each : 0.0;
}

void quiet(PluginController& c, QList<QPair<std::int32_t, QString>>& live)
{
    for (int i = 0; i < 300; ++i)
        live.append({200000 + i, QStringLiteral("Plugin %1").arg(i)});
    c.livePlugins = [&live] { return live; };
    c.modulePathOf = [](std::int32_t id) { return QStringLiteral("/bench/P%1.vst3").arg(id); };
    c.faultQuery = [](std::int32_t) { return false; };
    c.instanceReady = [](std::int32_t) { return true; };
    c.pollPluginCrashes(); // first sight of every instance
    c.waitForDataChecks(60000);
}

// Times one per-tick step of a controller watching 300 quiet instances.
template <typename Step>
void timeOverQuiet(benchmark::State& state, Step step)
{
    const BenchApplication app;
    PluginController c;
    QList<QPair<std::int32_t, QString>> live;
    quiet(c, live);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step(c);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total);
}

void PluginController_PeriodicUpdateOf300QuietInstances(benchmark::State& state)
{
    timeOverQuiet(state, [](PluginController& c) { c.periodicUpdate(); });
}
BENCHMARK(PluginController_PeriodicUpdateOf300QuietInstances)->Unit(benchmark::kMicrosecond);

void PluginController_CrashPollOf300QuietInstances(benchmark::State& state)
{
    timeOverQuiet(state, [](PluginController& c) { c.pollPluginCrashes(); });
}
BENCHMARK(PluginController_CrashPollOf300QuietInstances)->Unit(benchmark::kMicrosecond);

} // namespace
