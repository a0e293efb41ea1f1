/*
 * Both loadFile() overloads run load(), which checks the path, lets decode() fill a Decoded with
 * interleaved floats, then either hands those floats out raw or converts them to 16-bit samples
 * with peaks. The packed route takes one of three ways: no rate change, linear interpolation for
 * extreme lengths, or polyphase filtering channel by channel. The first two keep the floats for
 * the peak pass, while the polyphase one gathers peak data as it goes and frees them early. Errors
 * travel inside the returned AudioFile, and exceptions derived from std::exception are turned into
 * the same form.
 */
#include "ui/shared/AudioLoader.h"

#include "model/media/VideoFiles.h"
#include "ui/shared/MediaDecode.h"
#include "ui/editors/cliprender/ImportResampler.h"
#include "ui/shared/PadMedia.h"
#include "ui/shared/AudioFormats.h"
#include "ui/shared/ImportChecks.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace audio {

namespace {

// Used when decoding ends without samples and no reader supplied a text of its own.
const char* const kUndecodable = "file could not be decoded (corrupt or unsupported encoding)";
// One byte less than kSampleCap floats occupy (1,843,200,000 x 4), so the loop in decodeBlocks()
// stops as soon as kSampleCap values are held.
constexpr std::size_t kGrowthLimitBytes = 7'372'799'999;
constexpr int kTargetRate = 44100;

// Samples are interleaved; channels and rate stay 0 until a decoder sets them, which load() treats
// as a failed decode.
struct Decoded {
    std::vector<float> floats;
    int channels = 0;
    int rate = 0;
};

// WAV: one read of the header's frames, bounded by the file size and the cap.
void decodeWav(const QString& path, qint64 fileSize, Decoded& d)
{
    SF_INFO info {};
    SNDFILE* sf = sf_open(path.toUtf8().constData(), SFM_READ, &info);
    if (!sf)
        return;
    if (info.channels >= 1 && info.samplerate >= 1 && info.frames > 0) {
        d.channels = info.channels;
        d.rate = info.samplerate;
        const std::size_t ch = std::size_t(info.channels);
        // The header's count may be false, so it is held to one byte per sample: a 1,000-byte
        // stereo file asks for at most 500 frames, whatever the header claims. This keeps the
        // resize below from allocating for frames that are not there.
        std::size_t frames = std::min<std::size_t>(std::size_t(info.frames), std::size_t(std::max<qint64>(1, fileSize)) / ch);
        frames = std::min(frames, kSampleCap / ch);
        d.floats.resize(frames * ch);
        const sf_count_t got = sf_readf_float(sf, d.floats.data(), sf_count_t(frames));
        // Shrinks to what was really read. A failed read leaves the vector empty, which makes
        // decode() try the Vorbis reader.
        d.floats.resize(std::size_t(std::max<sf_count_t>(0, got)) * ch);
    }
    sf_close(sf);
}

// MP3 and FLAC: blocks of 8192 frames; the reservation never exceeds what the file can hold.
void decodeBlocks(const QString& path, qint64 fileSize, Decoded& d)
{
    SF_INFO info {};
    SNDFILE* sf = sf_open(path.toUtf8().constData(), SFM_READ, &info);
    if (!sf)
        return;
    d.channels = std::max(1, info.channels);
    d.rate = std::max(1, info.samplerate);
    const std::size_t ch = std::size_t(d.channels);
    if (info.frames > 0 && info.frames != SF_COUNT_MAX) {
        const std::size_t bound = std::min<std::size_t>(kSampleCap, std::size_t(std::max<qint64>(1, fileSize)) * 16);
        // Only a reservation: a longer stream still grows the vector in the loop below.
        d.floats.reserve(std::min(bound, std::size_t(info.frames) * ch));
    }
    std::vector<float> block(8192 * ch);
    // The size is tested before each block, so the last one may overshoot the cap; decode() trims
    // the excess.
    while (d.floats.size() * sizeof(float) <= kGrowthLimitBytes) {
        const sf_count_t got = sf_readf_float(sf, block.data(), 8192);
        if (got <= 0)
            break;
        d.floats.insert(d.floats.end(), block.begin(), block.begin() + got * sf_count_t(ch));
    }
    sf_close(sf);
}

// 120 peak buckets per second, 16 to 12000.
std::size_t bucketCount(double seconds)
{
    // Two seconds give 240 buckets; the upper limit is reached at 100 seconds.
    return std::size_t(std::clamp(seconds * 120.0, 16.0, 12000.0));
}

// Leaves the other fields alone, so a failed result can still carry the channel count and rate
// that decode() stored.
void fail(AudioFile& f, const QString& text)
{
    f.ok = false;
    f.error = text;
}

std::int16_t toPcm(float v)
{
    // Clamping first keeps the product within 16 bits. The scale is symmetric, so -1.0 becomes
    // -32767 and -32768 does not occur.
    return std::int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// Decodes per the suffix table; false with error set when a reader reported its own text.
bool decode(const QString& path, AudioFile& f, Decoded& d)
{
    QString name = path.toLower();
    // Changes only the name used for choosing the branch, sending such a file to decodeBlocks();
    // the path that is opened stays the same.
    if (isFlacInWav(path, name))
        name += QLatin1String(".flac");
    const qint64 fileSize = QFileInfo(path).size();
    if (name.endsWith(QLatin1String(".wav"))) {
        decodeWav(path, fileSize, d);
        // A WAV that gave no samples gets a second try as Vorbis data in a WAV container.
        if (d.floats.empty()) {
            int ch = 0, rate = 0;
            if (decodeVorbisInWav(path, d.floats, ch, rate, kSampleCap)) {
                d.channels = ch;
                d.rate = rate;
            }
        }
    } else if (name.endsWith(QLatin1String(".mp3")) || name.endsWith(QLatin1String(".flac"))) {
        decodeBlocks(path, fileSize, d);
    } else if (name.endsWith(QLatin1String(".wv"))) {
        int ch = 0, rate = 0;
        if (decodeWavPack(path, d.floats, ch, rate, kSampleCap)) {
            d.channels = ch;
            d.rate = rate;
        }
    } else if (name.endsWith(QLatin1String(".aiff")) || name.endsWith(QLatin1String(".aif"))
               || name.endsWith(QLatin1String(".aifc"))) {
        AiffResult r = readAiffFile(path);
        if (!r.ok) {
            fail(f, QString::fromUtf8(r.error));
            return false;
        }
        d.floats = std::move(r.samples);
        d.channels = std::max(1, r.channels);
        d.rate = std::max(1, r.sampleRate);
    } else if (name.endsWith(QLatin1String(".m4a")) || name.endsWith(QLatin1String(".aac"))
               || name.endsWith(QLatin1String(".wma")) || media::isVideoFileName(path)) {
        mf::DecodedAudio r = mf::decodeAudioFile(path);
        if (!r.ok) {
            fail(f, r.error);
            return false;
        }
        d.floats = std::move(r.samples);
        d.channels = std::max(1, r.channels);
        d.rate = std::max(1, r.sampleRate);
    } else if (name.endsWith(QLatin1String(".ogg"))) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray all = file.readAll();
            int ch = 0, rate = 0;
            if (decodeVorbisBytes(firstOggStream(all, 0, all.size()), d.floats, ch, rate, kSampleCap)) {
                d.channels = ch;
                d.rate = rate;
            }
        }
    }
    if (d.floats.size() > kSampleCap)
        d.floats.resize(kSampleCap);
    // Stored before load() checks for samples; without a decoder's channel count the fields keep
    // their defaults.
    if (d.channels > 0) {
        f.channels = d.channels;
        f.sampleRate = d.rate;
    }
    return true;
}

// A null raw asks for the packed form. Otherwise raw receives the floats at the file's own rate,
// and it is left untouched on each failure path.
AudioFile load(const QString& path, std::vector<float>* raw)
{
    AudioFile f;
    f.path = path;
    if (!QFileInfo(path).isFile()) {
        fail(f, QStringLiteral("file not found"));
        return f;
    }
    if (!audioimport::isImportable(path)) {
        fail(f, audioimport::unsupportedReason(path));
        return f;
    }
    Decoded d;
    if (!decode(path, f, d))
        return f;
    if (d.floats.empty() || d.channels < 1 || d.rate < 1) {
        fail(f, QString::fromLatin1(kUndecodable));
        return f;
    }
    const std::size_t C = std::size_t(d.channels);
    // Whole frames only: the integer division drops an incomplete last frame.
    f.durationSeconds = double(d.floats.size() / C) / double(d.rate);
    if (raw) {
        *raw = std::move(d.floats);
        f.ok = true;
        return f;
    }

    const float factor = d.rate != kTargetRate ? 1.125f : 1.0f;
    const float g = headroomGain(d.floats.data(), d.floats.size(), factor);
    // Samples are stored divided by g, and f.gain passes g on. Peaks are taken from the unscaled
    // values.
    const float scale = 1.0f / g;

    std::vector<std::int16_t> pcm;
    std::vector<float> frameSums; // per-frame channel sums of a polyphase conversion
    std::vector<float> chunkPeaks;
    bool polyphase = false;
    if (d.rate != kTargetRate) {
        const std::size_t F = d.floats.size() / C;
        // The output length is F x 44100 / rate, rounded: 96,000 frames at 48000 Hz become 88,200.
        const std::size_t T = std::size_t(std::llround(double(F) / (double(d.rate) / kTargetRate)));
        // The converters below take int positions, so lengths outside that range, and those under
        // two frames, are interpolated linearly. T can be 0 here, for one frame at 192000 Hz for
        // example; the loop is then skipped and the U == 0 check reports it.
        if (F < 2 || T < 2 || F >= 2147483647u || T >= 2147483647u) {
            std::vector<float> out(T * C);
            for (std::size_t i = 0; i < T; ++i) {
                // Position in the source: from 22050 Hz, output frame 3 falls at 1.5, halfway
                // between frames 1 and 2. Both neighbours are held to the last frame, so positions
                // past the end repeat it.
                const double p = double(i) * d.rate / kTargetRate;
                const std::size_t k = std::min(std::size_t(p), F - 1);
                const std::size_t k2 = std::min(k + 1, F - 1);
                for (std::size_t c = 0; c < C; ++c) {
                    const float a = d.floats[k * C + c], b = d.floats[k2 * C + c];
                    out[i * C + c] = float(a + (b - a) * (p - double(k)));
                }
            }
            d.floats = std::move(out);
        } else {
            polyphase = true;
            pcm.resize(T * C);
            const std::size_t buckets = bucketCount(double(T) / kTargetRate);
            const std::size_t perBucket = std::max<std::size_t>(1, T / buckets);
            if (C > 1)
                frameSums.assign(T, 0.0f);
            const PolyphaseFilter filter = PolyphaseFilter::design(d.rate, kTargetRate);
            std::vector<float> channel;
            std::vector<float> converted;
            for (std::size_t c = 0; c < C; ++c) {
                const float* in = d.floats.data();
                if (C > 1) {
                    channel.resize(F);
                    for (std::size_t i = 0; i < F; ++i)
                        channel[i] = d.floats[i * C + c];
                    in = channel.data();
                }
                // Writes one converted run of channel c into its interleaved places. Several
                // channels add up in frameSums, because a peak needs all of them; mono can update
                // its bucket at once.
                auto store = [&](std::size_t start, std::size_t count) {
                    for (std::size_t i = 0; i < count; ++i) {
                        const float v = converted[i];
                        const std::size_t frame = start + i;
                        pcm[frame * C + c] = toPcm(v * scale);
                        if (C > 1) {
                            frameSums[frame] += v;
                        } else if (frame / perBucket < buckets) {
                            float& b = chunkPeaks[frame / perBucket];
                            b = std::max(b, std::fabs(v));
                        }
                    }
                };
                // Must come before the first store(), which writes into these buckets.
                if (C == 1)
                    chunkPeaks.assign(buckets, 0.0f);
                if (!filter.empty() && F >= 4) {
                    constexpr std::size_t kChunk = 1'048'576;
                    // Converting in runs of output frames keeps the float buffer to 1,048,576
                    // values however long the file is.
                    for (std::size_t start = 0; start < T; start += kChunk) {
                        const std::size_t count = std::min(kChunk, T - start);
                        converted.resize(count);
                        filter.process(in, int(F), converted.data(), int(start), int(start + count));
                        store(start, count);
                    }
                } else {
                    converted.resize(T);
                    resampleForImport(in, int(F), d.rate, converted.data(), int(T), kTargetRate);
                    store(0, T);
                }
            }
            // Frees the source floats, so from here on code may read d.floats only when polyphase
            // is false.
            std::vector<float>().swap(d.floats);
            std::vector<float>().swap(channel);
        }
        f.sampleRate = kTargetRate;
        f.durationSeconds = double(T) / kTargetRate;
    }
    if (!polyphase) {
        pcm.resize(d.floats.size());
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = toPcm(scale == 1.0f ? d.floats[i] : d.floats[i] * scale);
    }

    const std::size_t U = pcm.size() / C;
    if (U == 0) {
        fail(f, QStringLiteral("file contains no audio frames"));
        return f;
    }
    // For a polyphase conversion this equals the earlier bucket count, since the duration is again
    // T / 44100.
    const std::size_t B = bucketCount(f.durationSeconds);
    const std::size_t P = std::max<std::size_t>(1, U / B);
    std::vector<float> peaks;
    if (polyphase && C == 1) {
        peaks = std::move(chunkPeaks);
        peaks.resize(B, 0.0f);
    } else {
        peaks.assign(B, 0.0f);
        for (std::size_t j = 0; j < B; ++j) {
            // With fewer frames than buckets P is 1 and the surplus buckets stay 0: 10 frames fill
            // 10 of the 16.
            const std::size_t end = std::min((j + 1) * P, U);
            float m = 0.0f;
            for (std::size_t i = j * P; i < end; ++i) {
                float sum;
                if (polyphase)
                    sum = frameSums[i];
                else {
                    sum = 0.0f;
                    for (std::size_t c = 0; c < C; ++c)
                        sum += d.floats[i * C + c];
                }
                // The peak is that of the channel average, so opposite channels cancel: 0.5 and
                // -0.5 give 0.
                m = std::max(m, std::fabs(sum / float(C)));
            }
            peaks[j] = m;
        }
    }
    f.samples = std::move(pcm);
    f.peaks = std::make_shared<const std::vector<float>>(std::move(peaks));
    // A gain outside that range, or NaN, is reported as 1.
    f.gain = (g > 0.0f && g <= 64.0f) ? g : 1.0f;
    f.ok = true;
    return f;
}

} // namespace

AudioFile loadFile(const QString& path)
{
    // The large buffers can throw std::bad_alloc; the caller then gets a failed AudioFile with the
    // exception's text.
    try {
        return load(path, nullptr);
    } catch (const std::exception& e) {
        AudioFile f;
        f.path = path;
        fail(f, QString::fromLocal8Bit(e.what()));
        return f;
    }
}

AudioFile loadFile(const QString& path, std::vector<float>& raw)
{
    try {
        return load(path, &raw);
    } catch (const std::exception& e) {
        AudioFile f;
        f.path = path;
        fail(f, QString::fromLocal8Bit(e.what()));
        return f;
    }
}

} // namespace audio
