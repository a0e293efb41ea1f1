// The shared pitch tracker, its biquad sections and the in-place complex FFT.
#include "engine/dsp/Biquad.h"
#include "engine/dsp/Fft.h"
#include "engine/dsp/PitchTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <type_traits>
#include <vector>

namespace {

// Feeds a sine and returns the median of the frequencies read at each finished frame, so a few
// stray readings do not decide the result. Returns 0 when no frame finished after the first 0.2 s,
// which callers must check before taking a logarithm.
float medianPitch(a2ie::PitchTracker& t, double hz, double seconds, float amplitude = 0.5f)
{
    std::vector<float> found;
    const int n = static_cast<int>(seconds * t.rate());
    for (int i = 0; i < n; ++i) {
        const float x = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / t.rate()));
        // The push stands first in the condition, so that samples from the first 0.2 s still reach
        // the tracker although their readings are ignored.
        if (t.push(x) && i > t.rate() * 0.2)
            found.push_back(t.frequency());
    }
    if (found.empty())
        return 0.0f;
    std::sort(found.begin(), found.end());
    return found[found.size() / 2];
}

} // namespace

// The sizes hang together. 48000 / 8 gives 6000 Hz, where a 27.5 Hz period is about 218 samples
// and a 1400 Hz period about 4.3, close to the lag limits. The window of 440 is twice the lag
// count, the capacity of 662 is window plus lags plus 2, and the cutoff is 1.3 times the highest
// frequency.
TEST(PitchTracker, SizesAt48kHzForTheMatchingRange)
{
    a2ie::PitchTracker t;
    t.prepare(48000.0, 27.5f, 1400.0f);
    EXPECT_EQ(t.decimation(), 8);
    EXPECT_DOUBLE_EQ(t.decimatedRate(), 6000.0);
    EXPECT_EQ(t.capacity(), 662);
    EXPECT_EQ(t.minLag(), 4);
    EXPECT_EQ(t.lagCount(), 220);
    EXPECT_EQ(t.window(), 440);
    EXPECT_EQ(t.frameLength(), 662);
    EXPECT_EQ(t.hop(), 30);
    EXPECT_EQ(t.ringSize(), 8192);
    EXPECT_EQ(t.searchHalfWidth(), 10);
    EXPECT_NEAR(t.cutoffHz(), 1820.0, 1e-9);
}

TEST(PitchTracker, SinesAcrossTheRangeWithinFiveCents)
{
    a2ie::PitchTracker t;
    // The first and last tones sit exactly on the limits of the prepared range.
    for (double hz : { 27.5, 41.2, 55.0, 110.0, 220.0, 261.63, 440.0, 880.0, 1046.5, 1400.0 }) {
        t.prepare(48000.0, 27.5f, 1400.0f);
        const float f = medianPitch(t, hz, 1.0);
        ASSERT_GT(f, 0.0f) << hz;
        // 1200 * log2 of the ratio is the error in cents. Five cents are about 1.3 Hz at 440 Hz
        // but only about 0.08 Hz at 27.5 Hz.
        EXPECT_NEAR(1200.0 * std::log2(f / hz), 0.0, 5.0) << hz << " Hz read as " << f;
        EXPECT_GT(t.clarity(), 0.9f) << hz;
    }
}

TEST(PitchTracker, SilenceHasNoClarityAndNoLevel)
{
    a2ie::PitchTracker t;
    t.prepare(48000.0, 27.5f, 1400.0f);
    int frames = 0;
    for (int i = 0; i < 20000; ++i)
        if (t.pushSample(0.0f)) {
            ++frames;
            EXPECT_EQ(t.clarity(), 0.0f);
            EXPECT_EQ(t.level(), 0.0f);
        }
    // Without this the checks in the loop could pass by never running. With a hop of 30 samples
    // after decimation by 8, a frame is due every 240 input samples.
    EXPECT_GT(frames, 10);
}

TEST(PitchTracker, RateAndRangeLimits)
{
    a2ie::PitchTracker t;
    // All three arguments are out of range: the rate of 0 falls back to 48000 and the low
    // frequency is raised from 10 to 20.
    t.prepare(0.0, 10.0f, 15.0f);
    EXPECT_DOUBLE_EQ(t.rate(), 48000.0);
    EXPECT_EQ(t.floorHz(), 20.0f);
    EXPECT_EQ(t.lowHz(), 20.0f);
    EXPECT_EQ(t.highHz(), 40.0f); // raised to twice the low frequency

    t.prepare(48000.0, 100.0f, 30000.0f);
    EXPECT_EQ(t.highHz(), 12000.0f); // lowered to a quarter of the rate
    // setRange works within the buffers that prepare sized for 100 Hz, so the request for 50 Hz is
    // held at 100.
    t.setRange(50.0f, 1000.0f);
    EXPECT_EQ(t.lowHz(), 100.0f); // never below the floor the buffers were sized for
    EXPECT_LE(t.frameLength(), t.capacity());

    a2ie::PitchTracker unprepared;
    EXPECT_FALSE(unprepared.push(0.5f));
}

TEST(PitchTracker, DecayedFrameEndIsTrustedLess)
{
    a2ie::PitchTracker t;
    t.prepare(48000.0, 27.5f, 1400.0f);
    // A tone that stops dead: the frame whose end is silent has its clarity scaled down.
    const int n = 48000;
    // The starting values are the failing ones: if no frame were caught before or after the stop,
    // the comparisons at the end could not pass.
    float lastLoud = 0.0f, afterStop = 1.0f;
    bool seenAfter = false;
    for (int i = 0; i < n; ++i) {
        const float x = i < 24000 ? 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 220.0 * i / 48000.0)) : 0.0f;
        if (t.push(x)) {
            if (i < 24000)
                lastLoud = t.clarity();
            else if (i > 24000 + 500 && i < 24000 + 3000 && !seenAfter) {
                // Takes only the first frame that ends 500 to 3000 samples after the stop. A full
                // frame spans 662 * 8 = 5296 input samples, so it still holds much of the tone
                // while its end is silent.
                afterStop = t.clarity();
                seenAfter = true;
            }
        }
    }
    EXPECT_GT(lastLoud, 0.9f);
    EXPECT_TRUE(seenAfter);
    EXPECT_LT(afterStop, lastLoud);
}

TEST(Biquad, DirectFormOneInDoubleWithFlush)
{
    static_assert(std::is_same_v<a2ie::Biquad, a2ie::BiquadSection>);
    a2ie::BiquadSection s;
    s.b0 = 0.5;
    s.b1 = 0.25;
    s.b2 = 0.125;
    s.a1 = -0.5;
    s.a2 = 0.25;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (float x : { 1.0f, -0.5f, 0.25f, 0.0f, 0.0f, 0.75f }) {
        // The reference subtracts the feedback terms, so a1 = -0.5 appears here as + 0.5 * y1.
        const double y = 0.5 * x + 0.25 * x1 + 0.125 * x2 + 0.5 * y1 - 0.25 * y2;
        EXPECT_FLOAT_EQ(s.process(x), static_cast<float>(y));
        // The older value must be moved before the newer one is overwritten, for the inputs as
        // well as the outputs.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
    a2ie::Biquad tiny;
    // 1e-210 fits in a double but becomes 0 as a float, so the output alone would prove nothing.
    // The check of y1 shows that the stored state was flushed too.
    tiny.b0 = 1e-210;
    EXPECT_EQ(tiny.process(1.0f), 0.0f);
    EXPECT_EQ(tiny.y1, 0.0);
}

TEST(Fft, MatchesTheDirectTransform)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (std::size_t n : { 2u, 8u, 64u, 1024u }) {
        std::vector<std::complex<float>> x(n), y;
        for (auto& v : x)
            v = { u(rng), u(rng) };
        y = x;
        a2ie::fftInPlace(y.data(), n);
        std::vector<std::complex<float>> z = x;
        a2ie::fftRadix2(z.data(), n);
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> sum;
            // Reducing k * j modulo n keeps the angle within one turn without changing the result,
            // which preserves precision for large products.
            for (std::size_t j = 0; j < n; ++j)
                sum += std::complex<double>(x[j]) * std::polar(1.0, -2.0 * std::numbers::pi * double(k * j % n) / double(n));
            // The tolerance grows with the square root of the length, from about 0.0014 at 2
            // points to 0.032 at 1024.
            EXPECT_NEAR(y[k].real(), sum.real(), 1e-3 * std::sqrt(double(n))) << n << ":" << k;
            EXPECT_NEAR(y[k].imag(), sum.imag(), 1e-3 * std::sqrt(double(n))) << n << ":" << k;
            // Both entry points have to give exactly equal values, not merely close ones.
            EXPECT_EQ(z[k], y[k]);
        }
    }
    std::vector<std::complex<float>> odd { { 1, 0 }, { 2, 0 }, { 3, 0 } };
    a2ie::fftInPlace(odd.data(), odd.size());
    EXPECT_EQ(odd[1], std::complex<float>(2, 0)); // not a power of two: left alone
}
