/*
 * Checks how LFO settings turn into rates, how modulation sources are routed and limited, and how
 * a pair of LFOs runs. applyModulation() combines settings and current inputs into outputs and
 * rewrites its result on each call, so the cases reuse one output object. LfoPair carries state
 * instead: init() seeds it, step() advances it by a number of samples, and retrigger() restarts
 * the LFOs that are not global.
 */
#include "tools/synth/Modulation.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mvsynth;

TEST(Modulation, SyncedQuarterAtOneTwentyIsTwoHertz)
{
    LfoSettings lfo;
    lfo.sync = true;
    lfo.division = 9;
    EXPECT_STREQ(divisionName(9), "1/4");
    // 120 beats a minute are 2 a second, and a quarter note is one beat. An out-of-range tempo is
    // replaced by 120, not clamped: 1000 would give 16.7 Hz.
    EXPECT_DOUBLE_EQ(lfoRate(lfo, 120.0), 2.0);
    EXPECT_DOUBLE_EQ(lfoRate(lfo, 5000.0), 2.0); // tempo outside (1, 1000) counts as 120
    lfo.division = 0; // "4 bar": 16 beats at 120 is 0.125 Hz
    EXPECT_DOUBLE_EQ(lfoRate(lfo, 120.0), 0.125);
    lfo.division = 17; // "1/32" at 240: 32 Hz, clamped to 30
    EXPECT_DOUBLE_EQ(lfoRate(lfo, 240.0), 30.0);
    lfo.sync = false;
    lfo.rate = 0.0f;
    // Without sync the tempo is ignored, and a rate of 0 is raised to the lower limit.
    EXPECT_DOUBLE_EQ(lfoRate(lfo, 120.0), 0.01);
}

// Destination 7 scales the depth of LFO 1: at full wheel depth the LFO is off with the wheel down
// and complete with it up.
TEST(Modulation, WheelOnTheDepthOfLfoOneAndOnTheAmplitude)
{
    ModSettings s;
    s.lfo1ToPitch = 2.0f;
    s.wheelDest = 7;
    s.wheelDepth = 1.0f;
    ModInputs in;
    in.lfo1 = 1.0f;
    ModOutputs out;
    in.wheel = 0.0f;
    applyModulation(s, in, out);
    EXPECT_EQ(out.pitch, 0.0f);
    in.wheel = 1.0f;
    applyModulation(s, in, out);
    EXPECT_EQ(out.pitch, 2.0f);

    ModSettings a;
    a.wheelDest = 4;
    a.wheelDepth = 0.3f;
    in = ModInputs{};
    // For destination 4 the gain is 1 - depth * (1 - wheel). Depth 0.3 with the wheel down gives
    // 0.7, depth 3 would give -2 and is held at 0, and a raised wheel gives 1 at either depth.
    applyModulation(a, in, out);
    EXPECT_FLOAT_EQ(out.amp, 0.7f);
    a.wheelDepth = 3.0f;
    applyModulation(a, in, out);
    EXPECT_EQ(out.amp, 0.0f);
    in.wheel = 1.0f;
    applyModulation(a, in, out);
    EXPECT_EQ(out.amp, 1.0f);
}

TEST(Modulation, OutputsAreClamped)
{
    ModSettings s;
    s.env2ToPitch = 24.0f;
    s.wheelDest = 1;
    s.wheelDepth = 40.0f;
    s.lfo2ToPan = 1.0f;
    s.atDest = 5;
    s.atDepth = 1.0f;
    ModInputs in;
    in.modEnv = 1.0f;
    in.wheel = 1.0f;
    in.aftertouch = 2.0f;
    in.lfo2 = 1.0f;
    ModOutputs out;
    applyModulation(s, in, out);
    // The envelope adds 24 and the wheel 40, together 64, which is limited to 48. The limit
    // applies to the sum, not to each source.
    EXPECT_EQ(out.pitch, 48.0f);
    EXPECT_EQ(out.pan, 1.0f);
    const ModOutputs reset;
    EXPECT_EQ(reset.amp, 1.0f);
    EXPECT_EQ(reset.pitch, 0.0f);
}

TEST(Modulation, SampleAndHoldAtThirtyHertzDrawsOneValuePerSubBlock)
{
    ModSettings s;
    s.lfo1.rate = 30.0f;
    s.lfo1.shape = 4;
    LfoPair pair;
    pair.init(48000, 3);
    int changes = 0;
    const int blocks = 3000;
    float last = pair.lfo[0].currentRandom;
    for (int b = 0; b < blocks; ++b) {
        const float before = pair.lfo[0].currentRandom;
        pair.step(s, 128);
        const float after = pair.lfo[0].currentRandom;
        // At most one new value per block: the previous value is the one before.
        if (after != before) {
            // Two draws within one block would leave the value in between here instead of the one
            // seen before the step.
            EXPECT_EQ(pair.lfo[0].previousRandom, before);
            ++changes;
        }
        EXPECT_EQ(pair.endValue[0], after);
        last = after;
    }
    (void)last;
    // 3000 blocks of 128 samples are 8 s, so 240 cycles. One cycle is 1600 samples or 12.5 blocks,
    // and the tolerance of 2 covers the unknown start phase.
    const double cycles = 30.0 * blocks * 128 / 48000.0;
    EXPECT_NEAR(changes, cycles, 2.0);
}

TEST(Modulation, SeedsAndRetrigger)
{
    LfoPair a, b;
    a.init(48000, 1);
    b.init(48000, 2);
    EXPECT_NE(a.lfo[0].currentRandom, b.lfo[0].currentRandom);
    EXPECT_NE(a.lfo[0].currentRandom, a.lfo[1].currentRandom);
    EXPECT_NEAR(a.lfo[0].phase, 0.6180339887f, 1e-6f);
    for (float r : { a.lfo[0].previousRandom, a.lfo[0].currentRandom, a.lfo[1].currentRandom }) {
        EXPECT_GE(r, -1.0f);
        EXPECT_LT(r, 1.0f);
    }
    ModSettings s;
    s.lfo1.shape = 2; // falling saw: 1 at phase 0
    s.lfo2.global = true;
    // Moves both phases off their starting points, so a reset or its absence can be told apart.
    a.step(s, 1000);
    const float globalPhase = a.lfo[1].phase;
    a.retrigger(s);
    EXPECT_EQ(a.lfo[0].phase, 0.0f);
    // retrigger() must also renew the start value. Otherwise the next block would begin from the
    // old phase.
    EXPECT_EQ(a.startValue[0], 1.0f);
    EXPECT_EQ(a.lfo[1].phase, globalPhase); // global LFOs keep running
}
