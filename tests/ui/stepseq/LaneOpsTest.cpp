// Lane operations, the drum-aware randomiser and the step grid's geometry.
#include "ui/stepseq/LaneOps.h"

#include <gtest/gtest.h>

namespace {

// Each 'x' in the text switches its step on and any other character leaves it off. Text shorter
// than n leaves the remaining steps at their defaults, and text longer than n is cut: lane(20,
// ".x") gives twenty steps with only step 1 on.
QList<LaneStep> lane(int n, const QString& on = {})
{
    QList<LaneStep> steps(n);
    for (int i = 0; i < on.size() && i < n; ++i)
        steps[i].on = on[i] == QLatin1Char('x');
    return steps;
}

// The reverse of lane(). A negative n prints the whole list; any other n is not checked against
// the size, so it must not exceed it. The randomiser test prints 16 steps of a 32-step lane this
// way.
QString pattern(const QList<LaneStep>& steps, int n = -1)
{
    QString s;
    for (int i = 0; i < (n < 0 ? steps.size() : n); ++i)
        s += steps[i].on ? QLatin1Char('x') : QLatin1Char('.');
    return s;
}

} // namespace

TEST(DrumClassForName, FirstKeyWordDecides)
{
    // Names that hold several key words pin the order of the checks: "Open HiHat" is a closed hat,
    // while "OPEN HAT 2" and "Open HH" are open ones. Reordering the rules in drumClassForName can
    // flip such rows without touching the plain names. Case does not matter.
    const struct {
        const char* name;
        DrumClass cls;
    } cases[] = {
        { "Kick 808", DrumClass::Kick },          { "Open HiHat", DrumClass::ClosedHat },
        { "Rimshot", DrumClass::Snare },          { "Subdrum", DrumClass::Kick },
        { "Tambourine", DrumClass::Percussion },  { "Bass", DrumClass::Other },
        { "OPEN HAT 2", DrumClass::OpenHat },     { "crash ride", DrumClass::OpenHat },
        { "Closed HH", DrumClass::ClosedHat },    { "Open HH", DrumClass::OpenHat },
        { "Low Tom", DrumClass::Tom },            { "Clap", DrumClass::Snare },
        { "bongo hi", DrumClass::Percussion },    { "", DrumClass::Other },
    };
    for (const auto& c : cases)
        EXPECT_EQ(drumClassForName(QString::fromUtf8(c.name)), c.cls) << c.name;
}

TEST(LaneOps, FillAddsStepsAndSetsTheFillVelocity)
{
    // A negative offset wraps into the spacing: every 4 with offset -2 hits steps 2, 6, 10 and 14,
    // exactly as offset 2 does.
    const struct {
        int every, offset;
        const char* expect;
    } cases[] = {
        { 4, 0, "x...x...x...x..." }, { 4, 2, "..x...x...x...x." }, { 1, 0, "xxxxxxxxxxxxxxxx" },
        { 8, 0, "x.......x......." }, { 16, 0, "x..............." }, { 4, -2, "..x...x...x...x." },
    };
    for (const auto& c : cases) {
        QList<LaneStep> s = lane(16);
        EXPECT_TRUE(fillSteps(s, c.every, c.offset, 16, 0.78f));
        EXPECT_EQ(pattern(s), QLatin1String(c.expect)) << c.every << "/" << c.offset;
    }
    // Twenty steps against a count of 16. Step 4 is already on with a velocity of its own, which
    // shows that a fill overwrites it, and step 16 would be a hit if the count did not stop the
    // fill.
    QList<LaneStep> s = lane(20, ".x");
    s[4].on = true;
    s[4].velocity = 0.3f;
    EXPECT_TRUE(fillSteps(s, 4, 0, 16, 0.78f));
    EXPECT_TRUE(s[1].on) << "fill never turns steps off";
    EXPECT_FLOAT_EQ(s[4].velocity, 0.78f);
    EXPECT_FALSE(s[16].on) << "steps past the count stay";
    EXPECT_FALSE(fillSteps(s, 4, 0, 16, 0.78f)) << "an already filled lane changes nothing";
    // A spacing of zero has no hits to place and must be refused, not divided by.
    EXPECT_FALSE(fillSteps(s, 0, 0, 16, 0.78f));
}

TEST(LaneOps, ShiftWrapsWithinTheCount)
{
    // Only the two end steps are on, so a shift to the right by one carries step 15 round to step
    // 0 and step 0 on to step 1. The odd velocity marks which record came from the end.
    QList<LaneStep> s = lane(16, "x..............x");
    s[15].velocity = 0.4f;
    EXPECT_TRUE(rotateSteps(s, 1, 16));
    EXPECT_EQ(pattern(s), QStringLiteral("xx.............."));
    EXPECT_FLOAT_EQ(s[0].velocity, 0.4f) << "a shift moves whole step records";
    QList<LaneStep> t = lane(16, "x");
    // Negative amounts shift left: step 0 minus 4 wraps to step 12 of 16.
    EXPECT_TRUE(rotateSteps(t, -4, 16));
    EXPECT_TRUE(t[12].on);
    QList<LaneStep> one = lane(1, "x");
    EXPECT_FALSE(rotateSteps(one, 1, 1));
    QList<LaneStep> u = lane(16, "x");
    EXPECT_FALSE(rotateSteps(u, 16, 16)) << "a whole turn changes nothing";
}

TEST(LaneOps, ClearKeepsValuesAndInvertFillsTheRange)
{
    QList<LaneStep> s = lane(16, "x.x");
    s[0].velocity = 0.3f;
    s[0].ratchet = 3;
    s[0].probability = 0.5f;
    // Clearing touches only the on flags, so a step switched on again later still has its old
    // velocity, ratchet and probability.
    EXPECT_TRUE(clearSteps(s, 16));
    EXPECT_FALSE(clearSteps(s, 16)) << "an empty lane records nothing";
    EXPECT_EQ(s[0].ratchet, 3);
    EXPECT_FLOAT_EQ(s[0].velocity, 0.3f);
    EXPECT_FLOAT_EQ(s[0].probability, 0.5f);
    // Everything is off after the clear, so inverting the first eight turns on steps 0 to 7 and
    // leaves 8 to 15 alone.
    EXPECT_TRUE(invertSteps(s, 8));
    EXPECT_EQ(pattern(s), QStringLiteral("xxxxxxxx........"));
    // The count of 4 is larger than this list. The operations have to stop at the list's own size
    // and report that nothing changed.
    QList<LaneStep> empty;
    EXPECT_FALSE(invertSteps(empty, 4));
    EXPECT_FALSE(randomizeSteps(empty, DrumClass::Kick, 4, 16, 1, 0.5f));
}

TEST(LaneRandomiser, TheXorshiftAndItsNumbers)
{
    // The states are those of a 32-bit xorshift with shifts 13, 17 and 5. From 1, the first shift
    // gives 8193, the right shift adds nothing, and 8193 ^ (8193 << 5) is 270369.
    std::uint32_t x = 1;
    const float u1 = nextLaneRandom(x);
    EXPECT_EQ(x, 270369u);
    // The number returned is the low 24 bits of the new state over 2^24 - 1, so it lies in 0 to 1
    // with both ends possible. Here it is about 0.016.
    EXPECT_FLOAT_EQ(u1, float(270369u & 0xFFFFFFu) / 16777215.0f);
    nextLaneRandom(x);
    EXPECT_EQ(x, 67634689u);
    nextLaneRandom(x);
    EXPECT_EQ(x, 2647435461u);
}

TEST(LaneRandomiser, SeedOneGivesTheCommittedBeat)
{
    // Seeds as the Random key spreads them over four lanes; patterns from an independent walk of the rules.
    const struct {
        const char* name;
        std::uint32_t seed;
        const char* expect;
    } cases[] = {
        { "Kick", 1u, "x.xx............" },
        { "Snare", 1u + 0x9E3779B9u, "..x.x.......x..." },
        { "Closed HH", 1u + 2u * 0x9E3779B9u, "xxxxxxx.x.x.xxxx" },
        { "Open HH", 1u + 3u * 0x9E3779B9u, "..........x...x." },
    };
    for (const auto& c : cases) {
        QList<LaneStep> s = lane(32);
        s[20].on = true;
        EXPECT_TRUE(randomizeSteps(s, drumClassForName(QString::fromLatin1(c.name)), 4, 16, c.seed, 0.5f));
        EXPECT_EQ(pattern(s, 16), QLatin1String(c.expect)) << c.name;
        EXPECT_TRUE(s[20].on) << "steps past the count are left";
    }
}

TEST(LaneRandomiser, KindsKeepTheirShapeWhateverTheSeed)
{
    // Zero is among the seeds because a xorshift state of 0 stays 0, and the shape has to hold
    // there as well.
    for (std::uint32_t seed : { 0u, 1u, 7u, 99991u, 0xFFFFFFFFu }) {
        QList<LaneStep> kick = lane(32);
        randomizeSteps(kick, DrumClass::Kick, 4, 32, seed, 0.5f);
        for (int i = 0; i < 32; ++i) {
            // The place within a 16-step bar, so the second bar obeys the same rules: step 20 has
            // h = 4 and must stay silent, step 16 has h = 0 and must sound.
            const int h = i % 16;
            if (h == 0)
                EXPECT_TRUE(kick[i].on) << "downbeat " << i;
            if (h % 4 == 1 || h == 4 || h == 12)
                EXPECT_FALSE(kick[i].on) << "seed " << seed << " step " << i;
        }
        QList<LaneStep> hat = lane(32);
        randomizeSteps(hat, DrumClass::ClosedHat, 4, 32, seed, 0.5f);
        for (int i = 0; i < 32; i += 2)
            EXPECT_TRUE(hat[i].on) << "hat " << i;
        EXPECT_FLOAT_EQ(hat[0].velocity, 0.82f);
        EXPECT_FLOAT_EQ(hat[2].velocity, 0.62f);
        QList<LaneStep> other = lane(16);
        randomizeSteps(other, DrumClass::Other, 4, 16, seed, 0.5f);
        EXPECT_FLOAT_EQ(other[1].velocity, 0.78f) << "a step no rule covers keeps the default velocity";
    }
}

TEST(StepGrid, GeometryOfBothDensities)
{
    // The 982 is a left margin of 8, 31 steps of 30, one bar gap of 12, the last cell's 24 and 8
    // on the right. A single step is 8 + 24 + 8 = 40.
    EXPECT_EQ(seqContentWidth(32, false), 982);
    EXPECT_EQ(seqContentWidth(32, true), 718);
    EXPECT_EQ(seqContentWidth(1, false), 40);
    EXPECT_DOUBLE_EQ(stepLeftX(16, 0, false), 8 + 30 * 16 + 12);
    // Step -1 belongs to the bar before the first, so a bar gap is taken off too. Division that
    // rounds toward zero would put it in bar 0 and give -22 instead of -34.
    EXPECT_DOUBLE_EQ(stepLeftX(-1, 0, false), 8 - 30 - 12);
    // Hits run from one cell's left edge to the next: x = 33 is 25 past the margin, still inside
    // the first 30, and 38 starts step 1. Positions beyond either end clamp to the first or last
    // step, and a count of 0 gives step 0.
    const struct {
        double x;
        int count;
        int step;
    } cases[] = {
        { 0, 32, 0 },        // left margin
        { 8, 32, 0 },        { 33, 32, 0 },  // a gap belongs to the left cell
        { 38, 32, 1 },       { 8 + 30 * 15 + 28, 32, 15 }, // the bar gap too
        { 8 + 30 * 16 + 12, 32, 16 }, { 5000, 32, 31 }, { 5000, 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(seqStepAtX(c.x, 0, c.count, false), c.step) << c.x;
    // The scroll offset is added before the lookup: 10 + 30 = 40 is 32 past the margin, hence step
    // 1.
    EXPECT_EQ(seqStepAtX(10, 30, 32, false), 1) << "scrolled by one step";
}
