/*
 * Reads an audio file through libsndfile, block by block, into one growing vector. Each pass makes
 * room for a full block, reads into it and trims the vector to the frames received; a short block
 * ends the loop. The channel count and sample rate are set only on success.
 */
#include "interchange/media/DecodeInterleaved.h"

#include <QDir>

#include <sndfile.h>

#include <algorithm>

namespace media {

namespace {

constexpr std::size_t kBlockSamples = 131072;
// Caps the memory reserved up front at about 4.2 million frames, however many the header claims.
constexpr sf_count_t kReserveFrames = sf_count_t(1) << 22;
// Six hours of 192 kHz.
constexpr std::size_t kMaxFrames = std::size_t(192000) * 3600 * 6;

} // namespace

bool decodeInterleaved(const QString& path, std::vector<float>& samples, std::int32_t& channels, double& sampleRate,
                       QString& error)
{
    samples.clear();
    error.clear();
    const QByteArray native = QDir::cleanPath(path).toUtf8();
    SF_INFO info {};
    SNDFILE* file = sf_open(native.constData(), SFM_READ, &info);
    if (!file) {
        // With no handle to ask, a null argument gets the reason for the failed open.
        error = QString::fromUtf8(sf_strerror(nullptr));
        return false;
    }
    if (info.channels < 1 || info.frames <= 0) {
        sf_close(file);
        return false;
    }
    // The header's frame count is a claim (a streamed FLAC gives the largest
    // count there is): the samples grow by what the blocks really hold.
    const std::size_t width = std::size_t(info.channels);
    // The block is counted in frames: stereo reads 65536 at a time. At least one frame is kept for
    // very wide files.
    const sf_count_t block = sf_count_t(std::max<std::size_t>(1, kBlockSamples / width));
    samples.reserve(std::size_t(std::min<sf_count_t>(info.frames, kReserveFrames)) * width);
    for (;;) {
        const std::size_t done = samples.size();
        // Tested before the vector grows, so the limit also bounds the memory used.
        if (done / width + std::size_t(block) > kMaxFrames) {
            sf_close(file);
            samples = {};
            error = QStringLiteral("The file is too long to decode.");
            return false;
        }
        samples.resize(done + std::size_t(block) * width);
        const sf_count_t got = sf_readf_float(file, samples.data() + done, block);
        // A count of 0 or less adds nothing, and the samples already read are kept.
        samples.resize(done + std::size_t(got > 0 ? got : 0) * width);
        if (got < block)
            break;
    }
    sf_close(file);
    if (samples.empty())
        return false;
    channels = info.channels;
    sampleRate = info.samplerate;
    return true;
}

} // namespace media
