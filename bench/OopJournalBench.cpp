// The journal and the background states of bridged instances: 300 ZamComp
// instances in the x64 VST2 host play 256-frame blocks at 44.1 kHz for 12 s while
// one knob moves per second (argument 1) or none moves (argument 0), each move on
// another instance. The keeper takes the states of the moved instances on its own
// thread. Reported: the GUI thread's share of the wall time spent on the moves
// (percent), the audio thread's microseconds per block (the same with and without
// moves when the audio thread carries none of the work), and the states the
// keeper took.

#include "plugins/oopvst2/Vst2OopProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

constexpr const char* kZamComp = "/usr/lib/vst/ZamComp-vst.so";
constexpr int kFrames = 256;
constexpr int kInstances = 300;
constexpr int kSeconds = 12;

void BM_OopJournalKnobPerSecond(benchmark::State& state)
{
    const bool knobs = state.range(0) != 0;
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
    for (int i = 0; i < kInstances; ++i)
        ids.push_back(client.load(config));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::int32_t id : ids)
        while (!client.isReady(id) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // The audio thread plays every instance, block after block.
    std::atomic<bool> playing{true};
    std::atomic<std::uint64_t> blocks{0};
    double audioBusy = 0;
    std::thread audio([&] {
        std::vector<float> in(kFrames, 0.1f), outL(kFrames), outR(kFrames);
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {outL.data(), outR.data()};
        const auto blockDuration = std::chrono::microseconds(kFrames * 1000000 / 44100);
        auto next = std::chrono::steady_clock::now();
        while (playing.load()) {
            const auto start = std::chrono::steady_clock::now();
            for (std::int32_t id : ids)
                client.processOne(id, ins, outs, kFrames, false);
            audioBusy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            blocks.fetch_add(1);
            next += blockDuration;
            std::this_thread::sleep_until(next);
        }
    });

    double guiBusy = 0;
    double wall = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (int second = 0; second < kSeconds; ++second) {
            if (knobs) {
                const auto start = std::chrono::steady_clock::now();
                client.queueParameter(ids[std::size_t(second * 37) % ids.size()], 0, (second % 10) / 10.0);
                guiBusy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
            std::this_thread::sleep_until(begin + std::chrono::seconds(second + 1));
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    playing.store(false);
    audio.join();
    state.counters["gui_percent"] = 100.0 * guiBusy / wall;
    state.counters["audio_us_per_block"] = audioBusy * 1e6 / static_cast<double>(std::max<std::uint64_t>(1, blocks));
    state.counters["states_taken"] = static_cast<double>(client.statesKeptInBackground.load());
    client.shutdown();
}

} // namespace

BENCHMARK(BM_OopJournalKnobPerSecond)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
