// Clip render back end: Beats and Tones renders of a 5-minute stereo clip, the
// first preview through the render service, the import converter's AVX kernel
// against its scalar loop, and onsets and transients on a 5-minute file.
// Each reports its ratio to the budget (budget_ratio >= 1 meets it).
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/editors/cliprender/ClipStretchJob.h"
#include "ui/editors/cliprender/ImportResampler.h"
#include "ui/editors/cliprender/OnsetDetection.h"
#include "ui/editors/cliprender/TransientDetection.h"

#include "bench/BenchApplication.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 44100;

// A tone with a drum-like click every half second: something to keep and something to stretch.
std::vector<float> monoClip(double seconds)
{
    std::vector<float> v(static_cast<std::size_t>(seconds * kRate));
    // A fixed seed gives the same noise in each run, so results can be compared.
    unsigned x = 7;
    for (std::size_t i = 0; i < v.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // k counts frames since the last half second (22,050 frames). The click lasts 2,000 frames
        // and its envelope falls from 0.6 to about 0.22 at k = 300. The noise lies within 0.5 of
        // zero, so click and tone together stay below 0.3 + 0.25 = 0.55.
        const std::size_t k = i % (kRate / 2);
        const float click = k < 2000 ? 0.6f * std::exp(-float(k) / 300.0f) * (float(x >> 8) / float(1 << 24) - 0.5f) : 0.0f;
        v[i] = 0.25f * float(std::sin(2.0 * M_PI * 220.0 * double(i) / kRate)) + click;
    }
    return v;
}

// Writes each mono sample to both channels, interleaved. The input must stay within -1 to 1 to fit
// 16 bits; the 0.55 peak of monoClip becomes about 18,022.
std::shared_ptr<const std::vector<std::int16_t>> stereoPcm(const std::vector<float>& mono)
{
    auto pcm = std::make_shared<std::vector<std::int16_t>>(mono.size() * 2);
    for (std::size_t i = 0; i < mono.size(); ++i)
        (*pcm)[2 * i] = (*pcm)[2 * i + 1] = std::int16_t(std::lrint(mono[i] * 32767.0f));
    return pcm;
}

const std::shared_ptr<const std::vector<std::int16_t>>& fiveMinutes()
{
    // Built on the first call and then shared by the benchmarks that ask for it: 13,230,000
    // frames, or about 53 MB of samples. Callers fetch it before they start timing.
    static const auto pcm = stereoPcm(monoClip(300.0));
    return pcm;
}

void ClipRender_StretchFiveMinutes(benchmark::State& state)
{
    const int mode = int(state.range(0));
    // The second argument is the length in percent: 125 gives 1.25 and so 16,537,500 output frames
    // from 13,230,000.
    const double ratio = double(state.range(1)) / 100.0;
    clipstretch::Params p;
    p.audio = fiveMinutes();
    p.channels = 2;
    p.sampleRate = kRate;
    p.sourceFrames = int(p.audio->size() / 2);
    p.outputFrames = int(p.sourceFrames * ratio);
    p.mode = mode;
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto out = clipstretch::renderClip(p);
        benchmark::DoNotOptimize(out.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Speed is measured on the output's length, not the source's. At 125 percent the output lasts
    // 375 s, so a mean render of 50 s is 7.5 times real time and a budget_ratio of 1.875.
    const double realtime = double(p.outputFrames) / kRate / (seconds / double(state.iterations()));
    state.counters["realtime_x"] = realtime;
    state.counters["budget_ratio"] = realtime / 4.0; // at least 4x real time
}

// Measures the time from a request to the listener's first call, with a new service each round,
// and reports the slowest round.
void ClipRender_FirstPreview(benchmark::State& state)
{
    const BenchApplication benchApp;
    double worst = 0.0;
    for (auto _ : state) {
        ClipRenderService service(3);
        clipstretch::Params p;
        p.audio = stereoPcm(monoClip(120.0)); // a fresh source each round: no cache hit
        p.channels = 2;
        p.sampleRate = kRate;
        p.sourceFrames = int(p.audio->size() / 2);
        p.outputFrames = int(p.sourceFrames * 1.25);
        p.mode = clipstretch::Beats;
        p.focusFrame = kRate * 30;
        // The key has to be made before the request, which moves the parameters away.
        const auto key = clipstretch::makeKey(p);
        QElapsedTimer timer;
        double firstHeard = -1.0;
        // The listener may be called more than once for a request; the negative start value makes
        // only the first call count.
        service.setListener([&](const clipstretch::Key&) {
            if (firstHeard < 0.0)
                firstHeard = timer.nsecsElapsed() / 1e9;
        });
        // Started only now, so that making the source and its key is not part of first_preview_s.
        timer.start();
        service.request(key, std::move(p), 1);
        // No event loop runs here, so events are processed by hand until the listener has been
        // called, for 60 s at most.
        while (firstHeard < 0.0 && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        worst = std::max(worst, firstHeard);
        // The listener refers to timer and firstHeard, which are destroyed before the service
        // because they are declared after it. The service is therefore shut down while both still
        // exist.
        service.shutDown(60000);
    }
    state.counters["first_preview_s"] = worst;
    state.counters["budget_ratio"] = worst > 0.0 ? 1.0 / worst : 0.0; // within 1 s
}

// Renders just the preview part directly, without the service, its events or its cache. It sets no
// counters; the benchmark's own time is the result.
void ClipRender_PreviewWindow(benchmark::State& state)
{
    clipstretch::Params p;
    p.audio = fiveMinutes();
    p.channels = 2;
    p.sampleRate = kRate;
    // Only the first 96 s of the shared five-minute clip count as the source.
    p.sourceFrames = kRate * 96;
    p.outputFrames = int(p.sourceFrames * 1.25);
    p.mode = clipstretch::Beats;
    p.focusFrame = kRate * 30;
    clipstretch::Params preview;
    std::int32_t start = 0, lead = 0;
    // Derives the smaller job from the full one once, outside the loop, so only the render is
    // timed.
    clipstretch::previewParams(p, preview, start, lead);
    for (auto _ : state) {
        auto out = clipstretch::renderClip(preview);
        benchmark::DoNotOptimize(out.data());
    }
}

void ClipRender_ImportConvertAvx(benchmark::State& state)
{
    // monoClip counts its seconds at 44.1 kHz, so the length is scaled up to get about 2,880,000
    // samples, which convert to about 2,646,000.
    const auto src = monoClip(60.0 * 48000.0 / kRate); // 60 s at 48 kHz
    const PolyphaseFilter f = PolyphaseFilter::design(48000, kRate);
    const int out = int(std::lround(double(src.size()) * kRate / 48000.0));
    std::vector<float> dst(static_cast<std::size_t>(out));
    // Selects the kernel for the whole process, then times one conversion of the full clip with
    // it. Both kernels share the same filter, source and destination.
    auto timeWith = [&](PolyphaseKernel k) {
        setPolyphaseKernel(k);
        const auto start = std::chrono::steady_clock::now();
        f.process(src.data(), int(src.size()), dst.data(), 0, out);
        benchmark::DoNotOptimize(dst.data());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double scalar = 0.0, avx = 0.0;
    for (auto _ : state) {
        scalar += timeWith(PolyphaseKernel::Scalar);
        // Without AVX the scalar loop runs twice, so the speedup is near 1 and budget_ratio near
        // 0.5.
        avx += timeWith(polyphaseAvxAvailable() ? PolyphaseKernel::Avx : PolyphaseKernel::Scalar);
    }
    // The choice outlives this function, so automatic selection is put back for whatever runs
    // next.
    setPolyphaseKernel(PolyphaseKernel::Auto);
    const double speedup = scalar / avx;
    state.counters["avx_speedup"] = speedup;
    state.counters["budget_ratio"] = speedup / 2.0; // at least twice the scalar path
    // avx is the sum over all iterations: a mean of 26.46 ms for 2,646,000 output samples is 10 ns
    // each.
    state.counters["ns_per_sample"] = avx / double(state.iterations()) / out * 1e9;
}

void ClipRender_OnsetsAndTransients(benchmark::State& state)
{
    static const auto mono = monoClip(300.0);
    double onsets = 0.0, transients = 0.0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        auto on = detectOnsets(mono.data(), std::int64_t(mono.size()), kRate);
        benchmark::DoNotOptimize(on.data());
        // This one reading ends the onset time and starts the transient time.
        auto t1 = std::chrono::steady_clock::now();
        auto hits = detectTransients(mono.data(), std::int64_t(mono.size()), kRate, { 0.5, 45.0, 0, 350.0 });
        benchmark::DoNotOptimize(hits.data());
        auto t2 = std::chrono::steady_clock::now();
        onsets += std::chrono::duration<double>(t1 - t0).count();
        transients += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["onsets_realtime_x"] = 300.0 / (onsets / n);
    state.counters["transients_realtime_x"] = 300.0 / (transients / n);
    // The slower of the two detectors decides. At 200 times real time each may take 1.5 s for the
    // 300 s clip.
    state.counters["budget_ratio"] = std::min(300.0 / (onsets / n), 300.0 / (transients / n)) / 200.0;
}

} // namespace

// Each pair is the stretch mode and the length in percent. One iteration is enough for such long
// renders, and wall time is reported.
BENCHMARK(ClipRender_StretchFiveMinutes)
    ->Args({ clipstretch::Beats, 80 })
    ->Args({ clipstretch::Beats, 125 })
    ->Args({ clipstretch::Tones, 80 })
    ->Args({ clipstretch::Tones, 125 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// Wall time is used because the waiting thread's own processor time would not show how long the
// preview took.
BENCHMARK(ClipRender_FirstPreview)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClipRender_PreviewWindow)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ClipRender_ImportConvertAvx)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ClipRender_OnsetsAndTransients)->Iterations(3)->Unit(benchmark::kMillisecond);
