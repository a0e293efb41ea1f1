// Editor pictures (--shot) of ZamComp through both host programs, on a private
// X display. The budget of one picture is the plug-in's load time plus 850 ms,
// plus 20 %; the load time is that of a run that only loads (the VST2 probe, the
// VST3 load timing), so process start-up counts on both sides (and so does the
// private display those runs start for themselves). Reported as the
// ratio of the picture run to that budget (below 1 is within it).

#include "platform/ChildProcess.h"
#include "platform/PrivateDisplay.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/** Wall time of one host run in ms, or a negative value when it failed. */
double timedRun(const std::string& exe, const std::vector<std::string>& args, const std::string& display,
                std::uint32_t wantedCode)
{
    platform::SpawnOptions options;
    options.environment = {"DISPLAY=" + display};
    const auto start = std::chrono::steady_clock::now();
    platform::ChildProcess p = platform::ChildProcess::spawn(exe, args, options);
    if (!p.isValid() || !p.waitForExit(60000) || p.exitCode() != wantedCode)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

const std::string& privateDisplay()
{
    static platform::PrivateDisplay display;
    static const bool started = display.start();
    static const std::string empty;
    return started ? display.name() : empty;
}

void runShotBench(benchmark::State& state, const std::string& exe, const std::string& plugin,
                  const std::vector<std::string>& loadArgs, std::uint32_t loadCode)
{
    if (!std::filesystem::exists(exe) || !std::filesystem::exists(plugin)) {
        state.SkipWithError("zam-plugins or the host program is missing");
        return;
    }
    const std::string& display = privateDisplay();
    if (display.empty()) {
        state.SkipWithError("no private X display (Xvfb)");
        return;
    }
    const std::string out = std::filesystem::temp_directory_path().string() + "/morvellan-bench-shot-"
                            + std::to_string(::getpid()) + ".bmp";
    double loads = 0, shots = 0;
    for (auto _ : state) {
        const double load = timedRun(exe, loadArgs, display, loadCode);
        const double shot = timedRun(exe, {"--shot", plugin, out, "1500"}, display, 0);
        if (load < 0 || shot < 0) {
            state.SkipWithError("a host run failed");
            break;
        }
        loads += load;
        shots += shot;
    }
    std::filesystem::remove(out);
    std::filesystem::remove(out + ".load");
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && loads > 0) {
        const double budget = (loads / n + 850.0) * 1.2;
        state.counters["load_ms"] = loads / n;
        state.counters["shot_ms"] = shots / n;
        state.counters["ratio_to_budget"] = shots / n / budget;
    }
}

void BM_Vst2EditorPicture(benchmark::State& state)
{
    const std::string plugin = "/usr/lib/vst/ZamComp-vst.so";
    runShotBench(state, std::string(MORVELLAN_BIN_DIR) + "/MorvellanPluginHostVST2_x64", plugin,
                 {"--probe", plugin}, 11);
}

void BM_Vst3EditorPicture(benchmark::State& state)
{
    const std::string plugin = "/usr/lib/vst3/ZamComp.vst3";
    const std::string timing = std::filesystem::temp_directory_path().string() + "/morvellan-bench-shot-"
                               + std::to_string(::getpid()) + ".bmp.load";
    runShotBench(state, std::string(MORVELLAN_BIN_DIR) + "/MorvellanPluginHostVST3", plugin,
                 {"--time-load", plugin, timing}, 0);
}

} // namespace

BENCHMARK(BM_Vst2EditorPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Vst3EditorPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
