// Mix cost per 128-frame block: 128 channels, each an instrument and four
// inserts, rendered with 1, 4 and 8 mix threads.
#include <benchmark/benchmark.h>

#include "engine/Engine.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kChannels = 128;
constexpr int kInserts = 4;
constexpr int kFrames = 128;
constexpr int kRate = 48000;

// Instruments are ids 1..128, inserts 1000.. (in-process range). Each
// instance's state is touched only by the thread that renders its channel.
struct BenchInstance {
    double phase = 0.0;
    float stateL = 0.0f;
    float stateR = 0.0f;
};
BenchInstance g_instances[2000];

bool benchProcess(void*, std::int32_t id, const float* const* in, float* const* out, std::int32_t frames, bool,
                  const float* const*, const engine::ExtraOutputs*)
{
    BenchInstance& p = g_instances[id];
    if (id <= kChannels) {
        const double step = 2.0 * M_PI * (55.0 + id) / kRate;
        for (int i = 0; i < frames; ++i) {
            const float v = 0.01f * static_cast<float>(std::sin(p.phase));
            p.phase += step;
            out[0][i] = v;
            out[1][i] = v;
        }
        return true;
    }
    // An insert: a one-pole low-pass with a soft clip, about the cost of a light effect.
    for (int i = 0; i < frames; ++i) {
        p.stateL += 0.2f * (in[0][i] - p.stateL);
        p.stateR += 0.2f * (in[1][i] - p.stateR);
        out[0][i] = std::tanh(1.5f * p.stateL);
        out[1][i] = std::tanh(1.5f * p.stateR);
    }
    return true;
}

engine::PluginBackend g_backend;

void setUpMixer()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    audiodev::startRenderOnly(kRate, kFrames);
    engine::beginClipListUpdate();
    engine::commitClipList();
    engine::setMasterVolume(0.5f);
    g_backend.process = benchProcess;
    engine::setPluginBackend(engine::BackendKind::InProcessVst3, &g_backend);
    engine::setChannelCount(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        int inserts[kInserts];
        for (int k = 0; k < kInserts; ++k)
            inserts[k] = 1000 + c * kInserts + k;
        engine::setChannelSourceAndInserts(c, c + 1, inserts, kInserts);
        engine::setChannelVolume(c, 0.1f);
    }
    engine::applyDelayCompensation();
}

void BM_MixGraph128x4(benchmark::State& state)
{
    setUpMixer();
    const int threads = static_cast<int>(state.range(0));
    ::setenv("MORVELLAN_MIX_THREADS", std::to_string(threads).c_str(), 1);
    engine::startMixWorkers(threads);
    std::vector<float> out(2 * kFrames);
    // Warm up: item costs are measured every 8th block before levels go parallel.
    for (int i = 0; i < 64; ++i)
        engine::audioCallback(nullptr, out.data(), kFrames, nullptr, 0, nullptr);
    double totalUs = 0.0;
    std::int64_t blocks = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine::audioCallback(nullptr, out.data(), kFrames, nullptr, 0, nullptr);
        totalUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        ++blocks;
        benchmark::DoNotOptimize(out.data());
    }
    const double usPerBlock = blocks ? totalUs / static_cast<double>(blocks) : 0.0;
    const double budgetUs = kFrames * 1e6 / kRate;
    state.counters["us_per_block"] = usPerBlock;
    state.counters["budget_fraction"] = usPerBlock / budgetUs;
    state.counters["mix_threads"] = engine::mixThreadsInUse();
    ::unsetenv("MORVELLAN_MIX_THREADS");
    engine::startMixWorkers(1);
}

} // namespace

BENCHMARK(BM_MixGraph128x4)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);
