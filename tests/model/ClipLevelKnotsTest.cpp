/*
 * Turns a clip's level ranges into gain knots and reads gains back from them. A mono clip at a low
 * sample rate is built from a list of ranges, levelKnots() gives the knots in source frames, and a
 * helper flattens them into frame and gain pairs for comparison. The gain lookup is then tested on
 * knots written by hand, so an error in building them cannot hide one in reading them. The lookup
 * takes a cursor that the caller keeps from one call to the next and that may start anywhere.
 */
#include "model/ClipData.h"
#include "model/edits/ClipLevelGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using morvellan::ClipData;

namespace {

// At this rate one frame is one millisecond, so 1.1 s is frame 1100 and the expected frames can be
// read straight from the seconds.
constexpr int kRate = 1000;

// A mono clip of `seconds` of silence at 1 kHz with the given ranges.
ClipData clipWith(double seconds, QList<cliplevel::Level> levels)
{
    ClipData c;
    c.channels = 1;
    c.sampleRate = kRate;
    c.sourceAudio.pcm = std::make_shared<const std::vector<std::int16_t>>(std::size_t(seconds * kRate), 0);
    c.clipLengthSeconds = seconds;
    c.levels = std::move(levels);
    return c;
}

cliplevel::Level level(double start, double end, double db, double in, double out)
{
    cliplevel::Level l;
    l.start = start;
    l.end = end;
    l.gain = db;
    l.fadeIn = in;
    l.fadeOut = out;
    return l;
}

// Null knots, which levelKnots() gives when no range is heard, come out as an empty vector, so a
// size check also covers the null case.
std::vector<std::pair<double, float>> points(const cliplevel::Knots& k)
{
    std::vector<std::pair<double, float>> out;
    if (k)
        for (const cliplevel::Knot& x : *k)
            out.push_back({ x.frame, x.gain });
    return out;
}

} // namespace

// The range needs a knot at its start, at the end of its fade-in, at the start of its fade-out and
// at its end. The outer two have gain 1 and the inner two 10^(-6/20) = 0.501.
TEST(ClipLevelKnots, OneRegionGivesFourKnotsAndReverseMirrorsThem)
{
    ClipData c = clipWith(3.0, { level(1.0, 2.0, -6.0, 0.1, 0.1) });
    const auto k = points(c.levelKnots());
    ASSERT_EQ(k.size(), 4u);
    const double frames[] = { 1000, 1100, 1900, 2000 };
    const float gains[] = { 1.0f, 0.501f, 0.501f, 1.0f };
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(k[i].first, frames[i], 1e-6) << i;
        EXPECT_NEAR(k[i].second, gains[i], 0.001) << i;
    }

    c.reversed = true;
    const auto r = points(c.levelKnots());
    ASSERT_EQ(r.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Reversing maps frame f to 2999 - f, because the last of 3000 frames has index 2999. The
        // knot at 2000 therefore comes first, at 999, and the gains are read from the back too.
        EXPECT_NEAR(r[i].first, 3000.0 - 1.0 - frames[3 - i], 1e-6) << i;
        EXPECT_NEAR(r[i].second, gains[3 - i], 0.001) << i;
    }
}

TEST(ClipLevelKnots, EmptyListsForRangesThatChangeNothingHeard)
{
    struct Case {
        const char* what;
        QList<cliplevel::Level> levels;
        double seconds;
    };
    const Case cases[] = {
        { "no ranges", {}, 3.0 },
        { "0 dB everywhere", { level(0.5, 1.0, 0.0, 0.1, 0.1), level(1.5, 2.0, 0.0, 0.1, 0.1) }, 3.0 },
        { "wholly after the audio", { level(5.0, 6.0, -12.0, 0.1, 0.1) }, 3.0 },
    };
    for (const Case& c : cases)
        EXPECT_FALSE(clipWith(c.seconds, c.levels).levelKnots()) << c.what;

    ClipData silentFile = clipWith(3.0, { level(1.0, 2.0, -6.0, 0.1, 0.1) });
    silentFile.sourceAudio = {};
    EXPECT_FALSE(silentFile.levelKnots()) << "no audio";
}

TEST(ClipLevelKnots, TouchingRegionsShareNoUnityKnot)
{
    // The gap of 0.0005 s is half a frame at 1 kHz. It must not give a return to full gain between
    // the two ranges, which would be heard as a short bump.
    const ClipData c = clipWith(4.0, { level(1.0, 2.0, -6.0, 0.1, 0.1), level(2.0005, 3.0, -12.0, 0.1, 0.1) });
    const auto k = points(c.levelKnots());
    ASSERT_FALSE(k.empty());
    for (std::size_t i = 1; i + 1 < k.size(); ++i)
        EXPECT_NE(k[i].second, 1.0f) << "inner knot " << i << " at " << k[i].first;
    EXPECT_EQ(k.front().second, 1.0f);
    EXPECT_EQ(k.back().second, 1.0f);
}

TEST(ClipLevelKnots, KnotsCountFromTheWindowStartAndFollowRepitch)
{
    ClipData c = clipWith(4.0, { level(1.0, 2.0, -6.0, 0.1, 0.1) });
    // Knots are measured from the window start: 1.0 s in the source less 0.5 s is frame 500.
    c.sourceWindowStartSeconds = 0.5;
    auto k = points(c.levelKnots());
    ASSERT_EQ(k.size(), 4u);
    EXPECT_NEAR(k[0].first, 500.0, 1e-6);

    c.sourceWindowStartSeconds = 0.0;
    c.repitchSemitones = 12.0; // twice the speed: the same source frames
    k = points(c.levelKnots());
    ASSERT_EQ(k.size(), 4u);
    EXPECT_NEAR(k[0].first, 1000.0, 1e-6);
    EXPECT_NEAR(k[3].first, 2000.0, 1e-6);
}

TEST(ClipLevelGain, SmoothstepBetweenKnotsEndsBeyondAndCursorWalksBothWays)
{
    // The expected values follow 3t^2 - 2t^3 between neighbouring knots. At 125, t is 0.25 and the
    // step is 0.1875 - 0.03125 = 0.15625, which is taken off the falling gain.
    const std::vector<cliplevel::Knot> k = { { 100.0, 1.0f }, { 200.0, 0.0f }, { 300.0, 0.0f }, { 400.0, 0.5f } };
    struct Case {
        double at;
        float gain;
    };
    const Case cases[] = {
        { 0.0, 1.0f },    { 100.0, 1.0f }, { 125.0, 1.0f - 0.15625f }, { 150.0, 0.5f },
        { 175.0, 0.15625f }, { 250.0, 0.0f }, { 350.0, 0.25f }, { 400.0, 0.5f }, { 1e9, 0.5f },
    };
    // One cursor serves both loops, so the second starts with it near the last knot and has to
    // walk back.
    std::size_t cursor = 0;
    for (const Case& c : cases)
        EXPECT_NEAR(cliplevel::gainAt(k, c.at, cursor), c.gain, 1e-6) << "forward at " << c.at;
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it)
        EXPECT_NEAR(cliplevel::gainAt(k, it->at, cursor), it->gain, 1e-6) << "backward at " << it->at;
    cursor = 99;
    EXPECT_NEAR(cliplevel::gainAt(k, 150.0, cursor), 0.5f, 1e-6) << "a cursor past the end restarts";
    EXPECT_EQ(cliplevel::gainAt(cliplevel::Knots{}, 150.0, cursor), 1.0f);

    const std::vector<cliplevel::Knot> step = { { 10.0, 1.0f }, { 10.0, 0.25f } };
    EXPECT_EQ(cliplevel::gainAt(step, 10.0), 0.25f) << "a knot on top of another takes the later gain";
}
