// Offline render speed of a 64-track arrangement of audio clips at 48 kHz, with
// 1, 4 and 8 mix threads at 512- and 2048-frame blocks; and the same session
// read from WAV files, the reading counted.
#include <benchmark/benchmark.h>

#include "engine/Engine.h"
#include "engine/clips/ClipReader.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kTracks = 64;
constexpr double kSeconds = 10.0;

struct TrackSource {
    int rate = 48000;
    int channels = 1;
    int frames = 0;
    double hz = 110.0;
};

TrackSource trackSource(int track)
{
    TrackSource t;
    t.rate = track % 2 ? 44100 : 48000; // half resampled
    t.channels = 1 + track % 2;
    t.frames = t.rate * 5 / 2;
    t.hz = 110.0 + track * 7;
    return t;
}

std::vector<std::int16_t> trackSamples(const TrackSource& t)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(t.frames) * t.channels);
    for (int i = 0; i < t.frames; ++i)
        for (int c = 0; c < t.channels; ++c)
            samples[static_cast<std::size_t>(i) * t.channels + c] =
                static_cast<std::int16_t>(3000.0 * std::sin(2.0 * M_PI * (t.hz + c) * i / t.rate));
    return samples;
}

/** Four 2.5 s clips per track over 10 s, with fades; the mixer pans the tracks. */
void stageTrack(int track, const std::shared_ptr<const engine::ClipSampleData>& data, const TrackSource& t)
{
    engine::ClipSettings s;
    s.fadeInSeconds = 0.05;
    s.fadeOutSeconds = 0.2;
    for (int k = 0; k < 4; ++k)
        engine::stageArrangementClip(track, k * 2.5, data, t.channels, t.rate, -1, s, 1.0, 0.0, track * 4 + k + 1,
                                     nullptr);
}

void setUpEngine()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ::unsetenv("MORVELLAN_OFFLINE_BLOCK"); // the render takes the device block, set per benchmark
    audiodev::startRenderOnly(48000, 512);
    engine::setMasterVolume(1.0f);
    engine::setChannelCount(kTracks);
    for (int track = 0; track < kTracks; ++track) {
        engine::setChannelVolume(track, 0.5f);
        engine::setChannelPan(track, (track % 9 - 4) / 4.0f);
    }
}

void useMemoryClips()
{
    static std::vector<std::shared_ptr<const engine::ClipSampleData>> data;
    if (data.empty())
        for (int track = 0; track < kTracks; ++track) {
            auto d = std::make_shared<engine::ClipSampleData>();
            d->samples = trackSamples(trackSource(track));
            data.push_back(std::move(d));
        }
    engine::beginClipListUpdate();
    for (int track = 0; track < kTracks; ++track)
        stageTrack(track, data[static_cast<std::size_t>(track)], trackSource(track));
    engine::commitClipList();
}

/** The tracks as 16-bit WAV files in a private folder, written once. */
struct WavFolder {
    std::string dir;
    std::vector<std::string> paths;
    ~WavFolder()
    {
        for (const std::string& p : paths)
            ::unlink(p.c_str());
        if (!dir.empty())
            ::rmdir(dir.c_str());
    }
};

const std::vector<std::string>& wavFiles()
{
    static WavFolder folder;
    std::vector<std::string>& paths = folder.paths;
    if (!folder.dir.empty())
        return paths;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvellan-bench-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return paths;
    folder.dir = pattern;
    for (int track = 0; track < kTracks; ++track) {
        const TrackSource t = trackSource(track);
        const std::string path = pattern + "/track" + std::to_string(track) + ".wav";
        SF_INFO info {};
        info.samplerate = t.rate;
        info.channels = t.channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!f)
            break;
        paths.push_back(path);
        const std::vector<std::int16_t> samples = trackSamples(t);
        sf_writef_short(f, samples.data(), t.frames);
        sf_close(f);
    }
    static const std::vector<std::string> none;
    return static_cast<int>(paths.size()) == kTracks ? paths : none;
}

/** Renders the session; a stopped device block of `block` frames first sets the render's block. */
bool renderSession(std::vector<float>& out, int block)
{
    engine::audioCallback(nullptr, out.data(), static_cast<unsigned long>(block), nullptr, 0, nullptr);
    if (!engine::beginOfflineRender(0.0, kSeconds, 0.0, false))
        return false;
    while (engine::renderOffline(out.data(), 8192) > 0) {
    }
    engine::finishOfflineRender();
    return true;
}

void reportThreads(benchmark::State& state)
{
    state.counters["mix_threads"] = engine::offlineMixThreadCount();
    state.counters["block"] = engine::offlineRenderBlockFrames();
    state.counters["cores"] = engine::physicalCoreCount();
}

/** Seconds of one render of the session with the given mix threads; negative when refused. */
double timedRender(std::vector<float>& out, int block, int threads)
{
    ::setenv("MORVELLAN_MIX_THREADS", std::to_string(threads).c_str(), 1);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = renderSession(out, block);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ::unsetenv("MORVELLAN_MIX_THREADS");
    return ok ? seconds : -1.0;
}

// On a shared machine the load changes from one run to the next, so the speed-up
// compares the best render with N threads to the best one-thread render made
// between them (not timed), rather than figures taken minutes apart.
void BM_OfflineRender64Tracks(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    setUpEngine();
    useMemoryClips();
    std::vector<float> out(2 * 8192); // at least one block
    double rendered = 0;
    double best = 1e9;
    double bestOneThread = 1e9;
    for (auto _ : state) {
        const double seconds = timedRender(out, block, threads);
        if (seconds < 0) {
            state.SkipWithError("render refused");
            break;
        }
        best = std::min(best, seconds);
        rendered += kSeconds;
        if (threads > 1) {
            state.PauseTiming();
            const double one = timedRender(out, block, 1);
            if (one > 0)
                bestOneThread = std::min(bestOneThread, one);
            state.ResumeTiming();
        }
    }
    if (rendered <= 0)
        return;
    state.counters["x_realtime"] = benchmark::Counter(rendered, benchmark::Counter::kIsRate);
    state.counters["best_x_realtime"] = kSeconds / best;
    if (threads > 1 && bestOneThread < 1e9)
        state.counters["vs_1_thread"] = bestOneThread / best;
    ::setenv("MORVELLAN_MIX_THREADS", std::to_string(threads).c_str(), 1);
    reportThreads(state);
    ::unsetenv("MORVELLAN_MIX_THREADS");
}

// Each iteration opens the files, renders while the reader thread reads ahead, and lets
// the clips go; then, not timed, the same session renders from memory, so memory_ratio
// compares best with best of renders made side by side.
void BM_OfflineRender64TracksFromWav(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    setUpEngine();
    const std::vector<std::string>& paths = wavFiles();
    if (paths.empty()) {
        state.SkipWithError("cannot write the WAV files");
        return;
    }
    std::vector<float> out(2 * 8192); // at least one block
    double rendered = 0;
    double best = 1e9;
    double bestMemory = 1e9;
    for (auto _ : state) {
        ::setenv("MORVELLAN_MIX_THREADS", std::to_string(threads).c_str(), 1);
        const auto t0 = std::chrono::steady_clock::now();
        engine::beginClipListUpdate();
        for (int track = 0; track < kTracks; ++track) {
            const engine::ClipFile file = engine::openClipFile(paths[static_cast<std::size_t>(track)]);
            TrackSource t = trackSource(track);
            t.channels = file.channels;
            t.rate = file.sampleRate;
            if (file.data)
                stageTrack(track, file.data, t);
        }
        engine::commitClipList();
        if (!renderSession(out, block)) {
            state.SkipWithError("render refused");
            break;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        rendered += kSeconds;
        engine::clearArrangementClips();
        state.PauseTiming();
        useMemoryClips();
        const double memory = timedRender(out, block, threads);
        if (memory > 0)
            bestMemory = std::min(bestMemory, memory);
        state.ResumeTiming();
    }
    ::unsetenv("MORVELLAN_MIX_THREADS");
    if (rendered <= 0)
        return;
    state.counters["x_realtime"] = benchmark::Counter(rendered, benchmark::Counter::kIsRate);
    state.counters["best_x_realtime"] = kSeconds / best;
    if (bestMemory < 1e9)
        state.counters["memory_ratio"] = best / bestMemory;
    ::setenv("MORVELLAN_MIX_THREADS", std::to_string(threads).c_str(), 1);
    reportThreads(state);
    ::unsetenv("MORVELLAN_MIX_THREADS");
}

} // namespace

BENCHMARK(BM_OfflineRender64Tracks)
    ->ArgNames({ "threads", "block" })
    ->Args({ 1, 512 })
    ->Args({ 4, 512 })
    ->Args({ 8, 512 })
    ->Args({ 1, 2048 })
    ->Args({ 4, 2048 })
    ->Args({ 8, 2048 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_OfflineRender64TracksFromWav)
    ->ArgNames({ "threads", "block" })
    ->Args({ 8, 512 })
    ->Args({ 8, 2048 })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
