/*
 * Computes each output sample as a weighted mean of the source samples around its position. The
 * two entry functions differ only in the kernel they pass to resample, which derives step, scale
 * and reach from the two lengths. Short ranges and outputs near the source ends go one by one
 * through direct, while long inner stretches use rows of precomputed weights. The kernels are
 * static tables, built on first use and only read afterwards.
 */
#include "ui/editors/cliprender/SincResampler.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

namespace sincdetail {

double besselI0(double y)
{
    double sum = 1.0;
    double term = 1.0;
    const double q = y / 2.0;
    for (int k = 1; k <= 39; ++k) {
        term *= (q / k) * (q / k);
        sum += term;
    }
    return sum;
}

// The divisor is I0(8), so the window is 1 at x = 0. The negated comparison also turns a NaN ratio
// into 0.
double kaiser(double x, double n)
{
    const double r = x / n;
    if (!(r < 1.0))
        return 0.0;
    return besselI0(8.0 * std::sqrt(1.0 - r * r)) / 427.56411572180474;
}

int tableSize(int zeroCrossings) { return zeroCrossings * 512 + 2; }

} // namespace sincdetail

namespace {

constexpr int kPerCrossing = 512;

struct Kernel {
    int crossings;
    std::vector<float> table;

    explicit Kernel(int n) : crossings(n), table(std::size_t(sincdetail::tableSize(n)))
    {
        for (std::size_t k = 0; k < table.size(); ++k) {
            const double x = double(k) / kPerCrossing;
            const double s = x < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            table[k] = float(s * sincdetail::kaiser(x, n));
        }
    }

    double at(double x) const
    {
        const double p = kPerCrossing * x;
        const int l = int(p);
        // Stopping here keeps l + 1 inside the table, whose last index is crossings * 512 + 1.
        if (l >= crossings * kPerCrossing)
            return 0.0;
        const double f = p - l;
        return (1.0 - f) * table[std::size_t(l)] + f * table[std::size_t(l) + 1];
    }
};

const Kernel& kernel16()
{
    static const Kernel k(16); // built once, thread-safe
    return k;
}

const Kernel& kernel48()
{
    static const Kernel k(48);
    return k;
}

double direct(const Kernel& kern, const float* src, int srcLen, double pos, double scale, double halfWidth)
{
    const int lo = std::max(int(std::ceil(pos - halfWidth)), 0);
    const int hi = std::min(int(std::floor(pos + halfWidth)), srcLen - 1);
    double wsum = 0.0;
    double acc = 0.0;
    for (int k = lo; k <= hi; ++k) {
        const double w = kern.at(scale * std::fabs(pos - k));
        wsum += w;
        acc += w * src[k];
    }
    return wsum > 1e-9 ? acc / wsum : 0.0;
}

// dst is indexed by absolute output position, so separate calls can fill disjoint ranges of one
// buffer.
void resample(const Kernel& kern, const float* src, int srcLen, float* dst, int dstLen, double cutoff, int from,
              int to)
{
    if (srcLen < 1 || dstLen < 1)
        return;
    if (to < 0 || to > dstLen)
        to = dstLen;
    from = std::clamp(from, 0, to);
    if (srcLen == 1 || dstLen == 1) {
        std::fill(dst + from, dst + to, src[0]);
        return;
    }
    const double step = double(srcLen - 1) / double(dstLen - 1);
    // Shortening widens the kernel: 1001 to 501 samples gives step 2, with cutoff 1.0 a scale of
    // 0.5, and 16 crossings then reach 32 source samples to each side. Lengthening ignores cutoff.
    const double scale = step > 1.0 ? cutoff / step : 1.0;
    const double halfWidth = kern.crossings / scale;
    const int G = int(std::ceil(halfWidth));
    const int H = 2 * G + 2;

    int F = to;
    int E = to;
    std::vector<float> rows;
    // Filling the rows costs about as many kernel reads as 2049 direct outputs, so shorter ranges
    // do without them.
    if (to - from > 4096 && srcLen > H + 2) {
        rows.resize(std::size_t(2049) * std::size_t(H + 2));
        for (int p = 0; p <= 2048; ++p) {
            float* row = rows.data() + std::size_t(p) * std::size_t(H + 2);
            double sum = 0.0;
            for (int t = 0; t <= H; ++t) {
                // Tap t stands for source sample base - G - 1 + t, and p / 2048 is the fraction
                // past base.
                const double w = kern.at(scale * std::fabs(double(p) / 2048.0 + G + 1 - t));
                row[t] = float(w);
                sum += w;
            }
            row[H + 1] = float(sum);
        }
        // F to E - 1 are the outputs whose H + 1 taps all lie in the source: base - G - 1 >= 0 and
        // base + G + 1 <= srcLen - 1. The table loop relies on this and checks no bounds.
        F = from;
        while (F < to && std::floor(step * F) < G + 1)
            ++F;
        E = to;
        while (E - 1 > F && std::floor(step * (E - 1)) + G + 1 > srcLen - 1)
            --E;
        // Without an inner range, F = to hands the whole job to the first direct loop.
        if (F >= E)
            F = E = to;
    }

    for (int j = from; j < F; ++j)
        dst[j] = float(direct(kern, src, srcLen, step * j, scale, halfWidth));
    for (int j = F; j < E; ++j) {
        const double pos = step * j;
        const double base = std::floor(pos);
        const double q = (pos - base) * 2048.0;
        const int r = std::min(int(q), 2047);
        const float f = float(q - r);
        const float* A = rows.data() + std::size_t(r) * std::size_t(H + 2);
        // Row 2048 exists so that B is valid for r = 2047.
        const float* B = A + (H + 2);
        const float* s = src + (std::int64_t(base) - G - 1);
        float a = 0.0f;
        float b = 0.0f;
        for (int t = 0; t <= H; ++t) {
            a += s[t] * A[t];
            b += s[t] * B[t];
        }
        const float norm = A[H + 1] + (B[H + 1] - A[H + 1]) * f;
        dst[j] = norm > 1e-9f ? (a + (b - a) * f) / norm : 0.0f;
    }
    for (int j = E; j < to; ++j)
        dst[j] = float(direct(kern, src, srcLen, step * j, scale, halfWidth));
}

} // namespace

void tapeResample(const float* src, int srcLen, float* dst, int dstLen, double cutoff, int from, int to)
{
    resample(kernel16(), src, srcLen, dst, dstLen, cutoff, from, to);
}

void tapeResampleWide(const float* src, int srcLen, float* dst, int dstLen, double cutoff, int from, int to)
{
    resample(kernel48(), src, srcLen, dst, dstLen, cutoff, from, to);
}
