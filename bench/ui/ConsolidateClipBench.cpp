// Consolidating a 10-minute stereo 48 kHz clip against a plain libsndfile write
// of the same frames as 16-bit WAV. budget_ratio >= 1 means the consolidation
// takes at most twice the plain write.
#include "bench/BenchApplication.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>

namespace {

// Times two ways of putting the same samples on disk, in turn within each iteration: consolidating
// a fresh clip, then a direct libsndfile write. Both results are deleted after each round, so the
// files do not pile up. The totals cover the same number of rounds and can be divided directly.
constexpr int kRate = 48000;
constexpr std::int64_t kFrames = std::int64_t(kRate) * 600;

// The clock covers opening, writing and closing, since closing is part of completing the file.
// sf_writef_float counts frames, so samples must hold 2 * kFrames values.
double plainWriteMs(const QString& path, const std::vector<float>& samples)
{
    const auto start = std::chrono::steady_clock::now();
    SF_INFO info {};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file) {
        sf_writef_float(file, samples.data(), kFrames);
        sf_close(file);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void AudioClips_Consolidate10MinStereo(benchmark::State& state)
{
    const BenchApplication benchApp;
    QTemporaryDir data;
    // Set before the timeline and host exist, so data paths derived from this variable lead into
    // the temporary directory, which is deleted with its contents at the end.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    std::vector<float> samples(std::size_t(kFrames) * 2);
    for (std::int64_t i = 0; i < kFrames; ++i)
        samples[std::size_t(2 * i)] = samples[std::size_t(2 * i + 1)] = 0.5f * float(std::sin(i * 0.0575));
    morvellan::ClipData source;
    source.name = QStringLiteral("Long take");
    source.channels = 2;
    source.sampleRate = kRate;
    source.sourceAudio = morvellan::Pcm16Buffer::fromFloats(samples);
    source.playingAudio = source.sourceAudio;
    source.clipLengthSeconds = 600.0;

    TimelineView view;
    audioclips::Host host;
    host.timeline = &view;
    double consolidateMs = 0.0, plainMs = 0.0;
    bool exact = true;
    int runs = 0;
    for (auto _ : state) {
        // Each round needs a new clip, because consolidating changes the clip it is given.
        morvellan::ClipData* clip = view.createClipFromData(source, false)->clip;
        const auto start = std::chrono::steady_clock::now();
        audioclips::consolidateClip(host, clip);
        consolidateMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Compares the number of samples, 57,600,000, and not their values.
        exact = exact && clip->playingAudio.samples().size() == samples.size();
        QFile::remove(clip->filePath);
        const QString plain = QDir(data.path()).filePath(QStringLiteral("plain.wav"));
        plainMs += plainWriteMs(plain, samples);
        QFile::remove(plain);
        // This deletes the clip, so its filePath has to be used before this point.
        qDeleteAll(view.takeClips());
        ++runs;
    }
    state.counters["consolidate_ms"] = runs ? consolidateMs / runs : 0.0;
    state.counters["plain_write_ms"] = runs ? plainMs / runs : 0.0;
    state.counters["exact"] = exact ? 1 : 0;
    // With 300 ms for the plain writes and 500 ms for consolidating, the ratio is 2 * 300 / 500 =
    // 1.2.
    state.counters["budget_ratio"] = consolidateMs > 0.0 ? 2.0 * plainMs / consolidateMs : 0.0;
}

} // namespace

BENCHMARK(AudioClips_Consolidate10MinStereo)->Unit(benchmark::kMillisecond)->Iterations(2);
