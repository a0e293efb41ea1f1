// Pitch marks, the pitch-synchronous resynthesis and the pitch-edit renderer.
#include "ui/editors/cliprender/PitchEditRenderer.h"
#include "ui/editors/cliprender/Psola.h"

#include "AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A steady analysis of one pitch over the whole signal.
pitchedit::Analysis steadyAnalysis(double midi, double seconds, bool voiced = true)
{
    // Values lie 5 ms apart, the first at 2.5 ms, the middle of its step; 2 seconds give 400 of
    // them. A pitch of 0 marks a value as unvoiced, while level and confidence stay the same in
    // both cases.
    pitchedit::Analysis a;
    a.sampleRate = 44100;
    a.hopSeconds = 0.005;
    a.firstFrameTime = 0.0025;
    a.durationSeconds = seconds;
    const std::size_t n = std::size_t(seconds / 0.005);
    a.pitch.assign(n, voiced ? float(midi) : 0.0f);
    a.level.assign(n, 0.3f);
    a.confidence.assign(n, 1.0f);
    return a;
}

// Adds a bell-shaped pulse seven samples wide at every period, starting at sample 50. The start
// and the limit of n - 5 keep all seven samples inside the vector. The period may be fractional:
// each position is cut to a whole sample, but the error does not add up.
std::vector<float> pulses(double periodSamples, std::size_t n, float sign)
{
    std::vector<float> v(n, 0.0f);
    for (double p = 50.0; p < double(n) - 5; p += periodSamples)
        for (int k = -3; k <= 3; ++k)
            v[std::size_t(p) + std::size_t(k + 3) - 3] += sign * float(std::exp(-k * k / 2.0));
    return v;
}

} // namespace

TEST(Psola, marksFollowThePeriodAndThePolarityOfThePulses)
{
    // About 200.45 samples, so the 8820 samples hold 44 pulses and more than 30 marks can be
    // expected.
    const double period = 44100.0 / 220.0; // MIDI 57
    for (float sign : { 1.0f, -1.0f }) {
        const auto x = pulses(period, 8820, sign);
        const float* in = x.data();
        const auto marks = markEpochs(&in, 1, 8820, 44100, steadyAnalysis(57.0, 0.2), 0, 8820);
        ASSERT_GT(marks.size(), 30u) << sign;
        // The first two marks and the last one are left out, as the signal's edges may disturb
        // their spacing.
        for (std::size_t i = 2; i + 1 < marks.size(); ++i) {
            EXPECT_TRUE(marks[i].voiced);
            EXPECT_NEAR(double(marks[i].position - marks[i - 1].position), period, 2.0) << sign << " mark " << i;
            // Multiplying by the sign turns negative pulses upright, so one comparison covers both
            // polarities.
            EXPECT_GT(sign * x[std::size_t(marks[i].position)], 0.2f) << "on a peak of the right sign";
        }
    }
}

TEST(Psola, shortRangesAndUnvoicedStretches)
{
    const std::vector<float> x(4410, 0.1f);
    const float* in = x.data();
    // A range of 31 samples, from 100 to 131, is too short to hold any marks.
    EXPECT_TRUE(markEpochs(&in, 1, 4410, 44100, steadyAnalysis(57.0, 0.1), 100, 131).empty());
    const auto unvoiced = markEpochs(&in, 1, 4410, 44100, steadyAnalysis(0.0, 0.1, false), 0, 4410);
    ASSERT_GE(unvoiced.size(), 3u);
    // Without a pitch there is no period to follow, so the marks come at a fixed step of 200
    // samples.
    EXPECT_EQ(unvoiced[1].position - unvoiced[0].position, 200);
    EXPECT_FALSE(unvoiced[0].voiced);

    std::vector<float> out;
    const std::vector<PitchMark> two { { 10, true }, { 200, true } };
    psolaRenderChannel(x.data(), 4410, two, steadyAnalysis(57.0, 0.1), {}, {}, 0.03, 44100, 100, 50, out);
    EXPECT_EQ(out, std::vector<float>(50, 0.1f)); // fewer than three marks: a copy
}

TEST(PitchEditRenderer, editsGoToTheResynthesisOrTheShifter)
{
    struct Case {
        double shift, steady;
        bool resynthesis;
    };
    // Without steadying, a shift of 9 semitones still goes to the resynthesis and 9.5 goes to the
    // shifter. Any steadying in these cases selects the resynthesis, even at 9.5. Downwards, 12
    // semitones are still resynthesised, so the limit is not the same on both sides.
    for (const Case& c : { Case { 9.0, 0.0, true }, Case { 9.5, 0.0, false }, Case { 9.5, 0.3, true },
                           Case { -12.0, 0.0, true }, Case { 0.0, 1.0, true } })
        EXPECT_EQ(editUsesResynthesis({ 0.0, 1.0, c.shift, c.steady, 0.0 }), c.resynthesis) << c.shift;
}

TEST(PitchEditRenderer, noEditOrATinySignalGivesTheSourceExactly)
{
    const auto src = fixtures::sine(220.0, 0.5, 44100, 0.3f);
    const float* in = src.data();
    // Filled with 9, a value the source never has, so a sample the renderer fails to write shows
    // up in the comparison.
    std::vector<float> out(src.size(), 9.0f);
    float* po = out.data();
    renderPitchEdits(&in, 1, std::int64_t(src.size()), 44100, steadyAnalysis(57, 0.5), {}, &po, {});
    EXPECT_EQ(out, src);
    // This time there is an edit, but 63 frames are too few to render, so the source must still
    // come through.
    renderPitchEdits(&in, 1, 63, 44100, steadyAnalysis(57, 0.5), { { 0.0, 0.4, 2.0, 0.0, 0.0 } }, &po, {});
    EXPECT_EQ(out, src);
}

TEST(PitchEditRenderer, samplesOutsideTheEditStayAndTheToneMovesInside)
{
    // One shift for each path: the case table above sends small shifts to the resynthesis and
    // those past 9 semitones to the shifter.
    for (double shift : { 2.0, 10.0 }) {
        const auto src = fixtures::sine(220.0, 2.0, 44100, 0.3f);
        const float* in = src.data();
        std::vector<float> out(src.size());
        float* po = out.data();
        renderPitchEdits(&in, 1, std::int64_t(src.size()), 44100, steadyAnalysis(57, 2.0),
                         { { 0.5, 1.0, shift, 0.0, 0.0 } }, &po, {});
        // Outside the run (margin, voiced tail of at most 4 s cut at the clip end) nothing changes.
        for (std::size_t i = 0; i < std::size_t(0.45 * 44100) - 400; ++i)
            ASSERT_EQ(out[i], src[i]) << shift << " at " << i;
        // A sine changes sign twice per cycle, so the pitch is half the crossings divided by the
        // 0.3 s window. At 2 semitones up, 246.9 Hz gives about 148 crossings, which reads back as
        // 246.7 Hz.
        int crossings = 0;
        const std::size_t a = std::size_t(0.6 * 44100), b = std::size_t(0.9 * 44100);
        for (std::size_t i = a + 1; i < b; ++i)
            if ((out[i - 1] < 0) != (out[i] < 0))
                ++crossings;
        const double hz = crossings / 2.0 / 0.3;
        EXPECT_NEAR(12.0 * std::log2(hz / 220.0), shift, 0.25) << shift;
    }
}

TEST(PitchEditRenderer, levelMatchingIsBoundedAndBlendsKeepTheirEnds)
{
    std::vector<float> src(4000, 0.5f);
    std::vector<float> seg(1000, 0.01f);
    const float* s = src.data();
    float* g = seg.data();
    // The source is 50 times louder than the segment, but the gain stops at about 2.82, which is 9
    // dB.
    matchSegmentLevel(&s, &g, 1, 1000, 1000, 44100);
    for (float v : seg)
        EXPECT_NEAR(v, 0.01f * 2.82f, 1e-6f);
    std::vector<float> loud(1000, 5.0f);
    float* l = loud.data();
    // Here a full match would need a gain of 0.1; the gain stops at 0.5, so 5.0 becomes 2.5.
    matchSegmentLevel(&s, &l, 1, 1000, 1000, 44100);
    for (float v : loud)
        EXPECT_NEAR(v, 2.5f, 1e-5f);

    std::vector<float> out(2000, 0.0f);
    const std::vector<float> piece(500, 1.0f);
    const float* pp = piece.data();
    float* po = out.data();
    // Writes 500 frames from frame 100 with fades of 50. The first and last frames, 100 and 599,
    // keep what was in the output, and frame 125, halfway up the fade, is an even mix.
    blendSegment(&pp, &po, 1, 100, 500, 50);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_EQ(out[599], 0.0f);
    EXPECT_FLOAT_EQ(out[125], 0.5f);
    EXPECT_FLOAT_EQ(out[350], 1.0f);
}

TEST(Psola, grainsAtTheClipEdgesReadNothingOutsideIt)
{
    // Shifted grains around marks on the first and last frames; reads outside are 0
    // (run under AddressSanitizer this also proves no read leaves the buffer).
    const std::size_t n = 2000;
    const std::vector<float> x(n, 0.25f);
    // The marks at 0 and 3 and at 1997 and 1999 leave no room for a full grain on their outer
    // side.
    const std::vector<PitchMark> marks { { 0, true }, { 3, true }, { 200, true }, { 1000, true }, { 1997, true },
                                         { 1999, true } };
    std::vector<float> out;
    psolaRenderChannel(x.data(), std::int64_t(n), marks, steadyAnalysis(57.0, 0.05), { { 0.0, 0.05, 5.0, 0.0, 0.0 } },
                       { 0.0 }, 0.03, 44100, 0, std::int64_t(n), out);
    ASSERT_EQ(out.size(), n);
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
    const float* in = x.data();
    std::vector<float> rendered(n);
    float* po = rendered.data();
    // The same clip goes through the whole renderer, with an edit that ends at 0.045 s, about 16
    // frames before the clip does.
    renderPitchEdits(&in, 1, std::int64_t(n), 44100, steadyAnalysis(57.0, 0.05), { { 0.0, 0.045, 5.0, 0.0, 0.0 } }, &po, {});
    for (float v : rendered)
        EXPECT_TRUE(std::isfinite(v));
}
