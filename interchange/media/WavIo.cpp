#include "interchange/media/WavIo.h"

#include <QFile>

#include <sndfile.h>

#include <algorithm>

namespace wavio {

bool writeWav(const QString& path, const std::vector<float>& samples, std::int64_t frames, int channels, int rate)
{
    if (path.isEmpty() || frames < 0 || channels < 1 || rate < 1
        || static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(channels) > samples.size())
        return false;
    const std::size_t count = std::size_t(frames) * std::size_t(channels);
    const bool inRange = std::all_of(samples.begin(), samples.begin() + std::ptrdiff_t(count),
                                     [](float s) { return s >= -1.0f && s <= 1.0f; });
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (inRange ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    const QByteArray native = QFile::encodeName(path);
    SNDFILE* file = sf_open(native.constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t written = frames > 0 ? sf_writef_float(file, samples.data(), frames) : 0;
    const bool ok = sf_close(file) == 0 && written == frames;
    if (!ok)
        QFile::remove(path);
    return ok;
}

} // namespace wavio
