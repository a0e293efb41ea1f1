// The audio loader against its parts: ten minutes of 48 kHz stereo (WAV and
// FLAC) through audio::loadFile, next to the bare libsndfile decode plus the
// import converter per channel. budget_ratio >= 1 means the loader takes at
// most 1.5 times that. The encoder offset of 10 s of sound: budget_ratio >= 1
// means under a tenth of real time.
#include "ui/editors/cliprender/ImportResampler.h"
#include "ui/shared/AudioLoader.h"
#include "ui/mainwindow/media/EncoderOffset.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <random>

namespace {

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Writes the same seeded noise for each format, one second per block, so the WAV and FLAC runs
// decode the same signal. Returns false if the file cannot be opened.
bool writeNoise(const QString& path, int format, int seconds)
{
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = format;
    SNDFILE* sf = sf_open(path.toUtf8().constData(), SFM_WRITE, &info);
    if (!sf)
        return false;
    std::minstd_rand rng(7);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> block(48000 * 2);
    for (int s = 0; s < seconds; ++s) {
        for (float& v : block)
            v = dist(rng);
        // The count is in frames: 48,000 frames are the 96,000 floats of the block.
        sf_writef_float(sf, block.data(), 48000);
    }
    sf_close(sf);
    return true;
}

// The bare decode and the per-channel conversion to 44100 Hz.
double baselineMs(const QString& path)
{
    // The clock also covers the buffers and the filter design, not just decoding and filtering.
    const auto start = std::chrono::steady_clock::now();
    SF_INFO info {};
    SNDFILE* sf = sf_open(path.toUtf8().constData(), SFM_READ, &info);
    // Two samples per frame is fixed here and in the loop below, so the fixture has to stay
    // stereo.
    std::vector<float> all(std::size_t(info.frames) * 2);
    sf_readf_float(sf, all.data(), info.frames);
    sf_close(sf);
    const int F = int(info.frames);
    // 28,800,000 frames at 48 kHz become 26,460,000 at 44.1 kHz, the per-channel length the
    // loader's result is checked against.
    const int T = int(std::llround(F / (48000.0 / 44100.0)));
    const PolyphaseFilter filter = PolyphaseFilter::design(48000, 44100);
    std::vector<float> channel(static_cast<std::size_t>(F));
    std::vector<float> out(static_cast<std::size_t>(T));
    for (int c = 0; c < 2; ++c) {
        // Picks one channel out of the interleaved data, as the filter takes one at a time: frame
        // 3 of the right channel is sample 7.
        for (int i = 0; i < F; ++i)
            channel[std::size_t(i)] = all[std::size_t(i) * 2 + std::size_t(c)];
        filter.process(channel.data(), F, out.data(), 0, T);
        benchmark::DoNotOptimize(out.data());
    }
    return msSince(start);
}

// Times both paths on the same file in each iteration and compares the sums, so the iteration
// count cancels out of the ratio.
void loaderAgainstParts(benchmark::State& state, int format, const char* suffix)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ten-minutes.") + suffix);
    if (!writeNoise(path, format, 600)) {
        state.SkipWithError("could not write the fixture");
        return;
    }
    double loader = 0, parts = 0;
    bool exact = true;
    for (auto _ : state) {
        // The parts run first, so the file has already been read once when the loader's clock
        // starts.
        parts += baselineMs(path);
        const auto start = std::chrono::steady_clock::now();
        const AudioFile f = audio::loadFile(path);
        loader += msSince(start);
        // Ten minutes of stereo at 44.1 kHz are 52,920,000 samples, and 12,000 peaks are 20 per
        // second. f.ok is tested first, so the peaks of a failed load are not dereferenced.
        exact = exact && f.ok && f.samples.size() == std::size_t(600 * 44100 * 2) && f.peaks->size() == 12000;
    }
    state.counters["loader_ms"] = loader / double(state.iterations());
    state.counters["parts_ms"] = parts / double(state.iterations());
    state.counters["exact"] = exact ? 1 : 0;
    // Parts of 2,000 ms against a loader of 2,400 ms give 1.25.
    state.counters["budget_ratio"] = loader > 0 ? 1.5 * parts / loader : 0.0;
}

void AudioLoader_TenMinutesWav(benchmark::State& state)
{
    loaderAgainstParts(state, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav");
}

void AudioLoader_TenMinutesFlac(benchmark::State& state)
{
    loaderAgainstParts(state, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac");
}

// Builds a known answer: the encoded signal is the source delayed by 2,000 frames, with silence in
// front and the last 2,000 frames cut off.
void AudioLoader_EncoderOffsetTenSeconds(benchmark::State& state)
{
    std::minstd_rand rng(3);
    std::uniform_int_distribution<int> dist(-12000, 12000);
    std::vector<std::int16_t> source(441000 * 2), encoded(441000 * 2, 0);
    for (auto& v : source)
        v = std::int16_t(dist(rng));
    // Offsets are in samples, hence the factor 2; an odd offset would swap left and right.
    std::copy(source.begin(), source.end() - 2000 * 2, encoded.begin() + 2000 * 2);
    double total = 0;
    bool exact = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double lag = audio::measureEncoderOffset(source, 2, encoded, 2, 44100);
        total += msSince(start);
        // Compared without tolerance: a lag even a fraction of a frame away from 2000 / 44100 s
        // (about 45.35 ms) clears the flag for the whole run.
        exact = exact && lag == 2000.0 / 44100.0;
    }
    const double mean = total / double(state.iterations());
    state.counters["offset_ms"] = mean;
    state.counters["exact"] = exact ? 1 : 0;
    // A tenth of the 10 s is 1000 ms, so a mean of 250 ms gives 4.
    state.counters["budget_ratio"] = mean > 0 ? 1000.0 / mean : 0.0;
}

} // namespace

// An iteration runs the parts and the loader, so the time the framework prints is about their sum;
// loader_ms holds the loader alone.
BENCHMARK(AudioLoader_TenMinutesWav)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(AudioLoader_TenMinutesFlac)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(AudioLoader_EncoderOffsetTenSeconds)->Unit(benchmark::kMillisecond)->Iterations(3);
