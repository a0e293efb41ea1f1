/*
 * Turns the latest 4096 mono samples into a smoothed magnitude spectrum and reads levels from it
 * at a given frequency. prepare has to run before the first useful frame, because it builds the
 * window, the bit-reversal order and the sine and cosine tables that updateSpectrum and fftInPlace
 * rely on.
 */
#include "mvp/dynamiceq/SpectrumAnalyser.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace mvde {

SpectrumAnalyser::SpectrumAnalyser()
{
    for (auto& s : ring)
        s.store(0.f, std::memory_order_relaxed);
    for (int i = 0; i < kSize; ++i) {
        re[i] = im[i] = window[i] = 0.f;
        bitReverse[i] = 0;
    }
    for (int i = 0; i < kBins; ++i)
        cosTable[i] = sinTable[i] = spectrum[i] = 0.f;
}

void SpectrumAnalyser::prepare(double rate)
{
    sampleRate = rate > 0 ? rate : 48000.0;
    for (auto& s : ring)
        s.store(0.f, std::memory_order_relaxed);
    ringWrite.store(0, std::memory_order_relaxed);
    const double pi = std::numbers::pi;
    for (int i = 0; i < kSize; ++i) {
        // A Hann window, 0 at both ends and almost 1 in the middle, fades out the jump where the
        // ends of the block would meet.
        window[i] = float(0.5 * (1.0 - std::cos(2.0 * pi * i / (kSize - 1))));
        int r = 0;
        // Mirrors 12 bits because 4096 is 2 to the 12th: index 1 becomes 2048.
        for (int b = 0; b < 12; ++b)
            if (i & (1 << b))
                r |= 1 << (11 - b);
        bitReverse[i] = r;
    }
    for (int i = 0; i < kBins; ++i) {
        cosTable[i] = float(std::cos(-2.0 * pi * i / kSize));
        sinTable[i] = float(std::sin(-2.0 * pi * i / kSize));
        spectrum[i] = 0.f;
    }
}

void fftInPlace(SpectrumAnalyser& a)
{
    constexpr int n = SpectrumAnalyser::kSize;
    for (int i = 0; i < n; ++i) {
        const int j = a.bitReverse[i];
        // Swapping only when i < j handles each pair once; a second swap would undo the first.
        if (i < j) {
            std::swap(a.re[i], a.re[j]);
            std::swap(a.im[i], a.im[j]);
        }
    }
    for (int len = 2; len <= n; len <<= 1) {
        const int half = len / 2;
        // Shorter stages reuse the full table in larger steps: for len 8 the stride is 512, so k =
        // 1 reads the angle of -45 degrees.
        const int stride = n / len;
        for (int start = 0; start < n; start += len) {
            for (int k = 0; k < half; ++k) {
                const float wr = a.cosTable[stride * k];
                const float wi = a.sinTable[stride * k];
                const int lo = start + k;
                const int hi = lo + half;
                const float ur = a.re[hi] * wr - a.im[hi] * wi;
                const float ui = a.re[hi] * wi + a.im[hi] * wr;
                a.re[hi] = a.re[lo] - ur;
                a.im[hi] = a.im[lo] - ui;
                a.re[lo] += ur;
                a.im[lo] += ui;
            }
        }
    }
}

void updateSpectrum(SpectrumAnalyser& a, float smoothing)
{
    constexpr int n = SpectrumAnalyser::kSize;
    const std::int32_t w = a.ringWrite.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i) {
        // The next write position holds the oldest sample, so starting there reads the ring in
        // time order.
        a.re[i] = a.ring[(w + i) & SpectrumAnalyser::kMask].load(std::memory_order_relaxed) * a.window[i];
        a.im[i] = 0.f;
    }
    fftInPlace(a);
    // A full-scale sine centred on a bin sums to about 1024 after the window, so it reads about
    // 0.5, or -6 dB.
    const float scale = 1.f / 2048.f;
    for (int k = 0; k < SpectrumAnalyser::kBins; ++k) {
        const float m = std::sqrt(a.re[k] * a.re[k] + a.im[k] * a.im[k]);
        a.spectrum[k] = m * scale * (1.f - smoothing) + smoothing * a.spectrum[k];
    }
}

float spectrumLevelDb(const SpectrumAnalyser& a, double f)
{
    const double rate = a.sampleRate > 0 ? a.sampleRate : 48000.0;
    // 1 kHz at 48 kHz gives p = 85.33, a blend of two thirds of bin 85 and one third of bin 86.
    const double p = f * SpectrumAnalyser::kSize / rate;
    double level = -160.0;
    // The range ends one bin early because the blend reads bin i + 1.
    if (p >= 0 && p < SpectrumAnalyser::kBins - 1) {
        const int i = int(std::floor(p));
        const double t = p - i;
        const double m = a.spectrum[i] * (1.0 - t) + a.spectrum[i + 1] * t;
        if (m > 1e-8)
            level = 20.0 * std::log10(m);
    }
    return float(level + 4.5 * std::log2(f / 1000.0));
}

} // namespace mvde
