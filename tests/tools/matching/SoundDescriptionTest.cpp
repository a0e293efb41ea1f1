/*
 * Checks the analysis of a sound step by step, from the FFT up to the noise floor, mostly on sines
 * whose right answers follow from arithmetic. describeSound and describeWithDefaults return a new
 * description with frames, spectrum and envelope. measurePartials and measureTransient instead
 * write their results into a description the caller passes in, and describeCandidate chooses such
 * extras from what a target description holds. The spectrum is one flat array, frame after frame
 * with the bands of a frame side by side, so many checks depend on that index order. The tests
 * share no state and can run in any order.
 */
#include "tools/matching/FftPlan.h"
#include "tools/matching/SoundDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// Phase starts at zero and the peak is 0.5 by default. The count must not be negative, since it is
// cast to an unsigned size.
std::vector<float> sine(double hz, int count, double rate = 48000.0, float amp = 0.5f)
{
    std::vector<float> s(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        s[std::size_t(i)] = amp * float(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return s;
}

} // namespace

TEST(FftPlan, ForwardFindsTheBinAndInverseScaledRestores)
{
    a2ie::FftPlan plan;
    plan.prepare(64);
    ASSERT_EQ(plan.size(), 64);
    std::vector<double> re(64), im(64, 0.0), orig(64);
    // The small 0, 0.25, 0.5 ramp is added so that the round trip is tested on more than one pure
    // bin. The transform is linear, so subtracting the ramp's own spectrum below leaves the cosine
    // alone: 64 / 2 = 32 in bins 5 and 59.
    for (int i = 0; i < 64; ++i)
        orig[std::size_t(i)] = re[std::size_t(i)] = std::cos(2.0 * std::numbers::pi * 5 * i / 64) + 0.25 * (i % 3);
    plan.transform(re.data(), im.data());
    // A cosine of 5 cycles: bins 5 and 59 hold N/2 each (plus the ramp's own content).
    std::vector<double> r2(64), i2(64, 0.0);
    for (int i = 0; i < 64; ++i)
        r2[std::size_t(i)] = 0.25 * (i % 3);
    plan.transform(r2.data(), i2.data());
    EXPECT_NEAR(re[5] - r2[5], 32.0, 1e-9);
    EXPECT_NEAR(re[59] - r2[59], 32.0, 1e-9);
    // Works in place on the output of transform and includes the 1/N scaling, so the arrays return
    // to the input without a further division.
    plan.inverseScaled(re.data(), im.data());
    for (int i = 0; i < 64; ++i) {
        EXPECT_NEAR(re[std::size_t(i)], orig[std::size_t(i)], 1e-12);
        EXPECT_NEAR(im[std::size_t(i)], 0.0, 1e-12);
    }
}

TEST(FftPlan, SizesThatAreNotPowersOfTwoLeaveThePlanEmpty)
{
    // 0 and 1 are refused along with 3 and 100: a size of 1 is mathematically a power of two but
    // still gives no plan.
    for (int size : { 0, 1, 3, 100 }) {
        a2ie::FftPlan plan;
        plan.prepare(size);
        EXPECT_TRUE(plan.empty()) << size;
    }
}

TEST(SoundDescription, ShortOrSilentInputGivesAnEmptyDescription)
{
    // One sample short of the 1024-sample window gives no frame at all; the last check of this
    // test adds that sample and gets exactly one.
    const auto shortNote = sine(440, 1023);
    EXPECT_EQ(a2ie::describeWithDefaults(shortNote, 48000).frames, 0);
    const std::vector<float> zeros(48000, 0.0f);
    const SoundDescription d = a2ie::describeWithDefaults(zeros, 48000);
    EXPECT_EQ(d.frames, 0);
    EXPECT_TRUE(d.spectrum.empty());
    EXPECT_TRUE(d.envelope.empty());
    EXPECT_EQ(a2ie::describeWithDefaults(sine(440, 1024), 48000).frames, 1);
}

TEST(SoundDescription, DefaultSettingsAtFortyEightKilohertz)
{
    const auto note = sine(440, 48000);
    const SoundDescription d = a2ie::describeWithDefaults(note, 48000);
    // The hop is 256 samples and a partial frame at the end is dropped: 46976 / 256 = 183.5, cut
    // to 183, plus the first frame makes 184.
    EXPECT_EQ(d.frames, (48000 - 1024) / 256 + 1);
    EXPECT_EQ(d.bands, 24);
    EXPECT_EQ(d.kind, 2);
    EXPECT_EQ(d.onsetFrames, 8);
    EXPECT_NEAR(d.centroid, 440.0f, 60.0f);
    EXPECT_NEAR(d.sustain, 1.0f, 0.01f);
    for (float v : d.spectrum)
        EXPECT_GE(v, -70.0f);
}

TEST(SoundDescription, AdjacentBandsNeverShareABin)
{
    // A bin is 48000 / 1024 = 46.875 Hz wide, so near 40 Hz narrow logarithmic bands would round
    // to the same bin. Each edge must still be larger than the one before, or a band would be
    // empty.
    for (int bands : { 24, 48, 96 }) {
        const auto edges = a2ie::logBandEdges(bands, 1024, 48000, 40, 16000);
        ASSERT_EQ(int(edges.size()), bands + 1);
        for (int i = 1; i <= bands; ++i)
            EXPECT_GT(edges[std::size_t(i)], edges[std::size_t(i - 1)]) << bands << " band " << i;
    }
    // The lowest edges are forced apart at 1, 2, 3 ...
    const auto edges = a2ie::logBandEdges(96, 1024, 48000, 40, 16000);
    EXPECT_EQ(edges[1], edges[0] + 1);
}

TEST(SoundDescription, ShortNotesAreSmoothedOverTheirOddFrameCount)
{
    // Six frames (below the 17-frame window): the window is 6 | 1 = 7 frames.
    std::vector<float> note = sine(300, 1024 + 5 * 256);
    for (std::size_t i = 0; i < note.size(); ++i)
        note[i] *= float(i) / float(note.size()); // rising, so every frame differs
    a2ie::DescribeSettings raw;
    raw.smoothingMs = 0.0;
    const SoundDescription r = a2ie::describeSound(note.data(), int(note.size()), 48000, raw);
    const SoundDescription s = a2ie::describeSound(note.data(), int(note.size()), 48000, a2ie::DescribeSettings{});
    ASSERT_EQ(r.frames, 6);
    ASSERT_EQ(s.frames, 6);
    for (int t = 0; t < 6; ++t) {
        double sum = 0.0;
        int count = 0;
        // The window is cut off at both ends and the sum is divided by the frames really used: t =
        // 0 averages frames 0 to 3, four values, not seven.
        for (int j = std::max(0, t - 3); j <= std::min(5, t + 3); ++j, ++count)
            sum += r.envelope[std::size_t(j)];
        EXPECT_NEAR(s.envelope[std::size_t(t)], sum / count, 1e-5) << t;
    }
}

TEST(SoundDescription, FramesOutsideTheSoundStayAtTheFloor)
{
    std::vector<float> note(48000, 0.0f);
    const auto tone = sine(1000, 8000);
    // The tone covers samples 20000 to 27999, so the first frame (0 to 1023) and the last (from
    // 46848) hear pure silence.
    std::copy(tone.begin(), tone.end(), note.begin() + 20000);
    a2ie::DescribeSettings raw;
    raw.smoothingMs = 0.0;
    const SoundDescription d = a2ie::describeSound(note.data(), int(note.size()), 48000, raw);
    ASSERT_GT(d.frames, 0);
    // The first d.bands entries are frame 0, which must sit exactly on the -70 dB floor.
    for (int b = 0; b < d.bands; ++b)
        EXPECT_EQ(d.spectrum[std::size_t(b)], -70.0f);
    EXPECT_EQ(d.envelope[0], 0.0f);
    EXPECT_EQ(d.envelope.back(), 0.0f);
    // The attack counts from the start of the buffer, not from the start of the tone: 20000 /
    // 48000 is about 0.417 s.
    EXPECT_NEAR(d.attack, 20000.0 / 48000.0, 0.03);
}

TEST(SoundDescription, PartialsAtOneHundredHertz)
{
    // 48 harmonics (the cap), a 1920-sample window and a 2048-sample hop.
    for (const auto& [count, frames] : { std::pair{ 1920 + 3 * 2048, 4 }, std::pair{ 1920 + 3 * 2048 - 1, 3 },
             std::pair{ 1920, 1 }, std::pair{ 1000, 1 } }) {
        const auto note = sine(100, count);
        SoundDescription d;
        a2ie::measurePartials(note.data(), count, 48000, 100.0, d);
        EXPECT_EQ(d.partialCount, 48) << count;
        EXPECT_EQ(d.partialFrames, frames) << count;
        EXPECT_EQ(d.fundamental, 100.0);
        ASSERT_EQ(int(d.partials.size()), frames * 48);
        EXPECT_NEAR(d.partials[0], 0.0f, 0.5f); // the fundamental is the strongest
        for (float v : d.partials)
            EXPECT_GE(v, -50.0f);
    }
}

TEST(SoundDescription, NoPartialsAtOrAboveFortyFivePercentOfTheRate)
{
    const auto note = sine(1000, 4800);
    SoundDescription d;
    // The limit is 21600 Hz, and a fundamental exactly on it is already refused. The fundamental
    // passed in decides this, not the 1000 Hz in the samples.
    a2ie::measurePartials(note.data(), 4800, 48000, 0.45 * 48000, d);
    EXPECT_EQ(d.partialCount, 0);
    EXPECT_TRUE(d.partials.empty());
}

TEST(SoundDescription, TransientBandsOfTheFirstThirtyMilliseconds)
{
    const auto note = sine(2000, 48000);
    SoundDescription d = a2ie::describeWithDefaults(note, 48000);
    a2ie::measureTransient(note.data(), int(note.size()), 48000, d);
    EXPECT_EQ(d.transientFrames, 13);
    EXPECT_EQ(d.transientBands, 6);
    ASSERT_EQ(d.transient.size(), 13u * 6u);
    // 2 kHz sits in the third band (1500..3000 Hz).
    EXPECT_GT(d.transient[6 * 6 + 2], d.transient[6 * 6 + 5] + 20.0f);
}

TEST(SoundDescription, CandidatesGetTheFeaturesTheTargetWants)
{
    const auto note = sine(220, 24000);
    SoundDescription target = a2ie::describeWithDefaults(note, 48000);
    // These fields are set by hand and no partials or transient are measured for the target: the
    // flag, the fundamental and the frame count alone make describeCandidate measure them on the
    // candidate.
    target.hasHarmonic = true;
    target.fundamental = 220.0;
    target.transientFrames = 13;
    const SoundDescription c = a2ie::describeCandidate(target, note.data(), int(note.size()), 48000);
    EXPECT_TRUE(c.hasHarmonic);
    EXPECT_EQ(c.partialCount, 27);
    EXPECT_EQ(c.transientFrames, 13);
}

TEST(SoundDescription, NoiseFloorIsTheTwentiethPercentileOfTheListedFrames)
{
    SoundDescription d;
    d.frames = 5;
    d.bands = 2;
    // Two bands per frame: band 0 holds -50, -45, -60, -55, -41 and band 1 stays at the floor.
    // Sorted, band 0 is -60, -55, -50, -45, -41, and 20 % of five values points to index 1, which
    // is -55. Three listed frames are too few and give an empty result.
    d.spectrum = { -50, -70, -45, -70, -60, -70, -55, -70, -41, -70 };
    EXPECT_TRUE(a2ie::estimateNoiseFloor(d, { 0, 1, 2 }).empty());
    const auto floor = a2ie::estimateNoiseFloor(d, { 0, 1, 2, 3, 4 });
    ASSERT_EQ(floor.size(), 2u);
    EXPECT_EQ(floor[0], -55.0f);
    EXPECT_EQ(floor[1], -70.0f);
}
