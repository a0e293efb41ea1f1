/*
 * Reduces audio to columns of peak, dip and RMS, then reshapes, fingerprints and draws them. An
 * envelope is filled from samples, from a list of peaks or from a time range of samples;
 * resampleFrom fits it to another column count and smooth softens its outline. Peak and dip are
 * both stored as magnitudes, so drawing subtracts one from the middle line and adds the other. The
 * fillers set count last, which leaves an envelope they gave up on invalid, and drawPeakColumns
 * skips it.
 */
#include "ui/timeline/ClipWaveform.h"

#include <QColor>
#include <QLineF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

bool EnvelopeColumns::isValid() const
{
    return count >= 2 && int(peak.size()) == count && int(dip.size()) == count && int(rms.size()) == count;
}

// The lists are zeroed before source is read, so source must be a different object. With an
// invalid source and n of at least 2 the result is a valid, silent envelope.
void EnvelopeColumns::resampleFrom(const EnvelopeColumns& source, int n)
{
    const std::size_t size = std::size_t(std::max(n, 0));
    peak.assign(size, 0.0f);
    dip.assign(size, 0.0f);
    rms.assign(size, 0.0f);
    count = n;
    if (n < 2 || !source.isValid())
        return;
    const int N = source.count;
    for (int i = 0; i < n; ++i) {
        const int a = std::min(int(std::floor(double(i) / n * N)), N - 1);
        // Each column takes at least one source column, so enlarging repeats values. Five columns
        // folded into two give the ranges 0 to 2 and 2 to 5, the end excluded.
        const int b = std::min(N, std::max(a + 1, int(std::floor(double(i + 1) / n * N))));
        float p = 0.0f, d = 0.0f;
        double sq = 0.0;
        for (int j = a; j < b; ++j) {
            p = std::max(p, source.peak[std::size_t(j)]);
            d = std::max(d, source.dip[std::size_t(j)]);
            sq += double(source.rms[std::size_t(j)]) * source.rms[std::size_t(j)];
        }
        peak[std::size_t(i)] = p;
        dip[std::size_t(i)] = d;
        // Levels combine through their squares: 0.3 and 0.4 give 0.354, not 0.35.
        rms[std::size_t(i)] = float(std::sqrt(sq / (b - a)));
    }
}

void EnvelopeColumns::smooth()
{
    if (count < 3 || !isValid())
        return;
    // Both passes read neighbouring columns, so the widened values go into this scratch list and
    // the blur reads from it while overwriting the original. The rms list is left alone.
    thread_local std::vector<float> m;
    const int n = count;
    for (std::vector<float>* v : { &peak, &dip }) {
        m.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) {
            float x = (*v)[std::size_t(i)];
            if (i > 0)
                x = std::max(x, (*v)[std::size_t(i - 1)]);
            if (i + 1 < n)
                x = std::max(x, (*v)[std::size_t(i + 1)]);
            m[std::size_t(i)] = x;
        }
        // Widening first keeps a narrow spike from fading away: a lone 0.9 spreads over three
        // columns and its centre blurs to 0.9 * 7 / 9 = 0.7.
        static const double weights[5] = { 1, 2, 3, 2, 1 };
        for (int i = 0; i < n; ++i) {
            double sum = 0.0, w = 0.0;
            for (int d = -2; d <= 2; ++d) {
                const int j = i + d;
                if (j < 0 || j >= n)
                    continue;
                sum += weights[d + 2] * m[std::size_t(j)];
                // Dividing by the weights actually used keeps the ends from sagging; column 0
                // divides by 3 + 2 + 1 = 6 instead of 9.
                w += weights[d + 2];
            }
            (*v)[std::size_t(i)] = float(sum / w);
        }
    }
}

namespace clipwave {

int envelopeColumns(std::int64_t frames)
{
    std::int64_t cap = 8192;
    // The larger limit is tested first, since a clip that passes it also passes the smaller one.
    // 3,000,000 frames make 23437 blocks of 128 and get 32768 columns; 500 frames get 500.
    if (frames / 128 > 16384)
        cap = 32768;
    else if (frames / 128 > 8192)
        cap = 16384;
    return int(std::max<std::int64_t>(2, std::min(frames, cap)));
}

EnvelopeColumns sampleEnvelope(const std::vector<std::int16_t>& samples, int channels, int columns)
{
    EnvelopeColumns out;
    const int ch = std::max(1, channels);
    const std::int64_t d = std::int64_t(samples.size()) / ch;
    if (columns <= 1 || d <= 1)
        return out;
    out.peak.resize(std::size_t(columns));
    out.dip.resize(std::size_t(columns));
    out.rms.resize(std::size_t(columns));
    const std::int16_t* s = samples.data();
    for (int k = 0; k < columns; ++k) {
        const std::int64_t e = std::clamp<std::int64_t>(std::int64_t(std::floor(double(k) / columns * double(d))), 0, d);
        const std::int64_t g0 = std::clamp<std::int64_t>(std::int64_t(std::floor(double(k + 1) / columns * double(d))), 0, d);
        // Neighbouring columns share their boundary, so no frame is dropped: ten frames in four
        // columns split at 0, 2, 5, 7 and 10. The minimum of one frame covers requests for more
        // columns than frames.
        const std::int64_t g = std::min(d, std::max(e + 1, g0));
        // Starting both at 0 keeps peak and dip non-negative; a column lying wholly above zero has
        // a dip of 0.
        int hi = 0, lo = 0;
        double sq = 0.0;
        for (std::int64_t f = e; f < g; ++f) {
            const std::int16_t* frame = s + f * ch;
            int v;
            if (ch == 1) {
                v = frame[0];
            } else if (ch == 2) {
                // Channels are mixed before the extremes are taken, so opposite samples such as
                // 100 and -100 cancel to 0.
                v = (int(frame[0]) + int(frame[1])) / 2;
            } else {
                int sum = 0;
                for (int c = 0; c < ch; ++c)
                    sum += frame[c];
                v = sum / ch;
            }
            hi = std::max(hi, v);
            lo = std::min(lo, v);
            sq += double(v) * v;
        }
        const std::int64_t n = std::max<std::int64_t>(1, g - e);
        out.peak[std::size_t(k)] = float(hi) / 32767.0f;
        // A sample of -32768 gives a dip slightly above 1.
        out.dip[std::size_t(k)] = float(-lo) / 32767.0f;
        out.rms[std::size_t(k)] = float(std::sqrt(sq / double(n)) / 32767.0);
    }
    out.count = columns;
    return out;
}

EnvelopeColumns envelopeFromPeaks(const std::vector<float>& peaks, int columns)
{
    EnvelopeColumns out;
    const std::size_t size = std::size_t(std::max(columns, 0));
    out.peak.assign(size, 0.0f);
    out.dip.assign(size, 0.0f);
    out.rms.assign(size, 0.0f);
    const int n = int(peaks.size());
    if (columns < 2 || n < 2)
        return out;
    for (int i = 0; i < columns; ++i) {
        // Picks single values, with the first and last columns landing on the first and last
        // peaks. Five columns over nine peaks read indices 0, 2, 4, 6 and 8 and skip those
        // between.
        const int at = std::clamp(int(double(i) / (columns - 1) * (n - 1)), 0, n - 1);
        const float v = std::abs(peaks[std::size_t(at)]);
        out.peak[std::size_t(i)] = v;
        out.dip[std::size_t(i)] = v;
        // The peaks carry no level of their own, so half the magnitude stands in for it.
        out.rms[std::size_t(i)] = v * 0.5f;
    }
    out.count = columns;
    return out;
}

namespace {
// The multiplication after each XOR makes the result depend on the order of the values, and
// unsigned overflow simply wraps.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) { return (h ^ v) * kFnvPrime; }
// Copies the exact bit pattern, so 0.0 and -0.0 hash differently.
std::uint64_t bitsOf(double v)
{
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
} // namespace

std::uint64_t levelHash(const QList<cliplevel::Level>& levels)
{
    if (levels.isEmpty())
        return 0;
    std::uint64_t h = kFnvBasis;
    for (const cliplevel::Level& l : levels)
        for (double v : { l.start, l.end, l.gain, l.fadeIn, l.fadeOut })
            h = mix(h, bitsOf(v));
    return h;
}

// Reads a fixed number of positions whatever the length, so equal results do not prove equal
// samples: a change between those positions goes unnoticed while the count stays the same.
std::uint64_t sampleFingerprint(const std::vector<std::int16_t>& samples)
{
    const std::uint64_t n = samples.size();
    std::uint64_t h = mix(kFnvBasis, n);
    if (n >= 2)
        for (std::uint64_t j = 0; j < 32; ++j)
            h = mix(h, std::uint16_t(samples[std::size_t((n - 1) * j / 32)]));
    return h;
}

std::uint64_t sampledFingerprint(const std::vector<float>& values)
{
    const std::uint64_t n = values.size();
    std::uint64_t h = (n ^ kFnvBasis) * kFnvPrime;
    // Must return before the loop, where n - 1 would wrap and index an empty list.
    if (n == 0)
        return h;
    for (std::uint64_t k = 0; k < 32; ++k) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[std::size_t((n - 1) * k / 32)], sizeof bits);
        h = mix(h, bits);
    }
    return h;
}

void drawPeakColumns(QPainter* painter, const EnvelopeColumns& o, double left, double w, double mid, double scale,
                     const QColor& colour, bool capped)
{
    if (!o.isValid())
        return;
    const double cap = capped ? scale * 1.3157894736842106 : 1e300;
    // Kept per thread so that repeated drawing reuses the storage.
    thread_local QList<QLineF> lines;
    lines.clear();
    lines.reserve(o.count);
    for (int i = 0; i < o.count; ++i) {
        const double x = left + i * w + w / 2;
        double up = std::min(double(o.peak[std::size_t(i)]) * scale, cap);
        double down = std::min(double(o.dip[std::size_t(i)]) * scale, cap);
        // Silent or very quiet columns still leave a mark about the middle line: 0.3 up and 0.2
        // down become 0.5 each.
        if (up + down < 1.0) {
            up = std::max(up, 0.5);
            down = std::max(down, 0.5);
        }
        lines.append(QLineF(x, mid - up, x, mid + down));
    }
    const bool aa = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // The pen is as wide as the column spacing, so neighbouring lines meet, and flat caps stop
    // them from reaching past the computed height. Only the antialiasing hint is restored
    // afterwards; the painter keeps this pen and an empty brush.
    painter->setPen(QPen(colour, std::max(w, 1.0), Qt::SolidLine, Qt::FlatCap));
    painter->setBrush(Qt::NoBrush);
    painter->drawLines(lines);
    painter->setRenderHint(QPainter::Antialiasing, aa);
}

} // namespace clipwave

// Sized lists with a count of 0 fail isValid, so nothing is drawn until a filler sets the count.
void peakEnvelopeReset(EnvelopeColumns& envelope, int n)
{
    const std::size_t size = std::size_t(std::max(n, 0));
    envelope.peak.assign(size, 0.0f);
    envelope.dip.assign(size, 0.0f);
    envelope.rms.assign(size, 0.0f);
    envelope.count = 0;
}

void peakEnvelopeFromOverview(EnvelopeColumns& envelope, const std::vector<float>& overview, int n)
{
    peakEnvelopeReset(envelope, n);
    if (n < 2 || overview.size() < 2)
        return;
    envelope = clipwave::envelopeFromPeaks(overview, n);
}

void peakEnvelopeFromPcm(EnvelopeColumns& envelope, const std::vector<std::int16_t>& pcm, int channels, double from,
                         double to, int rate, int n)
{
    peakEnvelopeReset(envelope, n);
    if (n < 2 || channels <= 0 || rate <= 0 || !(from < to))
        return;
    const std::int64_t frames = std::int64_t(pcm.size()) / channels;
    if (frames < 2)
        return;
    const double step = (to - from) / n;
    for (int i = 0; i < n; ++i) {
        const double t = from + i * step;
        const std::int64_t f0 = std::clamp<std::int64_t>(std::int64_t(rate * t), 0, frames);
        // Columns past the end of the audio get an empty range and stay zero. At 1000 frames per
        // second, four columns over 0 to 2 s of a 1200-frame buffer cover 0 to 500, 500 to 1000,
        // 1000 to 1200 and nothing.
        const std::int64_t f1 = std::clamp<std::int64_t>(std::max(std::int64_t(rate * (t + step)), f0 + 1), 0, frames);
        int hi = 0, lo = 0;
        double sq = 0.0;
        for (std::int64_t f = f0; f < f1; ++f) {
            int sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += pcm[std::size_t(f * channels + c)];
            const int v = sum / channels;
            hi = std::max(hi, v);
            lo = std::min(lo, v);
            sq += double(v) * v;
        }
        envelope.peak[std::size_t(i)] = float(hi) / 32767.0f;
        envelope.dip[std::size_t(i)] = float(-lo) / 32767.0f;
        // An empty range would divide zero by zero here.
        envelope.rms[std::size_t(i)] = f1 > f0 ? float(std::sqrt(sq / double(f1 - f0)) / 32767.0) : 0.0f;
    }
    envelope.count = n;
}
