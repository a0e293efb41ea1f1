#pragma once
// In-place radix-2 complex FFT on float pairs. Threads: [[ any_thread ]].

#include <complex>
#include <cstddef>

namespace a2ie {

/** Forward, unscaled, e^(-2πik/N) twiddles; n must be a power of two (others are left alone). */
void fftInPlace(std::complex<float>* data, std::size_t n);

inline void fftRadix2(std::complex<float>* data, std::size_t n) { fftInPlace(data, n); }

} // namespace a2ie
