// The roll's ruler moving the song: when a ruler click seeks the song, which
// placement of the pattern it lands in and where inside a placement that
// repeats a shorter pattern.
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStackedWidget>
#include <QTest>

using morvellan::ClipData;

namespace {

// Checks where a ruler click in the piano roll puts the song. The fixture replaces the window's
// transport calls with functions that read its own fields, so a test sets the playing state and
// song position directly. Tests place pattern clips on the timeline, set a position, ask for a
// seek or click the ruler, then read the timeline's playhead back as a step within a clip. Time is
// tied to 120 BPM throughout, where a sixteenth step lasts 60 / 120 / 4 = 0.125 s.
class RollRulerSeek : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fields are read at call time, so a test can change them between cases without
        // installing the functions again.
        w.transportCalls.isPlaying = [this] { return playing; };
        w.transportCalls.positionSeconds = [this] { return position; };
        // Swallows the transport seek, so position stays where the test put it. The outcome is
        // read from the timeline's playhead instead.
        w.transportCalls.seek = [](double) {};
        w.activeWorkflow = [this] { return workflow; };
        w.songTempo = 120.0;
        w.transportMode = QStringLiteral("song");
    }

    /** A placement of pattern "p" (16 steps) at `start` seconds, `steps` long (a step is 0.125 s). */
    ClipData* place(double start, int steps, const QString& pattern = QStringLiteral("p"))
    {
        ClipData c;
        c.kind = QStringLiteral("pattern");
        c.patternId = pattern;
        c.patternSteps = steps;
        c.patternBeats = steps * 0.25;
        c.timelinePositionSeconds = start;
        c.clipLengthSeconds = steps * 0.125;
        c.patternLengthLocked = true;
        // The pattern is 16 steps whatever the clip's length, so a longer clip repeats it. A test
        // that wants another length must set it after this call.
        w.patterns[pattern].steps = 16;
        return w.timeline->createClipFromData(c, false)->clip;
    }

    // Counts from the clip's start across its repeats, so step 4 of the third repeat of a 16-step
    // pattern is 2 * 16 + 4 = 36.
    double seekedStep(const ClipData& c) const
    {
        return w.timeline->sixteenthsFromClipStart(c, w.timeline->playheadSeconds());
    }

    MainWindow w;
    bool playing = false;
    double position = 0.0;
    int workflow = 0;
};

} // namespace

TEST_F(RollRulerSeek, whenTheRulerSeeksTheSong)
{
    ClipData* c = place(0.0, 64);
    w.resize(1200, 800);
    w.show();
    w.showClipInRoll(c);
    struct Case
    {
        bool engine;
        const char* mode;
        int workflow;
        bool playing;
        bool chosen;
        bool rollInFront;
        bool seeks;
    };
    // The second case is the baseline that does not seek: song mode, stopped, workflow 0, mode not
    // chosen, roll in front. Changing one of the last four is enough to make it seek, as the cases
    // around it show. Pattern mode or an engine that is not ready prevents it even while playing
    // with the mode chosen.
    for (const Case k : { Case { true, "song", 0, false, false, false, true },
                          Case { true, "song", 0, false, false, true, false },
                          Case { true, "song", 0, true, false, true, true },
                          Case { true, "song", 0, false, true, true, true },
                          Case { true, "song", 1, false, false, true, true },
                          Case { true, "song", 2, false, false, true, true },
                          Case { true, "pattern", 1, true, true, false, false },
                          Case { false, "song", 1, true, true, false, false } }) {
        if (k.rollInFront)
            w.showPianoRollWorkspace(true);
        else
            w.showSongWorkspace();
        // Set after the workspace switch, so the case's own values are in force when the decision
        // is read.
        w.engineReady = k.engine;
        w.transportMode = QString::fromLatin1(k.mode);
        workflow = k.workflow;
        playing = k.playing;
        w.songModeChosen = k.chosen;
        w.rollInFront = k.rollInFront;
        // Stops the test if the page really in front disagrees with the flag, since the result
        // below would then belong to another case.
        ASSERT_EQ(w.editorPageInFront(), k.rollInFront);
        EXPECT_EQ(w.rollRulerSeeksSong(), k.seeks)
            << k.engine << k.mode << k.workflow << k.playing << k.chosen << k.rollInFront;
    }
}

TEST_F(RollRulerSeek, aStepLandsInThePlacementAndRepeatThePlayheadIsIn)
{
    ClipData* looped = place(0.0, 64);           // 16-step pattern, four repeats
    ClipData* other = place(16.0, 32);           // another placement of it, at step 128
    ClipData* whole = place(40.0, 64, QStringLiteral("q"));
    // Replaces the 16 steps that place() gave this pattern, so clip and pattern are equally long.
    w.patterns[QStringLiteral("q")].steps = 64; // not shorter: no repeats
    struct Case
    {
        ClipData* clip;
        double offset;
        double playheadStep; // song steps
        double x;
        const ClipData* lands;
        double clipStep;
        double patternStep;
    };
    // With the playhead at 40, the current repeat starts at 32; x = 20 wraps to 4, giving 36. In
    // the cropped case, clip step 20 is pattern position 22, in the repeat starting at 16, so x =
    // 1 means 17 and, less the crop of 2, clip step 15. Outside every placement, as at 200, the
    // opened clip's first repeat is used. An x below 0 is held to 0, and one past an unrepeated
    // pattern to just under its end.
    for (const Case k : { Case { looped, 0, 40, 20, looped, 36, 4 },     // third repeat
                          Case { looped, 0, 3, 20, looped, 4, 4 },       // first repeat
                          Case { looped, 0, 200, 20, looped, 4, 4 },     // playhead past the clip
                          Case { looped, 0, 140, 20, other, 4, 4 },      // inside the other placement
                          Case { looped, 2, 20, 1, looped, 15, 1 },      // a cropped start
                          Case { looped, 0, 40, -3, looped, 32, 0 },
                          Case { whole, 0, 330, 20, whole, 20, 20 },
                          Case { whole, 0, 330, 100, whole, 64 - 1e-6, 64 - 1e-6 } }) {
        k.clip->patternOffsetSteps = k.offset;
        position = k.playheadStep * 0.125;
        // No case expects a negative step, so an output left unwritten fails the comparison.
        double patternStep = -1;
        ASSERT_TRUE(w.seekToPatternPosition(k.clip, k.x, &patternStep)) << k.playheadStep << " " << k.x;
        // The tight tolerance matters for the last case: it tells 64 - 1e-6 from 64, which the
        // looser clip step check cannot.
        EXPECT_NEAR(patternStep, k.patternStep, 1e-9) << k.playheadStep << " " << k.x;
        EXPECT_NEAR(seekedStep(*k.lands), k.clipStep, 1e-3) << k.playheadStep << " " << k.x;
        k.clip->patternOffsetSteps = 0;
    }

    ClipData audio;
    EXPECT_FALSE(w.seekToPatternPosition(&audio, 4, nullptr));
    ClipData loose;
    loose.kind = QStringLiteral("pattern");
    EXPECT_FALSE(w.seekToPatternPosition(&loose, 4, nullptr)) << "not placed and no pattern";
    loose.patternId = QStringLiteral("p");
    // 17 s lies inside the second placement, which runs from 16 s to 20 s, and in its first
    // repeat, so step 4 is expected there.
    position = 17.0;
    ASSERT_TRUE(w.seekToPatternPosition(&loose, 4, nullptr)) << "the placement nearest the playhead";
    EXPECT_NEAR(seekedStep(*other), 4, 1e-3);
}

TEST_F(RollRulerSeek, aRulerClickSeeksTheSongExceptInPatternMode)
{
    ClipData* c = place(0.0, 64);
    PianoRollView* roll = w.pianoRollView;
    w.resize(1200, 800);
    w.show();
    w.showClipInRoll(c);
    w.showSongWorkspace();
    w.transportMode = QStringLiteral("song");
    // At 24 pixels a step with no scroll, x = 20 * 24 is step 20, past the end of the 16-step
    // pattern, so it has to wrap to 4.
    roll->setZoom(24.0, roll->rowHeight);
    roll->ruler->resize(1200, 22);
    roll->ruler->scrollTo(0);
    position = 40 * 0.125; // the song is in the clip's third repeat

    QTest::mousePress(roll->ruler, Qt::LeftButton, {}, QPoint(20 * 24, 16));
    QTest::mouseRelease(roll->ruler, Qt::LeftButton, {}, QPoint(20 * 24, 16));
    EXPECT_NEAR(seekedStep(*c), 36, 1e-3) << "step 4 of the third repeat";
    // The roll shows the position inside the pattern, hence 4 here against 36 in the clip.
    EXPECT_NEAR(roll->playheadSeconds / roll->stepSeconds(), 4, 1e-9);
    const QString folder = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(roll->ruler->grab().save(folder + QStringLiteral("/ruler_window_bar_beat.png")));

    w.transportMode = QStringLiteral("pattern");
    // Moves the song off the place the first click left it, so the check below has a known value
    // to find unchanged.
    w.timeline->seekToSeconds(0.0);
    QTest::mousePress(roll->ruler, Qt::LeftButton, {}, QPoint(12 * 24, 16));
    QTest::mouseRelease(roll->ruler, Qt::LeftButton, {}, QPoint(12 * 24, 16));
    EXPECT_EQ(w.timeline->playheadSeconds(), 0.0) << "the song stays";
    EXPECT_NEAR(w.patternPositionSteps, 12, 1e-9);
}

TEST_F(RollRulerSeek, barAndBeatTextOfAClipStep)
{
    ClipData* c = place(0.0, 64);
    // The two functions return references to shared settings, so their values are copied here and
    // put back at the end for later tests.
    const int numerator = timeline::songNumerator(), denominator = timeline::songDenominator();
    struct Case
    {
        int num, den;
        double step;
        const char* text;
    };
    // A beat is 16 / den steps and a bar num beats. In 6/8 a bar is 12 steps, so 14 is 2 steps
    // into bar 2, its second beat. In 7/8, 13.5 / 2 = 6.75 is still beat 7. Fractions round down,
    // so 31.999 stays in bar 2, and a negative step reads as the start.
    for (const Case k : { Case { 4, 4, 0, "1.1" }, Case { 4, 4, 16, "2.1" }, Case { 4, 4, 20, "2.2" },
                          Case { 4, 4, 31.999, "2.4" }, Case { 4, 4, -3, "1.1" }, Case { 6, 8, 14, "2.2" },
                          Case { 3, 4, 12, "2.1" }, Case { 7, 8, 13.5, "1.7" } }) {
        timeline::songNumerator() = k.num;
        timeline::songDenominator() = k.den;
        EXPECT_EQ(w.positionInClipText(c, k.step), QString::fromLatin1(k.text)) << k.num << "/" << k.den << " " << k.step;
    }
    EXPECT_TRUE(w.positionInClipText(nullptr, 4).isEmpty());
    timeline::songNumerator() = numerator;
    timeline::songDenominator() = denominator;
}
