// The tuner and Elsewhere: audio cost per 128-frame block at 48 kHz against a
// budget of 2 % of the block's duration, Elsewhere's analysis refresh against a
// quarter of a 60 Hz frame, and one tuner editor frame against 2 ms. Each
// reports budget_fraction (below 1 is within budget).
#include "mvp/elsewhere/DeviceSimulator.h"
#include "mvp/elsewhere/ElsewhereAnalysis.h"
#include "mvp/tuner/PitchDetector.h"
#include "mvp/tuner/TunerPlugin.h"
#include "mvp/tuner/editor/TunerEditor.h"

#include "bench/BenchApplication.h"

#include <QPixmap>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// Measures audio and editor work by summing the seconds timed() returns around the measured call,
// then dividing the mean per iteration by a budget in seconds. signal() gives the three audio
// benchmarks repeatable input, while the editor benchmark writes the engine's published frequency
// directly. Fixtures and the state changes between iterations run outside timed(), so they stay
// out of budget_fraction whatever the library's own clock shows.
constexpr double kRate = 48000.0;
constexpr int kBlock = 128;

// Adds uniform noise of at most 0.05 to a 110 Hz sine of amplitude 0.4, so samples stay within
// about 0.45. The same seed repeats the same noise; different seeds keep left and right from being
// identical.
std::vector<float> signal(std::size_t n, unsigned seed)
{
    std::mt19937 mt(seed);
    std::uniform_real_distribution<float> d(-0.05f, 0.05f);
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = 0.4f * float(std::sin(2.0 * M_PI * 110.0 * double(i) / kRate)) + d(mt);
    return v;
}

template <typename Fn>
double timed(Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TunerElsewhere_TunerBlock(benchmark::State& state)
{
    mvtu::TunerEngine engine;
    engine.configure(kRate);
    const auto in = signal(kRate, 1);
    std::vector<float> out(2 * kBlock);
    std::size_t at = 0;
    double seconds = 0;
    for (auto _ : state) {
        seconds += timed([&] { engine.process(in.data() + at, in.data() + at, out.data(), out.data() + kBlock, kBlock); });
        benchmark::DoNotOptimize(out.data());
        // The modulus is 48000 - 128 = 47872, which is 374 blocks, so the offset returns to 0
        // after 47744 and no block reads past the buffer.
        at = (at + kBlock) % (in.size() - kBlock);
    }
    // The budget is 0.02 * 128 / 48000 s, about 53.3 µs, so a mean block of 26.7 µs reports 0.5.
    state.counters["budget_fraction"] = seconds / double(state.iterations()) / (0.02 * kBlock / kRate);
}

void TunerElsewhere_PhoneMidFade(benchmark::State& state)
{
    auto sim = std::make_unique<mvew::DeviceSimulator>();
    sim->setSampleRate(kRate);
    const auto l = signal(4096, 2), r = signal(4096, 3);
    std::vector<float> ol(kBlock), orr(kBlock);
    double seconds = 0;
    int device = 3;
    for (auto _ : state) {
        // Every block starts a fresh crossfade into the Phone speaker, so each
        // measured block runs both chains.
        state.PauseTiming();
        sim->setParameter(mvew::ParamDevice, float(device));
        sim->process(l.data(), r.data(), ol.data(), orr.data(), kBlock, false);
        sim->setParameter(mvew::ParamDevice, 0.f);
        state.ResumeTiming();
        // The sum covers this call alone; the block that first moves the simulator to device 3 or
        // 4 is left out.
        seconds += timed([&] { sim->process(l.data() + 256, r.data() + 256, ol.data(), orr.data(), kBlock, false); });
        benchmark::DoNotOptimize(ol.data());
        device = device == 3 ? 4 : 3;
    }
    state.counters["budget_fraction"] = seconds / double(state.iterations()) / (0.02 * kBlock / kRate);
}

void TunerElsewhere_AnalysisRefresh(benchmark::State& state)
{
    auto sim = std::make_unique<mvew::DeviceSimulator>();
    sim->setSampleRate(kRate);
    const auto l = signal(2048, 4);
    std::vector<float> out(2048);
    mvew::ElsewhereAnalysis analysis;
    // The first refresh runs before the loop, so any one-time setup it does stays out of the sum.
    analysis.refresh(sim.get(), 0);
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Five blocks of 2048 put 10240 samples, about 213 ms of audio, through the simulator
        // before each measured refresh.
        for (int i = 0; i < 5; ++i)
            sim->process(l.data(), l.data(), out.data(), out.data(), 2048, false);
        state.ResumeTiming();
        seconds += timed([&] { analysis.refresh(sim.get(), 0); });
    }
    state.counters["budget_fraction"] = seconds / double(state.iterations()) / (0.25 * 0.0167);
}

void TunerElsewhere_TunerEditorFrame(benchmark::State& state)
{
    const BenchApplication app;
    auto* plugin = new mvtu::TunerPlugin(nullptr);
    plugin->prepare(kRate, 2048);
    plugin->setParameter(mvtu::ParamInstrument, 1.f);
    auto* editor = static_cast<mvtu::TunerEditor*>(plugin->createEditor(nullptr));
    QPixmap target(760, 440);
    editor->render(&target); // face and lamps cached
    double seconds = 0;
    float f = 110.f;
    for (auto _ : state) {
        // Alternating 110 and 111 Hz gives each tick a reading that differs from the one before,
        // so an unchanged value is not what gets measured.
        plugin->engine().publishedFrequency = f;
        f = f == 110.f ? 111.f : 110.f;
        seconds += timed([&] {
            editor->tick();
            editor->render(&target);
        });
    }
    state.counters["budget_fraction"] = seconds / double(state.iterations()) / 0.002;
    plugin->destroy();
}

} // namespace

BENCHMARK(TunerElsewhere_TunerBlock);
BENCHMARK(TunerElsewhere_PhoneMidFade);
BENCHMARK(TunerElsewhere_AnalysisRefresh)->Iterations(50);
BENCHMARK(TunerElsewhere_TunerEditorFrame)->Iterations(100);
