// The editor windows' two hot spots: the automation menu of an instance with
// 5,000 parameters (budget: one 60 Hz frame) and one paint probe's sampling of
// a black 900 x 586 editor picture (budget: a quarter frame). budget_ratio >= 1
// means the work stays inside its budget.
#include "ui/plugins/PluginPages.h"
#include "ui/plugins/PluginParameters.h"

#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <QMenu>

#include <chrono>
#include <vector>

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

void report(benchmark::State& state, double totalMs, double budgetMs)
{
    const double each = totalMs / double(state.iterations());
    state.counters["ms"] = each;
    state.counters["frame_ratio"] = each / kFrameMs;
    state.counters["budget_ratio"] = each > 0.0 ? budgetMs / each : 0.0;
}

void PluginEditor_AutomationMenuOf5000Parameters(benchmark::State& state)
{
    const BenchApplication benchApp;
    QList<pluginui::ParameterEntry> params;
    for (std::uint32_t i = 0; i < 5000; ++i)
        params.append({i, QStringLiteral("Parameter %1").arg(i), 0.0, 1.0, 0.5});
    pluginui::lastTouchedHook() = [](std::int32_t, std::uint32_t* p) {
        *p = 4999;
        return true;
    };
    const QList<AutomationChoice> choices = pluginui::automationChoicesForPlugin(2, 810001, QStringLiteral("Big"), params);
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QMenu menu;
        pluginui::fillAutomationTargetMenu(&menu, choices, [](const Automation::Target&) { return false; },
                                           [](const Automation::Target&) {});
        benchmark::DoNotOptimize(menu.actions().size());
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    pluginui::lastTouchedHook() = nullptr;
    report(state, total, kFrameMs);
}
BENCHMARK(PluginEditor_AutomationMenuOf5000Parameters)->Unit(benchmark::kMillisecond);

void PluginEditor_PaintProbeSampling(benchmark::State& state)
{
    const int w = 900, h = 586;
    std::vector<std::uint8_t> black(std::size_t(w) * h * 4, 0); // never painted: every sample is read
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(pluginui::picturePainted(black.data(), w, h, w * 4));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    report(state, total, kFrameMs / 4.0);
}
BENCHMARK(PluginEditor_PaintProbeSampling);

} // namespace
