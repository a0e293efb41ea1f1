/*
 * Turns waveform formulas into harmonics, and sine amplitudes back into samples. Each shape
 * function passes a formula over one cycle, t from 0 to 1, to analyse, which samples and
 * transforms it and writes tapered sine and cosine amplitudes to the frame. sineSeriesToFrame goes
 * the other way with its own plan. Both keep their scratch buffers per thread, so concurrent calls
 * do not share them.
 */
#include "tools/wavetables/ShapeFunctions.h"

#include "tools/matching/FftPlan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace mvsynth {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// With 8192 samples, the partials that fold back onto the kept bins (640 at most) are numbered
// 7552 or higher, which keeps aliasing from stepped waves low.
constexpr int kShapeSize = 8192;

double frac(double u) { return u - std::floor(u); }

struct ShapeScratch {
    a2ie::FftPlan plan;
    std::vector<double> re;
    std::vector<double> im;
    ShapeScratch() : re(kShapeSize), im(kShapeSize) { plan.prepare(kShapeSize); }
};

// Samples f at the cycle's sample centres and keeps the tapered first harmonics.
// Each shape function has its own per-thread plan and buffers.
template <int Id, typename F>
int analyse(HarmonicFrame& out, int maxHarmonics, F f)
{
    thread_local ShapeScratch s;
    for (int n = 0; n < kShapeSize; ++n) {
        s.re[std::size_t(n)] = f((n + 0.5) / kShapeSize);
        s.im[std::size_t(n)] = 0.0;
    }
    s.plan.transform(s.re.data(), s.im.data());
    out.clear();
    const int K = std::min(maxHarmonics, 640);
    if (K < 1)
        return 640;
    // Full level up to five eighths of K, then a raised cosine down to 0 at K, which softens
    // ringing at jumps. For K = 512, harmonic 320 has weight 1, 416 has 0.5 and 512 has 0.
    const int g = (5 * K) / 8;
    // Bin 0 is skipped, so a shape's mean is dropped and formulas such as tineBark need no
    // centring.
    for (int k = 1; k <= K; ++k) {
        const double w = k <= g ? 1.0 : 0.5 + 0.5 * std::cos(kPi * (k - g) / double(K - g));
        // The samples sit half a sample into the cycle: turn bin k back by that much
        // so the harmonics describe f itself (a sine gives sine[1] = 1, cosine[1] = 0).
        const double a = kPi * k / kShapeSize;
        const double re = s.re[std::size_t(k)] * std::cos(a) + s.im[std::size_t(k)] * std::sin(a);
        const double im = s.im[std::size_t(k)] * std::cos(a) - s.re[std::size_t(k)] * std::sin(a);
        // A real partial splits evenly between bins k and 8192 - k, hence the factor 2; a forward
        // transform puts a sine in the negative imaginary part, hence the minus below.
        out.cosine[k] = 2.0 * re / kShapeSize * w;
        out.sine[k] = -2.0 * im / kShapeSize * w;
    }
    return K;
}

double bendPhase(double t, double c)
{
    return t < c ? 0.5 * t / c : 0.5 + 0.5 * (t - c) / (1.0 - c);
}

} // namespace

// Writers fill harmonics only up to their own count, so values from an earlier frame would
// otherwise remain above it.
void HarmonicFrame::clear()
{
    std::memset(sine, 0, sizeof sine);
    std::memset(cosine, 0, sizeof cosine);
}

// b[0] is harmonic 1, and out needs room for 2048 floats. If either pointer is null, nothing is
// written.
void sineSeriesToFrame(const double* b, int count, float* out)
{
    if (!b || !out)
        return;
    // Stopping at 1023 keeps k and its mirror 2048 - k on separate bins.
    count = std::clamp(count, 0, 1023);
    struct Scratch {
        a2ie::FftPlan plan;
        std::vector<double> re = std::vector<double>(2048);
        std::vector<double> im = std::vector<double>(2048);
        Scratch() { plan.prepare(2048); }
    };
    thread_local Scratch s;
    std::fill(s.re.begin(), s.re.end(), 0.0);
    std::fill(s.im.begin(), s.im.end(), 0.0);
    for (int k = 1; k <= count; ++k) {
        // Opposite imaginary values make the result real: an unscaled inverse sums each pair to
        // 2048 * b * sin, which the final division brings back to b.
        s.im[std::size_t(k)] = -1024.0 * b[k - 1];
        s.im[std::size_t(2048 - k)] = 1024.0 * b[k - 1];
    }
    s.plan.inverse(s.re.data(), s.im.data());
    for (int n = 0; n < 2048; ++n)
        out[n] = float(s.re[std::size_t(n)] / 2048.0);
}

namespace shape {

int bitSteps(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<0>(out, maxHarmonics, [p](double t) {
        const double s = std::sin(kTwoPi * t);
        return std::round(s * p) / p + 0.25 * s;
    });
}

int drivenSine(HarmonicFrame& out, double d, double b, int maxHarmonics)
{
    return analyse<1>(out, maxHarmonics, [d, b](double t) { return std::tanh(d * std::sin(kTwoPi * t) + d * b); });
}

int fmBell(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<2>(out, maxHarmonics, [p](double t) {
        return std::sin(kTwoPi * t + 0.55 * p * std::sin(kTwoPi * 7 * t))
            + 0.6 * std::sin(2 * kTwoPi * t + 0.4 * p * std::sin(kTwoPi * 11 * t))
            + 0.35 * std::sin(kTwoPi * t + 0.3 * p * std::sin(kTwoPi * 13 * t));
    });
}

int fmBrass(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<3>(out, maxHarmonics, [p](double t) { return std::sin(kTwoPi * t + p * std::sin(kTwoPi * t)); });
}

int fmGrit(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<4>(out, maxHarmonics, [p](double t) {
        double u = 0.0;
        // The feedback starts from zero for every sample, so u depends on t alone and the cycle
        // repeats without a seam.
        for (int i = 0; i < 12; ++i)
            u = std::sin(0.9 * u + 3.0 * kTwoPi * t);
        return std::sin(kTwoPi * t + p * u);
    });
}

int fmHollow(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<5>(out, maxHarmonics, [p](double t) { return std::sin(kTwoPi * t + p * std::sin(2 * kTwoPi * t)); });
}

int fmTine(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<6>(out, maxHarmonics, [p](double t) {
        return 0.27 * std::sin(kTwoPi * t + 1.1 * p * std::sin(kTwoPi * 14 * t))
            + 0.75 * std::sin(kTwoPi * t + (p + 0.25) * std::sin(kTwoPi * t));
    });
}

int growl(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<7>(out, maxHarmonics, [p](double t) {
        return std::sin(kTwoPi * t + p * std::sin(kTwoPi * t)) + 0.5 * std::sin(kTwoPi * t + 0.8 * p * std::sin(2 * kTwoPi * t));
    });
}

int hardSync(HarmonicFrame& out, double p, int maxHarmonics)
{
    // A fractional p cuts the last ramp short: 2.5 gives two full ramps and half of a third before
    // the cycle restarts.
    return analyse<8>(out, maxHarmonics, [p](double t) { return 1.0 - 2.0 * frac(p * t) + 0.2 * std::sin(kTwoPi * t); });
}

int hoover(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<9>(out, maxHarmonics, [p](double t) { return (1.0 - 2.0 * t) * (frac(4.0 * t) < p ? 1.0 : 0.2); });
}

int phaseBend(HarmonicFrame& out, double c, int maxHarmonics)
{
    return analyse<10>(out, maxHarmonics, [c](double t) { return -std::cos(kTwoPi * bendPhase(t, c)); });
}

int phaseReso(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<11>(out, maxHarmonics, [p](double t) { return (1.0 - std::cos(kTwoPi * p * t)) * (1.0 - t); });
}

int reese(HarmonicFrame& out, double p, int maxHarmonics)
{
    // At p = 0.5 the two ramps add up to one at double frequency, so the fundamental comes from
    // the sine alone.
    return analyse<12>(out, maxHarmonics, [p](double t) {
        return (1.0 - 2.0 * frac(t + p)) + (1.0 - 2.0 * t) + 0.5 * std::sin(kTwoPi * t);
    });
}

int rubber(HarmonicFrame& out, double c, double a, int maxHarmonics)
{
    return analyse<13>(out, maxHarmonics, [c, a](double t) {
        const double u = bendPhase(t, c);
        return std::sin(kTwoPi * u) + 0.6 * a * std::sin(3.0 * kTwoPi * u) * (1.0 - t);
    });
}

int sawDip(HarmonicFrame& out, double p, int maxHarmonics)
{
    // Harmonics where k * p is whole drop to 0.15 of the saw's level; p = 0.25 dips 4, 8, 12 and
    // so on.
    return analyse<14>(out, maxHarmonics, [p](double t) { return (1.0 - 2.0 * t) - 0.85 * (1.0 - 2.0 * frac(t + p)); });
}

int scream(HarmonicFrame& out, int maxHarmonics)
{
    return analyse<15>(out, maxHarmonics, [](double t) { return std::tanh(1.2 * std::sin(2 * kTwoPi * t) + 2.5 * (1.0 - 2.0 * t)); });
}

int softSync(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<16>(out, maxHarmonics, [p](double t) { return std::sin(kTwoPi * p * t) * (1.0 - t); });
}

int tear(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<17>(out, maxHarmonics, [p](double t) {
        const double g = std::sin(kTwoPi * t) + 0.5 * std::sin(2 * kTwoPi * t);
        // Both branches are 0 at g = 0, so the differently shaped halves join without a step.
        return g > 0.0 ? std::sin(0.9 * p * g) : std::tanh(1.5 * g);
    });
}

int tineBark(HarmonicFrame& out, double p, int maxHarmonics)
{
    return analyse<18>(out, maxHarmonics, [p](double t) {
        const double h = (std::sin(kTwoPi * t) + 0.1 * (1.0 - 0.6 * p) * std::sin(kTwoPi * 7 * t)) * (3.4 * p + 0.4) + 0.9 * p + 0.35;
        return h / std::sqrt(h * h + 1.0);
    });
}

int twinPulse(HarmonicFrame& out, double w1, double w2, int maxHarmonics)
{
    return analyse<19>(out, maxHarmonics, [w1, w2](double t) {
        return (t < w1 ? 1.0 : -1.0) + 0.7 * (frac(t + 0.25) < w2 ? 1.0 : -1.0);
    });
}

int wavefold(HarmonicFrame& out, double p, int maxHarmonics)
{
    // p = 1 just reaches the peak of the outer sine; by p = 3 the crest has folded over to -1.
    return analyse<20>(out, maxHarmonics, [p](double t) { return std::sin(kPi / 2.0 * p * std::sin(kTwoPi * t)); });
}

double chipWave(int i, double t)
{
    const double f = frac(t);
    if (i < 4) {
        static constexpr double duty[4] = { 0.5, 0.25, 0.125, 0.0625 };
        return f < duty[std::max(i, 0)] ? 1.0 : -1.0;
    }
    // From i = 4 on, a triangle rounded to steps of 1/7.5: f = 0.1 gives u = 0.4, which is 3
    // steps, and 0.56 after scaling.
    double u = 4.0 * f;
    if (f >= 0.25 && f < 0.75)
        u = 2.0 - u;
    else if (f >= 0.75)
        u = u - 4.0;
    return std::round(7.5 * u) / 7.5 * 1.4;
}

int chip(HarmonicFrame& out, int i, double w, int maxHarmonics)
{
    return analyse<21>(out, maxHarmonics, [i, w](double t) {
        const double a = chipWave(i, t);
        return a + (chipWave(i + 1, t) - a) * w;
    });
}

} // namespace shape
} // namespace mvsynth
