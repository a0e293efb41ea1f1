// Out-of-process VST3 exchange per block: 1, 8, 32 and 128 ZamComp instances in
// one host program, 128 frames at 48 kHz, direct (every block answered before the
// next) and pipelined (the answer to the previous block collected, the next one
// sent), each instance exchanged on its own (as the mix graph does) or all of them
// mixed in by one call (as the instruments that sit on no track are: the direct
// requests go out together, then the answers are collected), against the same
// instances in process. Reported as audio-thread
// microseconds per block (all instances together) and per instance, and the
// per-instance ratio to the in-process cost of the same count.
//
// Where the time goes (OopExchangeStagesBench.cpp, perf on this benchmark):
// - copying a 128-frame stereo block into the shared block costs about 0.03 us,
//   the plug-in's own processing about 2 us in process;
// - the wake of a host audio thread that sleeps on its request event costs the
//   audio thread 12 to 22 us inside the wake call (try_to_wake_up and the
//   inter-processor interrupt to an idle core), and a whole round trip to a
//   sleeping host thread 60 us and more, against 0.8 us when the host thread spins;
// - every instance has its own host audio thread that sleeps between blocks, so
//   each instance costs one such wake per block: the per-instance cost is the wake,
//   and it grows with the count as more threads compete for the cores.
// The exchange therefore scales only with fewer wakes (one per host and block,
// the host serving its instances from one thread) and with host threads that spin
// while an answer is due, not with cheaper copies.

#include "engine/Vst3EngineHooks.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/vst3/InProcHost.h"

#include "bench/BenchRealtime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
constexpr int kFrames = 128;

void report(benchmark::State& state, double seconds, int instances)
{
    const double perBlockUs = seconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["us_per_block"] = perBlockUs;
    state.counters["us_per_instance"] = perBlockUs / instances;
}

void BM_OopVst3Exchange(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const bool pipelined = state.range(1) != 0;
    const std::string exe = std::string(MORVELLAN_BIN_DIR) + "/MorvellanPluginHostVST3";
    if (!std::filesystem::exists(kZamComp) || !std::filesystem::exists(exe)) {
        state.SkipWithError("zam-plugins or the VST3 host program is missing");
        return;
    }
    ::setenv("MORVELLAN_VST3_HOST_EXE", exe.c_str(), 0);
    morvellan::plugins::Vst3OopProcess client;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < count; ++i) {
        morvellan::plugins::Vst3OopInstance::Config c;
        c.path = kZamComp;
        c.sampleRate = 48000;
        c.responseTimeoutMs = 60;
        ids.push_back(client.load(c));
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::int32_t id : ids)
        while (!client.isReady(id) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (std::int32_t id : ids) {
        client.setPipelined(id, pipelined);
        if (id < 0 || !client.isReady(id)) {
            state.SkipWithError("ZamComp did not load in the host program");
            client.shutdown();
            return;
        }
    }
    std::vector<float> inL(kFrames, 0.1f), inR(kFrames, 0.1f), outL(kFrames), outR(kFrames);
    const float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    client.blockFrames.store(kFrames);
    double seconds = 0;
    const BenchRealtimeThread realtime;
    state.counters["realtime"] = realtime.raised() ? 1 : 0;
    const bool mixedIn = state.range(2) != 0;
    std::vector<float> mixL(kFrames), mixR(kFrames);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (mixedIn) {
            client.processAll(ins, mixL.data(), mixR.data(), outL.data(), outR.data(), kFrames, nullptr, 0);
        } else {
            for (std::int32_t id : ids)
                benchmark::DoNotOptimize(client.processOne(id, ins, outs, kFrames, false));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        client.blockStartSample.fetch_add(kFrames);
    }
    report(state, seconds, count);
    client.shutdown();
}
BENCHMARK(BM_OopVst3Exchange)
    ->ArgsProduct({{1, 8, 32, 128}, {0, 1}, {0, 1}})
    ->ArgNames({"instances", "pipelined", "mixed_in"})
    ->MinTime(0.3)
    ->UseRealTime();

void BM_OopVst3SamePluginInProcess(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    if (!std::filesystem::exists(kZamComp)) {
        state.SkipWithError("zam-plugins is not installed");
        return;
    }
    vst3host::InProcHost& h = vst3host::host();
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) {
        const int id = vst3host::loadInProcess(h, kZamComp, -1, 48000.0, nullptr);
        if (id <= 0) {
            state.SkipWithError("ZamComp did not load");
            for (int loaded : ids)
                vst3host::removeInstance(h, loaded);
            return;
        }
        ids.push_back(id);
    }
    std::vector<float> inL(kFrames, 0.1f), inR(kFrames, 0.1f), outL(kFrames), outR(kFrames);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    engine::BlockTransport t;
    t.blockFrames = kFrames;
    t.sampleRate = 48000.0;
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine::setBlockTransport(t);
        for (int id : ids)
            benchmark::DoNotOptimize(vst3host::processInChain(h, id, ins, outs, kFrames, false, nullptr, nullptr));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t.blockStartFrame += kFrames;
        engine::countProcessedBlock();
    }
    report(state, seconds, count);
    for (int id : ids)
        vst3host::removeInstance(h, id);
}
BENCHMARK(BM_OopVst3SamePluginInProcess)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->MinTime(0.3)->UseRealTime();

} // namespace
