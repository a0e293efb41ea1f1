// The live clip and its saved record: every field travels both ways, with the
// few exceptions of the save and the rebuild.
#include "model/ClipData.h"
#include "model/ClipState.h"
#include "ui/mainwindow/project/ClipRecords.h"

#include <gtest/gtest.h>

namespace {

/** A record with every field away from its default. */
morvellan::ClipState everyFieldSet()
{
    // A field left at its default would compare equal even if the conversion dropped it, so a
    // field added to the record needs a value here as well. The two sample offsets are left out
    // because the save works them out itself.
    morvellan::ClipState s;
    s.clipId = 7;
    s.kind = "pattern";
    s.name = "Verse";
    s.filePath = "/a/b.wav";
    s.trackIndex = 3;
    s.timelinePositionSeconds = 1.25;
    s.clipLengthSeconds = 2.5;
    s.sourceWindowStartSeconds = 0.5;
    s.sourceWindowSeconds = 1.75;
    s.timeStretchRatio = 1.5;
    s.stretchMode = 2;
    s.warp.on = true;
    s.warp.markers = { { 0.0, 0.0 }, { 1.0, 2.0 } };
    s.pitchEdits = { { 0.1, 0.2, 3.0, 0.5, 1.0 } };
    s.levels = { { 0.3, 0.4, -6.0, 0.01, 0.02 } };
    s.pitchSemitones = 2.0;
    s.repitchSemitones = -3.0;
    s.gainDb = -4.5;
    s.pan = 0.25;
    s.reversed = s.phaseInverted = s.normalized = s.videoHidden = s.videoStill = true;
    s.fadeInSeconds = 0.1;
    s.fadeOutSeconds = 0.2;
    s.fadeInCurve = 3;
    s.fadeOutCurve = 4;
    s.fadeInBend = 0.5;
    s.fadeOutBend = -0.5;
    s.fadeInAuto = s.fadeOutAuto = true;
    s.targetMixerChannel = 5;
    s.isMuted = true;
    // This holds only together with isMuted above: the rebuild drops the wait of a clip that is
    // not muted, and the round trip would then fail.
    s.mutedUntilInstrument = true;
    s.freezeOfTrack = 2;
    s.followsSongTempo = s.followsTrack = true;
    s.waitsFor = "Poly";
    s.bounceOfPattern = "pattern_2";
    s.bounceHash = "abc";
    s.bounceNeeds = { "x", "y" };
    s.pianoRollEnabled = true;
    s.channels = 2;
    s.sampleRate = 48000;
    s.takeNumber = 4;
    s.takeRating = 3;
    s.takeFavorite = true;
    s.patternId = "pattern_1";
    s.pluginId = 900001;
    s.samplePath = "/s.wav";
    s.patternSteps = 64;
    s.patternBeats = 16.0;
    s.patternLengthLocked = true;
    s.patternGrownFromSteps = 16;
    s.patternGrownToSteps = 32;
    s.patternOffsetSteps = 2.5;
    s.patternLoops = false;
    s.chaseCroppedNotes = true;
    s.sampleOneShot = true;
    s.samplePitchCents = -20;
    s.sampleLevel = 0.5f;
    s.instrumentGroup = "Drums";
    s.mutedNoteLanes = { 36 };
    s.soloedNoteLanes = { 38, 42 };
    morvellan::Note n;
    n.note = 64;
    n.velocity = 90;
    s.midiNotes = { n };
    morvellan::PatternStepLane lane;
    lane.assetPath = "/k.wav";
    lane.muted = true;
    s.stepLanes = { lane };
    s.midiEvents = { { 7, 1.5, 100, 0 } };
    return s;
}

} // namespace

TEST(ClipRecords, EveryFieldTravelsToTheLiveClipAndBack)
{
    morvellan::ClipState saved = everyFieldSet();
    const morvellan::ClipData live = clipDataFromState(saved);
    // The saved id 7 is not carried into the live clip. The caller hands the id to
    // clipStateFromData when it saves.
    EXPECT_EQ(live.id, 0);
    EXPECT_FALSE(live.rebuildFlag);
    EXPECT_TRUE(live.mutedUntilInstrument);
    EXPECT_EQ(live.waitsFor, QString("Poly"));

    // Written again it is the same record, with the offsets of its window at 48 kHz.
    saved.sourceSampleOffsetStart = 24000;
    // The window starts at 0.5 s and lasts 1.75 s, so it runs from 0.5 * 48000 = 24000 to 2.25 *
    // 48000 = 108000.
    saved.sourceSampleOffsetEnd = 108000;
    EXPECT_EQ(clipStateFromData(live, 7), saved);
    // The number comes from the argument, since the live clip's own id is still 0.
    EXPECT_EQ(clipStateFromData(live, 12).clipId, 12);
}

TEST(ClipRecords, TheSaveTakesTheSampleOffsetsFromTheWindow)
{
    struct Case {
        int rate;
        double windowStart, window, length;
        std::int64_t start, end;
    };
    // The end is the window's start plus its length, times the rate. In the first row that is (1.5
    // + 2.0) * 44100 = 154350. In the last row the negative window counts as none, so the clip
    // length 0.0 is used and both ends are -0.25 * 2 = -0.5, rounded to -1.
    for (const Case& c : { Case { 0, 1.5, 0.0, 2.0, 66150, 154350 },      // no rate: 44100, no window: the length
                           Case { -1, 0.0, 1.0, 5.0, 0, 44100 },          // the window, not the length
                           Case { 48000, 0.25, 0.5, 9.0, 12000, 36000 },
                           Case { 2, 0.25, 0.5, 0.0, 1, 2 },              // 0.5 and 1.5 round away from zero
                           Case { 2, -0.25, -1.0, 0.0, -1, -1 } }) {     // -0.5 likewise
        SCOPED_TRACE(c.rate);
        morvellan::ClipData clip;
        clip.sampleRate = c.rate;
        clip.sourceWindowStartSeconds = c.windowStart;
        clip.sourceWindowSeconds = c.window;
        clip.clipLengthSeconds = c.length;
        const morvellan::ClipState s = clipStateFromData(clip, 1);
        EXPECT_EQ(s.sourceSampleOffsetStart, c.start);
        EXPECT_EQ(s.sourceSampleOffsetEnd, c.end);
        // The fallback to 44100 serves the offsets only; a rate of 0 or -1 is saved as it stands.
        EXPECT_EQ(s.sampleRate, c.rate);
    }
}

TEST(ClipRecords, TheWaitForAnInstrumentNeedsTheMuteOnBothSides)
{
    struct Case {
        bool muted, waiting;
        bool liveWaiting; // after the rebuild
    };
    // All four combinations of the two flags. Only the second differs between record and live
    // clip: waiting without the mute comes back as not waiting.
    for (const Case& c : { Case { true, true, true }, Case { false, true, false }, Case { true, false, false },
                           Case { false, false, false } }) {
        SCOPED_TRACE(testing::Message() << c.muted << c.waiting);
        morvellan::ClipState s;
        s.isMuted = c.muted;
        s.mutedUntilInstrument = c.waiting;
        s.waitsFor = "Poly";
        const morvellan::ClipData live = clipDataFromState(s);
        EXPECT_EQ(live.isMuted, c.muted);
        EXPECT_EQ(live.mutedUntilInstrument, c.liveWaiting);
        // The text goes with the wait, so a clip that does not wait names no instrument even
        // though the record did.
        EXPECT_EQ(live.waitsFor, c.liveWaiting ? QString("Poly") : QString());

        // Saving keeps the wait text only while the live clip waits.
        morvellan::ClipData clip;
        // The same pair of flags, now set on a live clip and saved.
        clip.isMuted = c.muted;
        clip.mutedUntilInstrument = c.waiting;
        clip.waitsFor = "Poly";
        const morvellan::ClipState back = clipStateFromData(clip, 1);
        // Unlike the rebuild, the save does not look at the mute: an unmuted clip that waits is
        // written as waiting, and the next rebuild clears it.
        EXPECT_EQ(back.mutedUntilInstrument, c.waiting);
        EXPECT_EQ(back.waitsFor, c.waiting ? QString("Poly") : QString());
    }
}

TEST(ClipRecords, TheLiveOnlyFieldsStayOutOfTheRecord)
{
    morvellan::ClipData clip;
    clip.id = 44;
    clip.detached = true;
    clip.heldOut = true;
    clip.tag = 3;
    clip.note = "busy";
    clip.rebuildFlag = true;
    // These points have the shape of the record's warp markers, yet the save must not write them
    // there.
    clip.warpPoints = { { 0.0, 0.0 }, { 1.0, 2.0 } };
    // A default clip saved under the same id is the yardstick, so a field set above that leaked
    // into the record would make the two differ. The live id 44 must not show either, as the
    // argument 1 decides.
    morvellan::ClipState expected = clipStateFromData(morvellan::ClipData {}, 1);
    EXPECT_EQ(clipStateFromData(clip, 1), expected);
}
