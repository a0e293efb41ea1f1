// Folding a 16-channel take down to the one input that carried sound, then its
// overview, as the finishing thread does after a stop: a ten-minute take
// (1.8 GB of float samples). budget_ratio >= 1 means the take folds at least 20
// times faster than it played.
#include "engine/devices/takes/TakeRecorder.h"

#include "bench/BenchTimed.h"

#include <benchmark/benchmark.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 16;
constexpr double kSeconds = 600.0;

std::string writeTake(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "take16.wav").string();
    SF_INFO info {};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return {};
    std::vector<float> block(std::size_t(4096) * kChannels, 0.0f);
    const sf_count_t total = sf_count_t(kSeconds * kRate);
    for (sf_count_t done = 0; done < total; done += 4096) {
        for (int i = 0; i < 4096; ++i)
            block[std::size_t(i) * kChannels + 2] = 0.5f * std::sin(float(done + i) * 0.05f);
        sf_writef_float(f, block.data(), std::min<sf_count_t>(4096, total - done));
    }
    sf_close(f);
    return path;
}

void Takes_Fold16ChannelTakeToOneInput(benchmark::State& state)
{
    const auto folder = std::filesystem::temp_directory_path() / ("morvellan-foldbench-" + std::to_string(::getpid()));
    const std::string take = writeTake(folder);
    if (take.empty()) {
        state.SkipWithError("could not write the take");
        return;
    }
    const std::string target = take + ".fold";
    const std::uint64_t route = (std::uint64_t(1) << 32) | 2u;
    bool ok = true;
    benchtimed::timed(state, kSeconds * 1000.0 / 20.0, [&] {
        ok = ok && audiodev::extractTakeChannels(take, target, route);
        benchmark::DoNotOptimize(audiodev::takeOverview(target, 1).size());
    });
    if (!ok)
        state.SkipWithError("the fold failed");
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

} // namespace

BENCHMARK(Takes_Fold16ChannelTakeToOneInput)->Unit(benchmark::kMillisecond)->Iterations(2);
