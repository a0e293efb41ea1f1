// Out-of-process VST2 exchange through the x64 host program: 1, 8, 32 and 128
// ZamComp instances in one host, 256 frames at 44.1 kHz, pipelined (the client
// never waits; each iteration then gives the host one block duration, as a device
// would). Reported as audio-thread microseconds per block and per instance, and
// the share of blocks that came too late (misses).
//
// Where the time goes (perf and stage timings on this benchmark): the wake of the
// instance's host audio thread, asleep on its request event since the last
// block, once took nearly all of it (the futex wake, try_to_wake_up and the
// wake-up of an idle core), once per instance and block. The host's crew of
// threads now spins when the next block is due, so the request rings in user
// space; what is left is memory: collecting the answer (128 instances' slots are
// far apart and cold), copying the inputs into the next slot and the ring itself.
// A block copies only the frames and channels it was given, the host clears only
// outputs the plug-in leaves unwritten, and a fade-out reads the last answered
// slot again rather than a copy kept of every block: 3.4 us per instance at 128
// instances before, 2.0 us after (both measured side by side, load 25-50).

#include "plugins/oopvst2/Vst2OopProcess.h"

#include "bench/BenchRealtime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr const char* kZamComp = "/usr/lib/vst/ZamComp-vst.so";
constexpr int kFrames = 256;

void BM_OopVst2PipelinedExchange(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string exe = std::string(MORVELLAN_BIN_DIR) + "/MorvellanPluginHostVST2_x64";
    if (!std::filesystem::exists(kZamComp) || !std::filesystem::exists(exe)) {
        state.SkipWithError("zam-plugins or the VST2 host program is missing");
        return;
    }
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", exe.c_str(), 0);
    morvellan::plugins::Vst2OopProcess client(2);
    morvellan::plugins::Vst2OopInstance::Config config;
    config.path = kZamComp;
    config.blockFrames = kFrames;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < count; ++i)
        ids.push_back(client.load(config));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::int32_t id : ids)
        while (!client.isReady(id) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<float> in(kFrames, 0.1f), outL(kFrames), outR(kFrames);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outL.data(), outR.data()};
    const auto blockDuration = std::chrono::microseconds(kFrames * 1000000 / 44100);
    double busy = 0;
    const BenchRealtimeThread realtime;
    state.counters["realtime"] = realtime.raised() ? 1 : 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (std::int32_t id : ids)
            client.processOne(id, ins, outs, kFrames, false);
        busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::this_thread::sleep_until(start + blockDuration);
    }
    std::uint64_t misses = 0;
    for (std::int32_t id : ids) {
        std::uint64_t m = 0, o = 0;
        client.blockStatistics(id, m, o);
        misses += m;
    }
    state.counters["us_client_per_block"] = busy * 1e6 / static_cast<double>(state.iterations());
    state.counters["us_per_instance"] = busy * 1e6 / static_cast<double>(state.iterations()) / count;
    state.counters["miss_share"] =
        static_cast<double>(misses) / static_cast<double>(state.iterations() * static_cast<std::uint64_t>(count));
    client.shutdown();
}

} // namespace

BENCHMARK(BM_OopVst2PipelinedExchange)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->Iterations(400)->UseRealTime();
