// The mixer's publication after a change: syncEngineRouting (instruments,
// 128 insert chains, racks, then every send) and a further publishAllSends,
// with 128 strips of 8 sends and 128 inserts each and 64 racks. Budget 2 ms
// for the pair. budget_ratio >= 1 means within budget.
#include "ui/mixer/MixerView.h"

#include "bench/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

void buildFullMixer(MixerView& view)
{
    view.createStrips(128);
    for (int t = 0; t < 128; ++t) {
        MixerStripState& s = view.strips[t];
        for (int i = 0; i < 128; ++i)
            s.inserts.append(MixerInsert { QString(), QString(), 900000 + t * 128 + i, i % 5 == 0, nullptr });
        if (t < 64) {
            MixerInsert& rack = s.inserts[0];
            rack.pluginId = 0;
            rack.rack = std::make_shared<MixerRack>();
            rack.rack->mode = t % 4;
            for (int c = 0; c < 8; ++c) {
                MixerRackChain chain = makeRackChain(c + 1);
                for (int k = 0; k < 32; ++k)
                    chain.inserts.append(MixerInsert { QString(), QString(), 1000000 + t * 256 + c * 32 + k, false, nullptr });
                rack.rack->chains.append(chain);
            }
        }
        for (int k = 1; k <= 8; ++k)
            s.sends.append(SendState { (t + k * 7) % 128, 0.5, k % 2 == 0 });
    }
}

void MixerRouting_SyncAndSends(benchmark::State& state)
{
    const BenchApplication benchApp;
    MixerView view;
    buildFullMixer(view);
    view.syncEngineRouting(); // racks take their engine slots once
    double total = 0.0, worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        view.syncEngineRouting();
        view.publishAllSends();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        total += ms;
        worst = std::max(worst, ms);
    }
    const double avg = total / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["avg_ms"] = avg;
    state.counters["worst_ms"] = worst;
    state.counters["budget_ratio"] = avg > 0.0 ? 2.0 / avg : 0.0;
    state.counters["racks"] = double(view.publishedRackSlots().size());
}

} // namespace

BENCHMARK(MixerRouting_SyncAndSends)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
