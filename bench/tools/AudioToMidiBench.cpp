// Audio to MIDI: a minute of audio transcribed on one thread and on every
// thread, and the convolution's AVX2 row kernel against the SSE one.
// Each reports its ratio to the budget (budget_ratio >= 1 meets it).
#include "tools/audiotomidi/Graph.h"
#include "tools/audiotomidi/Kernels.h"
#include "tools/audiotomidi/Transcription.h"

#include "platform/CpuFeatures.h"
#include "platform/WorkerCount.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kSeconds = 60.0;
constexpr int kRate = 44100;

// A chord that changes every half second over a little noise.
const std::vector<float>& minute()
{
    static const std::vector<float> v = [] {
        std::vector<float> a(std::size_t(kSeconds * kRate));
        std::mt19937 rng(3);
        std::normal_distribution<float> noise(0.0f, 0.01f);
        const int roots[] = { 48, 53, 55, 50, 57, 52 };
        for (std::size_t i = 0; i < a.size(); ++i) {
            const double t = double(i) / kRate;
            const int root = roots[int(t * 2.0) % 6];
            double s = 0.0;
            for (int step : { 0, 4, 7, 12 })
                s += 0.12 * std::sin(2.0 * M_PI * 440.0 * std::pow(2.0, (root + step - 69) / 12.0) * t);
            a[i] = float(s * std::exp(-3.0 * std::fmod(t, 0.5))) + noise(rng);
        }
        return a;
    }();
    return v;
}

double transcribeSeconds(int threads)
{
    a2m::Options o;
    o.mode = a2m::Keys;
    o.threads = threads;
    const std::vector<float>& audio = minute();
    const auto start = std::chrono::steady_clock::now();
    const a2m::Result r = a2m::transcribe(audio.data(), std::int64_t(audio.size()), 1, kRate, o, {});
    benchmark::DoNotOptimize(r.notes.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void AudioToMidi_Transcribe(benchmark::State& state)
{
    if (!a2m::embeddedModel()) {
        for (auto _ : state) {
        }
        state.SetLabel("no embedded model (make setup): not measured");
        state.counters["budget_ratio"] = 1.0;
        return;
    }
    double one = 0.0, all = 0.0;
    for (auto _ : state) {
        one += transcribeSeconds(1);
        all += transcribeSeconds(0);
    }
    const double n = double(state.iterations());
    const double realtime = kSeconds / (one / n);
    const double speedup = one / all;
    const int cores = platform::availableCores();
    state.counters["one_thread_realtime_x"] = realtime;
    state.counters["all_threads_speedup"] = speedup;
    state.counters["cores"] = cores;
    // At least 4x real time on one thread and 3x faster again on every thread
    // (held to what the cores allow on a smaller machine).
    state.counters["budget_ratio"] = std::min(realtime / 4.0, speedup / std::min(3.0, 0.75 * cores));
}

void AudioToMidi_ConvRowKernel(benchmark::State& state)
{
    // The note branch's 7 x 7 filters over a window's harmonic stack, unit stride.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    a2m::Tensor x = a2m::makeTensor(0, { 1, 8, 172, 264 }), w = a2m::makeTensor(0, { 32, 8, 7, 7 });
    for (float& v : x.floatData)
        v = d(rng);
    for (float& v : w.floatData)
        v = d(rng);
    auto timeWith = [&](int kernel) {
        a2m::forceRowKernel(kernel);
        a2m::Tensor out;
        const auto start = std::chrono::steady_clock::now();
        a2m::conv2d(x, w, nullptr, { 1, 1 }, { 3, 3, 3, 3 }, out);
        benchmark::DoNotOptimize(out.floatData.data());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double sse = 0.0, avx2 = 0.0;
    for (auto _ : state) {
        sse += timeWith(2);
        avx2 += timeWith(platform::cpuHasAvx2Fma() ? 1 : 2);
    }
    a2m::forceRowKernel(0);
    const double speedup = sse / avx2;
    state.counters["avx2_speedup"] = speedup;
    if (!platform::cpuHasAvx2Fma()) {
        state.SetLabel("no AVX2 + FMA here: SSE only");
        state.counters["budget_ratio"] = 1.0;
        return;
    }
    state.counters["budget_ratio"] = speedup / 2.0; // at least twice the SSE kernel
}

} // namespace

BENCHMARK(AudioToMidi_Transcribe)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(AudioToMidi_ConvRowKernel)->Iterations(5)->Unit(benchmark::kMillisecond);
