// Out-of-process VST3 exchange per block: 1, 8, 32 and 128 ZamComp instances in
// one host program, 128 frames at 48 kHz, direct (every block answered before the
// next) and pipelined (the answer to the previous block collected, the next one
// sent), each instance exchanged on its own (as the mix graph does) or all of them
// mixed in by one call (as the instruments that sit on no track are: the direct
// requests go out together, then the answers are collected), against the same
// instances in process. Blocks come at the device's pace (2.67 ms), in process
// too. Reported as audio-thread microseconds per block (all instances together)
// and per instance, and the share of direct calls left unanswered.
//
// Where the time goes (OopExchangeStagesBench.cpp, perf on this benchmark):
// - copying a 128-frame stereo block into the shared block costs about 0.03 us,
//   the plug-in's own processing about 2 us in process with warm caches; a block
//   that starts after the device's pause finds the caches cold, in process too
//   (17 us for one instance, 6 us each for 128);
// - the wake of a host thread that sleeps on its request event costs the audio
//   thread 12 to 22 us inside the wake call (try_to_wake_up and the
//   inter-processor interrupt to an idle core), and a whole round trip to a
//   sleeping host thread 50 us and more, against 0.5 us when the host thread spins;
// - with one host thread per instance, each sleeping between blocks, every
//   instance cost one such wake per block, and the cost grew with the count as
//   more threads competed for the cores.
// The host programs therefore serve every instance from one crew of threads
// (hosts/common/HostCrew.h) whose lead learns the blocks' spacing and spins when
// the next block is due: the requests ring in user space, and one crew wakes
// once per block at most. What is left per instance is the copies, the cold
// caches after the pause and, in the direct exchange, the host's processing.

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
    // Blocks come at the device's pace: the rest of each block is the host's.
    const auto blockDuration = std::chrono::microseconds(kFrames * 1000000 / 48000);
    std::uint64_t unanswered = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (mixedIn) {
            client.processAll(ins, mixL.data(), mixR.data(), outL.data(), outR.data(), kFrames, nullptr, 0);
        } else {
            for (std::int32_t id : ids)
                unanswered += client.processOne(id, ins, outs, kFrames, false) ? 0 : 1;
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        client.blockStartSample.fetch_add(kFrames);
        std::this_thread::sleep_until(t0 + blockDuration);
    }
    report(state, seconds, count);
    if (!mixedIn)
        state.counters["unanswered_share"] =
            static_cast<double>(unanswered) / static_cast<double>(state.iterations() * static_cast<std::uint64_t>(count));
    client.shutdown();
}
BENCHMARK(BM_OopVst3Exchange)
    ->ArgsProduct({{1, 8, 32, 128}, {0, 1}, {0, 1}})
    ->ArgNames({"instances", "pipelined", "mixed_in"})
    ->MinTime(0.5)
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
    // At the device's pace too, so that both sides start each block alike.
    const auto blockDuration = std::chrono::microseconds(kFrames * 1000000 / 48000);
    const BenchRealtimeThread realtime;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        engine::setBlockTransport(t);
        for (int id : ids)
            benchmark::DoNotOptimize(vst3host::processInChain(h, id, ins, outs, kFrames, false, nullptr, nullptr));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        t.blockStartFrame += kFrames;
        engine::countProcessedBlock();
        std::this_thread::sleep_until(t0 + blockDuration);
    }
    report(state, seconds, count);
    for (int id : ids)
        vst3host::removeInstance(h, id);
}
BENCHMARK(BM_OopVst3SamePluginInProcess)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->MinTime(0.5)->UseRealTime();

} // namespace
