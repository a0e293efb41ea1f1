// Out-of-process VST3 round trip per block: 1, 8 and 32 ZamComp instances in one
// host program, 128 frames at 48 kHz, every block answered before the next (no
// pipelining), against the same instances in process. Reported as microseconds per
// block (all instances of the block together) and per instance.

#include "engine/Vst3EngineHooks.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/vst3/InProcHost.h"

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

void BM_OopVst3RoundTrip(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string exe = std::string(MORVELLAN_BIN_DIR) + "/MorvellanPluginHostVST3";
    if (!std::filesystem::exists(kZamComp) || !std::filesystem::exists(exe)) {
        state.SkipWithError("zam-plugins or the VST3 host program is missing");
        return;
    }
    ::setenv("MORVELLAN_VST3_HOST_EXE", exe.c_str(), 0);
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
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
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (std::int32_t id : ids)
            benchmark::DoNotOptimize(client.processOne(id, ins, outs, kFrames, false));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        client.blockStartSample.fetch_add(kFrames);
    }
    report(state, seconds, count);
    client.shutdown();
}
BENCHMARK(BM_OopVst3RoundTrip)->Arg(1)->Arg(8)->Arg(32)->UseRealTime();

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
BENCHMARK(BM_OopVst3SamePluginInProcess)->Arg(1)->Arg(8)->Arg(32)->UseRealTime();

} // namespace
