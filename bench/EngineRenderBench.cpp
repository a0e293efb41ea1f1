// Offline render speed of a 64-track arrangement of audio clips at 48 kHz.
#include <benchmark/benchmark.h>

#include "engine/Engine.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::shared_ptr<const engine::ClipSampleData> benchClip(int rate, double hz, int frames, int channels)
{
    auto data = std::make_shared<engine::ClipSampleData>();
    data->samples.resize(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data->samples[static_cast<std::size_t>(i) * channels + c] =
                static_cast<std::int16_t>(3000.0 * std::sin(2.0 * M_PI * (hz + c) * i / rate));
    return data;
}

void setUpArrangement()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ::setenv("MORVELLAN_OFFLINE_BLOCK", "512", 0);
    audiodev::startRenderOnly(48000, 512);
    engine::setMasterVolume(1.0f);
    engine::setChannelCount(64);
    engine::beginClipListUpdate();
    // 64 tracks, each with four 2.5 s clips over 10 s; half at 44.1 kHz (resampled), fades and pans.
    for (int track = 0; track < 64; ++track) {
        engine::setChannelVolume(track, 0.5f);
        engine::setChannelPan(track, (track % 9 - 4) / 4.0f);
        const int rate = track % 2 ? 44100 : 48000;
        const int channels = 1 + track % 2;
        auto data = benchClip(rate, 110.0 + track * 7, rate * 5 / 2, channels);
        engine::ClipSettings s;
        s.fadeInSeconds = 0.05;
        s.fadeOutSeconds = 0.2;
        for (int k = 0; k < 4; ++k)
            engine::stageArrangementClip(track, k * 2.5, data, channels, rate, -1, s, 1.0, 0.0, track * 4 + k + 1, nullptr);
    }
    engine::commitClipList();
}

void BM_OfflineRender64Tracks(benchmark::State& state)
{
    setUpArrangement();
    constexpr double kSeconds = 10.0;
    std::vector<float> out(2 * 8192);
    double rendered = 0;
    for (auto _ : state) {
        if (!engine::beginOfflineRender(0.0, kSeconds, 0.0, false)) {
            state.SkipWithError("render refused");
            break;
        }
        while (engine::renderOffline(out.data(), 8192) > 0) {
        }
        engine::finishOfflineRender();
        rendered += kSeconds;
    }
    state.counters["x_realtime"] = benchmark::Counter(rendered, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_OfflineRender64Tracks)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
