/*
 * Checks the filters and the envelope against formulas. A sine is run through a filter sample by
 * sample, its steady gain is measured by correlation and compared in decibels with the analytic
 * response at the same frequency. Other cases pin the limits of cutoff and resonance and the
 * behaviour at full feedback. The envelope keeps only times and coefficients: the caller owns
 * level and stage and passes both to every step(), so one envelope object can serve many voices.
 */
#include "tools/synth/Filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using namespace mvsynth;

namespace {

constexpr double kRate = 48000.0;

// Steady-state gain of a filter for a sine of hz, measured by correlation.
template <typename F>
double measuredGainDb(F&& process, double hz, double amp)
{
    // Half a second lets the start-up transient die away. The measured second holds a whole number
    // of cycles for any whole-hertz tone, so the sine and cosine sums do not leak into each other.
    const int settle = 24000, length = 48000;
    double s = 0.0, c = 0.0;
    for (int i = 0; i < settle + length; ++i) {
        const double ph = 2.0 * std::numbers::pi * hz * i / kRate;
        const double y = process(float(amp * std::sin(ph)));
        if (i >= settle) {
            s += y * std::sin(ph);
            c += y * std::cos(ph);
        }
    }
    // An output A * sin(ph + φ) gives s = A/2 * length * cos φ and c = A/2 * length * sin φ. The
    // hypotenuse removes the unknown phase, and the factor 2 / length leaves A.
    const double a = 2.0 * std::hypot(s, c) / length;
    return 20.0 * std::log10(a / amp);
}

// The bilinear response the trapezoidal filters follow: Ω = tan(ω/2)/g.
std::complex<double> warped(double hz, double g)
{
    // At the cutoff itself the tangent equals g, so the result is exactly i.
    return { 0.0, std::tan(std::numbers::pi * hz / kRate) / g };
}

} // namespace

TEST(Svf, MagnitudesFollowTheAnalyticResponse)
{
    for (int mode : { 0, 1, 2 })
        for (float res : { 0.0f, 0.3f }) {
            Svf f;
            f.prepare(kRate);
            f.mode = mode;
            f.setCutoff(2000.0f);
            f.setResonance(res);
            for (double hz : { 100.0, 1000.0, 2000.0, 5000.0, 12000.0, 0.4 * kRate }) {
                // The state left by the previous tone would otherwise leak into this measurement.
                f.clear();
                const std::complex<double> s = warped(hz, f.g);
                const std::complex<double> den = s * s + double(f.k) * s + 1.0;
                // Modes 0, 1 and 2 are low-, band- and high-pass over one denominator. At the
                // cutoff, s = i, the denominator is i * k, so the low-pass gain there is 1 / k.
                const std::complex<double> h = mode == 0 ? 1.0 / den : (mode == 1 ? s / den : s * s / den);
                const double want = 20.0 * std::log10(std::abs(h));
                if (want < -60.0)
                    continue;
                const double got = measuredGainDb([&](float x) { return f.process(x); }, hz, 0.5);
                EXPECT_NEAR(got, want, 0.5) << "mode " << mode << " res " << res << " at " << hz;
            }
        }
}

TEST(Ladder, MagnitudesFollowTheAnalyticResponse)
{
    for (int poles : { 1, 2 })
        for (float res : { 0.0f, 0.5f }) {
            Ladder f;
            f.prepare(kRate);
            f.setPoles(poles);
            f.setCutoff(1500.0f);
            f.setResonance(res);
            // The pole setting is not the number of stages: 1 means three one-pole stages and 2
            // means four.
            const int n = poles == 1 ? 3 : 4;
            for (double hz : { 100.0, 800.0, 1500.0, 3000.0, 8000.0, 0.4 * kRate }) {
                f.clear();
                const std::complex<double> one = 1.0 / (1.0 + warped(hz, f.g));
                const std::complex<double> chain = std::pow(one, n);
                // Closed loop of the chain with feedback k. At low frequencies the chain is 1, so
                // the gain tends to inputGain / (1 + k).
                const std::complex<double> h = double(f.inputGain) * chain / (1.0 + double(f.k) * chain);
                const double want = 20.0 * std::log10(std::abs(h));
                if (want < -60.0)
                    continue;
                // The formula describes a linear filter, so the tone is kept at 0.001, far below
                // the 0.5 used for the Svf.
                const double got = measuredGainDb([&](float x) { return f.process(x); }, hz, 0.001);
                EXPECT_NEAR(got, want, 0.5) << "poles " << n << " res " << res << " at " << hz;
            }
        }
}

TEST(Filters, CutoffIsClampedToTwentyHertzAndPointFourFiveOfTheRate)
{
    Svf s;
    s.prepare(kRate);
    s.setCutoff(30000.0f);
    // 0.45 * 48000 = 21600 Hz. The limit keeps the tangent away from its pole at half the sample
    // rate, where g would grow without bound.
    EXPECT_FLOAT_EQ(s.g, float(std::tan(std::numbers::pi * 21600.0 / kRate)));
    s.setCutoff(5.0f);
    EXPECT_FLOAT_EQ(s.g, float(std::tan(std::numbers::pi * 20.0 / kRate)));
    Ladder l;
    l.prepare(kRate);
    l.setCutoff(30000.0f);
    EXPECT_FLOAT_EQ(l.g, float(std::tan(std::numbers::pi * 21600.0 / kRate)));
    // The same cutoff twice leaves coefficients and state alone.
    s.setCutoff(1000.0f);
    s.process(0.5f);
    // Taken after one sample, so that the state is no longer zero and a reset by the repeated call
    // would show.
    const float a1 = s.a1, state = s.ic1eq;
    s.setCutoff(1000.0f);
    EXPECT_EQ(s.a1, a1);
    EXPECT_EQ(s.ic1eq, state);
}

TEST(Filters, FullResonanceAndTheBoundedLadder)
{
    Svf s;
    s.prepare(kRate);
    s.setResonance(1.0f);
    // k is the damping and falls as resonance rises. Its floor of 0.04 keeps the filter stable and
    // limits the gain at the cutoff to 1 / 0.04 = 25.
    EXPECT_FLOAT_EQ(s.k, 0.04f);
    s.setResonance(2.0f);
    EXPECT_FLOAT_EQ(s.k, 0.04f);
    Ladder l;
    l.prepare(kRate);
    l.setResonance(1.0f);
    // Four stages at the cutoff give (1 / (1 + i))^4 = -1/4, so a feedback of 4 is the edge of
    // self-oscillation for a linear ladder.
    EXPECT_FLOAT_EQ(l.k, 4.0f);
    l.setCutoff(2000.0f);
    float peak = 0.0f;
    for (int i = 0; i < 96000; ++i) {
        // Ten samples at full level, then a 10 Hz square wave whose edges keep exciting the
        // resonance for two seconds.
        const float y = l.process(i < 10 ? 1.0f : (i % 4800 < 2400 ? 0.8f : -0.8f));
        ASSERT_TRUE(std::isfinite(y));
        peak = std::max(peak, std::fabs(y));
    }
    EXPECT_LT(peak, 4.0f);
    // A ladder that fell silent would pass the upper bound, so some output is required as well.
    EXPECT_GT(peak, 0.1f);
}

// A time of 0 is raised to 0.05 ms, which is 0.05 * 48 = 2.4 samples. The third step is the first
// beyond that, so two steps stay in Attack and the third lands on exactly 1.
TEST(Envelope, ShortestAttackIsTwoPointFourSamples)
{
    Envelope e;
    e.prepare(kRate);
    e.setTimes(0.0f, 100.0f, 0.5f, 100.0f);
    EXPECT_FLOAT_EQ(e.attackMs, 0.05f);
    EXPECT_NEAR(e.samplesFor(e.attackMs), 2.4, 1e-6);
    EXPECT_FLOAT_EQ(e.attackCoef, float(std::pow(0.23076923, 1.0 / 2.4)));
    float level = 0.0f;
    std::int32_t stage = Envelope::Attack;
    e.step(level, stage);
    e.step(level, stage);
    EXPECT_EQ(stage, Envelope::Attack);
    e.step(level, stage);
    EXPECT_EQ(stage, Envelope::Decay);
    EXPECT_EQ(level, 1.0f);
    // Below one sample, N is 1.
    Envelope slow;
    // At 8 kHz the same 0.05 ms would be 0.4 samples. The count is raised to 1, which keeps the
    // exponent 1 / N bounded.
    slow.prepare(8000.0);
    EXPECT_DOUBLE_EQ(slow.samplesFor(0.05f), 1.0);
}

// The set times become 480, 2400 and 960 samples. The loop limits only stop a stage that never
// ends from hanging the test.
TEST(Envelope, StagesReachTheirEndsInTheSetTimes)
{
    Envelope e;
    e.prepare(kRate);
    e.setTimes(10.0f, 50.0f, 0.4f, 20.0f);
    float level = 0.0f;
    std::int32_t stage = Envelope::Attack;
    int n = 0;
    while (stage == Envelope::Attack && n < 100000) {
        e.step(level, stage);
        ++n;
    }
    EXPECT_NEAR(n, 480, 2);
    n = 0;
    while (stage == Envelope::Decay && n < 100000) {
        e.step(level, stage);
        ++n;
    }
    EXPECT_EQ(stage, Envelope::Sustain);
    // The decay approaches its goal exponentially, so the level is set to the sustain value when
    // the stage changes.
    EXPECT_FLOAT_EQ(level, 0.4f);
    EXPECT_NEAR(n, 2400, 30);
    stage = Envelope::Release;
    n = 0;
    while (stage == Envelope::Release && n < 100000) {
        e.step(level, stage);
        ++n;
    }
    // The release time is meant for a fall from full level. Starting at 0.4 it takes about 0.868
    // of that, 833 samples.
    EXPECT_EQ(stage, Envelope::Idle);
    EXPECT_EQ(level, 0.0f);
    // From 0.4 the release needs ln(0.001/0.401)/ln(0.000999) of its 960 samples.
    EXPECT_NEAR(n, 960.0 * std::log(0.001 / 0.401) / std::log(0.000999001), 3);
}

// A decay to 0 skips the sustain stage. Otherwise a silent voice would stay busy until its key was
// released.
TEST(Envelope, SustainZeroEndsInTheIdleStage)
{
    Envelope e;
    e.prepare(kRate);
    e.setTimes(1.0f, 20.0f, 0.0f, 100.0f);
    float level = 0.0f;
    std::int32_t stage = Envelope::Attack;
    for (int i = 0; i < 48000 && stage != Envelope::Idle; ++i)
        e.step(level, stage);
    EXPECT_EQ(stage, Envelope::Idle);
    EXPECT_EQ(level, 0.0f);
}
