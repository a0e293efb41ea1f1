/*
 * Turns a filter type, frequency, gain and Q into the coefficients of one second-order section.
 * Inputs are first brought into a workable range, then the chosen case passes raw coefficients to
 * normalise(), which divides by a0 and writes the result. No state is kept between calls.
 */
#include "mvp/kit/Biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mvpkit {

namespace {

constexpr double kDefaultRate = 44100.0;

double usableRate(double rate)
{
    // NaN fails this comparison too and gets the default rate.
    return rate > 0.0 ? rate : kDefaultRate;
}

double clampFreq(double freq, double rate)
{
    // The upper limit is tested first and wins at very low rates: at a rate of 8 the result is
    // 3.92, not 5. Staying under half the rate keeps sin(w0) above 0.
    if (freq > 0.49 * rate)
        return 0.49 * rate;
    if (freq < 5.0)
        return 5.0;
    return freq;
}

void normalise(double b0, double b1, double b2, double a0, double a1, double a2, BiquadCoeffs& out)
{
    if (std::abs(a0) < 1e-18) {
        out = BiquadCoeffs {};
        return;
    }
    out = { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

} // namespace

void designBiquad(std::int32_t type, double freq, double gainDb, double q, double sampleRate, BiquadCoeffs& out)
{
    const double rate = usableRate(sampleRate);
    freq = clampFreq(freq, rate);
    q = std::clamp(q, 0.05, 40.0);
    const double w0 = 2.0 * std::numbers::pi * freq / rate;
    const double cw = std::cos(w0);
    const double sw = std::sin(w0);
    const double alpha = sw / (2.0 * q);
    // Dividing by 40 gives the square root of the linear gain. At 12 dB A is about 2.0, and the
    // bell's centre gain is A squared, about 3.98. The pass filters do not use it.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double twoSqrtAAlpha = 2.0 * std::sqrt(A) * alpha;

    switch (type) {
    case 0: // peakingEQ
        normalise(1.0 + alpha * A, -2.0 * cw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cw, 1.0 - alpha / A, out);
        break;
    case 1: // lowShelf
        normalise(A * ((A + 1.0) - (A - 1.0) * cw + twoSqrtAAlpha), 2.0 * A * ((A - 1.0) - (A + 1.0) * cw),
                  A * ((A + 1.0) - (A - 1.0) * cw - twoSqrtAAlpha), (A + 1.0) + (A - 1.0) * cw + twoSqrtAAlpha,
                  -2.0 * ((A - 1.0) + (A + 1.0) * cw), (A + 1.0) + (A - 1.0) * cw - twoSqrtAAlpha, out);
        break;
    case 2: // highShelf
        normalise(A * ((A + 1.0) + (A - 1.0) * cw + twoSqrtAAlpha), -2.0 * A * ((A - 1.0) + (A + 1.0) * cw),
                  A * ((A + 1.0) + (A - 1.0) * cw - twoSqrtAAlpha), (A + 1.0) - (A - 1.0) * cw + twoSqrtAAlpha,
                  2.0 * ((A - 1.0) - (A + 1.0) * cw), (A + 1.0) - (A - 1.0) * cw - twoSqrtAAlpha, out);
        break;
    case 3: // HPF
        normalise((1.0 + cw) / 2.0, -(1.0 + cw), (1.0 + cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha, out);
        break;
    case 4: // LPF
        // At a quarter of the rate with q = 0.5, cw is 0 and alpha 1, which gives b = 0.25, 0.5,
        // 0.25 and a1 = a2 = 0.
        normalise((1.0 - cw) / 2.0, 1.0 - cw, (1.0 - cw) / 2.0, 1.0 + alpha, -2.0 * cw, 1.0 - alpha, out);
        break;
    case 5: // APF
        normalise(1.0 - alpha, -2.0 * cw, 1.0 + alpha, 1.0 + alpha, -2.0 * cw, 1.0 - alpha, out);
        break;
    default:
        out = BiquadCoeffs {};
        break;
    }
}

} // namespace mvpkit
