#include "tools/matching/EngineState.h"

#include "engine/dsp/Fft.h"
#include "tools/matching/Reference.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace a2ie {
namespace {

void putU8(Blob& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }

void putU16(Blob& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(Blob& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putF32(Blob& b, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    putU32(b, bits);
}

std::uint32_t readU32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

float readF32(const std::uint8_t* p)
{
    const std::uint32_t bits = readU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void putLevelBytes(Blob& b, const float* levels, int count)
{
    for (int i = 0; i < count; ++i)
        putU8(b, static_cast<unsigned>(std::lround(std::clamp(-2.0 * levels[i], 0.0, 255.0))));
}

unsigned low16(std::int64_t v) { return static_cast<unsigned>(v) & 0xFFFFu; }

void putList(Blob& b, const std::vector<float>& v, bool levels)
{
    const std::size_t n = std::min<std::size_t>(v.size(), 65535);
    putU16(b, static_cast<unsigned>(n));
    for (std::size_t i = 0; i < n; ++i) {
        const double x = levels ? std::clamp((v[i] + 100.0) / 200.0, 0.0, 1.0) : std::clamp(static_cast<double>(v[i]), 0.0, 1.0);
        putU16(b, static_cast<unsigned>(std::lround(x * 65535.0)));
    }
}

double levelDb(double power) { return power <= 1e-20 ? -96.0 : 10.0 * std::log10(power); }

} // namespace

std::size_t utf8CutLength(const std::string& text, std::size_t cap)
{
    if (text.size() <= cap)
        return text.size();
    std::size_t n = cap;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u)
        --n;
    return n;
}

Fingerprint fingerprint(const float* samples, std::int64_t n, double rate)
{
    Fingerprint fp;
    if (!samples || n < 256 || !(rate > 0.0))
        return fp;
    fp.valid = 1;
    float top = -96.0f;
    for (int i = 0; i < Fingerprint::kEnvelope; ++i) {
        const std::int64_t a = n * i / Fingerprint::kEnvelope;
        const std::int64_t b = std::max(a + 1, n * (i + 1) / Fingerprint::kEnvelope);
        double sum = 0.0;
        for (std::int64_t j = a; j < b; ++j)
            sum += static_cast<double>(samples[j]) * samples[j];
        fp.envelope[i] = static_cast<float>(levelDb(sum / static_cast<double>(b - a)));
        top = std::max(top, fp.envelope[i]);
    }
    for (float& v : fp.envelope)
        v = std::max(-96.0f, v - top);

    int F = 2048;
    while (F > n && F > 256)
        F /= 2;
    std::vector<std::complex<float>> buf(static_cast<std::size_t>(F));
    std::vector<double> power(static_cast<std::size_t>(F / 2));
    const double bin = rate / F;
    float loudest = -96.0f;
    for (int g = 0; g < Fingerprint::kFrames; ++g) {
        const std::int64_t start = static_cast<std::int64_t>(std::floor((g + 0.5) / Fingerprint::kFrames * static_cast<double>(n))) - F / 2;
        for (int i = 0; i < F; ++i) {
            const std::int64_t k = start + i;
            const float x = k >= 0 && k < n ? samples[k] : 0.0f;
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (F - 1));
            buf[static_cast<std::size_t>(i)] = {static_cast<float>(x * w), 0.0f};
        }
        fftInPlace(buf.data(), buf.size());
        for (int j = 0; j < F / 2; ++j)
            power[j] = std::norm(buf[static_cast<std::size_t>(j)]);
        for (int j = 0; j < Fingerprint::kBands; ++j) {
            const int lo = std::clamp(static_cast<int>(std::floor(40.0 * std::pow(400.0, j / 32.0) / bin)), 1, F / 2 - 1);
            const int hi = std::max(lo + 1, std::min(static_cast<int>(std::ceil(40.0 * std::pow(400.0, (j + 1) / 32.0) / bin)), F / 2));
            double sum = 0.0;
            for (int k = lo; k < hi; ++k)
                sum += power[k];
            const float level = static_cast<float>(levelDb(sum));
            fp.spectrogram[g * Fingerprint::kBands + j] = level;
            loudest = std::max(loudest, level);
        }
    }
    for (float& v : fp.spectrogram)
        v = std::max(-96.0f, v - loudest);
    fp.loudestCell = loudest;
    return fp;
}

float outputGainDb(double level)
{
    if (level > 0.0000001)
        return static_cast<float>(std::clamp(-9.0 - 20.0 * std::log10(level), -24.0, 48.0));
    return -12.0f;
}

Blob engineKnobBlock(const KnobVector& knobs, double level, const Blob& previous)
{
    float kept = 0.0f;
    if (previous.size() >= 12 && std::memcmp(previous.data(), "MVAE", 4) == 0) {
        const std::uint32_t count = readU32(previous.data() + 8);
        for (std::uint64_t i = 0; i < count && 12 + 8 * (i + 1) <= previous.size(); ++i) {
            const std::uint8_t* e = previous.data() + 12 + 8 * i;
            if (readU32(e) == 192)
                kept = readF32(e + 4);
        }
    }
    const auto table = parameterTable();
    Blob b;
    b.reserve(12 + 8 * (table.size() + 8));
    b.insert(b.end(), {'M', 'V', 'A', 'E'});
    putU32(b, 1);
    putU32(b, static_cast<std::uint32_t>(table.size() + 8));
    for (const ParamSpec& row : table) {
        putU32(b, static_cast<std::uint32_t>(row.id));
        putF32(b, knobs[static_cast<std::size_t>(row.id)]);
    }
    putU32(b, 192);
    putF32(b, kept);
    putU32(b, 193);
    putF32(b, outputGainDb(level));
    for (std::uint32_t id = 200; id <= 205; ++id) {
        putU32(b, id);
        putF32(b, 0.0f);
    }
    return b;
}

void appendSourceBlock(Blob& blob, const SourceInfo& s)
{
    Blob p;
    putU8(p, 1);
    putU8(p, static_cast<unsigned>(std::clamp(s.likeness, 0, 100)));
    putU8(p, static_cast<unsigned>(std::clamp(s.note, 0, 127)));
    putF32(p, s.sampleRate);
    putF32(p, s.holdMs);
    putF32(p, s.releaseMs);
    for (const std::string* text : {&s.name, &s.label}) {
        const std::size_t n = utf8CutLength(*text, 200);
        putU8(p, static_cast<unsigned>(n));
        p.insert(p.end(), text->begin(), text->begin() + static_cast<std::ptrdiff_t>(n));
    }
    putLevelBytes(p, s.print.envelope, Fingerprint::kEnvelope);
    putLevelBytes(p, s.print.spectrogram, Fingerprint::kFrames * Fingerprint::kBands);
    const std::size_t pathLength = utf8CutLength(s.path, 2000);
    putU16(p, static_cast<unsigned>(pathLength));
    p.insert(p.end(), s.path.begin(), s.path.begin() + static_cast<std::ptrdiff_t>(pathLength));

    const SoundDescription& d = s.description;
    putU16(p, 3);
    putU16(p, low16(d.frames));
    putU16(p, low16(d.bands));
    putU16(p, low16(d.kind));
    putU8(p, d.hasHarmonic ? 1 : 0);
    putU8(p, 0);
    for (std::int32_t v : {d.onsetFrames, d.partialFrames, d.partialCount, d.transientFrames, d.transientBands})
        putU16(p, low16(v));
    for (float v : {d.attack, d.decay, d.sustain, d.release, d.centroid, static_cast<float>(d.fundamental), d.gain})
        putF32(p, v);
    for (const std::vector<float>* list : {&d.spectrum, &d.noiseFloor, &d.onsetSpectrum, &d.partials, &d.transient})
        putList(p, *list, true);
    putList(p, d.envelope, false);

    blob.insert(blob.end(), {'S', 'R', 'C', '1'});
    putU32(blob, static_cast<std::uint32_t>(p.size()));
    blob.insert(blob.end(), p.begin(), p.end());
}

Blob buildEngineState(const KnobVector& knobs, double level, const Blob& previous, const std::string& sourceName,
                      const std::string& soundLabel, int likeness, const mvsynth::reference::Reference& reference,
                      const std::string& sourcePath)
{
    Blob blob = engineKnobBlock(knobs, level, previous);
    SourceInfo s;
    s.likeness = std::clamp(likeness, 0, 100);
    s.note = std::clamp(reference.note, 0, 127);
    s.sampleRate = static_cast<float>(reference.renderRate);
    s.holdMs = static_cast<float>(reference.holdMs);
    s.releaseMs = static_cast<float>(reference.releaseMs);
    s.name = sourceName;
    s.label = soundLabel;
    s.path = sourcePath;
    s.print = fingerprint(reference.audio.data(), static_cast<std::int64_t>(reference.audio.size()), reference.renderRate);
    s.description = reference.description;
    appendSourceBlock(blob, s);
    return blob;
}

} // namespace a2ie
