/*
 * Measures notes in cents and decibels. Samples go through logSpectrum into a windowed dB
 * spectrum, and the peak search reads interpolated frequencies out of it; harmonicPartials and
 * measurePitchDrop are both built on that pair. The comparison functions reduce their results to
 * one number, with NaN meaning there was nothing to compare. The pitch-drop part needs the
 * partials first, because they decide which harmonic to follow, and its fit compares the resulting
 * track with pitchDropModel. No state is kept between calls.
 */
#include "tools/matching/Partials.h"

#include "tools/matching/FftPlan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace a2ie {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Smallest power of two not below v, and 1 for anything up to 1 or for NaN. The result is an int,
// so v must not exceed 2^30.
int nextPowerOfTwo(double v)
{
    int n = 1;
    while (n < v)
        n *= 2;
    return n;
}

// The peak search of findPeak over bins, given precomputed bounds.
SpectralPeak peakBetween(const LogSpectrum& s, double lowHz, double highHz)
{
    const auto& lv = s.levels;
    const int n = static_cast<int>(lv.size());
    // The negated test also turns away a NaN bin width.
    if (n < 3 || !(s.binWidth > 0.0))
        return {};
    const double b = s.binWidth;
    // Bin 0 and the last bin are kept out of the range so that m - 1 and m + 1 below always exist.
    const int lo = static_cast<int>(std::max(std::floor(lowHz / b), 1.0));
    const int hi = static_cast<int>(std::min(std::ceil(highHz / b), static_cast<double>(n - 2)));
    if (lo + 1 >= hi)
        return {};
    int m = lo;
    for (int j = lo + 1; j <= hi; ++j)
        if (lv[j] > lv[m])
            m = j;
    // A maximum on the edge is usually the flank of a peak outside the range, so it counts as no
    // peak. A flat range ends here too, since m never leaves lo.
    if (m == lo || m == hi)
        return {};
    const double l = lv[m - 1], c = lv[m], r = lv[m + 1];
    const double d = l - 2.0 * c + r;
    // Vertex of the parabola through three neighbouring levels. With -10, -4 and -6 dB, d is -8
    // and the offset 0.25, so the peak lies a quarter bin above m at -3.75 dB.
    const double offset = d == 0.0 ? 0.0 : std::clamp(0.5 * (l - r) / d, -0.5, 0.5);
    return {(m + offset) * b, c - 0.25 * (l - r) * offset};
}

// Settled value: the upper median of the last k values.
double settledValue(const std::vector<double>& v)
{
    const std::size_t n = v.size();
    if (n == 0)
        return 0.0;
    // Below nine values the last two are used, otherwise the last third; 12 values give a tail of
    // four. The outer min covers a single value.
    const std::size_t k = std::min(n, n < 9 ? std::size_t(2) : n / 3);
    std::vector<double> tail(v.end() - static_cast<std::ptrdiff_t>(k), v.end());
    std::sort(tail.begin(), tail.end());
    return tail[k / 2];
}

} // namespace

LogSpectrum logSpectrum(const std::vector<float>& samples, double rate, std::int64_t first, std::int64_t length, int fftSize)
{
    LogSpectrum out;
    // Besides keeping reads inside samples, this keeps length - 1 from being zero in the window
    // formula and stops the copy from running past the FFT buffers. The caller gets an empty
    // spectrum.
    if (length < 64 || first < 0 || first + length > static_cast<std::int64_t>(samples.size()) || fftSize < length)
        return out;
    FftPlan plan;
    plan.prepare(fftSize);
    if (plan.empty())
        return out;
    std::vector<double> re(static_cast<std::size_t>(fftSize), 0.0), im(static_cast<std::size_t>(fftSize), 0.0);
    for (std::int64_t i = 0; i < length; ++i) {
        // Hann window. The rest of the buffer stays zero, which spaces the bins more closely
        // without adding real resolution.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length - 1));
        re[static_cast<std::size_t>(i)] = w * samples[static_cast<std::size_t>(first + i)];
    }
    plan.transform(re.data(), im.data());
    out.levels.resize(static_cast<std::size_t>(fftSize / 2));
    for (int j = 0; j < fftSize / 2; ++j) {
        // The tiny addend keeps silence at -300 dB, the same as the default peakLevel, instead of
        // minus infinity.
        out.levels[j] = 10.0 * std::log10(re[j] * re[j] + im[j] * im[j] + 1e-30);
        // Bin 0 is left out so that a constant offset in the samples cannot become the level that
        // partials are judged against.
        if (j >= 1)
            out.peakLevel = std::max(out.peakLevel, out.levels[j]);
    }
    out.binWidth = rate / fftSize;
    return out;
}

SpectralPeak findPeak(const LogSpectrum& spectrum, double lowHz, double highHz)
{
    return peakBetween(spectrum, lowHz, highHz);
}

// Walks up the harmonics, predicting each from the fundamental and inharmonicity found so far.
// That running refit is what lets the search range stay narrow for high, stretched partials.
HarmonicPartials harmonicPartials(const std::vector<float>& samples, double rate, double expectedHz, double startSeconds,
                                  double endSeconds, bool keepSpectrum)
{
    HarmonicPartials out;
    out.fundamental = expectedHz;
    const auto count = static_cast<std::int64_t>(samples.size());
    const auto s = static_cast<std::int64_t>(std::floor(startSeconds * rate));
    if (s + 1024 >= count)
        return out;
    const std::int64_t length = std::min(static_cast<std::int64_t>(std::floor((endSeconds - startSeconds) * rate)), count - s);
    // Pads to at least twice the length: 57600 samples give an FFT of 131072.
    const int fftSize = std::max(16384, nextPowerOfTwo(2.0 * static_cast<double>(length)));
    LogSpectrum spectrum = logSpectrum(samples, rate, s, length, fftSize);
    if (spectrum.empty())
        return out;
    double num = 0.0, den = 0.0;
    for (int k = 1; k <= HarmonicPartials::kMaxHarmonic; ++k) {
        const double e = k * out.fundamental * std::sqrt(1.0 + out.inharmonicity * k * k);
        if (e > 0.45 * rate)
            break;
        const double h = std::max(4.0 * spectrum.binWidth, 0.02 * e);
        const SpectralPeak p = peakBetween(spectrum, e - h, e + h);
        // A partial more than 60 dB below the loudest bin is treated as absent. It then takes no
        // part in the refit, and the next harmonic uses the previous estimate.
        if (!(p.frequency > 0.0 && p.level > spectrum.peakLevel - 60.0))
            continue;
        out.present[k] = true;
        out.frequency[k] = p.frequency;
        out.level[k] = p.level - spectrum.peakLevel;
        ++out.count;
        // From here on the measured first partial replaces the expected one. If it was not found,
        // expectedHz stays in use.
        if (k == 1) {
            out.fundamental = p.frequency;
            continue;
        }
        // Refit B from every accepted partial above the first.
        num = den = 0.0;
        for (int j = 2; j <= k; ++j) {
            if (!out.present[j])
                continue;
            const double q = out.frequency[j] / (j * out.fundamental);
            num += (q * q - 1.0) * j * j;
            den += static_cast<double>(j) * j * j * j;
        }
        // Least squares for q² - 1 = B·j². A second partial at 201 Hz over 100 Hz gives q² - 1 =
        // 0.010025 and B of about 0.0025. Partial k itself is present, so den is above zero; the
        // floor at 0 keeps the square root in the prediction real.
        out.inharmonicity = std::max(0.0, num / den);
    }
    if (keepSpectrum) {
        out.hasSpectrum = true;
        out.spectrum = std::move(spectrum);
    }
    return out;
}

double partialDistance(const HarmonicPartials& candidate, const HarmonicPartials& reference, int* common)
{
    std::vector<double> d;
    for (int k = 1; k <= HarmonicPartials::kMaxHarmonic; ++k)
        if (candidate.present[k] && reference.present[k])
            d.push_back(std::abs(1200.0 * std::log2(candidate.frequency[k] / reference.frequency[k])));
    if (common)
        *common = static_cast<int>(d.size());
    if (d.empty())
        return kNaN;
    std::sort(d.begin(), d.end());
    const std::size_t n = d.size();
    return n % 2 == 1 ? d[n / 2] : 0.5 * (d[n / 2 - 1] + d[n / 2]);
}

double stretchedModelError(const HarmonicPartials& partials, double f0, double inharmonicity)
{
    double sw = 0.0, se = 0.0;
    for (int k = 1; k <= HarmonicPartials::kMaxHarmonic; ++k) {
        if (!partials.present[k])
            continue;
        // Dividing by 40 rather than 20 softens the weighting: a partial at -40 dB still counts
        // 0.1, not 0.01.
        const double w = std::pow(10.0, partials.level[k] / 40.0);
        const double model = k * f0 * std::sqrt(1.0 + inharmonicity * k * k);
        sw += w;
        se += w * std::abs(1200.0 * std::log2(model / partials.frequency[k]));
    }
    return sw > 0.0 ? se / sw : kNaN;
}

double peakOffsetCents(const LogSpectrum& reference, const LogSpectrum& candidate)
{
    if (reference.empty() || candidate.empty())
        return kNaN;
    const auto& lv = reference.levels;
    const int n = static_cast<int>(lv.size());
    if (n < 3)
        return kNaN;
    int m = 1;
    for (int j = 2; j <= n - 2; ++j)
        if (lv[j] > lv[m])
            m = j;
    const double p = m * reference.binWidth;
    if (p < 30.0)
        return kNaN;
    // The candidate may be off by up to a third of an octave either way, while the reference is
    // only refined within half a semitone of its own strongest bin.
    const SpectralPeak c = findPeak(candidate, p * std::exp2(-1.0 / 3.0), p * std::exp2(1.0 / 3.0));
    const SpectralPeak r = findPeak(reference, p * std::exp2(-1.0 / 24.0), p * std::exp2(1.0 / 24.0));
    if (!(c.frequency > 0.0) || !(r.frequency > 0.0))
        return kNaN;
    return 1200.0 * std::log2(c.frequency / r.frequency);
}

int pitchDropWindow(double rate, double f0)
{
    // At 48000 Hz and 100 Hz, 1920 becomes 2048. Both limits are powers of two, so clamping keeps
    // the result one.
    return std::clamp(nextPowerOfTwo(4.0 * rate / f0), 1024, 8192);
}

PitchDropTrack measurePitchDrop(const std::vector<float>& samples, double rate, double f0, const HarmonicPartials& partials)
{
    PitchDropTrack track;
    int h = 0;
    // Only the loudest of the first six partials is followed over time.
    for (int k = 1; k <= 6; ++k)
        if (partials.present[k] && (h == 0 || partials.level[k] > partials.level[h]))
            h = k;
    if (h == 0)
        return track;
    const double e = partials.frequency[h];
    const int L = pitchDropWindow(rate, f0);
    const int N = std::max(16384, 8 * L);
    const double half = L / (2.0 * rate);
    // At most 0.45 of the harmonic spacing, so neighbouring partials stay outside the range; for
    // low h the quarter-octave cap is tighter.
    const double A = std::min(0.45 / h, std::exp2(0.25) - 1.0);
    struct Note {
        double time, frequency, level;
    };
    std::vector<Note> notes;
    const auto count = static_cast<std::int64_t>(samples.size());
    for (int step = 0;; ++step) {
        // u is the centre of the window. Starting no earlier than half a window keeps first from
        // going negative.
        const double u = std::max(half, 0.02) + 0.01 * step;
        if (u > 0.5 + 1e-12)
            break;
        const auto first = static_cast<std::int64_t>(std::floor((u - half) * rate));
        if (first + L > count)
            break;
        const LogSpectrum s = logSpectrum(samples, rate, first, L, N);
        const SpectralPeak p = findPeak(s, e * (1.0 - A), e * (1.0 + A));
        if (p.frequency > 0.0)
            notes.push_back({u, p.frequency, p.level});
    }
    if (notes.size() < 5)
        return track;
    double loudest = -std::numeric_limits<double>::infinity();
    for (const Note& n : notes)
        loudest = std::max(loudest, n.level);
    std::vector<Note> kept;
    for (const Note& n : notes)
        if (n.level > loudest - 30.0)
            kept.push_back(n);
    if (kept.size() < 5)
        return track;
    std::vector<double> freqs;
    for (const Note& n : kept)
        freqs.push_back(n.frequency);
    // Cents are taken against the late pitch of the same partial, so its stretch cancels out.
    const double settled = settledValue(freqs);
    for (const Note& n : kept) {
        track.times.push_back(n.time);
        track.cents.push_back(1200.0 * std::log2(n.frequency / settled));
    }
    return track;
}

std::vector<double> pitchDropModel(const std::vector<double>& times, double drop, double timeConstant, double window)
{
    std::vector<double> m(times.size(), 0.0);
    if (drop == 0.0)
        return m;
    const double d = window / 2.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        const double a = std::max(t - d, 0.0);
        // Mean of the decaying exponential over the analysis window, cut off at the note's start,
        // because a measured frame also blurs the pitch over that span. timeConstant must be
        // positive.
        m[i] = 100.0 * drop * timeConstant * (std::exp(-a / timeConstant) - std::exp(-(t + d) / timeConstant)) / (t + d - a);
    }
    // The same settling rule as in measurePitchDrop gives model and measurement a common zero.
    const double settled = settledValue(m);
    for (double& v : m)
        v -= settled;
    return m;
}

double PitchDropTrack::rmsError(double drop, double timeConstant, double window) const
{
    if (times.empty())
        return kNaN;
    const std::vector<double> m = pitchDropModel(times, drop, timeConstant, window);
    double sum = 0.0;
    for (std::size_t i = 0; i < m.size(); ++i)
        sum += (m[i] - cents[i]) * (m[i] - cents[i]);
    return std::sqrt(sum / static_cast<double>(m.size()));
}

std::pair<double, double> PitchDropTrack::fit(double window) const
{
    double D = 0.0, T = 0.06;
    if (times.empty())
        return {D, T};
    // Starting from the error without any drop means a fit is taken only if it beats doing
    // nothing.
    double best = rmsError(0.0, 0.06, window);
    for (int i = 0; i <= 60; ++i) {
        // 61 time constants spaced evenly in ratio from 2 ms to 1 s; those shorter than half the
        // window are skipped.
        const double Ti = 0.002 * std::pow(500.0, i / 60.0);
        if (Ti < window / 2.0)
            continue;
        const std::vector<double> u = pitchDropModel(times, 1.0, Ti, window);
        double su = 0.0, sm = 0.0;
        for (std::size_t j = 0; j < u.size(); ++j) {
            su += u[j] * u[j];
            sm += u[j] * cents[j];
        }
        if (su <= 0.0)
            continue;
        // The model is linear in the drop, so the best drop for this time constant follows
        // directly from the unit model u by least squares, then is held to two octaves.
        const double k = std::clamp(sm / su, -24.0, 24.0);
        const double e = rmsError(k, Ti, window);
        if (e < best) {
            D = k;
            T = Ti;
            best = e;
        }
    }
    // A drop under 8 cents is reported as none.
    if (std::abs(D) < 0.08)
        D = 0.0;
    return {D, T};
}

} // namespace a2ie
