/*
 * Measures the loudest level in equal slices of an audio file, across its channels. WavPack goes
 * through its own library, the rest through libsndfile, where the suffix and the real container
 * must agree. Short FLAC files are decoded in full; longer ones and WAV files get one brief read
 * at each slice start, so a loud moment between two reads does not show. The functions keep their
 * state in locals, and each call opens and closes its own file.
 */
#include "ui/browser/library/FilePeaks.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>
#include <wavpack/wavpack.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Counted in frames, not seconds: at 44.1 kHz the border lies near 32.7 s.
constexpr sf_count_t kLargeFlacFrames = 1440000;
constexpr sf_count_t kSliceFrames = 256;
constexpr sf_count_t kChunkFrames = 4096;

using SndFile = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

float largest(const float* samples, std::size_t n)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    // Float files can hold samples beyond full scale, so the level is capped at 1.
    return std::min(peak, 1.0f);
}

/** One short read at each slice start; stops at the first failed seek. */
QList<float> sampledPeaks(SNDFILE* file, sf_count_t frames, int channels, int count)
{
    QList<float> peaks(count, 0.0f);
    std::vector<float> buffer(std::size_t(kSliceFrames) * std::size_t(channels));
    for (int j = 0; j < count; ++j) {
        // With 1000 frames and 4 slices the reads start at 0, 250, 500 and 750, and the last one
        // is cut to the 250 frames that are left. With fewer frames than slices, neighbouring
        // slices share a start.
        const sf_count_t start = sf_count_t(double(j) / double(count) * double(frames));
        // After a failed seek the position in the file is unknown, so the remaining slices keep
        // their 0.
        if (start >= frames || sf_seek(file, start, SEEK_SET) != start)
            break;
        const sf_count_t got = sf_readf_float(file, buffer.data(), std::min(kSliceFrames, frames - start));
        if (got > 0)
            peaks[j] = largest(buffer.data(), std::size_t(got) * std::size_t(channels));
    }
    return peaks;
}

/** Every frame into its slice. */
QList<float> decodedPeaks(SNDFILE* file, sf_count_t frames, int channels, int count)
{
    QList<float> peaks(count, 0.0f);
    std::vector<float> buffer(std::size_t(kChunkFrames) * std::size_t(channels));
    sf_count_t frame = 0;
    while (frame < frames) {
        const sf_count_t got = sf_readf_float(file, buffer.data(), kChunkFrames);
        if (got <= 0)
            break;
        for (sf_count_t k = 0; k < got; ++k, ++frame) {
            // With 1000 frames and 4 slices, frame 249 gives 996 / 1000 = 0 and frame 250 gives 1.
            // The cap at the last slice keeps the index in range even if a chunk runs past the
            // frame count of the header.
            const int slice = int(std::min<sf_count_t>(frame * count / frames, count - 1));
            const float level = largest(buffer.data() + std::size_t(k) * std::size_t(channels), std::size_t(channels));
            peaks[slice] = std::max(peaks[slice], level);
        }
    }
    return peaks;
}

bool isWaveContainer(int format)
{
    const int type = format & SF_FORMAT_TYPEMASK;
    return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64 || type == SF_FORMAT_W64;
}

} // namespace

QList<float> peaksForFile(const QString& path, int count)
{
    if (path.isEmpty() || count < 1)
        return {};
    if (path.endsWith(QLatin1String(".wv"), Qt::CaseInsensitive))
        return wavPackPeaks(path, count, int(kSliceFrames));
    const QString native = QDir::toNativeSeparators(path);
    const bool flac = native.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive);
    SF_INFO info {};
    // The pointer owns the handle, so each return below closes the file.
    SndFile file(sf_open(QFile::encodeName(native).constData(), SFM_READ, &info), sf_close);
    if (!file)
        return {};
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (flac ? type != SF_FORMAT_FLAC : !isWaveContainer(info.format))
        return {};
    const int channels = std::max(1, info.channels);
    if (info.frames <= 0)
        return {};
    if (flac && info.frames <= kLargeFlacFrames)
        return decodedPeaks(file.get(), info.frames, channels, count);
    return sampledPeaks(file.get(), info.frames, channels, count);
}

QList<float> wavPackPeaks(const QString& path, int count, int framesPerSlice)
{
    if (count < 1 || framesPerSlice < 1)
        return {};
    char error[128] = {};
    // Uses a correction file when one is there, scales float samples to 1.0 and mixes down to two
    // channels at most. The buffer must therefore be sized by the reduced channel count, not by
    // that of the file.
    std::unique_ptr<WavpackContext, WavpackContext* (*)(WavpackContext*)> wv(
        WavpackOpenFileInput(path.toUtf8().constData(), error, OPEN_WVC | OPEN_NORMALIZE | OPEN_2CH_MAX | OPEN_FILE_UTF8,
                             0),
        WavpackCloseFile);
    if (!wv)
        return {};
    const int channels = WavpackGetReducedChannels(wv.get());
    const int64_t total = WavpackGetNumSamples64(wv.get());
    const int bytes = WavpackGetBytesPerSample(wv.get());
    // One to four bytes keep the shift for the scale between 7 and 31.
    if (channels <= 0 || total <= 0 || bytes < 1 || bytes > 4)
        return {};
    const bool isFloat = (WavpackGetMode(wv.get()) & MODE_FLOAT) != 0;
    // Integer samples are divided by their full scale: with 2 bytes that is 32768, so -16384 gives
    // a level of 0.5.
    const double scale = isFloat ? 1.0 : 1.0 / double(1ll << (8 * bytes - 1));
    QList<float> peaks(count, 0.0f);
    std::vector<int32_t> buffer(std::size_t(framesPerSlice) * std::size_t(channels));
    for (int i = 0; i < count; ++i) {
        const int64_t start = int64_t(double(i) / double(count) * double(total));
        if (start >= total || !WavpackSeekSample64(wv.get(), start))
            break;
        // The count is in frames, and each frame fills one buffer entry per channel. A read that
        // gives nothing leaves the peak at 0.
        const uint32_t got = WavpackUnpackSamples(wv.get(), buffer.data(), uint32_t(framesPerSlice));
        double peak = 0.0;
        for (std::size_t s = 0; s < std::size_t(got) * std::size_t(channels); ++s) {
            double v;
            if (isFloat) {
                float f;
                // Float files arrive as bit patterns in the integer buffer; copying the bytes
                // reads them as floats without a conversion of the value.
                std::memcpy(&f, &buffer[s], sizeof f);
                v = f;
            } else {
                v = double(buffer[s]) * scale;
            }
            peak = std::max(peak, std::fabs(v));
        }
        peaks[i] = float(std::min(peak, 1.0));
    }
    return peaks;
}
