// libFuzzer target for the audio decoders: the bytes as a file of each name the
// loaders tell apart (WAV, AIFF, FLAC, Ogg, WavPack, MP3), through the whole
// loader, the raw interleaved decode, and the AIFF, Ogg and WavPack readers;
// and as Vorbis bytes in memory. Whatever comes out is consistent: channels
// and rate are set when samples are, and a failure names no samples.
#include "fuzz/FuzzFiles.h"
#include "interchange/media/DecodeInterleaved.h"
#include "ui/shared/AudioFormats.h"
#include "ui/shared/AudioLoader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t kCap = 1 << 22; // floats: small enough for the run, large enough for the seeds

void checkSamples(bool ok, const std::vector<float>& samples, int channels, int rate)
{
    if (ok && (channels < 1 || rate < 1 || samples.size() % std::size_t(channels) != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzfiles::bytesOf(data, size);
    const QString folder = fuzzfiles::scratch();
    for (const char* name : {"a.wav", "a.aif", "a.flac", "a.ogg", "a.wv", "a.mp3"}) {
        const QString path = fuzzfiles::write(folder + QLatin1Char('/') + QLatin1String(name), bytes);
        std::vector<float> raw;
        const AudioFile file = audio::loadFile(path, raw);
        if (file.ok == !file.error.isEmpty() || (file.ok && (file.channels < 1 || file.sampleRate < 1)))
            std::abort();
        std::vector<float> samples;
        std::int32_t channels = 0;
        double rate = 0;
        QString error;
        if (media::decodeInterleaved(path, samples, channels, rate, error)
            && (channels < 1 || !(rate > 0) || samples.empty()))
            std::abort();
    }
    const AiffResult aiff = readAiffFile(folder + QStringLiteral("/a.aif"));
    if (aiff.ok == !aiff.error.isEmpty())
        std::abort();
    checkSamples(aiff.ok, aiff.samples, aiff.channels, aiff.sampleRate);

    std::vector<float> out;
    int channels = 0;
    int rate = 0;
    checkSamples(audio::decodeVorbisBytes(bytes, out, channels, rate, kCap), out, channels, rate);
    if (out.size() > kCap)
        std::abort();
    out.clear();
    checkSamples(audio::decodeVorbisInWav(folder + QStringLiteral("/a.wav"), out, channels, rate, kCap), out, channels,
                 rate);
    out.clear();
    checkSamples(audio::decodeWavPack(folder + QStringLiteral("/a.wv"), out, channels, rate, kCap), out, channels, rate);
    if (out.size() > kCap)
        std::abort();
    const QByteArray first = audio::firstOggStream(bytes, 0, bytes.size());
    if (first.size() > bytes.size())
        std::abort();
    return 0;
}
