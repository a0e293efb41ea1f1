// MIDI takes into a pattern clip: arming, notes at the playhead less latency
// and age, growth by whole bars, discard putting the pattern back; and a
// control's moves recorded into an armed automation lane.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/mainwindow/PatternClips.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class RecordMidi : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<MainWindow>();
        w->songPositionSeconds = [this] { return position; };
        w->midiTake.outputLatencySeconds = [this] { return latency; };
        w->midiTake.patternPositionSeconds = [this] { return position; };
        w->midiTake.startMidiInput = [] {};
        w->askDiscardTake = [] { return true; };
        w->transportMode = QStringLiteral("song");
        w->songTempo = 120.0; // a step is 0.125 s
    }
    void TearDown() override { w.reset(); }

    /** Arms with no pattern in the project and starts the take at once (playing). */
    morvellan::ClipData* armAndStart()
    {
        w->playing = true;
        w->beginMidiRecording();
        w->transportMode = QStringLiteral("song"); // the piano roll's page may have switched it
        return patternclips::activeClip(*w);
    }

    std::unique_ptr<MainWindow> w;
    double position = 0.0;
    double latency = 0.0;
};

TEST_F(RecordMidi, ArmingWithoutPatternsMakesANewClipAndWaitsForPlay)
{
    int asked = 0;
    w->askRecordPattern = [&asked](const QString&, const QStringList&, int) { return ++asked, -1; };
    w->beginMidiRecording();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(w->midiArmed);
    EXPECT_FALSE(w->midiRecording);
    EXPECT_EQ(w->statusText, QStringLiteral("Armed for MIDI - press Play (or the spacebar) to start recording"));
    morvellan::ClipData* clip = patternclips::activeClip(*w);
    ASSERT_NE(clip, nullptr);
    EXPECT_TRUE(w->timeline->clips.contains(clip));

    // Play starts the armed take (in pattern mode at once, without a count-in).
    w->transportMode = QStringLiteral("pattern");
    EXPECT_FALSE(w->startArmedMidiTakeIfAny());
    EXPECT_FALSE(w->midiArmed);
    EXPECT_TRUE(w->midiRecording);
    EXPECT_EQ(w->statusText, QStringLiteral("Recording MIDI - Enter keeps the take, Backspace discards it"));

    // With patterns the choice lists them and "<New pattern>"; Cancel arms nothing.
    w->stopRecordingKeepTake();
    QStringList offered;
    w->askRecordPattern = [&offered](const QString&, const QStringList& names, int) { return offered = names, -1; };
    w->beginMidiRecording();
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(offered.last(), QStringLiteral("<New pattern>"));
    EXPECT_FALSE(w->midiArmed);
    EXPECT_EQ(w->statusText, QStringLiteral("Recording cancelled"));
}

TEST_F(RecordMidi, NotesLandAtThePlayheadLessLatencyAndAge)
{
    morvellan::ClipData* clip = armAndStart();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(w->midiRecording);
    ASSERT_NEAR(clip->timelinePositionSeconds, 0.0, 1e-9);
    struct Case {
        double position, latency, age, startStep;
    };
    const Case cases[] = {
        { 1.0, 0.0, 0.0, 8.0 },
        { 1.0, 0.01, 0.0, 7.92 },  // output latency taken off
        { 1.0, 0.5, 0.0, 8.0 },    // half a second or more is ignored
        { 1.0, -0.1, 0.0, 8.0 },   // a negative latency too
        { 1.0, 0.0, 0.4, 6.0 },    // the age counts up to 0.25 s
        { 1.0, 0.01, 0.1, 7.12 },
        { 0.05, 0.0, 0.2, 0.0 },   // never before the clip
    };
    for (const Case& c : cases) {
        position = c.position;
        latency = c.latency;
        w->liveMidi.liveEventAgeSeconds = c.age;
        const qsizetype before = clip->midiNotes.size();
        w->recordMidiNote(64, 100);
        ASSERT_EQ(clip->midiNotes.size(), before + 1);
        EXPECT_NEAR(clip->midiNotes.last().startStep, c.startStep, 1e-9) << c.position << " " << c.latency << " " << c.age;
        EXPECT_DOUBLE_EQ(clip->midiNotes.last().lengthSteps, 1.0 / 256.0);
    }
    w->liveMidi.liveEventAgeSeconds = 0.0;
    latency = 0.0;

    // Two note-ons of one number: the first keeps the length it grew to, the note-off ends the second.
    position = 0.5;
    w->recordMidiNote(60, 90);
    const qsizetype first = clip->midiNotes.size() - 1;
    position = 0.75;
    w->growHeldRecordedNotes();
    EXPECT_NEAR(clip->midiNotes[first].lengthSteps, 2.0, 1e-9);
    w->recordMidiNote(60, 90);
    position = 1.25;
    w->finishRecordedMidiNote(60);
    EXPECT_NEAR(clip->midiNotes[first].lengthSteps, 2.0, 1e-9);
    EXPECT_NEAR(clip->midiNotes.last().lengthSteps, 4.0, 1e-9);
    w->finishRecordedMidiNote(60); // not held any more: ignored
    EXPECT_NEAR(clip->midiNotes.last().lengthSteps, 4.0, 1e-9);
}

TEST_F(RecordMidi, APatternGrowsByWholeBarsAndDiscardPutsItBack)
{
    morvellan::ClipData* clip = armAndStart();
    ASSERT_NE(clip, nullptr);
    clip->patternSteps = 16;
    clip->patternBeats = 4.0;
    clip->patternLengthLocked = false;
    clip->clipLengthSeconds = 8.0;
    w->captureMidiTakeBaseline();
    const QList<morvellan::Note> notesBefore = clip->midiNotes;

    position = 17.3 * 0.125;
    w->recordMidiNote(67, 100);
    EXPECT_EQ(clip->patternSteps, 32);
    EXPECT_DOUBLE_EQ(clip->patternBeats, 8.0);
    EXPECT_TRUE(clip->patternLengthLocked);
    position = 40.0 * 0.125;
    w->recordMidiNote(69, 100);
    EXPECT_EQ(clip->patternSteps, 48);

    w->stopRecordingDiscardTake();
    EXPECT_FALSE(w->midiRecording);
    EXPECT_EQ(clip->midiNotes, notesBefore);
    EXPECT_EQ(clip->patternSteps, 16);
    EXPECT_DOUBLE_EQ(clip->patternBeats, 4.0);
    EXPECT_FALSE(clip->patternLengthLocked);
    EXPECT_EQ(w->statusText, QStringLiteral("Take discarded"));
}

TEST_F(RecordMidi, APatternModeTakeGrowsBeforeItWrapsAndHeldNotesEndAtItsEnd)
{
    morvellan::ClipData* clip = armAndStart();
    ASSERT_NE(clip, nullptr);
    w->transportMode = QStringLiteral("pattern");
    clip->patternSteps = 32;
    clip->patternLengthLocked = false;
    position = 15.0 * 0.125; // before the last bar: nothing
    w->extendPatternWhileRecording();
    EXPECT_EQ(clip->patternSteps, 32);
    position = 16.5 * 0.125; // the last bar
    w->extendPatternWhileRecording();
    EXPECT_EQ(clip->patternSteps, 48);
    EXPECT_DOUBLE_EQ(clip->patternBeats, 12.0);
    EXPECT_TRUE(clip->patternLengthLocked);

    clip->patternSteps = 16;
    position = 15.0 * 0.125;
    w->recordMidiNote(72, 100);
    position = 0.5 * 0.125; // the pattern looped while the key was held
    w->finishRecordedMidiNote(72);
    EXPECT_NEAR(clip->midiNotes.last().lengthSteps, 1.0, 1e-9);

    // Near the pattern's start a latency larger than the position is not taken off.
    latency = 0.1;
    position = 0.05;
    w->recordMidiNote(74, 100);
    EXPECT_NEAR(clip->midiNotes.last().startStep, 0.4, 1e-9);
}

class RecordAutomation : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<MainWindow>();
        w->songPositionSeconds = [this] { return position; };
        w->readAutomationTarget = [this](const Automation::Target&) -> std::optional<double> {
            ++reads;
            return value;
        };
        Automation::Lane lane;
        lane.name = QStringLiteral("Volume");
        lane.target.kind = Automation::TrackVolume;
        lane.target.trackIndex = 0;
        lane.parentTrack = 0;
        Automation::Clip clip;
        clip.startSeconds = 0.0;
        clip.durationSeconds = 10.0;
        for (double t : { 0.5, 1.0, 1.5, 2.0, 9.0 })
            clip.points.append({ t, 0.9, 0.0, 0, 0.0, 0.0 });
        lane.clips.append(clip);
        laneId = w->timeline->addAutomationLane(lane);
        w->playing = true;
    }
    void TearDown() override { w.reset(); }
    const Automation::Lane* lane() { return w->timeline->laneForId(laneId); }
    QStringList steps() const
    {
        QUndoStack* stack = w->timeline->undoStack() ? w->timeline->undoStack() : w->undoStack;
        QStringList out;
        for (int i = 0; i < stack->count(); ++i)
            out << stack->text(i);
        return out;
    }
    /** Ticks every 0.03 s from `from` to `to` with the control moving from a to b. */
    void ramp(double from, double to, double a, double b)
    {
        for (double t = from; t <= to + 1e-9; t += 0.03) {
            position = t;
            value = a + (b - a) * (t - from) / (to - from);
            w->tickAutomationRecording();
        }
    }

    std::unique_ptr<MainWindow> w;
    int laneId = 0;
    double position = 0.0;
    double value = 0.2;
    int reads = 0;
};

TEST_F(RecordAutomation, ARampThinsToItsEndsInOneStepAndStoppingDisarms)
{
    ASSERT_GT(laneId, 0);
    w->armAutomationRecording(laneId, true);
    EXPECT_EQ(w->statusText, QStringLiteral("Recording Volume: press Play and move the control"));
    const int before = int(steps().size());
    position = 0.2;
    w->tickAutomationRecording(); // primed at the start value
    ramp(0.25, 2.25, 0.2, 0.8);
    w->playing = false;
    w->tickAutomationRecording();
    EXPECT_EQ(w->automationWriter.armedLane, 0);
    EXPECT_EQ(steps().mid(before), QStringList { QStringLiteral("Record Automation") });
    const QList<Automation::Point>& points = lane()->clips[0].points;
    ASSERT_EQ(points.size(), 3); // the two ends of the ramp and the untouched point at 9 s
    EXPECT_NEAR(points[0].v, 0.2 + 0.6 * 0.03 / 2.0, 0.02);
    EXPECT_NEAR(points[1].v, 0.8, 0.02);
    EXPECT_DOUBLE_EQ(points[2].t, 9.0);

    // Undo brings back the points the take replaced, redo the thinned take.
    QUndoStack* stack = w->timeline->undoStack() ? w->timeline->undoStack() : w->undoStack;
    stack->undo();
    EXPECT_EQ(lane()->clips[0].points.size(), 5);
    stack->redo();
    EXPECT_EQ(lane()->clips[0].points.size(), 3);
}

TEST_F(RecordAutomation, AJumpBackEndsTheTakeAndTheLaneStaysArmed)
{
    w->armAutomationRecording(laneId, true);
    position = 3.0;
    w->tickAutomationRecording();
    ramp(3.05, 4.0, 0.2, 0.5);
    const int before = int(steps().size());
    position = 3.9; // back by more than 0.05 s
    value = 0.5;
    w->tickAutomationRecording();
    EXPECT_EQ(steps().mid(before), QStringList { QStringLiteral("Record Automation") });
    EXPECT_EQ(w->automationWriter.armedLane, laneId);
    EXPECT_FALSE(w->automationWriter.latched);

    // A move below 0.004 starts nothing.
    const int made = int(steps().size());
    ramp(3.95, 4.5, 0.5, 0.503);
    w->armAutomationRecording(laneId, false);
    EXPECT_EQ(int(steps().size()), made);
    EXPECT_EQ(w->automationWriter.armedLane, 0);
}

TEST_F(RecordAutomation, OutOfProcessPluginParametersAreReadEverySixthTick)
{
    Automation::Lane* l = w->timeline->laneForId(laneId);
    ASSERT_NE(l, nullptr);
    l->target.kind = Automation::PluginParam;
    l->target.pluginId = 100001;
    w->armAutomationRecording(laneId, true);
    reads = 0;
    for (int i = 0; i < 36; ++i) {
        position = 1.0 + 0.01 * i;
        w->tickAutomationRecording();
    }
    EXPECT_EQ(reads, 6);
}

} // namespace
