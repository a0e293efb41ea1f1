/*
 * Checks band-limited wave shapes, the generator table and the frames made from it. Most tests
 * fill a HarmonicFrame through a shape or generator function and compare its sine and cosine
 * coefficients, harmonic by harmonic, with a second frame or a fixed value. The last test goes a
 * stage further and measures the level of the 2048 samples that generatorFrame writes. Frames are
 * built afresh inside each test, so the tests can run in any order.
 */
#include "tools/wavetables/Generators.h"
#include "tools/wavetables/ShapeFunctions.h"
#include "tools/wavetables/WavetableBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using mvsynth::HarmonicFrame;

namespace {

std::unique_ptr<HarmonicFrame> frame() { return std::make_unique<HarmonicFrame>(); }

// Both ends count, so energy(f, 1, 1) is the first harmonic alone. The range is not checked
// against the arrays; the highest index used here is 640.
double energy(const HarmonicFrame& f, int from, int to)
{
    double e = 0.0;
    for (int k = from; k <= to; ++k)
        e += f.sine[k] * f.sine[k] + f.cosine[k] * f.cosine[k];
    return e;
}

} // namespace

TEST(ShapeFunctions, FmBrassWithoutIndexIsAPureSine)
{
    auto f = frame();
    EXPECT_EQ(mvsynth::shape::fmBrass(*f, 0.0, 640), 640);
    EXPECT_NEAR(f->sine[1], 1.0, 1e-9);
    EXPECT_NEAR(f->cosine[1], 0.0, 1e-9);
    EXPECT_NEAR(energy(*f, 2, 640), 0.0, 1e-18);
    EXPECT_EQ(f->sine[0], 0.0);
}

TEST(ShapeFunctions, TaperStartsAfterFiveEighthsAndEndsAtZero)
{
    auto full = frame();
    auto tapered = frame();
    mvsynth::shape::sawDip(*full, 0.3, 640);
    EXPECT_EQ(mvsynth::shape::sawDip(*tapered, 0.3, 512), 512);
    // Five eighths of 512 is 320, so 321 is the first harmonic the taper changes. The full frame
    // can serve as the reference because its own taper, at 640, starts only after 400.
    for (int k = 1; k <= 320; ++k)
        EXPECT_DOUBLE_EQ(tapered->sine[k], full->sine[k]) << k;
    EXPECT_NE(tapered->sine[321], full->sine[321]);
    EXPECT_NEAR(tapered->sine[512], 0.0, 1e-15);
    EXPECT_NEAR(tapered->cosine[512], 0.0, 1e-15);
    EXPECT_EQ(energy(*tapered, 513, 640), 0.0);

    // Above 640 harmonics the cap holds.
    auto capped = frame();
    EXPECT_EQ(mvsynth::shape::sawDip(*capped, 0.3, 5000), 640);
    for (int k = 1; k <= 640; ++k)
        EXPECT_DOUBLE_EQ(capped->sine[k], full->sine[k]);
    EXPECT_EQ(mvsynth::shape::sawDip(*capped, 0.3, 0), 640);
    // The frame still held the capped wave before the last call, so zero energy means the old
    // coefficients were cleared.
    EXPECT_EQ(energy(*capped, 1, 640), 0.0);
}

TEST(Generators, TheTableHasFiftyOneRowsInIndexOrder)
{
    // Row position and wavetable index differ by six: the 51 rows answer to indices 6 to 56, so 5
    // and 57 get no row. Index 5 still has a name.
    const mvsynth::GeneratorRow* rows = mvsynth::generatorTable();
    EXPECT_STREQ(rows[0].name, "Saw to Square");
    EXPECT_STREQ(rows[50].name, "Fifth Glass");
    EXPECT_STREQ(mvsynth::wavetableName(24), "Chip");
    EXPECT_EQ(mvsynth::generatorRow(24)->frames, 17);
    EXPECT_EQ(mvsynth::generatorRow(29)->frames, 48);
    EXPECT_STREQ(mvsynth::wavetableName(5), "User");
    EXPECT_EQ(mvsynth::generatorRow(5), nullptr);
    EXPECT_EQ(mvsynth::generatorRow(57), nullptr);
    int generated = 0;
    for (int i = 0; i < 51; ++i) {
        EXPECT_GE(rows[i].group, 1);
        EXPECT_LE(rows[i].group, 6);
        generated += rows[i].generator ? 1 : 0;
    }
    EXPECT_EQ(generated, 5);
    for (int index : { 23, 24, 28, 37, 38 })
        EXPECT_NE(mvsynth::generatorRow(index)->generator, nullptr) << index;
}

TEST(Generators, ChipStepsThroughThePulsesToTheTriangle)
{
    struct Case {
        int frame;
        int wave;
        double weight;
    };
    for (const Case c : { Case{ 0, 0, 0.0 }, Case{ 4, 1, 0.0 }, Case{ 8, 2, 0.0 }, Case{ 12, 3, 0.0 },
             Case{ 16, 3, 1.0 } }) {
        auto got = frame();
        auto want = frame();
        // Seventeen frames put frame n at n / 16: frame 4 sits at 0.25 and must be wave 1 with no
        // blend. The end of the range is wave 3 at full weight.
        mvsynth::gen::chip(c.frame / 16.0, *got);
        mvsynth::shape::chip(*want, c.wave, c.weight, 512);
        for (int k = 1; k <= 512; ++k) {
            ASSERT_NEAR(got->sine[k], want->sine[k], 1e-12) << c.frame << " k " << k;
            ASSERT_NEAR(got->cosine[k], want->cosine[k], 1e-12) << c.frame << " k " << k;
        }
    }
    // Frame 16 is the pure 4-bit triangle, an odd wave: no even harmonics.
    auto tri = frame();
    mvsynth::gen::chip(1.0, *tri);
    EXPECT_GT(tri->sine[1] * tri->sine[1] + tri->cosine[1] * tri->cosine[1], 0.5);
    EXPECT_NEAR(tri->sine[2], 0.0, 1e-9);
    EXPECT_NEAR(tri->cosine[2], 0.0, 1e-9);
    // Frame 0 is the square: harmonic 3 at a third of the first.
    auto square = frame();
    mvsynth::gen::chip(0.0, *square);
    EXPECT_NEAR(std::hypot(square->sine[3], square->cosine[3]) / std::hypot(square->sine[1], square->cosine[1]),
        1.0 / 3.0, 0.01);
}

TEST(Generators, BitStepsRunsFromNearlyASineToFiveSteps)
{
    auto first = frame();
    auto last = frame();
    EXPECT_EQ(mvsynth::gen::bitSteps(0.0, *first), 512);
    mvsynth::gen::bitSteps(1.0, *last);
    const double h1 = energy(*first, 1, 1);
    EXPECT_LT(energy(*first, 2, 512) / h1, 1e-3);
    EXPECT_GT(energy(*last, 2, 512) / energy(*last, 1, 1), 0.01);
    // The last frame: p = 2^0.8, the sine rounded to 0, ±1/p, ±2/p plus a quarter sine.
    auto want = frame();
    // p is about 1.741, so the scaled sine peaks below 2 and rounds to whole numbers from -2 to 2,
    // which makes five levels.
    mvsynth::shape::bitSteps(*want, std::pow(2.0, 0.8), 512);
    for (int k = 1; k <= 512; ++k)
        ASSERT_DOUBLE_EQ(last->sine[k], want->sine[k]);
}

TEST(Generators, ChoirAtTheMiddleUsesTheSecondVowelExactly)
{
    // The middle set has to match the vowel that choir uses, since the end of the test rebuilds
    // choir's frame from it.
    const mvsynth::gen::FormantSet sets[3] = {
        { { 300, 870, 2240, 3300 }, { 1, 0.3, 0.06, 0.03 } },
        { { 450, 800, 2830, 3500 }, { 1, 0.45, 0.09, 0.05 } },
        { { 730, 1090, 2440, 3400 }, { 1, 0.6, 0.22, 0.1 } },
    };
    const auto mid = mvsynth::gen::formantSetAt(sets, 3, 0.5);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(mid.f[j], sets[1].f[j], 1e-9);
        EXPECT_NEAR(mid.g[j], sets[1].g[j], 1e-12);
    }
    const auto end = mvsynth::gen::formantSetAt(sets, 3, 2.0);
    EXPECT_NEAR(end.f[0], 730.0, 1e-9);
    auto got = frame();
    auto want = frame();
    EXPECT_EQ(mvsynth::gen::choir(0.5, *got), 120);
    mvsynth::gen::formantSeries(*want, sets[1], 1.05, 190.0, 0.03, 120);
    for (int k = 1; k <= 120; ++k)
        EXPECT_NEAR(got->sine[k], want->sine[k], 1e-12);
    EXPECT_EQ(got->sine[121], 0.0);
}

TEST(Generators, EveryGeneratedFrameHasRmsAQuarterUnlessItsPeakWouldPassOne)
{
    std::vector<float> out(2048);
    for (int index = 6; index <= 56; ++index) {
        const mvsynth::GeneratorRow* row = mvsynth::generatorRow(index);
        if (!row->generator) {
            EXPECT_FALSE(mvsynth::generatorFrame(index, 0.0, out.data()));
            continue;
        }
        // For 17 frames this takes 0, 8 and 16, at positions 0, 0.5 and 1. A generated row needs
        // at least two frames, or the division below is by zero.
        for (int f : { 0, row->frames / 2, row->frames - 1 }) {
            const double x = double(f) / (row->frames - 1);
            ASSERT_TRUE(mvsynth::generatorFrame(index, x, out.data()));
            double sum = 0.0, peak = 0.0;
            for (float v : out) {
                sum += double(v) * v;
                peak = std::max(peak, double(std::fabs(v)));
            }
            const double rms = std::sqrt(sum / 2048);
            // A peak under 1 means nothing held the gain back, so the RMS must reach 0.25;
            // otherwise the peak itself must sit at 1, whatever the RMS.
            if (peak < 1.0 - 1e-6)
                EXPECT_NEAR(rms, 0.25, 1e-4) << row->name << " frame " << f;
            else
                EXPECT_NEAR(peak, 1.0, 1e-6) << row->name << " frame " << f;
            EXPECT_LE(peak, 1.0 + 1e-6);
        }
    }
}
