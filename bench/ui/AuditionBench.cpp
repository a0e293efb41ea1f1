// The browser's audition: an uncached 10 s WAV from the request until it is
// loaded in the audition player (decode, loop tempo, peaks), against 80 ms;
// the beat-grid analysis of 64 s of mono audio against 100 ms.
// budget_ratio >= 1: within budget.
#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"
#include "ui/browser/AuditionBar.h"
#include "ui/browser/BeatGrid.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

// Returns interleaved silence with a short decaying 1500 Hz burst on each beat, the same in every
// channel.
std::vector<float> clicks(double bpm, double seconds, int rate, int channels)
{
    std::vector<float> s(std::size_t(seconds * rate) * std::size_t(channels), 0.0f);
    const std::size_t frames = s.size() / std::size_t(channels);
    for (int k = 0;; ++k) {
        // Computed from the beat number and not by adding up a rounded step, so the error stays
        // within half a frame: at 124 BPM beats 1 and 2 fall on frames 21339 and 42677.
        const std::size_t at = std::size_t(std::llround(k * 60.0 / bpm * rate));
        if (at >= frames)
            break;
        // A burst lasts 10 ms, 441 frames at 44.1 kHz, and is cut short where the buffer ends.
        for (int i = 0; i < rate / 100 && at + std::size_t(i) < frames; ++i)
            for (int c = 0; c < channels; ++c)
                s[(at + std::size_t(i)) * std::size_t(channels) + std::size_t(c)] =
                    float(0.7 * std::exp(-i / (0.002 * rate)) * std::sin(2.0 * M_PI * 1500.0 * i / rate));
    }
    return s;
}

void Audition_Uncached10sWav(benchmark::State& state)
{
    BenchApplication app;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("groove.wav"));
    SF_INFO info {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    if (!sf) {
        state.SkipWithError("could not write the fixture");
        return;
    }
    const std::vector<float> s = clicks(124, 10.0, 44100, 2);
    sf_writef_float(sf, s.data(), sf_count_t(s.size() / 2));
    sf_close(sf);
    // Stays true only if each iteration finishes its load.
    bool loaded = true;
    benchtimed::timed(state, 80.0, [&] {
        browsernav::AuditionBar bar; // a fresh bar: nothing cached
        bar.audition(path);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Events are pumped here because no event loop is running otherwise. The 10 s deadline
        // ends a load that never completes, which then shows as loaded = 0.
        while (bar.loadedPath() != path && std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        loaded = loaded && bar.loadedPath() == path;
    });
    state.counters["loaded"] = loaded ? 1 : 0;
}

void Audition_BeatGrid64s(benchmark::State& state)
{
    // A beat is 20671.875 frames here, so the clicks sit on rounded positions; 64 s hold 137 of
    // them.
    const std::vector<float> mono = clicks(128, 64.0, 44100, 1);
    beatgrid::BeatGridOptions o;
    // Keeps the result of the last run, so the check happens outside the timed body.
    double bpm = 0.0;
    benchtimed::timed(state, 100.0, [&] {
        const beatgrid::BeatGridResult r = beatgrid::estimateBeatGrid(mono.data(), std::int64_t(mono.size()), 44100, o);
        bpm = r.bpm;
    });
    // Half or double tempo, 64 or 256 BPM, counts as not found.
    state.counters["found"] = std::fabs(bpm - 128.0) < 0.5 ? 1 : 0;
}

} // namespace

BENCHMARK(Audition_Uncached10sWav)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Audition_BeatGrid64s)->Unit(benchmark::kMillisecond)->Iterations(5);
