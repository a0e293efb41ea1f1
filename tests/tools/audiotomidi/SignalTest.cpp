// The resampler and the zero-phase high-pass.

#include "tools/audiotomidi/Transcription.h"

#include "tests/tools/audiotomidi/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

std::vector<float> sine(std::size_t n, double hz, double rate, double level = 1.0)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = float(level * std::sin(2.0 * M_PI * hz * double(i) / rate));
    return v;
}

// Looks at the half-open range [from, to), which lets callers leave out the ends, where filters
// settle. The caller keeps to within the size.
double peakBetween(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double p = 0.0;
    for (std::size_t i = from; i < to; ++i)
        p = std::max(p, std::fabs(double(v[i])));
    return p;
}

} // namespace

TEST(Resampler, CountsAndLevels)
{
    const std::vector<float> thousand(1000, 0.25f);
    // The length is rounded down: 1000 * 22050 / 48000 = 459.375 gives 459.
    EXPECT_EQ(a2m::resample(thousand.data(), 1000, 48000.0, 22050.0).size(), 459u);
    EXPECT_EQ(a2m::resample(thousand.data(), 1000, 44100.0, 22050.0).size(), 500u);
    EXPECT_TRUE(a2m::resample(thousand.data(), 0, 44100.0, 22050.0).empty());
    EXPECT_TRUE(a2m::resample(thousand.data(), 1, 44100.0, 22050.0).empty()); // floor(0.5) samples
    // Rates that differ by only 1e-10 count as equal, and the samples come back bit for bit.
    EXPECT_EQ(a2m::resample(thousand.data(), 1000, 22050.0, 22050.0 + 1e-10), thousand);

    // Full-scale 1 kHz from 44.1 kHz: the peak stays within 1e-5 of 1 away from the ends.
    const std::vector<float> in = sine(44100, 1000.0, 44100.0);
    const std::vector<float> out = a2m::resample(in.data(), std::int64_t(in.size()), 44100.0, 22050.0);
    ASSERT_EQ(out.size(), 22050u);
    EXPECT_NEAR(peakBetween(out, 200, out.size() - 200), 1.0, 1e-5);

    // A constant keeps its level away from the ends, upsampling too.
    for (double to : { 22050.0, 96000.0 }) {
        const std::vector<float> flat(4000, 0.5f);
        const std::vector<float> r = a2m::resample(flat.data(), 4000, 48000.0, to);
        // Skips a tenth at both ends, where the filter reaches past the input. For 22050 Hz that
        // is 183 of 1837 samples.
        const std::size_t edge = std::size_t(r.size() / 10);
        for (std::size_t i = edge; i < r.size() - edge; ++i)
            ASSERT_NEAR(r[i], 0.5, 1e-5) << to << " at " << i;
    }
    // Split over threads, a long buffer resamples to the same samples.
    const std::vector<float> longer = sine(300000, 317.0, 48000.0, 0.8);
    // The last argument is the thread count. Equality is exact, so a block border may not alter a
    // sample.
    EXPECT_EQ(a2m::resample(longer.data(), 300000, 48000.0, 22050.0, 6),
              a2m::resample(longer.data(), 300000, 48000.0, 22050.0));
    EXPECT_NEAR(a2m::besselI0(0.0), 1.0, 1e-15);
    // The tolerance is about 1e-12 of the value, close to what a double can hold.
    EXPECT_NEAR(a2m::besselI0(9.0), 1093.5883545113745, 1e-9);
}

TEST(HighPass, KeepsTheBandAndRemovesTheLowEnd)
{
    const std::vector<float> flat(10000, 0.7f);
    const std::vector<float> f = a2m::highPass(flat, 160.0, 22050.0);
    // Checked over the full length, ends included: a constant must not leave a transient where the
    // signal starts or stops.
    EXPECT_LT(peakBetween(f, 0, f.size()), 1e-6);

    const std::vector<float> k = sine(22050, 1000.0, 22050.0);
    const std::vector<float> kf = a2m::highPass(k, 160.0, 22050.0);
    EXPECT_NEAR(peakBetween(kf, 2000, kf.size() - 2000), 1.0, 1e-4);

    const std::vector<float> low = sine(22050, 50.0, 22050.0);
    const double lowPeak = peakBetween(a2m::highPass(low, 160.0, 22050.0), 4000, 18000);
    // Bounded from both sides, roughly -70 dB and -90 dB. The upper limit catches a filter that is
    // too weak at 50 Hz, the lower one a filter that is steeper than intended.
    EXPECT_LT(lowPeak, 3e-4);
    EXPECT_GT(lowPeak, 3e-5);

    // Three samples are too few to filter and come back unchanged. Five must at least keep their
    // length.
    const std::vector<float> three = { 1.0f, -2.0f, 3.0f };
    EXPECT_EQ(a2m::highPass(three, 160.0, 22050.0), three);
    EXPECT_EQ(a2m::highPass(std::vector<float>(5, 1.0f), 160.0, 22050.0).size(), 5u);
}

TEST(HighPass, MatchesScipySosfiltfilt)
{
    // Uses the same interpreter path as the command below, so the probe answers for the Python
    // that will really run.
    if (a2mtest::run("/usr/bin/python3 -c 'import scipy.signal' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "skipped: python3-scipy is not installed";
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    // One tone below the 160 Hz cutoff, one far above it and broadband noise, so that stop band,
    // pass band and the slope between them all affect the result.
    std::vector<float> x = sine(30000, 90.0, 22050.0, 0.5);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] += noise(rng) + 0.2f * float(std::sin(2.0 * M_PI * 1500.0 * double(i) / 22050.0));
    const auto in = a2mtest::scratch("hp-in.f32"), out = a2mtest::scratch("hp-out.f32");
    a2mtest::writeFloats(in, x);
    const std::string command = "/usr/bin/python3 '" A2M_TEST_SCRIPTS "/sosfiltfilt_reference.py' '" + in.string() +
                                "' '" + out.string() + "' 160 22050";
    ASSERT_EQ(a2mtest::run(command), 0) << command;
    const std::vector<float> want = a2mtest::readFloats(out);
    const std::vector<float> got = a2m::highPass(x, 160.0, 22050.0);
    ASSERT_EQ(want.size(), got.size());
    double worst = 0.0;
    // Leaves out 2000 samples at both ends, so the comparison covers the settled part and not the
    // handling of the edges. The size check above keeps want[i] in range.
    for (std::size_t i = 2000; i < got.size() - 2000; ++i)
        worst = std::max(worst, std::fabs(double(got[i]) - want[i]));
    EXPECT_LT(worst, 1e-4);
    std::filesystem::remove_all(in.parent_path());
}
