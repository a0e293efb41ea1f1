// Decoded audio turns into floats whenever a view or tool asks for it, and the
// browser reads a cover picture for every listed file.
#include "model/ClipData.h"
#include "model/CoverArt.h"
#include "model/Pcm16Buffer.h"

#include <QBuffer>
#include <QByteArray>

#include <benchmark/benchmark.h>

namespace {

morvellan::Pcm16Buffer minuteOfStereo(float scale)
{
    // One minute at 48 kHz in two channels: 48000 * 60 * 2 = 5,760,000 samples.
    std::vector<std::int16_t> pcm(48000 * 60 * 2);
    // The product is cut to 16 bits and then read as signed, so the samples cover both signs: i =
    // 4 gives 31676, and i = 5 gives 39595, which becomes -25941.
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<std::int16_t>((i * 7919) & 0xffff);
    morvellan::Pcm16Buffer b;
    b.pcm = std::make_shared<const std::vector<std::int16_t>>(std::move(pcm));
    b.scale = scale;
    return b;
}

void Pcm16ToFloats(benchmark::State& state)
{
    // Argument 0 converts at scale 1, argument 1 at scale 2.
    const morvellan::Pcm16Buffer b = minuteOfStereo(state.range(0) ? 2.0f : 1.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(b.toFloats());
    // Throughput counts the 16-bit input, 11,520,000 bytes a pass, and not the floats produced.
    state.SetBytesProcessed(state.iterations() * std::int64_t(b.samples().size() * sizeof(std::int16_t)));
}
BENCHMARK(Pcm16ToFloats)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ClipProcessedSamples(benchmark::State& state)
{
    morvellan::ClipData clip;
    clip.channels = 2;
    clip.sampleRate = 48000;
    clip.gainDb = -3.0;
    clip.fadeInSeconds = 2.0;
    clip.fadeOutSeconds = 2.0;
    clip.playingAudio = minuteOfStereo(1.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(clip.processedSamples(true, true));
}
BENCHMARK(ClipProcessedSamples)->Unit(benchmark::kMillisecond);

// An ID3v2.3 tag with a few text frames before a 256 KiB picture.
QByteArray id3WithPicture()
{
    auto bytes4 = [](quint32 a, quint32 b, quint32 c, quint32 d) {
        const char raw[4] = {char(a), char(b), char(c), char(d)};
        return QByteArray(raw, 4);
    };
    // Big-endian: the cast to char in bytes4 keeps the low byte of each shifted value, so 64
    // becomes 0, 0, 0, 64.
    auto be32 = [&](quint32 v) { return bytes4(v >> 24, v >> 16, v >> 8, v); };
    QByteArray frames;
    // Each frame is a 10-byte header (name, size, two flag bytes) and a 64-byte body. The size
    // leaves out the header, so eight frames put 592 bytes before the picture.
    for (int i = 0; i < 8; ++i)
        frames += "TXXX" + be32(64) + QByteArray(2, '\0') + QByteArray(64, 'a');
    // The body holds a text encoding byte, the zero-ended MIME type, the picture type, an empty
    // zero-ended description and then the picture bytes.
    const QByteArray apic = QByteArray(1, '\0') + "image/jpeg" + '\0' + char(3) + '\0' + QByteArray(256 * 1024, 'j');
    frames += "APIC" + be32(apic.size()) + QByteArray(2, '\0') + apic;
    const quint32 n = frames.size();
    // The tag size, unlike the frame sizes, carries seven bits per byte. Here n is 592 + 10 +
    // 262158 = 262760, stored as 0, 16, 4, 104.
    const QByteArray size = bytes4((n >> 21) & 0x7f, (n >> 14) & 0x7f, (n >> 7) & 0x7f, n & 0x7f);
    // The explicit length 6 is needed because the literal contains zero bytes, at which a plain
    // conversion would stop.
    return QByteArray("ID3\3\0\0", 6) + size + frames;
}

void CoverId3Picture(benchmark::State& state)
{
    QByteArray tag = id3WithPicture();
    for (auto _ : state) {
        // A new buffer each pass starts reading at the beginning of the tag again.
        QBuffer b(&tag);
        b.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(readId3Picture(b));
    }
}
BENCHMARK(CoverId3Picture)->Unit(benchmark::kMicrosecond);

} // namespace
