// MorvPoly's parameter table, stored values and control tapers.
#include "mvp/poly/FactorySounds.h"
#include "mvp/poly/PolyParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace mpoly;

// Checks the parameter functions and the factory sounds directly, with no plug-in or engine behind
// them. Expected numbers are written out by hand, so a changed limit, default or taper fails here
// until the row is updated too. The tests move from the raw table to conformValue, then to control
// positions and choice names. The last one joins these parts: every factory sound is passed back
// through conformValue, so a table range can't shrink below a value that a sound uses.
TEST(PolyParameters, TableRowsCarryTheirIndexNameUnitAndRange)
{
    const auto& t = parameterTable();
    for (int i = 0; i < kParamCount; ++i)
        EXPECT_EQ(t[std::size_t(i)].id, i);
    struct Row {
        int index;
        const char* name;
        const char* unit;
        float min, max, def;
        int stepped;
    };
    // Limits and defaults are compared exactly, so the table must hold the same float and not just
    // a close one.
    const Row rows[] = {
        { 0, "Osc 1 Range", "", 0, 3, 1, 1 },       { 12, "Osc 2 Interval", "st", -12, 24, 0, 1 },
        { 13, "Osc 2 Fine", "ct", -50, 50, 6, 0 },  { 40, "Env 1 Attack", "s", 0.001f, 3, 0.002f, 0 },
        { 51, "LFO Rate", "Hz", 0.04f, 21, 4, 0 },  { 58, "Voices", "", 1, 16, 8, 1 },
        { 67, "Arp Gate", "", 0.05f, 1, 0.5f, 0 },  { 71, "Volume", "dB", -36, 12, -6, 0 },
        { 72, "Tune", "ct", -100, 100, 0, 0 },
    };
    for (const Row& r : rows) {
        const auto& p = t[std::size_t(r.index)];
        EXPECT_STREQ(p.name, r.name) << r.index;
        EXPECT_STREQ(p.unit, r.unit) << r.index;
        EXPECT_EQ(p.min, r.min) << r.index;
        EXPECT_EQ(p.max, r.max) << r.index;
        EXPECT_EQ(p.defaultValue, r.def) << r.index;
        EXPECT_EQ(p.stepped, r.stepped) << r.index;
    }
    // Text fields are zero-padded to their end.
    const auto& tune = t[72];
    // The loop starts at the terminator itself and runs to the end of the array, so leftover bytes
    // after the text would fail.
    for (std::size_t c = std::string(tune.name).size(); c < sizeof tune.name; ++c)
        EXPECT_EQ(tune.name[c], 0);
}

TEST(PolyParameters, StoredValuesAreRoundedOnSteppedRowsThenClamped)
{
    // Halves round away from zero: 7.5 gives 8 and -2.5 gives -3. Rounding comes first, so -12.5
    // becomes -13 and is then clamped to -12. Cutoff is continuous and only clamps, and NAN is
    // stored as 0.
    struct Case {
        int index;
        float in, stored;
    } cases[] = {
        { Voices, 7.5f, 8 },     { Voices, 7.49f, 7 },   { BendRange, 30, 24 },  { Osc2Interval, -12.5f, -12 },
        { Osc2Interval, -2.5f, -3 }, { Cutoff, 1.5f, 1 }, { Volume, -40, -36 }, { Env1Attack, 0, 0.001f },
        { Cutoff, NAN, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(conformValue(c.index, c.in), c.stored) << c.index << " " << c.in;
}

TEST(PolyParameters, TapersMapControlPositionsBothWays)
{
    // Env1Attack is logarithmic, so its midpoint is sqrt(0.001 * 3) = 0.0547723. LfoDelay is
    // quadratic: 5 * 0.5 * 0.5 = 1.25. Voices lands on 8.5 and rounds to 9, and a position below 0
    // gives the minimum.
    struct Case {
        int index;
        float position, value;
    } toValue[] = {
        { Env1Attack, 0.5f, 0.0547723f }, { LfoDelay, 0.5f, 1.25f }, { Voices, 0.5f, 9 },
        { Volume, -0.3f, -36 },           { Cutoff, 0.25f, 0.25f },  { LfoRate, 1, 21 },
    };
    for (const Case& c : toValue)
        EXPECT_NEAR(positionToValue(c.index, c.position), c.value, 1e-5f) << c.index;
    // The inverse for 0.002 s is ln(2) / ln(3000) = 0.0865744, and for -6 dB it is 30 / 48 =
    // 0.625. A value past the range, such as 80 cents, stops at position 1.
    struct Back {
        int index;
        float value, position;
    } toPosition[] = {
        { Env1Attack, 0.002f, 0.0865744f }, { LfoDelay, 5, 1 }, { Voices, 8, 7.f / 15.f },
        { Osc2Fine, 80, 1 },                { Volume, -6, 0.625f },
    };
    for (const Back& b : toPosition)
        EXPECT_NEAR(valueToPosition(b.index, b.value), b.position, 1e-5f) << b.index;
    // Only continuous rows can make this round trip; a stepped row would lose the position to
    // rounding.
    for (int index : { int(Env2Decay), int(LfoDelay), int(Resonance) })
        for (float pos : { 0.f, 0.1f, 0.37f, 0.8f, 1.f })
            EXPECT_NEAR(valueToPosition(index, positionToValue(index, pos)), pos, 1e-5f) << index;
    EXPECT_EQ(taperOf(Env2Release), Taper::Logarithmic);
    EXPECT_EQ(taperOf(ArpRate), Taper::Stepped);
    EXPECT_EQ(taperOf(ArpGate), Taper::Linear);
}

TEST(PolyParameters, ChoiceRowsNameEveryStep)
{
    const auto& t = parameterTable();
    for (int i = 0; i < kParamCount; ++i) {
        const auto names = choiceNames(i);
        if (!names.empty()) {
            // Both ends count, so a row from 0 to 3 needs four names. An empty list marks a row
            // shown without names.
            EXPECT_EQ(names.size(), std::size_t(t[std::size_t(i)].max - t[std::size_t(i)].min + 1)) << i;
        }
    }
    EXPECT_STREQ(choiceNames(Osc2Range)[0], "16'");
    EXPECT_STREQ(choiceNames(LfoWave)[5], "S&H");
    EXPECT_STREQ(choiceNames(ArpRate)[4], "1/16T");
    EXPECT_TRUE(choiceNames(Voices).empty());
}

TEST(PolyFactorySounds, RowsLayTheirOverridesOverTheDefaults)
{
    EXPECT_EQ(factorySoundValues(0), defaultValues());
    const auto warm = factorySoundValues(1);
    EXPECT_STREQ(factorySounds()[1].name, "Warm Pad");
    EXPECT_STREQ(factorySounds()[1].kind, "Pads");
    EXPECT_EQ(warm[Osc1Pulse], 1.f);
    EXPECT_EQ(warm[Volume], -6.2f);
    EXPECT_EQ(warm[Cutoff], 0.62f);
    EXPECT_EQ(warm[Voices], 8.f);
    EXPECT_STREQ(factorySounds()[36].name, "Sample Hold Bloops");
    EXPECT_STREQ(factorySounds()[36].kind, "Effects");
    // Row 36 is the last sound, and an index past it falls back to the defaults.
    EXPECT_EQ(factorySoundValues(37), defaultValues());
    // Every override is a legal value of its row.
    for (int row = 0; row < kFactorySoundCount; ++row) {
        const auto v = factorySoundValues(row);
        for (int i = 0; i < kParamCount; ++i)
            EXPECT_EQ(conformValue(i, v[std::size_t(i)]), v[std::size_t(i)]) << row << " " << i;
    }
}
