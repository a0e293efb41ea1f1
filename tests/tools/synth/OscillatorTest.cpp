/*
 * Renders wavetable oscillators in blocks and compares them with hand-made samples, with other
 * ways of cutting the block, or with a spectrum. Frequency, table position and warp amount each
 * exist as a previous and a target value: render() moves from one to the other over the block and
 * then makes the target the new previous value. Setting both to the same number holds a parameter
 * still. Phases carry over from call to call, so a comparison needs two oscillators in the same
 * starting state.
 */
#include "tools/matching/FftPlan.h"
#include "tools/synth/Oscillator.h"
#include "tools/wavetables/WavetableBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace mvsynth;

namespace {

constexpr double kRate = 48000.0;

// The oscillators take raw table pointers out of the bank, so the caller keeps the returned
// pointer for as long as it renders.
std::shared_ptr<WavetableBank> bank48()
{
    auto bank = WavetableBank::forRate(kRate);
    EXPECT_TRUE(bank);
    return bank;
}

// Sixteen frames, frame j a sine of harmonic j + 1.
std::unique_ptr<Wavetable> harmonicFrames()
{
    // As each frame has its own harmonic, reading the wrong frame or blending two changes the
    // waveform clearly.
    std::vector<float> frames(16 * 2048);
    for (int j = 0; j < 16; ++j)
        for (int n = 0; n < 2048; ++n)
            frames[std::size_t(j * 2048 + n)] = float(std::sin(2.0 * std::numbers::pi * (j + 1) * n / 2048.0));
    auto t = std::make_unique<Wavetable>();
    EXPECT_TRUE(Wavetable::build(*t, frames.data(), 16, kRate, 8, 1024));
    return t;
}

// Previous and target frequency are equal, so the first block starts without a sweep.
Oscillator prepared(const Wavetable* table, float hz)
{
    Oscillator o;
    o.prepare(kRate);
    o.table = table;
    o.frequencyTarget = o.frequencyPrevious = hz;
    return o;
}

} // namespace

TEST(Oscillator, OneUnisonCopyIsCentred)
{
    Oscillator o;
    o.prepare(kRate);
    // Detune and spread are set but must have no effect: a single copy keeps ratio 1 and equal
    // gains of √½, whose squares add up to 1.
    o.setUnison(1, 30.0f, 1.0f);
    std::vector<float> l(64), r(64);
    auto bank = bank48();
    o.table = bank->published(0);
    o.render(l.data(), r.data(), 64, nullptr, 0.0f);
    EXPECT_NEAR(o.gainLeft[0], 0.70710678f, 1e-6f);
    EXPECT_NEAR(o.gainRight[0], 0.70710678f, 1e-6f);
    EXPECT_FLOAT_EQ(o.ratio[0], 1.0f);
    for (int i = 0; i < 64; ++i)
        EXPECT_FLOAT_EQ(l[std::size_t(i)], r[std::size_t(i)]);
    // Start phases follow the golden ratio.
    o.resetPhases();
    // Phase i is the fraction of i * 0.618: for copy 3, 1.854 - 1 = 0.854. This spreads the copies
    // without letting two start together.
    EXPECT_NEAR(o.phase[3], 3 * 0.6180339887498949 - 1.0, 1e-12);
}

TEST(Oscillator, NoTableGivesSilence)
{
    Oscillator o = prepared(nullptr, 440.0f);
    // Filled with ones, so a render that returned early without writing would be noticed.
    std::vector<float> l(32, 1.0f), r(32, 1.0f);
    o.render(l.data(), r.data(), 32, nullptr, 0.0f);
    for (float v : l)
        EXPECT_EQ(v, 0.0f);
    // A table without any levels is treated like a null pointer.
    const Wavetable empty;
    o.table = &empty;
    o.render(l.data(), r.data(), 32, nullptr, 0.0f);
    for (float v : r)
        EXPECT_EQ(v, 0.0f);
}

// Position 1 maps to index 15, the last frame. Blending towards a following frame would read past
// the table.
TEST(Oscillator, PositionOneOfSixteenFramesReadsTheLastFrameOnly)
{
    auto table = harmonicFrames();
    Oscillator o = prepared(table.get(), 100.0f);
    o.positionTarget = o.positionPrevious = 1.0f;
    const int n = 256;
    std::vector<float> l(n), r(n);
    // Saved before render(), which moves the phase on.
    const double start = o.phase[0];
    o.render(l.data(), r.data(), n, nullptr, 0.0f);
    const float level = o.levelFor(100.0f);
    double ph = start;
    for (int j = 0; j < n; ++j) {
        // Both frame arguments are 15 and the blend is 0, so the expected value comes from one
        // frame. The phase is advanced and wrapped as the oscillator does it.
        const float want = o.sampleAt(ph, level, 15, 15, 0.0f) * o.gainLeft[0];
        ASSERT_NEAR(l[std::size_t(j)], want, 1e-6f) << j;
        ph += 100.0 / kRate;
        ph -= std::floor(ph);
    }
}

TEST(Oscillator, WarpBlocksAreCutIntoPiecesOfSixtyFour)
{
    auto bank = bank48();
    const Wavetable* saw = bank->published(3);
    Oscillator whole = prepared(saw, 200.0f);
    whole.setWarp(3, 0.2f);
    // The warp ramp needs a mode and both ends: the first setWarp() chooses the mode, this line
    // fixes the start at 0.2 and the second setWarp() sets the end to 0.8.
    whole.warpAmountPrevious = 0.2f;
    whole.frequencyTarget = 350.0f;
    whole.setWarp(3, 0.8f);
    // Copied before any rendering, so both start from the same phases and previous values.
    Oscillator pieces = whole;
    std::vector<float> l(150), r(150), pl(150), pr(150);
    whole.render(l.data(), r.data(), 150, nullptr, 0.0f);
    int offset = 0;
    for (int len : { 64, 64, 22 }) {
        // Place in the full ramp at the end of this piece. After the first 64 samples it is 0.427,
        // so the targets are 264 Hz and a warp of 0.456, and the next piece continues from there.
        const float at = float(offset + len) / 150.0f;
        pieces.frequencyTarget = 200.0f + 150.0f * at;
        pieces.warpAmountTarget = 0.2f + 0.6f * at;
        pieces.render(pl.data() + offset, pr.data() + offset, len, nullptr, 0.0f);
        offset += len;
    }
    for (int j = 0; j < 150; ++j)
        ASSERT_NEAR(l[std::size_t(j)], pl[std::size_t(j)], 1e-5f) << j;
    EXPECT_EQ(whole.frequencyPrevious, 350.0f);
    EXPECT_EQ(whole.warpAmountPrevious, 0.8f);
    EXPECT_EQ(Oscillator::warpPieces(150), 3);
}

TEST(Oscillator, HardSyncIsCappedAtHighNotes)
{
    auto bank = bank48();
    const float hz = 5000.0f;
    const double h = hz / kRate;
    // The sync ratio is 1 + 7 * amount, and ratio times h may not exceed 0.45. At 5000 Hz h is
    // 0.104, the largest ratio 4.32 and the cap about 0.474, so full amount must sound the same as
    // the cap.
    const float cap = float((0.45 / h - 1.0) / 7.0);
    ASSERT_LT(cap, 1.0f);
    std::vector<float> full(512), capped(512), r(512);
    Oscillator a = prepared(bank->published(3), hz);
    a.setWarp(1, 1.0f);
    a.warpAmountPrevious = 1.0f;
    Oscillator b = prepared(bank->published(3), hz);
    b.setWarp(1, cap);
    b.warpAmountPrevious = cap;
    a.render(full.data(), r.data(), 512, nullptr, 0.0f);
    b.render(capped.data(), r.data(), 512, nullptr, 0.0f);
    for (int j = 0; j < 512; ++j)
        ASSERT_NEAR(full[std::size_t(j)], capped[std::size_t(j)], 1e-5f) << j;
}

TEST(Oscillator, SawAtNoteOneHundredKeepsAliasesBelowSixtyDecibels)
{
    auto bank = bank48();
    const double f0 = 440.0 * std::pow(2.0, (100 - 69) / 12.0);
    Oscillator o = prepared(bank->published(3), float(f0));
    const int N = 32768;
    std::vector<float> l(N), r(N);
    // Consecutive blocks continue the phase, which makes one unbroken tone. A jump at a block edge
    // would spread energy over the spectrum.
    for (int at = 0; at < N; at += 128)
        o.render(l.data() + at, r.data() + at, 128, nullptr, 0.0f);
    std::vector<double> re(N), im(N, 0.0);
    for (int i = 0; i < N; ++i) {
        const double x = 2.0 * std::numbers::pi * i / (N - 1);
        // Blackman-Harris window. Its side lobes lie around 92 dB down, so leakage from the
        // harmonics cannot hide or imitate an alias at -60 dB.
        const double w = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        re[std::size_t(i)] = l[std::size_t(i)] * w;
    }
    a2ie::FftPlan plan;
    plan.prepare(N);
    plan.transform(re.data(), im.data());
    auto magnitudeNear = [&](double hz) {
        // A bin is about 1.46 Hz wide and a tone rarely falls on its centre, so the peak is sought
        // three bins to either side, within bins 1 to N / 2.
        const int centre = int(std::lround(hz * N / kRate));
        double m = 0.0;
        for (int k = std::max(1, centre - 3); k <= std::min(N / 2, centre + 3); ++k)
            m = std::max(m, std::hypot(re[std::size_t(k)], im[std::size_t(k)]));
        return m;
    };
    const double fundamental = magnitudeNear(f0);
    ASSERT_GT(fundamental, 0.0);
    // Harmonic k above Nyquist would fold to |k·f0 − m·rate|.
    for (int k = 10; k <= 40; ++k) {
        // The tone is at 2637 Hz, so nine harmonics fit below 24 kHz and the tenth is the first to
        // fold: 26370 Hz becomes 48000 - 26370 = 21630 Hz.
        double folded = std::fmod(k * f0, kRate);
        if (folded > kRate / 2)
            folded = kRate - folded;
        bool onHarmonic = false;
        for (int j = 1; j <= 9; ++j)
            onHarmonic = onHarmonic || std::fabs(folded - j * f0) < 30.0;
        // An alias within 30 Hz of a real harmonic or close to DC could not be told from it, so
        // such points are left out.
        if (onHarmonic || folded < 50.0)
            continue;
        const double db = 20.0 * std::log10(magnitudeNear(folded) / fundamental + 1e-30);
        EXPECT_LT(db, -60.0) << "harmonic " << k << " folds to " << folded;
    }
}

// The vector reads of the warp modes against the per-sample path: eight detuned
// copies, a sweep across mip levels and frames, phase modulation, a block whose
// last piece is not a multiple of four samples.
TEST(Oscillator, WarpModesReadTheSameOnBothPaths)
{
    auto frames = harmonicFrames();
    std::vector<float> fm(150);
    for (int j = 0; j < 150; ++j)
        fm[std::size_t(j)] = float(std::sin(j * 0.05));
    for (int mode : { 1, 2, 3, 4, 5, 6, 7, 8 }) {
        std::vector<float> out[2][2];
        for (int path = 0; path < 2; ++path) {
            // This switch is global and outlives the oscillator, so it is turned off again after
            // both paths have run, before any assertion can end the test.
            forceScalarWarp(path == 1);
            Oscillator o = prepared(frames.get(), 180.0f);
            o.setUnison(8, 35.0f, 1.0f);
            o.setWarp(mode, 0.3f);
            o.warpAmountPrevious = 0.3f;
            auto& [l, r] = out[path];
            l.assign(450, 0.0f);
            r.assign(450, 0.0f);
            for (int at = 0; at < 450; at += 150) {
                // The frequency doubles in each block, from 180 to 360, 720 and 1440 Hz, so the
                // reads move through several mip levels. A block of 150 is cut into 64, 64 and 22
                // samples, and 22 leaves two over after groups of four.
                o.frequencyTarget = 180.0f * float(1 << (1 + at / 150));
                o.positionTarget = 0.2f + at / 600.0f;
                o.setWarp(mode, 0.3f + at / 900.0f);
                o.render(l.data() + at, r.data() + at, 150, fm.data(), 0.02f);
            }
        }
        forceScalarWarp(false);
        float peak = 0.0f;
        for (float v : out[1][0])
            peak = std::max(peak, std::fabs(v));
        // The tolerance below is relative to this peak. Near silence it would shrink to nothing
        // and the comparison would say little.
        ASSERT_GT(peak, 0.05f) << mode;
        for (int c = 0; c < 2; ++c)
            for (std::size_t j = 0; j < 450; ++j)
                ASSERT_NEAR(out[0][c][j], out[1][c][j], 2e-5f * peak) << "mode " << mode << " channel " << c << " at " << j;
    }
}
