/*
 * Low-passes a signal and keeps every second sample. design computes the windowed coefficients,
 * keeps the non-zero ones as a short list of taps and sizes a ring of past input; it must run
 * before decimate. The ring and its write position carry over between calls, so a signal can be
 * fed in blocks of any size. clear forgets the past input but keeps the filter.
 */
#include "mvp/poly/HalfbandDecimator.h"

#include "mvp/poly/PolyDsp.h"

#include <cmath>
#include <numbers>

namespace mpoly {

namespace {

// Zero-order modified Bessel function of the first kind, by its series.
double besselI0(double x)
{
    // Each term is the one before times (x / 2k) squared, which avoids large powers and
    // factorials.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k) {
        const double t = (x / 2.0) / double(k);
        term *= t * t;
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

} // namespace

double HalfbandDecimator::kaiserBeta(double a)
{
    if (a > 50.0)
        return 0.1102 * (a - 8.7);
    if (a >= 21.0)
        return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    return 0.0;
}

void HalfbandDecimator::design(int taps, double attenuationDb)
{
    if (taps < 4)
        taps = 3;
    if (taps % 2 == 0)
        ++taps;
    tapCount_ = taps;
    const double beta = kaiserBeta(attenuationDb);
    const double i0Beta = besselI0(beta);
    const int half = (taps - 1) / 2;
    std::vector<double> h(std::size_t(taps), 0.0);
    double sum = 0;
    for (int i = 0; i < taps; ++i) {
        const int j = i - half;
        // Even offsets stay at exactly 0 here, since the sine of a rounded multiple of pi would
        // leave a tiny value that is kept as a tap. With 31 taps, 17 remain.
        double ideal = 0.0;
        if (j == 0)
            ideal = 0.5;
        else if (j % 2 != 0)
            ideal = std::sin(j * std::numbers::pi / 2.0) / (j * std::numbers::pi);
        const double r = 2.0 * i / double(taps - 1) - 1.0;
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0Beta;
        h[std::size_t(i)] = ideal * window;
        sum += h[std::size_t(i)];
    }
    // Scales the sum to 1, so a constant input keeps its level.
    if (sum > 1e-12)
        for (double& v : h)
            v /= sum;
    coefficients_.assign(std::size_t(taps), 0.f);
    taps_.clear();
    for (int i = 0; i < taps; ++i) {
        coefficients_[std::size_t(i)] = float(h[std::size_t(i)]);
        if (coefficients_[std::size_t(i)] != 0.f)
            taps_.push_back({ coefficients_[std::size_t(i)], i });
    }
    int size = 1;
    // A power of two lets the mask wrap positions, negative ones too: with 31 taps the size is 32,
    // and -1 & 31 is 31.
    while (size < taps + 1)
        size *= 2;
    history_.assign(std::size_t(size), 0.f);
    mask_ = size - 1;
    write_ = 0;
}

void HalfbandDecimator::clear()
{
    std::fill(history_.begin(), history_.end(), 0.f);
    write_ = 0;
}

void HalfbandDecimator::decimate(const float* in, float* out, int n)
{
    float* hist = history_.data();
    for (int i = 0; i < n; ++i) {
        // Both inputs are read before out[i] is written, which is what lets out share the buffer
        // with in.
        const float even = in[2 * i], odd = in[2 * i + 1];
        write_ = (write_ + 1) & mask_;
        hist[write_] = even;
        float y = 0.f;
        for (const Tap& t : taps_)
            y += t.coefficient * hist[(write_ - t.index) & mask_];
        out[i] = flushTiny(y);
        // The odd sample is stored after the sum, so it first counts in the next output.
        write_ = (write_ + 1) & mask_;
        hist[write_] = odd;
    }
}

} // namespace mpoly
