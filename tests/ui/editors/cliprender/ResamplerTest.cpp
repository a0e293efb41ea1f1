// The windowed-sinc resampler and the import converter.
#include "ui/editors/cliprender/ImportResampler.h"
#include "ui/editors/cliprender/SincResampler.h"
#include "ui/editors/cliprender/StretchRenderer.h"

#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SincResampler, tablesAndTheBesselConstantMatchTheKernelDefinition)
{
    // Both sizes fit 512 entries per unit of width plus two spare ones: 16 * 512 + 2 = 8194 and 48
    // * 512 + 2 = 24578.
    EXPECT_EQ(sincdetail::tableSize(16), 8194);
    EXPECT_EQ(sincdetail::tableSize(48), 24578);
    EXPECT_NEAR(sincdetail::besselI0(8.0), 427.56411572180474, 1e-9);
    EXPECT_DOUBLE_EQ(sincdetail::kaiser(0.0, 16.0), 1.0);
    // The plain Kaiser formula leaves a small value above zero at its edge, so an exact 0 here
    // means the edge itself already counts as outside the window.
    EXPECT_DOUBLE_EQ(sincdetail::kaiser(16.0, 16.0), 0.0);
}

TEST(SincResampler, aConstantStaysConstantEndsIncludedForBothWidths)
{
    const std::vector<float> src(1000, 0.25f);
    for (int wide = 0; wide < 2; ++wide) {
        // The lengths cover a strong reduction (1000 to 10), a step of almost one, and two
        // enlargements. At either end part of the kernel lies beyond the source, so the level
        // holds there only if that missing weight is made up for.
        for (int dstLen : { 10, 999, 2000, 9000 }) {
            // Prefilled with -1 so that a sample left unwritten fails. The end of -1 passed below
            // has to mean the full length, since dst.back() is checked too.
            std::vector<float> dst(std::size_t(dstLen), -1.0f);
            (wide ? tapeResampleWide : tapeResample)(src.data(), int(src.size()), dst.data(), dstLen, wide ? 0.975 : 1.0,
                                                     0, -1);
            EXPECT_NEAR(dst.front(), 0.25f, 1e-5f) << dstLen;
            EXPECT_NEAR(dst.back(), 0.25f, 1e-5f) << dstLen;
            EXPECT_NEAR(dst[dst.size() / 2], 0.25f, 1e-5f) << dstLen;
        }
    }
}

TEST(SincResampler, mapsEndToEndAndFillsFromOneSample)
{
    std::vector<float> ramp(1000);
    for (int i = 0; i < 1000; ++i)
        ramp[std::size_t(i)] = float(i) / 999.0f;
    std::vector<float> up(2000);
    tapeResample(ramp.data(), 1000, up.data(), 2000, 1.0);
    EXPECT_NEAR(up.front(), 0.0f, 2e-3f);
    EXPECT_NEAR(up.back(), 1.0f, 2e-3f);
    // First maps to first and last to last, so output i reads source position i * 999 / 1999. For
    // i = 1000 that is 499.75, a ramp value of about 0.50025.
    EXPECT_NEAR(up[1000], 1000.0f * 999.0f / 1999.0f / 999.0f, 1e-3f);

    const float one = 0.7f;
    std::vector<float> fill(5, 0.0f);
    // Only outputs 1 to 3 may be written, as the end index is exclusive; the zeros on both sides
    // prove the range is kept.
    tapeResample(&one, 1, fill.data(), 5, 1.0, 1, 4);
    EXPECT_EQ(fill, (std::vector<float> { 0.0f, 0.7f, 0.7f, 0.7f, 0.0f }));
    float single = 0.0f;
    // With one output the end-to-end step would divide by dstLen - 1 = 0, so this case has its own
    // rule: take the first source sample.
    tapeResample(ramp.data() + 3, 10, &single, 1, 1.0);
    EXPECT_EQ(single, ramp[3]);
}

TEST(SincResampler, piecesEqualTheWholeRun)
{
    const auto src = fixtures::sine(440.0, 0.5, 44100);
    const int m = 30000;
    std::vector<float> whole(static_cast<std::size_t>(m)), pieces(static_cast<std::size_t>(m));
    tapeResample(src.data(), int(src.size()), whole.data(), m, 1.0);
    // 7001 does not divide 30000, so the fifth piece is a short one, 28004 to 30000. Each call
    // gets the base of the whole buffer and the full length m, because from and to are absolute
    // output indices.
    for (int from = 0; from < m; from += 7001)
        tapeResample(src.data(), int(src.size()), pieces.data(), m, 1.0, from, std::min(m, from + 7001));
    for (int i = 0; i < m; ++i)
        ASSERT_NEAR(whole[std::size_t(i)], pieces[std::size_t(i)], 1e-5f) << i;
}

// One rate pair with the filter expected for it. up / down is out / in in lowest terms: 44100 /
// 48000 shortened by 300 gives 147 / 160. halfTaps grows when the rate goes down, as the lower
// cutoff needs a longer kernel.
struct DesignCase {
    int in, out;
    std::int64_t up, down;
    int halfTaps;
};

TEST(ImportResampler, designsTheFilterForTheReducedRatio)
{
    const DesignCase cases[] = {
        { 48000, 44100, 147, 160, 54 },
        { 22050, 44100, 2, 1, 48 },
        { 44100, 44100, 1, 1, 48 },
        { 96000, 44100, 147, 320, 108 },
    };
    for (const auto& c : cases) {
        const PolyphaseFilter f = PolyphaseFilter::design(c.in, c.out);
        EXPECT_EQ(f.up, c.up) << c.in;
        EXPECT_EQ(f.down, c.down) << c.in;
        EXPECT_EQ(f.halfTaps, c.halfTaps) << c.in;
        EXPECT_EQ(f.taps, 2 * c.halfTaps) << c.in;
        // The table holds one row of taps for each of the up phases: 147 * 108 = 15876 for 48000
        // to 44100.
        EXPECT_EQ(f.coefficients.size(), std::size_t(c.up * 2 * c.halfTaps)) << c.in;
    }
    // 44100 / 44101 cannot be shortened and would need 44100 phases, so design returns an empty
    // filter, as it does for a rate of 0.
    EXPECT_TRUE(PolyphaseFilter::design(44101, 44100).empty());
    EXPECT_TRUE(PolyphaseFilter::design(0, 44100).empty());
}

TEST(ImportResampler, equalRatesPassAndAConstantKeepsItsEnds)
{
    const auto src = fixtures::sine(1000.0, 0.1, 44100);
    std::vector<float> out(src.size());
    resampleForImport(src.data(), int(src.size()), 44100, out.data(), int(out.size()), 44100);
    for (std::size_t i = 0; i < src.size(); ++i)
        ASSERT_NEAR(out[i], src[i], 1e-5f) << i;

    const std::vector<float> flat(4800, -0.5f);
    std::vector<float> conv(4410);
    resampleForImport(flat.data(), 4800, 48000, conv.data(), 4410, 44100);
    EXPECT_NEAR(conv.front(), -0.5f, 1e-5f);
    EXPECT_NEAR(conv.back(), -0.5f, 1e-5f);
}

TEST(ImportResampler, aRatioBeyond2048PhasesUsesTheWideSinc)
{
    const auto src = fixtures::sine(300.0, 0.2, 44101);
    const int m = int(std::lround(src.size() * 44100.0 / 44101.0));
    std::vector<float> viaImport(static_cast<std::size_t>(m)), viaSinc(static_cast<std::size_t>(m));
    resampleForImport(src.data(), int(src.size()), 44101, viaImport.data(), m, 44100);
    tapeResampleWide(src.data(), int(src.size()), viaSinc.data(), m, 0.975, 0, m);
    // Exact equality, with no tolerance: the import path has to end in the same call, with the
    // same 0.975 and the same range.
    EXPECT_EQ(viaImport, viaSinc);
}

TEST(ImportResampler, forcedAvxEqualsTheScalarPath)
{
    if (!polyphaseAvxAvailable())
        GTEST_SKIP() << "no AVX here";
    std::vector<float> src = fixtures::sine(997.0, 1.0, 48000, 0.8f);
    for (std::size_t i = 0; i < src.size(); i += 13)
        src[i] += 0.1f; // not only a sine
    const PolyphaseFilter f = PolyphaseFilter::design(48000, 44100);
    // The full run, an odd start with a length of 4986 that is no multiple of eight, and the last
    // 100 outputs, where the filter reaches past the end of the source.
    for (const auto& [start, end] : { std::pair { 0, 44100 }, std::pair { 17, 5003 }, std::pair { 44000, 44100 } }) {
        std::vector<float> scalar(static_cast<std::size_t>(end - start)), avx(static_cast<std::size_t>(end - start));
        setPolyphaseKernel(PolyphaseKernel::Scalar);
        // Unlike tapeResample, process writes output start to index 0 of the buffer, so end -
        // start samples are enough.
        f.process(src.data(), int(src.size()), scalar.data(), start, end);
        setPolyphaseKernel(PolyphaseKernel::Avx);
        f.process(src.data(), int(src.size()), avx.data(), start, end);
        // The kernel choice outlives this test, so it goes back to Auto before the loop, where a
        // failing ASSERT would leave the function.
        setPolyphaseKernel(PolyphaseKernel::Auto);
        for (std::size_t i = 0; i < scalar.size(); ++i)
            ASSERT_NEAR(avx[i], scalar[i], 2e-6f) << start << " " << i;
    }
}

TEST(PeakResampler, repeatsOneValueAndTakesTheFirstForOneOutput)
{
    const float one = 3.0f;
    std::vector<float> out(5);
    resamplePeaks(&one, 1, out.data(), 5);
    EXPECT_EQ(out, std::vector<float>(5, 3.0f));
    const float two[2] = { 1.0f, 2.0f };
    float first = 0.0f;
    resamplePeaks(two, 2, &first, 1);
    EXPECT_EQ(first, 1.0f);
    std::vector<float> line(9000);
    std::vector<float> src(101);
    for (int i = 0; i <= 100; ++i)
        src[std::size_t(i)] = float(i);
    resamplePeaks(src.data(), 101, line.data(), 9000);
    EXPECT_FLOAT_EQ(line.back(), 100.0f);
    // Peaks are joined by straight lines from end to end: 4500 * 100 / 8999 is about 50.006, and
    // the source value equals its index.
    EXPECT_NEAR(line[4500], 4500.0f * 100.0f / 8999.0f, 1e-3f);
}
