#include "interchange/media/DecodeInterleaved.h"

#include <QDir>

#include <sndfile.h>

namespace media {

bool decodeInterleaved(const QString& path, std::vector<float>& samples, std::int32_t& channels, double& sampleRate,
                       QString& error)
{
    samples.clear();
    error.clear();
    const QByteArray native = QDir::cleanPath(path).toUtf8();
    SF_INFO info {};
    SNDFILE* file = sf_open(native.constData(), SFM_READ, &info);
    if (!file) {
        error = QString::fromUtf8(sf_strerror(nullptr));
        return false;
    }
    if (info.channels < 1 || info.frames <= 0) {
        sf_close(file);
        return false;
    }
    samples.resize(std::size_t(info.frames) * std::size_t(info.channels));
    const sf_count_t got = sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    samples.resize(std::size_t(got > 0 ? got : 0) * std::size_t(info.channels));
    if (samples.empty())
        return false;
    channels = info.channels;
    sampleRate = info.samplerate;
    return true;
}

} // namespace media
