// The window's pattern display driven tick by tick with a scripted pattern
// player: the beat the transport display shows, the step sequencer's running
// light and the notes under the pattern playhead.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/stepseq/SeqWidgets.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/AudioLCDDisplay.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>

namespace {

// A pattern player under the test's control: the window reads position on each tick, and lengths
// collects the loop lengths it sends back.
struct Player
{
    double position = 0.0;
    QList<double> lengths;

    // Sets the window to a playing pattern with the song at rest at 0, so whatever the displays
    // show comes from position. Its functions point at this object, which must stay alive while
    // the window ticks.
    void attach(MainWindow& w)
    {
        w.songPositionSeconds = [] { return 0.0; };
        w.transportCalls.isPlaying = [] { return false; };
        w.midiTake.patternPositionSeconds = [this] { return position; };
        w.transportCalls.changePatternLengthBeats = [this](double b) { lengths.append(b); };
        w.displayClockSeconds = [] { return 1.0; };
        w.setEngineSongEnd = [](double) {};
        w.transportMode = QStringLiteral("pattern");
        w.patternPlaying = true;
        w.songTempo = 120.0; // a beat is 0.5 s, a step 0.125 s
    }
};

// The span of 1 s is given whatever the step count; a tick sets it to the length of the steps.
// Tests must change the clip through the returned pointer, as the local one ends here.
morvellan::ClipData* addPattern(MainWindow& w, int steps)
{
    morvellan::ClipData c;
    c.kind = QStringLiteral("pattern");
    c.patternId = QStringLiteral("p1");
    c.patternSteps = steps;
    c.clipLengthSeconds = 1.0;
    return w.timeline->createClipFromData(c, false)->clip;
}

// Start and length are in steps, not seconds: at 120 BPM a start of 2 is 0.25 s.
morvellan::Note note(int pitch, double start, double length, bool mute = false)
{
    morvellan::Note n;
    n.note = pitch;
    n.startStep = start;
    n.lengthSteps = length;
    n.mute = mute;
    return n;
}

} // namespace

// Checks the beat arithmetic on its own first, then through the window, where the loop length
// comes in as well.
TEST(WindowPatternDisplay, TheBeatShownCyclesThroughTheBar)
{
    struct Case {
        int n, d;
        QList<int> beats; // at 0, 0.25, 0.5, ... s at 120 BPM
    };
    // The 0.5 passed below is the length of a quarter. In 6/8 a beat is an eighth of 0.25 s, so
    // the number moves with each sample; in 3/4 the bar is over after 1.5 s, at the seventh
    // sample.
    for (const Case& c : {Case{4, 4, {1, 1, 2, 2, 3, 3, 4, 4, 1, 1}}, Case{6, 8, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4}},
                          Case{3, 4, {1, 1, 2, 2, 3, 3, 1, 1, 2, 2}}}) {
        QList<int> got;
        for (int i = 0; i < 10; ++i)
            got.append(MainWindow::patternBeatAt(i * 0.25, 0.5, c.n, c.d));
        EXPECT_EQ(got, c.beats) << c.n << "/" << c.d;
    }
    // Plain rounding down would still give beat 1 here and make the number lag by a tick.
    EXPECT_EQ(MainWindow::patternBeatAt(0.5 - 1e-12, 0.5, 4, 4), 2) << "a position a hair short of a beat counts it";
    // Nothing is divided by zero, and a bar of one beat can only show 1.
    EXPECT_EQ(MainWindow::patternBeatAt(3.0, 0.5, 0, 0), 1) << "a metre of 0/0 reads as 1/1";

    // On the window: 6/8 at 120 BPM over a 16-step loop.
    MainWindow w;
    ASSERT_TRUE(w.timeline && w.lcdDisplay);
    Player p;
    p.attach(w);
    w.timeSigNumerator = 6;
    w.timeSigDenominator = 8;
    addPattern(w, 16);
    QList<int> shown;
    // The bar lasts 1.5 s, so 1.3 s is beat 6 and 1.6 s is beat 1 again. The loop lasts 2 s, so
    // 2.1 s counts as 0.1 s and gives 1; without the wrap it would give 3.
    for (double at : {0.0, 0.3, 0.8, 1.3, 1.6, 2.1}) { // 2.1 s is 0.1 s into the second loop
        p.position = at;
        w.updateUi();
        shown.append(w.lcdDisplay->beatOverride);
    }
    EXPECT_EQ(shown, (QList<int>{1, 2, 4, 6, 1, 1}));
    w.transportMode = QStringLiteral("song");
    w.updateUi();
    // The value 0 is no beat, since beats count from 1; it means that nothing is overridden.
    EXPECT_EQ(w.lcdDisplay->beatOverride, 0) << "song mode shows no pattern beat";
}

TEST(WindowPatternDisplay, TheTransportDisplayRunsWithThePatternAndWrapsWithIt)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline && w.lcdDisplay);
    Player p;
    p.attach(w);
    addPattern(w, 16); // 2 s at 120 BPM
    struct Case { double at; const char* time; const char* bars; };
    // In bars, 0.75 s is step 6, which is the third sixteenth of the second beat: 1.2.3. The loop
    // is 2 s long, so 2.5 s reads like 0.5 s, or step 4: 1.2.1.
    const Case cases[] = {
        { 0.0, "0:00:00", "1.1.1" }, { 0.75, "0:00:75", "1.2.3" }, { 1.9, "0:01:90", "1.4.4" },
        { 2.5, "0:00:50", "1.2.1" }, // the second loop starts again from its top
    };
    for (bool bars : { false, true }) {
        w.lcdDisplay->setShowsBars(bars);
        for (const Case& c : cases) {
            p.position = c.at;
            w.updateUi();
            EXPECT_EQ(w.lcdDisplay->timeValue()->text(), QLatin1String(bars ? c.bars : c.time)) << c.at;
        }
        // The folder must exist, because saving an image does not create it. The pictures are for
        // looking at; no check depends on them.
        QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
        w.lcdDisplay->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/lcd_pattern_%1.png").arg(bars ? "bars" : "time"));
    }
    w.lcdDisplay->setShowsBars(false);
    // Stopped, it shows where the pattern playhead rests.
    w.patternPlaying = false;
    // The player still reports 2.5 s, so the zero shows that a stopped window uses its own resting
    // position instead.
    w.updateUi();
    EXPECT_EQ(w.lcdDisplay->timeValue()->text(), QStringLiteral("0:00:00"));
}

// One tick has to agree on four things: the step, the keys under the playhead, the light in the
// panel and the loop length sent to the engine.
TEST(WindowPatternDisplay, TheNotesUnderThePlayheadAndTheRunningLightFollowTheStep)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline);
    Player p;
    p.attach(w);
    morvellan::ClipData* clip = addPattern(w, 8); // a 1 s loop
    // Wrong on purpose: 8 steps last 1 s, and the check after the loop expects the ticks to have
    // corrected it.
    clip->clipLengthSeconds = 5.0;
    // The four notes cover a long one, a short one, a muted one that must not show, and one of
    // length 0 that must still show during its step.
    clip->midiNotes = {note(60, 0, 4), note(62, 2, 1), note(64, 2, 1, true), note(67, 7, 0)};
    morvellan::Note other = note(65, 2, 2);
    other.pluginId = 9; // played by an instrument, not under the window's display
    clip->midiNotes.append(other);
    StepSequencerPanel* panel = stepseqwin::panelOf(w);
    if (panel)
        patternclips::setActiveClip(w, clip);

    struct Tick {
        double at;
        int step;
        QList<int> keys;
    };
    // At 0.26 s the playhead is at step 2.08, inside notes 60 and 62. At 0.40 s it is at 3.2, past
    // the end of 62. At 1.01 s the loop has begun again.
    for (const Tick& t : {Tick{0.0, 0, {60}}, Tick{0.26, 2, {60, 62}}, Tick{0.40, 3, {60}}, Tick{0.90, 7, {67}},
                          Tick{1.01, 0, {60}}}) {
        p.position = t.at;
        // Set before each tick, so every pass starts from the same panel length. Step 7 then
        // lights 7 % 4 = 3.
        if (panel)
            panel->lengthSteps = 4; // shorter than the pattern
        w.updateUi();
        EXPECT_EQ(w.patternStepShown, t.step) << t.at;
        QList<int> keys = w.followedNotes.values();
        // The values come from a set in no fixed order, so they are sorted before the comparison.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, t.keys) << t.at;
        EXPECT_EQ(w.followedNoteKeys.size(), t.keys.size()) << t.at;
        if (panel && panel->ruler)
            EXPECT_EQ(panel->ruler->playingStep, t.step % 4) << t.at << ": the light wraps in the panel's length";
    }
    EXPECT_TRUE(w.followedNoteKeys.contains(60)) << "note 0 at step 0";
    // The 8 steps make 2 beats at 4 steps each. The panel's shorter length of 4 must not reach the
    // engine.
    EXPECT_EQ(p.lengths.last(), 2.0) << "the engine gets the loop in beats every tick";
    EXPECT_DOUBLE_EQ(clip->clipLengthSeconds, 1.0) << "the clip's span follows its steps";
    EXPECT_DOUBLE_EQ(w.patternSecondsPerStep, 0.125);

    // The stop path releases and forgets what the display held.
    w.stopEnginePlayback();
    EXPECT_TRUE(w.followedNotes.isEmpty());
    EXPECT_TRUE(w.followedNoteKeys.isEmpty());
}

// By its 16 steps the clip would be set to 2 s on the tick. While it is dragged its span belongs
// to the drag, so 3 s stays, but the step display still moves on.
TEST(WindowPatternDisplay, AClipBeingDraggedKeepsItsSpan)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline);
    Player p;
    p.attach(w);
    morvellan::ClipData* clip = addPattern(w, 16);
    clip->clipLengthSeconds = 3.0;
    ClipItem* item = w.timeline->clipItemForId(clip->id);
    ASSERT_TRUE(item);
    w.timeline->setActiveDragClip(item);
    p.position = 0.5;
    w.updateUi();
    EXPECT_DOUBLE_EQ(clip->clipLengthSeconds, 3.0);
    EXPECT_EQ(w.patternStepShown, 4);
    w.timeline->setActiveDragClip(nullptr);
}

TEST(WindowPatternDisplay, PatternModeHidesTheTimelinePlayheadAndFlagsTheTransportDisplay)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline && w.lcdDisplay);
    Player p;
    p.attach(w);
    addPattern(w, 16);
    struct Tick {
        const char* mode;
        bool playing;
        bool hidden;
        bool flag;
    };
    // Hiding the playhead depends on the mode alone, while the flag also needs the pattern to
    // play. The last row repeats the first to show that both come back after song mode.
    for (const Tick& t : {Tick{"pattern", true, true, true}, Tick{"pattern", false, true, false},
                          Tick{"song", false, false, false}, Tick{"pattern", true, true, true}}) {
        w.transportMode = QString::fromLatin1(t.mode);
        w.patternPlaying = t.playing;
        w.updateUi();
        EXPECT_EQ(w.timeline->playheadHidden(), t.hidden) << t.mode << " " << t.playing;
        EXPECT_EQ(w.lcdDisplay->patternMode, t.flag) << t.mode << " " << t.playing;
    }
}

// The light follows the song's own sixteenths and not the clip's, and it is on only while the
// playhead is inside the active clip.
TEST(WindowPatternDisplay, InSongModeTheRunningLightCountsTheSongsSixteenths)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline);
    StepSequencerPanel* panel = stepseqwin::panelOf(w);
    if (!panel)
        GTEST_SKIP() << "no step sequencer in this window";
    stepseqwin::applyLayoutFlags(w, true, false);
    // Makes sure the panel is really on show before its light is judged.
    ASSERT_TRUE(stepseqwin::dockShown(w));
    double position = 0.0;
    w.songPositionSeconds = [&] { return position; };
    w.transportCalls.isPlaying = [] { return true; };
    w.displayClockSeconds = [] { return 1.0; };
    w.setEngineSongEnd = [](double) {};
    w.songTempo = 120.0; // a step is 0.125 s
    w.playing = true;
    morvellan::ClipData* clip = addPattern(w, 16);
    clip->timelinePositionSeconds = 1.0; // starts on step 8 of the song
    clip->clipLengthSeconds = 2.0;
    patternclips::setActiveClip(w, clip);
    panel->lengthSteps = 16;
    struct Tick {
        double at;
        int light;
    };
    // The clip covers 1 s to 3 s. At 1.0 s the song is on step 8, though the clip is on its first;
    // at 2.0 s step 16 wraps to 0, and at 2.99 s step 23 wraps to 7. Outside the clip the light is
    // off, which is -1.
    for (const Tick& t : {Tick{0.5, -1}, Tick{1.0, 8}, Tick{1.3, 10}, Tick{2.0, 0}, Tick{2.99, 7}, Tick{3.2, -1}}) {
        position = t.at;
        w.updateUi();
        ASSERT_TRUE(panel->ruler);
        EXPECT_EQ(panel->ruler->playingStep, t.light) << t.at;
    }
}
