// Live clips, clip property snapshots, 16-bit sample buffers and live patterns.
#include "model/ClipData.h"
#include "model/ClipProps.h"
#include "model/Curves.h"
#include "model/PatternInfo.h"
#include "model/Pcm16Buffer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace morvellan;

namespace {

// Moves the samples into a shared constant vector, which is how copies of a buffer can refer to
// the same data.
Pcm16Buffer buffer(std::vector<int16_t> s, float scale = 1.0f)
{
    Pcm16Buffer b;
    b.pcm = std::make_shared<const std::vector<int16_t>>(std::move(s));
    b.scale = scale;
    return b;
}

// The markers lie on the identity line, so the number of them is what matters to the tests: one
// marker does not make a clip warped, two do.
ClipWarp warpWith(int markers)
{
    ClipWarp w;
    w.on = true;
    for (int i = 0; i < markers; ++i)
        w.markers.append({double(i), double(i)});
    return w;
}

} // namespace

TEST(Pcm16Buffer, ConvertsAtOneOver32767AndAppliesTheScale)
{
    // Empty buffers hand out a reference to one common empty vector, so samples() can be called
    // without checking for data first.
    const Pcm16Buffer empty;
    EXPECT_TRUE(empty.toFloats().empty());
    EXPECT_EQ(&empty.samples(), &Pcm16Buffer().samples());

    // Dividing by 32767 makes the largest sample exactly 1.0. The lowest one then lands just below
    // -1 and is not clipped.
    const auto f = buffer({32767, -32768, 0}).toFloats();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_NEAR(f[1], -1.0000305f, 1e-7);
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_NEAR(buffer({16384}, 2.0f).toFloats()[0], 1.0f, 1e-4);

    // Copies share the samples.
    const Pcm16Buffer a = buffer({1, 2});
    const Pcm16Buffer b = a;
    EXPECT_EQ(&a.samples(), &b.samples());
}

// Twelve semitones up is a ratio of 2. Once the warp has two markers, the ratio is 1 whatever the
// repitch, because the warp then sets the speed.
TEST(ClipData, PitchRatioAndStretchFactor)
{
    ClipData c;
    c.repitchSemitones = 12;
    EXPECT_DOUBLE_EQ(Clip::pitchRatio(c), 2.0);
    c.warp = warpWith(1);
    EXPECT_DOUBLE_EQ(Clip::pitchRatio(c), 2.0);
    c.warp = warpWith(2);
    EXPECT_DOUBLE_EQ(Clip::pitchRatio(c), 1.0);

    ClipData s;
    // The stretch ratio is limited to 20 at the top. Below, 0.01 gives 0.025, which is a lower
    // limit of 0.05 divided by the pitch ratio of 2.
    s.timeStretchRatio = 100;
    EXPECT_DOUBLE_EQ(s.stretchFactor(), 20.0);
    s.timeStretchRatio = 0.01;
    s.repitchSemitones = 12;
    EXPECT_DOUBLE_EQ(s.stretchFactor(), 0.025);
}

TEST(ClipData, TimeMappingsWithAndWithoutWarp)
{
    ClipData c;
    // With a stretch of 2, two timeline seconds cover one source second, and the window start adds
    // 1: 1 + 2 / 2 = 2. The way back is (2 - 1) * 2 = 2.
    c.timeStretchRatio = 2.0;
    c.sourceWindowStartSeconds = 1.0;
    EXPECT_DOUBLE_EQ(c.sourceSecondsAt(2.0), 2.0);
    EXPECT_DOUBLE_EQ(c.warpMap(2.0), 2.0);

    ClipData w;
    w.warp = warpWith(2);
    // Points are pairs of timeline and source seconds. Times outside them continue the line of the
    // nearest segment: 6.0 is past the last point and gives 3.0 at slope 0.5, and -2.0 gives -1.0.
    w.warpPoints = {{0.0, 0.0}, {4.0, 2.0}};
    EXPECT_DOUBLE_EQ(w.sourceSecondsAt(6.0), 3.0);
    EXPECT_DOUBLE_EQ(w.warpMap(3.0), 6.0);
    EXPECT_DOUBLE_EQ(w.sourceSecondsAt(-2.0), -1.0);

    // Three points: the segment ends at the first point beyond t.
    w.warpPoints = {{0.0, 0.0}, {2.0, 1.0}, {4.0, 4.0}};
    EXPECT_DOUBLE_EQ(w.sourceSecondsAt(1.0), 0.5);
    EXPECT_DOUBLE_EQ(w.sourceSecondsAt(3.0), 2.5);
    EXPECT_DOUBLE_EQ(w.warpMap(2.5), 3.0);
    // Degenerate segments: the end point going forward, the start point back.
    w.warpPoints = {{1.0, 5.0}, {1.0, 5.0}};
    EXPECT_DOUBLE_EQ(w.sourceSecondsAt(1.0), 5.0);
    EXPECT_DOUBLE_EQ(w.warpMap(5.0), 1.0);
}

// The gain is limited at both ends: 48 dB plays as 36 dB and -1000 dB as -144 dB. The tolerance is
// relative to the expected value, since an absolute one would let the quietest case pass with any
// tiny result.
TEST(ClipData, ProcessedSamplesApplyGainBothWaysCappedAt36dB)
{
    ClipData c;
    c.channels = 1;
    c.playingAudio = buffer({1000, 1000, 1000, 1000});
    const float base = 1000.0f / 32767.0f;

    struct Case { double gainDb; bool applyGain; float factor; } cases[] = {
        {0.0, true, 1.0f},
        {-6.0, true, float(std::pow(10.0, -6.0 / 20.0))}, // a clip turned down plays quieter
        {48.0, true, float(std::pow(10.0, 36.0 / 20.0))},
        {-6.0, false, 1.0f},
        {-1000.0, true, float(std::pow(10.0, -144.0 / 20.0))},
    };
    for (const Case& k : cases) {
        c.gainDb = k.gainDb;
        const auto out = c.processedSamples(false, k.applyGain);
        ASSERT_EQ(out.size(), 4u);
        for (float v : out)
            EXPECT_NEAR(v, base * k.factor, base * k.factor * 1e-5) << k.gainDb;
    }

    EXPECT_TRUE(ClipData().processedSamples(true, true).empty());
    ClipData odd;
    odd.channels = 2;
    odd.playingAudio = buffer({500});
    EXPECT_EQ(odd.processedSamples(true, true).size(), 1u); // not one whole frame: unchanged
}

TEST(ClipData, ProcessedSamplesFadeInFramesAtPitchRatioTimesRate)
{
    ClipData c;
    c.channels = 2;
    c.sampleRate = 4;
    c.repitchSemitones = 12; // twice the speed: 8 frames per timeline second
    c.fadeInSeconds = 0.5;   // 4 frames
    c.fadeOutSeconds = 0.25; // 2 frames
    c.playingAudio = buffer(std::vector<int16_t>(20, 32767)); // 10 frames
    const auto out = c.processedSamples(true, false);
    ASSERT_EQ(out.size(), 20u);
    for (int i = 0; i < 10; ++i) {
        // The fade-in gains of the first four frames are 0, 0.25, 0.5 and 0.75. In the two
        // fade-out frames they are 1 and 0.5, so the last frame is not yet silent. Both channels
        // of a frame get the same gain.
        float f = i < 4 ? fades::curveGain(0, i / 4.0f, 0.0f) : 1.0f;
        if (i + 2 >= 10)
            f *= fades::curveGain(0, 1.0f - (i + 2 - 10) / 2.0f, 0.0f);
        EXPECT_NEAR(out[2 * i], f, 1e-6) << i;
        EXPECT_NEAR(out[2 * i + 1], f, 1e-6) << i;
    }
    EXPECT_EQ(out[0], 0.0f);
}

TEST(ClipData, ProcessedSamplesApplyLevelRanges)
{
    ClipData c;
    c.channels = 1;
    c.sampleRate = 10;
    c.playingAudio = buffer(std::vector<int16_t>(30, 32767));
    // The range covers frames 10 to 20 at this rate, and -20 dB is a factor of 0.1. Frames 5, 15
    // and 25 probe before, inside and after it. It applies although fades and clip gain are both
    // switched off in the call.
    c.levels.append({1.0, 2.0, -20.0, 0.0, 0.0});
    const auto out = c.processedSamples(false, false);
    EXPECT_NEAR(out[5], 1.0f, 1e-6);
    EXPECT_NEAR(out[15], 0.1f, 1e-5);
    EXPECT_NEAR(out[25], 1.0f, 1e-6);
}

TEST(ClipProps, CaptureApplyAndFuzzyEquality)
{
    ClipData clip;
    clip.gainDb = -3.0;
    clip.name = QStringLiteral("Vox");
    clip.isMuted = true;
    clip.mutedUntilInstrument = true;
    ClipProps p = ClipProps::capture(clip);
    EXPECT_EQ(p.gainDb, -3.0);
    EXPECT_EQ(p.name, QStringLiteral("Vox"));

    // Writing back a mute state that the clip already has must keep the mark for a mute that waits
    // for its instrument. An actual change of the mute clears that mark.
    p.isMuted = true;
    p.applyTo(clip);
    EXPECT_TRUE(clip.mutedUntilInstrument); // mute unchanged
    p.isMuted = false;
    p.applyTo(clip);
    EXPECT_FALSE(clip.mutedUntilInstrument);
    EXPECT_FALSE(clip.isMuted);

    // Plain numbers compare with a tolerance that swallows 1e-14 but not 1e-9. Entries inside
    // lists compare exactly, so a difference of 1e-15 in a pitch edit already counts.
    ClipProps a, b;
    b.gainDb = 1e-14;
    EXPECT_TRUE(a == b);
    b.gainDb = 1e-6;
    EXPECT_FALSE(a == b);
    b = a;
    a.pitchEdits.append({0.0, 1.0, 2.0, 0.0, 0.0});
    b.pitchEdits.append({0.0, 1.0, 2.0, 0.0, 1e-15});
    EXPECT_FALSE(a == b);
    b = a;
    b.fadeInBend = 1e-14;
    EXPECT_TRUE(a == b);
    b = a;
    b.timeStretchRatio = 1.0 + 1e-9;
    EXPECT_FALSE(a == b);
}

// An automatic fade is not part of the sound: the fade-in is dropped together with its curve,
// while the fade-out, which is not marked automatic, is kept. Window, levels, name, warp and
// pattern length go back to their defaults.
TEST(ClipProps, SoundCopyKeepsOnlyTheSound)
{
    ClipProps s;
    s.gainDb = 2.0;
    s.fadeInSeconds = 0.5;
    s.fadeInAuto = true;
    s.fadeInCurve = 3;
    s.fadeOutSeconds = 0.2;
    s.fadeOutCurve = 2;
    s.sourceWindowSeconds = 4.0;
    s.levels.append(cliplevel::Level{});
    s.name = QStringLiteral("A");
    s.warp = warpWith(1);
    s.patternSteps = 64;
    const ClipProps c = ClipProps::soundCopy(s);
    EXPECT_EQ(c.fadeInSeconds, 0.0);
    EXPECT_EQ(c.fadeInCurve, 0);
    EXPECT_EQ(c.fadeOutSeconds, 0.2);
    EXPECT_EQ(c.fadeOutCurve, 2);
    EXPECT_FALSE(c.fadeInAuto);
    EXPECT_EQ(c.gainDb, 2.0);
    EXPECT_EQ(c.sourceWindowSeconds, 0.0);
    EXPECT_TRUE(c.levels.isEmpty());
    EXPECT_TRUE(c.name.isEmpty());
    EXPECT_FALSE(c.warp.on);
    EXPECT_TRUE(c.warp.markers.isEmpty());
    EXPECT_EQ(c.patternSteps, 256);
}

TEST(ClipProps, WithSoundOfKeepsTheTargetsPlaceAndAutomaticFades)
{
    ClipProps t;
    t.sourceWindowSeconds = 3.0;
    t.name = QStringLiteral("T");
    t.fadeInSeconds = 0.01;
    t.fadeInAuto = true;
    t.fadeOutSeconds = 0.3;
    ClipProps s;
    s.gainDb = -4.0;
    s.reversed = true;
    s.fadeOutSeconds = 0.0;
    const ClipProps r = ClipProps::withSoundOf(t, s);
    EXPECT_EQ(r.gainDb, -4.0);
    EXPECT_TRUE(r.reversed);
    EXPECT_EQ(r.sourceWindowSeconds, 3.0);
    EXPECT_EQ(r.name, QStringLiteral("T"));
    EXPECT_EQ(r.fadeInSeconds, 0.01); // automatic fade-in kept: the source has none
    EXPECT_TRUE(r.fadeInAuto);
    EXPECT_EQ(r.fadeOutSeconds, 0.0); // a drawn fade-out follows the source
}

TEST(PatternInfo, DefaultsAndConversions)
{
    PatternTable table;
    // Looking up a key creates a default entry, so the table holds two patterns here. The one with
    // an empty id is left out when the table is stored.
    table[QStringLiteral("p1")];
    table[QString()];
    QList<PatternState> states;
    storePatternTable(table, states);
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states[0].id, QStringLiteral("p1"));
    EXPECT_EQ(states[0].patternSteps, 16);
    EXPECT_EQ(states[0].patternBeats, 4.0);
    EXPECT_EQ(states[0].durationSeconds, 1.0);
    EXPECT_EQ(states[0].sampleLevel, 1.0f);
    EXPECT_TRUE(states[0].color.isEmpty());

    PatternState s;
    s.id = QStringLiteral("x");
    // Zero would leave a pattern without length, so steps are raised to 1 and beats to 0.25.
    s.patternSteps = 0;
    s.patternBeats = 0;
    s.color = QStringLiteral("#A0B1C2");
    const PatternInfo p = patternInfoFromState(s);
    EXPECT_EQ(p.steps, 1);
    EXPECT_EQ(p.beats, 0.25);
    EXPECT_TRUE(p.lengthSettled);
    EXPECT_TRUE(p.color.isValid());
    EXPECT_EQ(patternStateFromInfo(p.id, p).color, QStringLiteral("#a0b1c2"));
    EXPECT_FALSE(patternInfoFromState(PatternState{}).color.isValid());
}

TEST(PatternInfo, UnlockedPatternsGrowToCoverTheirNotes)
{
    // The note ends at step 30 + 2 = 32, twice the stored length. Beats and duration grow by the
    // same factor, which keeps the tempo of the pattern unchanged.
    PatternState s;
    s.patternSteps = 16;
    s.patternBeats = 4;
    s.durationSeconds = 2.0;
    Note n;
    n.startStep = 30;
    n.lengthSteps = 2;
    s.midiNotes.append(n);
    PatternInfo p = patternInfoFromState(s);
    EXPECT_EQ(p.steps, 32);
    EXPECT_EQ(p.beats, 8.0);
    EXPECT_DOUBLE_EQ(p.durationSeconds, 4.0);

    s.patternLengthLocked = true;
    EXPECT_EQ(patternInfoFromState(s).steps, 16);

    s.patternLengthLocked = false;
    // Growth stops at 4096 steps even if a note starts beyond that.
    s.midiNotes[0].startStep = 9000;
    EXPECT_EQ(patternInfoFromState(s).steps, 4096);
}
