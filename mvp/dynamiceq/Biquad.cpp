/*
 * Turns band settings into biquad coefficients, and coefficients back into a response in dB. The
 * response goes through the same band design as the audio, so a drawn curve follows the filter.
 * Detector sections are designed separately, to pick out the region a band acts on.
 */
#include "mvp/dynamiceq/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace mvde {

namespace {

constexpr double kDefaultRate = 44100.0;

double usableRate(double rate)
{
    return rate > 0.0 ? rate : kDefaultRate;
}

void normalise(double b0, double b1, double b2, double a0, double a1, double a2, BiquadCoeffs& out)
{
    // Dividing by a vanishing a0 would give infinities, so the section becomes the identity.
    if (std::abs(a0) < 1e-18) {
        out = BiquadCoeffs {};
        return;
    }
    out = { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

} // namespace

void designBandFilter(std::int32_t type, std::int32_t slopeIndex, double freq, double gainDb, double q,
                      double sampleRate, BiquadCoeffs (&sections)[kMaxBandSections], std::int32_t& sectionCount)
{
    if (type == 3 || type == 4) {
        const int n = std::clamp(slopeIndex + 1, 1, kMaxBandSections);
        for (int i = 0; i < n; ++i) {
            double qi = 0.7071067811865476;
            // Each section takes one Butterworth pole pair, whose Q is 1 / (2 cos of its angle).
            // For n = 2 the Qs are about 0.541 and 1.307; equal Qs would droop at the corner.
            const double c = 2.0 * std::cos((2.0 * i + 1.0) * std::numbers::pi / (4.0 * n));
            if (n != 1 && std::abs(c) >= 1e-12)
                qi = 1.0 / c;
            designBiquad(type, freq, 0.0, qi, sampleRate, sections[i]);
        }
        sectionCount = n;
    } else {
        designBiquad(type, freq, gainDb, q, sampleRate, sections[0]);
        sectionCount = 1;
    }
    for (int i = sectionCount; i < kMaxBandSections; ++i)
        sections[i] = BiquadCoeffs {};
}

double bandResponseDb(std::int32_t type, std::int32_t slopeIndex, double freq, double gainDb, double q,
                      double sampleRate, double evalFreq)
{
    BiquadCoeffs sections[kMaxBandSections];
    std::int32_t count = 0;
    designBandFilter(type, slopeIndex, freq, gainDb, q, sampleRate, sections, count);
    const double rate = usableRate(sampleRate);
    const double w = 2.0 * std::numbers::pi * std::clamp(evalFreq, 0.0, rate / 2.0) / rate;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    double total = 0.0;
    for (int i = 0; i < count; ++i) {
        const BiquadCoeffs& c = sections[i];
        const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z2;
        const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z2;
        // Near a zero denominator the section counts as 0 dB.
        double mag2 = 1.0;
        if (std::norm(den) >= 1e-300)
            mag2 = std::norm(num / den);
        // Cascaded gains multiply, so their dB values add; the floor keeps log10 away from zero.
        total += mag2 < 1e-30 ? -300.0 : 10.0 * std::log10(mag2);
    }
    return total;
}

void designDetectorFilter(std::int32_t type, double freq, double q, double sampleRate, BiquadCoeffs& out)
{
    const double rate = usableRate(sampleRate);
    // The upper limit stays just below half the sample rate.
    freq = std::clamp(freq, 5.0, 0.49 * rate);
    const double w0 = 2.0 * std::numbers::pi * freq / rate;
    const double cw = std::cos(w0);
    const double sw = std::sin(w0);
    // A low shelf listens through a low-pass and a high shelf through a high-pass. Both have a Q
    // of about 0.707, whatever the band's own q.
    if (type == 1 || type == 2) {
        const double alpha = sw / 1.4142;
        if (type == 1)
            normalise((1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha, out);
        else
            normalise((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha, out);
        return;
    }
    // This band-pass has unity gain at its centre, so q changes the width heard but not the level
    // there.
    const double alpha = sw / (2.0 * std::clamp(q, 0.05, 40.0));
    normalise(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cw, 1.0 - alpha, out);
}

} // namespace mvde
