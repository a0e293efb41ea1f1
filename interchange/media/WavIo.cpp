/*
 * Writes interleaved samples as WAV files through libsndfile. Each public writer first has fits
 * check the arguments against the vector, then picks a sample format and hands over to
 * writeFrames. That template opens, writes and closes the file, and takes the libsndfile call that
 * matches the sample type as a parameter.
 */
#include "interchange/media/WavIo.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>

namespace wavio {

namespace {

template <typename Sample, typename Write>
bool writeFrames(const QString& path, const std::vector<Sample>& samples, std::int64_t frames, int channels, int rate,
                 int format, Write write)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    const QByteArray native = QFile::encodeName(path);
    SNDFILE* file = sf_open(native.constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // The count is in frames, not samples, so it can be compared with frames directly. With 0
    // frames the write is skipped and a WAV file without audio results.
    const sf_count_t written = frames > 0 ? write(file, samples.data(), frames) : 0;
    // The close stands first in the condition so that it runs even after a short write; its result
    // counts too, as closing completes the file.
    const bool ok = sf_close(file) == 0 && written == frames;
    if (!ok)
        QFile::remove(path);
    return ok;
}

bool fits(const QString& path, std::size_t size, std::int64_t frames, int channels, int rate)
{
    // The sign checks come before the casts, which would turn a negative count into a huge one.
    // The vector may be longer than needed; the surplus is not written.
    return !path.isEmpty() && frames >= 0 && channels >= 1 && rate >= 1
        && static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) <= size;
}

} // namespace

bool writeWav16(const QString& path, const std::vector<std::int16_t>& samples, std::int64_t frames, int channels,
                int rate)
{
    if (!fits(path, samples.size(), frames, channels, rate))
        return false;
    return writeFrames(path, samples, frames, channels, rate, SF_FORMAT_PCM_16, sf_writef_short);
}

bool writeWav(const QString& path, const std::vector<float>& samples, std::int64_t frames, int channels, int rate)
{
    if (!fits(path, samples.size(), frames, channels, rate))
        return false;
    return writeFrames(path, samples, frames, channels, rate, SF_FORMAT_FLOAT, sf_writef_float);
}

bool writeWavCompact(const QString& path, const std::vector<float>& samples, std::int64_t frames, int channels,
                     int rate)
{
    if (!fits(path, samples.size(), frames, channels, rate))
        return false;
    const std::size_t count = std::size_t(frames) * std::size_t(channels);
    // Looks only at the samples that will be written. One sample of 1.2, or a NaN, which fails
    // both comparisons, makes the whole file float, so peaks above full scale survive.
    const bool inRange = std::all_of(samples.begin(), samples.begin() + std::ptrdiff_t(count),
                                     [](float s) { return s >= -1.0f && s <= 1.0f; });
    // The samples are passed as float in both cases; libsndfile converts them when the file is
    // 16-bit.
    return writeFrames(path, samples, frames, channels, rate, inRange ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT,
                       sf_writef_float);
}

} // namespace wavio
