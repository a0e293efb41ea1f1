// The distance terms between two descriptions, on hand-made descriptions.
#include "tools/matching/CompareSounds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Builds the smallest description that can be compared: one level in every band of every frame and
// a constant envelope. The spectrum is stored frame by frame, so band b of frame t is at t·bands +
// b. The harmonic fields keep their defaults.
SoundDescription flat(int frames, int bands, float level, float env = 1.0f)
{
    SoundDescription d;
    d.frames = frames;
    d.bands = bands;
    d.kind = 2;
    d.spectrum.assign(static_cast<std::size_t>(frames * bands), level);
    d.envelope.assign(static_cast<std::size_t>(frames), env);
    return d;
}

// An invalid pair is marked by the flag and also by a huge distance in the two basic terms, so it
// loses against any ordinary score. The three harmonic terms stay 0.
void expectInvalid(const a2ie::SoundDistance& d)
{
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.spectral, 1.0e9);
    EXPECT_EQ(d.envelope, 1.0e9);
    EXPECT_EQ(d.partials, 0.0);
    EXPECT_EQ(d.onset, 0.0);
    EXPECT_EQ(d.transient, 0.0);
}

} // namespace

TEST(CompareSounds, EveryInvalidCase)
{
    struct Case {
        const char* name;
        // Gets both descriptions, so a case can damage either side or make the two disagree.
        std::function<void(SoundDescription&, SoundDescription&)> spoil;
    };
    const Case cases[] = {
        { "target without frames", [](SoundDescription& a, SoundDescription&) { a = SoundDescription(); } },
        { "candidate without frames", [](SoundDescription&, SoundDescription& b) { b.frames = 0; } },
        { "no bands", [](SoundDescription& a, SoundDescription&) { a.bands = 0; } },
        { "band counts differ", [](SoundDescription&, SoundDescription& b) { b = flat(4, 12, -20.0f); } },
        { "kinds differ", [](SoundDescription& a, SoundDescription& b) { a.kind = 1; b.kind = 2; } },
        { "short spectrum list", [](SoundDescription& a, SoundDescription&) { a.spectrum.resize(3); } },
    };
    for (const Case& c : cases) {
        // Both sides are built afresh for each case, so the damage done by one cannot carry over
        // into the next. Undamaged they would be equal.
        SoundDescription a = flat(4, 24, -20.0f), b = flat(4, 24, -20.0f);
        c.spoil(a, b);
        // The checks sit in a shared helper, so without the trace a failure would not tell which
        // case caused it.
        SCOPED_TRACE(c.name);
        expectInvalid(a2ie::compareSounds(a, b));
    }
    // One kind of 0 is comparable with any kind.
    SoundDescription a = flat(4, 24, -20.0f), b = flat(4, 24, -20.0f);
    a.kind = 0;
    b.kind = 1;
    EXPECT_TRUE(a2ie::compareSounds(a, b).valid);
}

TEST(CompareSounds, SpectralAndEnvelopeOverTimeAlignedFrames)
{
    // Target of 4 frames against a candidate of 8: frames 0, 2, 4, 6 of the candidate are compared.
    SoundDescription a = flat(4, 2, -20.0f, 1.0f);
    SoundDescription b = flat(8, 2, -30.0f, 0.5f);
    // Only the even frames of the candidate match the target in band 0. Reading an odd frame would
    // add 10 dB there and raise the mean above (0 + 10) / 2 = 5.
    for (int t = 0; t < 8; t += 2)
        b.spectrum[static_cast<std::size_t>(t * 2)] = -20.0f;
    // A single read of this frame would move the envelope mean far from 0.5.
    b.envelope[1] = 100.0f; // never looked at
    const a2ie::SoundDistance d = a2ie::compareSounds(a, b);
    ASSERT_TRUE(d.valid);
    EXPECT_DOUBLE_EQ(d.spectral, 5.0); // band 0 equal, band 1 10 dB apart
    EXPECT_DOUBLE_EQ(d.envelope, 0.5);
    EXPECT_FALSE(d.harmonic);
}

TEST(CompareSounds, NoiseFloorMasksQuietBands)
{
    SoundDescription a = flat(2, 2, -60.0f), b = flat(2, 2, -70.0f);
    // With two bands, indices 1 and 3 are band 1 of frames 0 and 1. Both bands now differ by 10
    // dB, band 0 at a quiet level and band 1 at a loud one.
    a.spectrum[1] = a.spectrum[3] = -10.0f;
    b.spectrum[1] = b.spectrum[3] = -20.0f;
    // No floor: both bands count.
    EXPECT_DOUBLE_EQ(a2ie::compareSounds(a, b).spectral, 10.0);
    // A floor of -58 dB in band 0 lifts both levels there to -52: only band 1 differs.
    a.noiseFloor = { -58.0f, -70.0f };
    EXPECT_DOUBLE_EQ(a2ie::compareSounds(a, b).spectral, 5.0);
    // The floor may sit on either side, and a floor below -70 counts as none.
    SoundDescription c = a;
    c.noiseFloor.clear();
    SoundDescription e = b;
    // The floor now sits on the candidate's side. Its -90 for band 1 is ignored, so band 1 still
    // counts its 10 dB and the mean is again (0 + 10) / 2.
    e.noiseFloor = { -58.0f, -90.0f };
    EXPECT_DOUBLE_EQ(a2ie::compareSounds(c, e).spectral, 5.0);
}

TEST(CompareSounds, HarmonicTermsOnlyWhenTheirShapesAgree)
{
    SoundDescription a = flat(2, 2, -20.0f), b = flat(2, 2, -20.0f);
    // Set on one side only, which is enough to switch the harmonic terms on.
    a.hasHarmonic = true;
    // Two onset rows meet one, so only the first row is compared.
    a.onsetFrames = 2;
    a.onsetSpectrum = { -10.0f, -10.0f, -10.0f, -10.0f };
    b.onsetFrames = 1;
    b.onsetSpectrum = { -14.0f, -18.0f };
    a.fundamental = 1000.0;
    a.partialFrames = 2;
    a.partialCount = 2;
    a.partials = { 0.0f, -10.0f, 0.0f, -10.0f };
    b.fundamental = 1000.9; // within 0.1 %
    b.partialFrames = 4;
    b.partialCount = 2;
    // Four frames against two selects rows 0 and 2. The 99 dB rows between them would spoil the
    // result if the alignment slipped. The differences are 0 and 10, so the mean is 5.
    b.partials = { 0.0f, -20.0f, 99.0f, 99.0f, 0.0f, -20.0f, 99.0f, 99.0f };
    a.transientFrames = b.transientFrames = 1;
    a.transientBands = b.transientBands = 2;
    a.transient = { -30.0f, -40.0f };
    b.transient = { -33.0f, -40.0f };

    a2ie::SoundDistance d = a2ie::compareSounds(a, b);
    ASSERT_TRUE(d.valid);
    EXPECT_TRUE(d.harmonic);
    EXPECT_DOUBLE_EQ(d.onset, 6.0); // one row: (4 + 8) / 2
    EXPECT_DOUBLE_EQ(d.partials, 5.0); // rows 0 and 2 of the candidate
    // The two bands differ by 3 and 0 dB.
    EXPECT_DOUBLE_EQ(d.transient, 1.5);

    struct Case {
        const char* name;
        std::function<void(SoundDescription&)> spoil;
        // Points to the member that the case should zero, so one loop can check different terms.
        double a2ie::SoundDistance::*term;
    };
    const Case masked[] = {
        { "fundamentals 0.2 % apart", [](SoundDescription& c) { c.fundamental = 1002.0; }, &a2ie::SoundDistance::partials },
        { "partial counts differ", [](SoundDescription& c) { c.partialCount = 1; }, &a2ie::SoundDistance::partials },
        { "no partial frames", [](SoundDescription& c) { c.partialFrames = 0; }, &a2ie::SoundDistance::partials },
        { "no onset rows", [](SoundDescription& c) { c.onsetFrames = 0; }, &a2ie::SoundDistance::onset },
        { "transient frames differ", [](SoundDescription& c) { c.transientFrames = 2; c.transient.resize(4); },
            &a2ie::SoundDistance::transient },
        { "transient bands differ", [](SoundDescription& c) { c.transientBands = 1; }, &a2ie::SoundDistance::transient },
    };
    for (const Case& c : masked) {
        SoundDescription spoilt = b;
        c.spoil(spoilt);
        SCOPED_TRACE(c.name);
        // A shape mismatch in one harmonic part drops that term to 0 and leaves the pair valid,
        // unlike a mismatch in the spectrum, which rejects the whole comparison.
        const a2ie::SoundDistance m = a2ie::compareSounds(a, spoilt);
        EXPECT_TRUE(m.valid);
        EXPECT_EQ(m.*(c.term), 0.0);
    }
    // Neither side wants harmonic terms: none are computed.
    a.hasHarmonic = false;
    d = a2ie::compareSounds(a, b);
    EXPECT_FALSE(d.harmonic);
    EXPECT_EQ(d.onset + d.partials + d.transient, 0.0);
}
