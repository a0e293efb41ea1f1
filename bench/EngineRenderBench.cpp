// Offline render speed of a 64-track arrangement of audio clips at 48 kHz, with
// 1, 4 and 8 mix threads at 512- and 2048-frame blocks; and the same session
// read from WAV files, the reading counted. cpu_vs_1_thread is the process CPU
// of a render over that of the one-thread render of the same work; the
// one-thread render gives ns per clip frame beside a plain loop's (16-bit to
// float, gain ramp, pan, stereo sum over the same samples).
//
// Clips without level knots render a chunk of frames at a time (ClipPlayback.cpp):
// sample values first (SSE2, or AVX2 where the processor has it; resampled clips
// interpolate eight frames at a time from samples read one by one), then fades,
// gains, pans, sums and peaks over the run, every frame's operations in the frame
// rule's order, so the sums are the same to the bit (ClipPlaybackTest compares).
// Measured on this 15-core EPYC while other builds ran (load 16 to 25), the old
// and new programs side by side, one thread:
//   block  512: 350-360 ms before, 86-98 ms after (11.4 ns -> 2.8-3.2 ns per clip frame)
//   block 2048: 342-346 ms before, 75-89 ms after (11.1 ns -> 2.4-2.9 ns per clip frame)
// The plain scalar loop here takes 2.2 ns per clip frame at -O2 (it is not
// vectorised); what is left above it is the resampled half of the session and
// the per-block work outside the clips (about 14 us per block).
// Stream workers that find no item spin 20 us, then sleep on a futex word until
// the feeder publishes (it wakes as many as it has items beyond those the spinning
// workers take) or they are told to leave; the spin could not be tuned on the
// loaded machine (5, 20 and 300 us gave figures within the run-to-run spread).
// With 8 threads at load 7: block 512 38 ms (vs_1_thread 2.2, cpu_vs_1_thread
// 1.7), block 2048 18 ms (4.2, 1.5), against 61 ms for both before. The render
// thread's own work per block (windows, selection, building and checking the
// stream's blocks, the master stage: about 14 us) now bounds the speed-up at
// 512 frames, since the clips themselves take 2.5-3 ns per frame.
#include <benchmark/benchmark.h>

#include "engine/Engine.h"
#include "engine/clips/ClipReader.h"

#include <sndfile.h>
#include <time.h>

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
constexpr double kClipFrames = kTracks * kSeconds * 48000; // every track plays throughout

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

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

/** Seconds of one render of the session with the given mix threads (and the
    process CPU seconds in *cpu); negative when refused. */
double timedRender(std::vector<float>& out, int block, int threads, double* cpu = nullptr)
{
    ::setenv("MORVELLAN_MIX_THREADS", std::to_string(threads).c_str(), 1);
    const double c0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = renderSession(out, block);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (cpu)
        *cpu = processCpuSeconds() - c0;
    ::unsetenv("MORVELLAN_MIX_THREADS");
    return ok ? seconds : -1.0;
}

/** Seconds per clip frame of a plain loop over the session's samples at the engine
    rate: 16-bit to float, a gain ramp, pan and a stereo sum, block by block. */
double plainLoopSecondsPerClipFrame(int block)
{
    std::vector<std::vector<std::int16_t>> data;
    std::vector<int> channels;
    for (int track = 0; track < kTracks; ++track) {
        TrackSource t = trackSource(track);
        t.rate = 48000;
        t.frames = 48000 * 5 / 2;
        data.push_back(trackSamples(t));
        channels.push_back(t.channels);
    }
    std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
    const int frames = 48000 * 5 / 2;
    double best = 1e9;
    for (int pass = 0; pass < 3; ++pass) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int first = 0; first + block <= frames; first += block) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            for (int track = 0; track < kTracks; ++track) {
                const std::int16_t* d = data[static_cast<std::size_t>(track)].data();
                const int ch = channels[static_cast<std::size_t>(track)];
                const float g0 = 0.5f, dg = 1e-6f, pl = 0.7f, pr = 0.6f;
                for (int s = 0; s < block; ++s) {
                    const std::size_t i = static_cast<std::size_t>(first + s) * ch;
                    const float g = (g0 + dg * static_cast<float>(s)) * (1.0f / 32767.0f);
                    left[static_cast<std::size_t>(s)] += d[i] * g * pl;
                    right[static_cast<std::size_t>(s)] += d[i + static_cast<std::size_t>(ch - 1)] * g * pr;
                }
            }
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best / (static_cast<double>(kTracks) * (frames / block) * block);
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
    double bestCpu = 1e9;
    double bestOneThread = 1e9;
    double bestOneThreadCpu = 1e9;
    for (auto _ : state) {
        double cpu = 0;
        const double seconds = timedRender(out, block, threads, &cpu);
        if (seconds < 0) {
            state.SkipWithError("render refused");
            break;
        }
        best = std::min(best, seconds);
        bestCpu = std::min(bestCpu, cpu);
        rendered += kSeconds;
        if (threads > 1) {
            state.PauseTiming();
            double oneCpu = 0;
            const double one = timedRender(out, block, 1, &oneCpu);
            if (one > 0) {
                bestOneThread = std::min(bestOneThread, one);
                bestOneThreadCpu = std::min(bestOneThreadCpu, oneCpu);
            }
            state.ResumeTiming();
        }
    }
    if (rendered <= 0)
        return;
    state.counters["x_realtime"] = benchmark::Counter(rendered, benchmark::Counter::kIsRate);
    state.counters["best_x_realtime"] = kSeconds / best;
    if (threads > 1 && bestOneThread < 1e9) {
        state.counters["vs_1_thread"] = bestOneThread / best;
        state.counters["cpu_vs_1_thread"] = bestCpu / bestOneThreadCpu;
    }
    if (threads == 1) {
        state.counters["ns_per_clip_frame"] = 1e9 * best / kClipFrames;
        state.counters["plain_loop_ns_per_clip_frame"] = 1e9 * plainLoopSecondsPerClipFrame(block);
    }
    ::setenv("MORVELLAN_MIX_THREADS", std::to_string(threads).c_str(), 1);
    reportThreads(state);
    ::unsetenv("MORVELLAN_MIX_THREADS");
}

/** Opens the files, renders while the reader thread reads ahead, and lets the clips go:
    seconds (process CPU seconds in *cpu), negative when refused. */
double wavRender(const std::vector<std::string>& paths, std::vector<float>& out, int block, int threads, double* cpu)
{
    ::setenv("MORVELLAN_MIX_THREADS", std::to_string(threads).c_str(), 1);
    const double c0 = processCpuSeconds();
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
    const bool ok = renderSession(out, block);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    *cpu = processCpuSeconds() - c0;
    engine::clearArrangementClips();
    ::unsetenv("MORVELLAN_MIX_THREADS");
    return ok ? seconds : -1.0;
}

// Each iteration opens the files, renders while the reader thread reads ahead, and lets
// the clips go; then, not timed, the same with one mix thread; then, not timed, the same session renders from memory, so memory_ratio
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
    double bestCpu = 1e9;
    double bestMemory = 1e9;
    double bestOneThread = 1e9;
    double bestOneThreadCpu = 1e9;
    for (auto _ : state) {
        double cpu = 0;
        const double seconds = wavRender(paths, out, block, threads, &cpu);
        if (seconds < 0) {
            state.SkipWithError("render refused");
            break;
        }
        best = std::min(best, seconds);
        bestCpu = std::min(bestCpu, cpu);
        rendered += kSeconds;
        state.PauseTiming();
        double oneCpu = 0;
        const double one = wavRender(paths, out, block, 1, &oneCpu);
        if (one > 0) {
            bestOneThread = std::min(bestOneThread, one);
            bestOneThreadCpu = std::min(bestOneThreadCpu, oneCpu);
        }
        useMemoryClips();
        const double memory = timedRender(out, block, threads);
        if (memory > 0)
            bestMemory = std::min(bestMemory, memory);
        state.ResumeTiming();
    }
    if (rendered <= 0)
        return;
    state.counters["x_realtime"] = benchmark::Counter(rendered, benchmark::Counter::kIsRate);
    state.counters["best_x_realtime"] = kSeconds / best;
    if (bestMemory < 1e9)
        state.counters["memory_ratio"] = best / bestMemory;
    if (threads > 1 && bestOneThread < 1e9) {
        state.counters["vs_1_thread"] = bestOneThread / best;
        state.counters["cpu_vs_1_thread"] = bestCpu / bestOneThreadCpu;
    }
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
