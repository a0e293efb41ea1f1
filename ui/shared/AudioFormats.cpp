/*
 * Turns audio files that need special handling into interleaved floats, working on bytes held in
 * memory except for WavPack, which its library opens by path. The AIFF reader stands alone: it
 * walks the chunks, checks the values they gave, then converts each sample by hand. Ogg data
 * passes through extractOggStream(), which finds the stream in a file or WAV chunk,
 * firstOggStream(), which leaves out foreign pages, and decodeVorbisBytes(), which gives the rest
 * to libsndfile. Calls share no state, and failure shows as an error text, false or an empty
 * array.
 */
#include "ui/shared/AudioFormats.h"

#include "ui/shared/SndfileBytes.h"

#include <QFile>

#include <sndfile.h>
#include <wavpack/wavpack.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The four readers here do no bounds check, so the caller must know that 4 or 2 bytes exist at p.
// Widening before the 24-bit shift keeps a top byte of 0x80 or more out of the sign bit of int.
std::uint32_t be32(const unsigned char* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t be16(const unsigned char* p) { return std::uint16_t((p[0] << 8) | p[1]); }
std::uint32_t le32(const unsigned char* p)
{
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t((p[1] << 8) | p[0]); }

// Reads the 10-byte big-endian float AIFF uses for its sample rate: sign and 15-bit exponent, then
// a 64-bit mantissa with an explicit integer bit. Zero, infinity and NaN all give 0, which the
// caller's range check then refuses.
double extended80(const unsigned char* p)
{
    const bool negative = p[0] & 0x80;
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    std::uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | p[2 + i];
    if ((exponent == 0 && mantissa == 0) || exponent == 32767)
        return 0.0;
    // 16446 is the exponent bias 16383 plus 63, because the mantissa is taken as a whole integer.
    // For 44100 Hz the exponent field is 16398 and the mantissa 44100 * 2^48, so the power is -48
    // and 44100 comes out.
    const double v = std::ldexp(double(mantissa), exponent - 16446);
    return negative ? -v : v;
}

// The text is copied into the result, so a caller may pass the data of a temporary array, as the
// unsupported-compression case does.
AiffResult aiffError(const char* text)
{
    AiffResult r;
    r.error = text;
    return r;
}

} // namespace

// No sample is converted until the chunk walk is over, so COMM and SSND may come in either order.
// If one of them repeats, the later values overwrite the earlier.
AiffResult readAiffFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return aiffError("could not open file");
    const qint64 size = file.size();
    if (size <= 11 || size > 0x7FFFFFFF)
        return aiffError("file is too small to be AIFF");
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return aiffError("file could not be read in full");
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t n = std::size_t(size);
    const bool aifc = std::memcmp(d + 8, "AIFC", 4) == 0;
    if (std::memcmp(d, "FORM", 4) != 0 || (!aifc && std::memcmp(d + 8, "AIFF", 4) != 0))
        return aiffError("not an AIFF file (missing FORM/AIFF header)");
    if (n < 20)
        return aiffError("AIFF is missing its COMM chunk");

    // Plain AIFF names no compression and keeps NONE, meaning big-endian integers. An AIFC type
    // replaces the first four bytes only, so the fifth stays zero and ends the string for
    // strlen().
    char compression[5] = "NONE";
    bool comm = false;
    unsigned channels = 0, bits = 0;
    std::uint32_t commFrames = 0;
    double rate = 0.0;
    std::size_t dataStart = 0, dataLength = 0;
    std::size_t pos = 12;
    while (n - pos >= 8) {
        const std::size_t declared = be32(d + pos + 4);
        // A chunk that claims more than the file holds is cut to what is left, so a truncated file
        // still yields the frames it has.
        const std::size_t usable = std::min(declared, n - pos - 8);
        const unsigned char* body = d + pos + 8;
        // COMM holds channels (2 bytes), frames (4), bits (2) and rate (10), 18 in all; AIFC adds
        // a 4-byte type, hence the 22 below.
        if (std::memcmp(d + pos, "COMM", 4) == 0 && usable >= 18) {
            comm = true;
            channels = be16(body);
            commFrames = be32(body + 2);
            bits = be16(body + 6);
            rate = extended80(body + 8);
            if (aifc && usable >= 22)
                std::memcpy(compression, body + 18, 4);
        } else if (std::memcmp(d + pos, "SSND", 4) == 0 && usable >= 8) {
            // The body opens with a 4-byte offset and a 4-byte block size, so sound starts 16 +
            // offset bytes after pos. With 108 usable bytes and an offset of 4, 96 bytes remain;
            // an offset beyond the chunk leaves 0.
            const std::size_t offset = be32(body);
            dataStart = pos + 16 + offset;
            dataLength = offset + 8 < usable ? usable - offset - 8 : 0;
        }
        // Chunks are padded to even length: a 5-byte body moves pos by 14. If the pad byte is
        // missing at the end of the file, pos becomes n + 1, and the break keeps the unsigned n -
        // pos from wrapping to a huge value.
        pos += 8 + usable + (usable & 1);
        if (pos > n)
            break;
    }
    if (!comm)
        return aiffError("AIFF is missing its COMM chunk");
    if (dataLength == 0)
        return aiffError("AIFF is missing its SSND audio data");
    if (channels < 1 || channels > 64)
        return aiffError("AIFF channel count is out of range");
    if (!(rate >= 1.0 && rate <= 768000.0))
        return aiffError("AIFF sample rate is out of range");

    enum class Kind { Big, Little, F32, F64 } kind;
    const QByteArray type(compression, int(std::strlen(compression)));
    if (type == "NONE" || type == "twos")
        kind = Kind::Big;
    else if (type == "sowt")
        kind = Kind::Little;
    else if (type == "fl32" || type == "FL32")
        kind = Kind::F32;
    else if (type == "fl64" || type == "FL64")
        kind = Kind::F64;
    else
        return aiffError(QByteArray("AIFC compression '" + type + "' is not supported").constData());
    // Float types fix their own sample size and ignore the bit depth in COMM; 0 marks the integer
    // kinds, which take theirs from it.
    std::size_t bytesPerSample = kind == Kind::F32 ? 4 : kind == Kind::F64 ? 8 : 0;
    if (bytesPerSample == 0) {
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return aiffError("AIFF bit depth is not 8/16/24/32");
        bytesPerSample = bits / 8;
    }
    const std::size_t frameSize = channels * bytesPerSample;
    if (frameSize == 0)
        return aiffError("AIFF frame size is zero");
    dataLength = dataStart < n ? std::min(dataLength, n - dataStart) : 0;
    // The division drops a partial last frame. The count in COMM can only shorten the result, and
    // 0 there counts as unknown.
    std::size_t frames = dataLength / frameSize;
    if (commFrames != 0 && commFrames < frames)
        frames = commFrames;
    if (frames == 0)
        return aiffError("AIFF contains no audio frames");

    AiffResult r;
    r.samples.resize(frames * channels);
    const unsigned char* p = d + dataStart;
    for (std::size_t i = 0; i < r.samples.size(); ++i, p += bytesPerSample) {
        unsigned char b[8];
        // Each sample is put into big-endian order in b first, so the decoding below needs no
        // little-endian variant.
        if (kind == Kind::Little)
            std::reverse_copy(p, p + bytesPerSample, b);
        else
            std::memcpy(b, p, bytesPerSample);
        float v = 0.0f;
        if (kind == Kind::F32) {
            const std::uint32_t u = be32(b);
            std::memcpy(&v, &u, 4);
        } else if (kind == Kind::F64) {
            const std::uint64_t u = (std::uint64_t(be32(b)) << 32) | be32(b + 4);
            double x;
            std::memcpy(&x, &u, 8);
            v = float(x);
        } else {
            std::int32_t s = 0;
            for (std::size_t k = 0; k < bytesPerSample; ++k)
                s = std::int32_t(std::uint32_t(s) << 8 | b[k]);
            // Moves the sample's sign bit up to bit 31 and back down. The 16-bit value 0x8000
            // becomes -32768, and dividing by 2^15 gives -1.0; 0x7FFF lands just under 1.
            const int shift = 32 - int(bytesPerSample) * 8;
            s = std::int32_t(std::uint32_t(s) << shift) >> shift; // sign-extend
            v = float(double(s) / double(std::int64_t(1) << (bytesPerSample * 8 - 1)));
        }
        r.samples[i] = v;
    }
    r.channels = int(channels);
    r.sampleRate = int(rate + 0.5);
    r.ok = true;
    return r;
}

namespace audio {

// Only the suffix test uses lowerPath; the file is opened by path, since the lowered name may not
// exist on a case-sensitive file system.
bool isFlacInWav(const QString& path, const QString& lowerPath)
{
    if (!lowerPath.endsWith(QLatin1String(".wav")))
        return false;
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(4) == "fLaC";
}

// Compares each page's serial number with that of the first page. Once a foreign page was dropped,
// a truncated last page is lost too; otherwise the range comes back with its tail. Bytes that
// break the page pattern return the whole range, even after a drop.
QByteArray firstOggStream(const QByteArray& bytes, qsizetype start, qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, bytes.size());
    const qsizetype end = std::min<qsizetype>(bytes.size(), start + std::max<qsizetype>(0, length));
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    QByteArray kept;
    bool dropped = false;
    bool first = true;
    std::uint32_t serial = 0;
    qsizetype pos = start;
    while (end - pos >= 27) {
        if (std::memcmp(d + pos, "OggS", 4) != 0)
            return bytes.mid(start, end - start);
        const int segments = d[pos + 26];
        if (end - pos < 27 + segments)
            break;
        // A page is 27 header bytes, one length byte per segment, and the sum of those lengths:
        // segments of 255 and 10 make 27 + 2 + 265 = 294.
        qsizetype pageLength = 27 + segments;
        for (int i = 0; i < segments; ++i)
            pageLength += d[pos + 27 + i];
        if (end - pos < pageLength)
            break;
        const std::uint32_t s = le32(d + pos + 14);
        if (first) {
            serial = s;
            first = false;
        }
        if (s == serial)
            kept.append(bytes.constData() + pos, pageLength);
        else
            dropped = true;
        pos += pageLength;
    }
    return dropped ? kept : bytes.mid(start, end - start);
}

QByteArray extractOggStream(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (bytes.startsWith("OggS"))
        return firstOggStream(bytes, 0, n);
    if (n < 12 || !bytes.startsWith("RIFF") || std::memcmp(d + 8, "WAVE", 4) != 0 || n < 20)
        return {};
    // Stays -1 until a format chunk is met, so a data chunk that comes before it is refused.
    int tag = -1;
    qsizetype pos = 12;
    // The positions are signed, so a chunk size that runs past the end makes n - pos negative and
    // ends the loop.
    while (n - pos >= 8) {
        const qsizetype size = le32(d + pos + 4);
        if (std::memcmp(d + pos, "fmt ", 4) == 0 && n - pos >= 10) {
            tag = le16(d + pos + 8);
        } else if (std::memcmp(d + pos, "data", 4) == 0) {
            const qsizetype start = pos + 8;
            const qsizetype length = std::min(size, n - start);
            // The first data chunk ends the walk either way: without a Vorbis format tag and an
            // OggS start the result is empty.
            const bool vorbisTag = (tag >= 0x674F && tag <= 0x6751) || (tag >= 0x676F && tag <= 0x6771);
            if (vorbisTag && length >= 4 && std::memcmp(d + start, "OggS", 4) == 0)
                return firstOggStream(bytes, start, length);
            return {};
        }
        pos += 8 + size + (size & 1);
    }
    return {};
}

// channels and rate are set once the stream opens with usable values, so they can change even when
// the result is false.
bool decodeVorbisBytes(const QByteArray& ogg, std::vector<float>& out, int& channels, int& rate, std::size_t cap)
{
    out.clear();
    if (ogg.isEmpty())
        return false;
    SndfileBytes m { &ogg };
    SF_INFO info {};
    SNDFILE* sf = openSndfileBytes(m, info);
    if (!sf)
        return false;
    if (info.channels > 0 && info.samplerate > 0) {
        channels = info.channels;
        rate = info.samplerate;
        std::vector<float> block(std::size_t(4096) * std::size_t(channels));
        // libsndfile counts frames here, so 4096 stereo frames add 8192 floats. The cap is tested
        // between blocks, and out may pass it by less than one block until the trim below.
        while (out.size() < cap) {
            const sf_count_t got = sf_readf_float(sf, block.data(), 4096);
            if (got <= 0)
                break;
            out.insert(out.end(), block.begin(), block.begin() + got * channels);
        }
        if (info.frames > 0 && std::size_t(info.frames) * std::size_t(channels) < out.size())
            out.resize(std::size_t(info.frames) * std::size_t(channels));
        // Trims to whole frames: a cap of 1001 in stereo keeps 1000 values.
        if (out.size() > cap)
            out.resize(cap - cap % std::size_t(channels));
    }
    sf_close(sf);
    return !out.empty();
}

bool decodeVorbisInWav(const QString& path, std::vector<float>& out, int& channels, int& rate, std::size_t cap)
{
    return decodeVorbisBytes(extractOggStream(path), out, channels, rate, cap);
}

// A NaN sample is passed over, because std::max keeps the old peak, and an empty array gives 1.
// With a factor of 1, a peak of 2.5 gives 2.5 and a peak of 100 gives 64.
float headroomGain(const float* values, std::size_t count, float factor)
{
    float peak = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(values[i]));
    return peak > 1.0f ? std::min(peak * factor, 64.0f) : 1.0f;
}

// channels and rate are written on success only, and each exit after a successful open closes the
// context.
bool decodeWavPack(const QString& path, std::vector<float>& out, int& channels, int& rate, std::size_t cap)
{
    out.clear();
    char error[128] = {};
    const QByteArray utf8 = path.toUtf8();
    WavpackContext* wpc = WavpackOpenFileInput(utf8.constData(), error,
                                               OPEN_WVC | OPEN_2CH_MAX | OPEN_NORMALIZE | OPEN_FILE_UTF8, 0);
    if (!wpc)
        return false;
    // OPEN_2CH_MAX makes the library unpack at most two channels, so the buffer size and frame
    // arithmetic must use this reduced count.
    const int ch = WavpackGetReducedChannels(wpc);
    const int sr = int(WavpackGetSampleRate(wpc));
    const int bytes = WavpackGetBytesPerSample(wpc);
    if (ch <= 0 || sr == 0 || bytes < 1 || bytes > 4) {
        WavpackCloseFile(wpc);
        return false;
    }
    const bool isFloat = WavpackGetMode(wpc) & MODE_FLOAT;
    const std::int64_t total = WavpackGetNumSamples64(wpc);
    // An unknown length comes back as -1 and skips the reservation; the loop ends by what is
    // unpacked, not by this total.
    if (total > 0)
        out.reserve(std::min<std::size_t>(cap, std::size_t(total) * std::size_t(ch)));
    // Integer samples fill the low bytes of each 32-bit value, so the scale follows their width: 2
    // bytes give 1/32768, which takes -32768 to -1.0.
    const float scale = 1.0f / float(std::int64_t(1) << (8 * bytes - 1));
    std::vector<std::int32_t> block(std::size_t(4096) * std::size_t(ch));
    while (out.size() < cap) {
        const std::uint32_t got = WavpackUnpackSamples(wpc, block.data(), 4096);
        if (got == 0)
            break;
        for (std::size_t i = 0; i < std::size_t(got) * std::size_t(ch) && out.size() < cap; ++i) {
            float v;
            // Float files arrive as float bit patterns inside the integers, so the bits are
            // copied; a numeric conversion would yield nonsense.
            if (isFloat)
                std::memcpy(&v, &block[i], 4);
            else
                v = float(block[i]) * scale;
            out.push_back(v);
        }
    }
    WavpackCloseFile(wpc);
    if (out.empty())
        return false;
    channels = ch;
    rate = sr;
    return true;
}

} // namespace audio
