// Frames to beats and bars, metre-beat indices and the resets.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace engine;

// Sets a rate, tempo and metre, then checks the conversions from frames to seconds to beats and on
// to bars. Beats are quarter notes, while the metre-beat index counts in units of the signature's
// denominator, so in 6/8 three beats are index 6 and fill one bar. Bar and beat indices start at
// 0. The reset tests place a frame clock by hand and check the position derived from it.
TEST(MusicalPosition, sixEightInPatternMode)
{
    audiodev::startRenderOnly(48000, 512);
    setTempo(120);
    setTimeSignature(6, 8);
    EXPECT_EQ(meterBeatIndexAt(3.0, true), 6);
    const engine::BarInfo bar = barInfoAt(72000, true); // 1.5 s = 3 beats
    EXPECT_DOUBLE_EQ(bar.beats, 3.0);
    EXPECT_EQ(bar.barIndex, 1);
    EXPECT_DOUBLE_EQ(bar.barStartBeats, 3.0);
    EXPECT_EQ(bar.numerator, 6);
    EXPECT_EQ(bar.denominator, 8);
    EXPECT_EQ(meterBeatIndexAt(3.0, false), 6) << "song mode reads the published metre map";
}

TEST(MusicalPosition, positionsJustBelowABeatCountAsTheBeat)
{
    // A plain floor would give 2; the tiny shortfall left by floating-point sums has to be
    // absorbed.
    EXPECT_EQ(meterBeatIndexAt(2.9999999999, true), 3);
    EXPECT_EQ(meterBeatIndexAt(2.9999999999, false), 3);
    EXPECT_EQ(meterBeatIndexAt(3.9999999999, false), 4);
}

TEST(MusicalPosition, metronomeResetOnABeatClicksAtOnce)
{
    audiodev::startRenderOnly(48000, 512);
    setTempo(120);
    auto& t = transportState();
    t.songFrame = 24000; // beat 1 (the second beat of the bar)
    resetMetronomePosition();
    EXPECT_TRUE(metronomeState().onBeat);
    EXPECT_EQ(metronomeState().lastBeatIndex, 1);
    t.songFrame = 36000; // beat 1.5
    resetMetronomePosition();
    EXPECT_FALSE(metronomeState().onBeat);
}

TEST(MusicalPosition, stepResetFollowsTheStepClock)
{
    audiodev::startRenderOnly(48000, 512);
    setTempo(90);
    // 96,000 frames are 2 s, and 90 BPM gives 1.5 beats a second, hence 3 beats.
    transportState().stepClockFrame = 96000;
    resetStepPosition();
    EXPECT_DOUBLE_EQ(transportState().positionBeats, 3.0);
    EXPECT_DOUBLE_EQ(positionBeats(), 3.0);
}

TEST(MusicalPosition, declickAndClickLengths)
{
    audiodev::startRenderOnly(44100, 512);
    EXPECT_EQ(declickFrames(), 132u);
    EXPECT_EQ(clickLengthFrames(), 96u);
    EXPECT_EQ(tempoSegmentAt(publishedTempoMap()->tempo, 5.0), 0u);
}

TEST(MusicalPosition, declickAndClickAt48k)
{
    audiodev::startRenderOnly(48000, 512);
    // Both declick lengths are 3 ms: 132.3 frames at 44.1 kHz and 144 here, fraction dropped.
    EXPECT_EQ(declickFrames(), 144u);
    EXPECT_EQ(clickLengthFrames(), 104u);
}
