// One interface tick of the change listeners with the kit at rest: 80 idle
// listeners, an idle hover-tip controller and four idle extend bars.
// frame_ratio is the tick's share of a 60 Hz frame; budget_ratio >= 1 means
// the tick stays under 0.1 ms.
#include "ui/kit/HoverTips.h"
#include "ui/kit/ScrollExtendBar.h"
#include "ui/theme/UiPrefs.h"

#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

class IdleBar : public ScrollExtendBar
{
public:
    bool hasView() const override { return true; }
    double contentLength() const override { return 1000; }
    double visibleSpan() const override { return 100; }
    double scrollPosition() const override { return 0; }
    void applyScroll(double) override {}
    void applyView(double, double) override {}
    double minVisibleSpan() const override { return 5; }
    double maxVisibleSpan() const override { return 2000; }
};

void Kit_IdleListenerTick(benchmark::State& state)
{
    const BenchApplication benchApp;
    QObject owner;
    bool busy = false;
    for (int i = 0; i < 80; ++i)
        registerChangeListener(&owner, [&busy] {
            if (busy)
                benchmark::DoNotOptimize(busy);
        });
    hovertip::detail::Controller::ensure();
    std::vector<std::unique_ptr<IdleBar>> bars;
    for (int i = 0; i < 4; ++i) {
        bars.push_back(std::make_unique<IdleBar>());
        bars.back()->resize(600, 18);
    }
    for (int i = 0; i < 200; ++i) // let the bars come to rest
        notifyChangeListeners();

    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        notifyChangeListeners();
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double perTick = total / double(state.iterations());
    state.counters["tick_ms"] = perTick;
    state.counters["frame_ratio"] = perTick / (1000.0 / 60.0);
    state.counters["budget_ratio"] = perTick > 0.0 ? 0.1 / perTick : 0.0;
}

} // namespace

BENCHMARK(Kit_IdleListenerTick)->Unit(benchmark::kMicrosecond);
