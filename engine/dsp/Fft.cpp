/*
 * Reorders the samples into bit-reversed order, then merges ever longer transforms in place.
 */
#include "engine/dsp/Fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace a2ie {

void fftInPlace(std::complex<float>* data, std::size_t n)
{
    if (data == nullptr || n < 2 || (n & (n - 1)) != 0)
        return;
    // Counts j upwards with its bits mirrored: for n = 8 it runs 0, 4, 2, 6, 1, 5, 3, 7. Testing i
    // < j swaps each pair once instead of swapping it back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<float> rot(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
        for (std::size_t start = 0; start < n; start += len) {
            // Restarting at 1 for each block keeps rounding error from the repeated multiplication
            // from carrying over.
            std::complex<float> w(1.0f, 0.0f);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<float> u = data[start + k];
                const std::complex<float> v = data[start + k + len / 2] * w;
                data[start + k] = u + v;
                data[start + k + len / 2] = u - v;
                w *= rot;
            }
        }
    }
}

} // namespace a2ie
