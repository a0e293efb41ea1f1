#include "tools/matching/FftPlan.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace a2ie {

void FftPlan::prepare(int size)
{
    if (size == m_size && size > 0)
        return;
    m_size = 0;
    m_reverse.clear();
    m_cos.clear();
    m_sin.clear();
    if (size < 2 || (size & (size - 1)) != 0)
        return;
    m_size = size;
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    m_reverse.resize(std::size_t(size));
    for (int i = 0; i < size; ++i) {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            if (i & (1 << b))
                r |= 1 << (bits - 1 - b);
        m_reverse[std::size_t(i)] = r;
    }
    m_cos.resize(std::size_t(size / 2));
    m_sin.resize(std::size_t(size / 2));
    for (int k = 0; k < size / 2; ++k) {
        const double a = 2.0 * std::numbers::pi * k / size;
        m_cos[std::size_t(k)] = std::cos(a);
        m_sin[std::size_t(k)] = -std::sin(a);
    }
}

void FftPlan::run(double* re, double* im, bool inverse) const
{
    const int n = m_size;
    if (n == 0 || !re || !im)
        return;
    for (int i = 0; i < n; ++i) {
        const int j = m_reverse[std::size_t(i)];
        if (j > i) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    const double sign = inverse ? -1.0 : 1.0;
    for (int len = 2; len <= n; len <<= 1) {
        const int half = len / 2;
        const int step = n / len;
        for (int start = 0; start < n; start += len) {
            for (int k = 0; k < half; ++k) {
                const double wr = m_cos[std::size_t(k * step)];
                const double wi = sign * m_sin[std::size_t(k * step)];
                const int a = start + k;
                const int b = a + half;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

void FftPlan::transform(double* re, double* im) const { run(re, im, false); }

void FftPlan::inverse(double* re, double* im) const { run(re, im, true); }

void FftPlan::inverseScaled(double* re, double* im) const
{
    if (m_size == 0 || !re || !im)
        return;
    run(re, im, true);
    const double s = 1.0 / m_size;
    for (int i = 0; i < m_size; ++i) {
        re[i] *= s;
        im[i] *= s;
    }
}

} // namespace a2ie
