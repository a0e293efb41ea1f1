// Biquad designs checked against closed-form responses.
#include "mvp/dynamiceq/Biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

using namespace mvde;

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = std::numbers::pi;

// Evaluates the transfer function at z = e^(jw), with z1 standing for z to the power -1. The bare
// 1.0 in the denominator means the coefficients must already be divided by a0. There is no floor
// here, so a response of exactly zero would come out as minus infinity.
double sectionDb(const BiquadCoeffs& c, double f, double rate)
{
    const std::complex<double> z1 = std::exp(std::complex<double>(0.0, -2.0 * kPi * f / rate));
    const std::complex<double> h = (c.b0 + c.b1 * z1 + c.b2 * z1 * z1) / (1.0 + c.a1 * z1 + c.a2 * z1 * z1);
    return 20.0 * std::log10(std::abs(h));
}

// Butterworth high-pass of the given order after the bilinear transform
// prewarped at the cutoff.
double butterworthHighPassDb(int order, double f, double cutoff, double rate)
{
    // The bilinear transform maps f to tan(pi f / rate), and dividing by the cutoff's own tangent
    // gives the analogue frequency ratio. At f = cutoff the ratio is 1, so every order returns -10
    // log10(2) = -3.0103 dB. f must lie above 0 and below half the rate.
    const double omega = std::tan(kPi * f / rate) / std::tan(kPi * cutoff / rate);
    return -10.0 * std::log10(1.0 + std::pow(1.0 / omega, 2.0 * order));
}

// Q of a cookbook HPF/LPF section, recovered from its poles' coefficient a2.
double sectionQ(const BiquadCoeffs& c, double f, double rate)
{
    // Inverts the normalised a2 = (1 - alpha) / (1 + alpha). The next step solves alpha = sin(w) /
    // (2Q) for Q, which holds only when f is the frequency the section was designed for.
    const double alpha = (1.0 - c.a2) / (1.0 + c.a2);
    return std::sin(2.0 * kPi * f / rate) / (2.0 * alpha);
}

// Compares exactly, with no tolerance: settings that clamp to the same value must run through the
// same arithmetic and give identical coefficients.
bool sameCoeffs(const BiquadCoeffs& a, const BiquadCoeffs& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

} // namespace

TEST(BiquadDesign, LowCutSlopesFollowButterworthOfTheirOrder)
{
    // Attenuation in dB one octave below the cutoff, written as positive numbers and negated
    // below. Each step of slope adds about 12 dB.
    const double at500[] = { 12.3, 24.1, 36.2, 48.2 };
    for (int slope = 0; slope < 4; ++slope) {
        SCOPED_TRACE(slope);
        // Slope indices 0 to 3 stand for orders 2, 4, 6 and 8, one second-order section for each
        // step.
        const int order = 2 * (slope + 1);
        EXPECT_NEAR(bandResponseDb(3, slope, 1000.0, 0.0, 1.0, kRate, 1000.0), -3.0103, 0.001);
        EXPECT_NEAR(bandResponseDb(3, slope, 1000.0, 0.0, 1.0, kRate, 500.0), -at500[slope], 0.06);
        for (double f : { 100.0, 500.0, 900.0, 2000.0, 10000.0 })
            EXPECT_NEAR(bandResponseDb(3, slope, 1000.0, 0.0, 1.0, kRate, f),
                        butterworthHighPassDb(order, f, 1000.0, kRate), 1e-6);
    }
}

TEST(BiquadDesign, CutCascadesUseButterworthSectionQs)
{
    BiquadCoeffs s[4];
    int count = 0;
    // The gain of 5 and Q of 3 are there to be ignored: the only section must still have the
    // Butterworth Q of 0.7071, and the entry after it must be the identity.
    designBandFilter(3, 0, 1000.0, 5.0, 3.0, kRate, s, count);
    ASSERT_EQ(count, 1);
    EXPECT_NEAR(sectionQ(s[0], 1000.0, kRate), 0.7071, 1e-4);
    EXPECT_TRUE(sameCoeffs(s[1], BiquadCoeffs {}));

    designBandFilter(4, 3, 1000.0, 0.0, 3.0, kRate, s, count);
    ASSERT_EQ(count, 4);
    // Section Qs of an eighth-order Butterworth, 1 / (2 cos(theta)) for theta = 11.25, 33.75,
    // 56.25 and 78.75 degrees. The check also fixes the order of the sections, lowest Q first.
    const double expected[] = { 0.5098, 0.6013, 0.9000, 2.5629 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sectionQ(s[i], 1000.0, kRate), expected[i], 1e-4) << i;

    // Slopes outside 0 to 3 are clamped: -2 gives the single section of slope 0, and 9 the four
    // sections of slope 3.
    designBandFilter(3, -2, 1000.0, 0.0, 1.0, kRate, s, count);
    EXPECT_EQ(count, 1);
    designBandFilter(3, 9, 1000.0, 0.0, 1.0, kRate, s, count);
    EXPECT_EQ(count, 4);
}

TEST(BiquadDesign, BellAndShelvesReachTheirGain)
{
    // Bell at 0 dB: numerator equals denominator, so the response is flat.
    BiquadCoeffs flat;
    designBiquad(0, 1000.0, 0.0, 3.7, kRate, flat);
    EXPECT_EQ(flat.b0, 1.0);
    EXPECT_EQ(flat.b1, flat.a1);
    EXPECT_EQ(flat.b2, flat.a2);

    EXPECT_NEAR(bandResponseDb(0, 0, 1000.0, 6.0, 1.0, kRate, 1000.0), 6.0, 1e-9);
    EXPECT_NEAR(bandResponseDb(0, 0, 1000.0, -9.0, 2.0, kRate, 1000.0), -9.0, 1e-9);
    // Shelves are measured at the two ends of the spectrum, 0 Hz and half the rate. The low shelf
    // has its full gain at 0 Hz and none at the top; the high shelf is the other way round.
    EXPECT_NEAR(bandResponseDb(1, 0, 200.0, 8.0, 0.7, kRate, 0.0), 8.0, 1e-9);
    EXPECT_NEAR(bandResponseDb(1, 0, 200.0, 8.0, 0.7, kRate, kRate / 2), 0.0, 1e-6);
    EXPECT_NEAR(bandResponseDb(2, 0, 5000.0, -5.0, 0.7, kRate, kRate / 2), -5.0, 1e-9);
    EXPECT_NEAR(bandResponseDb(2, 0, 5000.0, -5.0, 0.7, kRate, 0.0), 0.0, 1e-9);
    // A shelf is half its gain at its corner frequency.
    EXPECT_NEAR(bandResponseDb(1, 0, 200.0, 8.0, 0.7, kRate, 200.0), 4.0, 1e-9);

    BiquadCoeffs allPass;
    designBiquad(5, 3000.0, 0.0, 0.9, kRate, allPass);
    // An all-pass changes phase alone, so its level must stay at 0 dB below, at and above its 3000
    // Hz centre.
    for (double f : { 50.0, 3000.0, 15000.0 })
        EXPECT_NEAR(sectionDb(allPass, f, kRate), 0.0, 1e-9);
}

TEST(BiquadDesign, SettingsAreClampedBeforeDesign)
{
    BiquadCoeffs a, b;
    // At 48 kHz the highest design frequency is 23520 Hz, 0.49 of the rate, which keeps the design
    // below the 24000 Hz limit.
    designBiquad(0, 30000.0, 3.0, 1.0, kRate, a);
    designBiquad(0, 23520.0, 3.0, 1.0, kRate, b);
    EXPECT_TRUE(sameCoeffs(a, b));
    designBiquad(0, 1.0, 3.0, 1.0, kRate, a);
    designBiquad(0, 5.0, 3.0, 1.0, kRate, b);
    EXPECT_TRUE(sameCoeffs(a, b));
    // Q is held between 0.05 and 40, so neither extreme reaches the division by Q as given.
    designBiquad(0, 1000.0, 3.0, 0.01, kRate, a);
    designBiquad(0, 1000.0, 3.0, 0.05, kRate, b);
    EXPECT_TRUE(sameCoeffs(a, b));
    designBiquad(0, 1000.0, 3.0, 100.0, kRate, a);
    designBiquad(0, 1000.0, 3.0, 40.0, kRate, b);
    EXPECT_TRUE(sameCoeffs(a, b));
    // A rate of zero is replaced by 44100 before it can be used as a divisor.
    designBiquad(0, 1000.0, 3.0, 1.0, 0.0, a);
    designBiquad(0, 1000.0, 3.0, 1.0, 44100.0, b);
    EXPECT_TRUE(sameCoeffs(a, b));
}

TEST(BiquadDesign, UnknownTypesAreTheIdentity)
{
    BiquadCoeffs c;
    // Starts from a non-identity value, so the test fails if an unknown type merely leaves the
    // output untouched.
    c.b0 = 3.0;
    designBiquad(7, 1000.0, 6.0, 1.0, kRate, c);
    EXPECT_TRUE(sameCoeffs(c, BiquadCoeffs {}));
    for (double f : { 0.0, 1000.0, 24000.0 })
        EXPECT_EQ(bandResponseDb(7, 0, 1000.0, 6.0, 1.0, kRate, f), 0.0);
}

TEST(BiquadDesign, ResponseAtZeroHzOfALowCutIsMinus300PerSection)
{
    // A low cut has no output at 0 Hz, where the logarithm would be minus infinity. Each section
    // reads -300 dB instead, and the cascade adds them up: four sections give -1200.
    EXPECT_EQ(bandResponseDb(3, 0, 1000.0, 0.0, 1.0, kRate, 0.0), -300.0);
    EXPECT_EQ(bandResponseDb(3, 3, 1000.0, 0.0, 1.0, kRate, 0.0), -1200.0);
    // A negative frequency is treated as 0 Hz, so the two sections of slope 1 give -600.
    EXPECT_EQ(bandResponseDb(3, 1, 1000.0, 0.0, 1.0, kRate, -50.0), -600.0);
}

TEST(BiquadDesign, DetectorFiltersPassTheirBandAtUnity)
{
    BiquadCoeffs bp;
    designDetectorFilter(0, 2000.0, 2.0, kRate, bp);
    EXPECT_NEAR(sectionDb(bp, 2000.0, kRate), 0.0, 1e-9);
    // A decade below the centre, a band-pass with Q 2 is about 26 dB down, comfortably past the
    // limit.
    EXPECT_LT(sectionDb(bp, 200.0, kRate), -20.0);

    BiquadCoeffs lp, hp, hpLoose;
    designDetectorFilter(1, 1000.0, 8.0, kRate, lp);
    EXPECT_NEAR(sectionDb(lp, 1000.0, kRate), -3.01, 0.01); // Butterworth corner, band Q ignored
    EXPECT_NEAR(sectionDb(lp, 10.0, kRate), 0.0, 1e-6);
    designDetectorFilter(2, 1000.0, 8.0, kRate, hp);
    // Only the Q differs from the call above, 0.5 against 8, so equal coefficients show that the
    // high-pass detector ignores it.
    designDetectorFilter(2, 1000.0, 0.5, kRate, hpLoose);
    EXPECT_TRUE(sameCoeffs(hp, hpLoose));
    EXPECT_NEAR(sectionDb(hp, 20000.0, kRate), 0.0, 0.01);
}
