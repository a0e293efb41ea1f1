// MIDI takes into a pattern clip: arming, notes at the playhead less latency
// and age, growth by whole bars, discard putting the pattern back; and a
// control's moves recorded into an armed automation lane; the lane's header row;
// pad takes as notes, as one bounced clip and as a clip per hit (sox makes the sounds).
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/patterns/PadTake.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <QUndoStack>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace {

// Gives each test a window whose clock and output latency are plain fields. Time moves only when a
// test sets position, so every expected step can be worked out by hand: at 0.125 s a step, 1.0 s
// is step 8.
class RecordMidi : public ::testing::Test {
protected:
    void SetUp() override
    {
        w = std::make_unique<MainWindow>();
        w->songPositionSeconds = [this] { return position; };
        w->midiTake.outputLatencySeconds = [this] { return latency; };
        w->midiTake.patternPositionSeconds = [this] { return position; };
        // Replaced by nothing, so a take starts without opening a MIDI input; the tests call the
        // note methods themselves.
        w->midiTake.startMidiInput = [] {};
        // Answers the discard question with yes, so no dialog holds up a test.
        w->askDiscardTake = [] { return true; };
        w->transportMode = QStringLiteral("song");
        w->songTempo = 120.0; // a step is 0.125 s
    }
    // The window goes here and not with the fixture's fields: position and latency are declared
    // after it and would end their life first, while its callbacks still refer to them.
    void TearDown() override { w.reset(); }

    /** Arms with no pattern in the project and starts the take at once (playing). */
    morvellan::ClipData* armAndStart()
    {
        // Set before the take is asked for: with playback running it starts at once, otherwise it
        // would only be armed.
        w->playing = true;
        w->beginMidiRecording();
        w->transportMode = QStringLiteral("song"); // the piano roll's page may have switched it
        return patternclips::activeClip(*w);
    }

    std::unique_ptr<MainWindow> w;
    // Seconds; song and pattern position both read this one field.
    double position = 0.0;
    double latency = 0.0;
};

TEST_F(RecordMidi, ArmingWithoutPatternsMakesANewClipAndWaitsForPlay)
{
    int asked = 0;
    // The comma expression counts the call and answers -1, which is Cancel. The count must stay 0,
    // because a project without patterns leaves nothing to choose from.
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
    // The call returns false even though the take starts; the two flags below are what tell armed
    // and recording apart.
    EXPECT_FALSE(w->startArmedMidiTakeIfAny());
    EXPECT_FALSE(w->midiArmed);
    EXPECT_TRUE(w->midiRecording);
    EXPECT_EQ(w->statusText, QStringLiteral("Recording MIDI - Enter keeps the take, Backspace discards it"));

    // With patterns the choice lists them and "<New pattern>"; Cancel arms nothing.
    w->stopRecordingKeepTake();
    // The take was kept first, so the project now has a pattern to offer and nothing is armed or
    // recording.
    QStringList offered;
    w->askRecordPattern = [&offered](const QString&, const QStringList& names, int) { return offered = names, -1; };
    w->beginMidiRecording();
    // Stops the test here if nothing was offered, since last() must not be called on an empty
    // list.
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
    // The clip starts at 0 s, so the start steps in the table follow directly from the song
    // position.
    ASSERT_NEAR(clip->timelinePositionSeconds, 0.0, 1e-9);
    struct Case {
        double position, latency, age, startStep;
    };
    // Start step = (position - latency - age) / 0.125, with the age held to 0.25 s and the result
    // to 0 or more. The sixth case gives (1.0 - 0.01 - 0.1) / 0.125 = 7.12; in the fifth an age of
    // 0.4 counts as 0.25, so 0.75 / 0.125 = 6.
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
        // A new note gets a tiny length of 1/256 step, which it keeps until it is grown or ended.
        EXPECT_DOUBLE_EQ(clip->midiNotes.last().lengthSteps, 1.0 / 256.0);
    }
    // Back to zero, or the steps worked out for the rest of the test would be off.
    w->liveMidi.liveEventAgeSeconds = 0.0;
    latency = 0.0;

    // Two note-ons of one number: the first keeps the length it grew to, the note-off ends the second.
    position = 0.5;
    w->recordMidiNote(60, 90);
    // Kept as an index because the next note is appended to the same list, which may move its
    // elements.
    const qsizetype first = clip->midiNotes.size() - 1;
    position = 0.75;
    w->growHeldRecordedNotes();
    // From 0.5 s to 0.75 s is step 4 to step 6, so the held note has grown to 2 steps.
    EXPECT_NEAR(clip->midiNotes[first].lengthSteps, 2.0, 1e-9);
    w->recordMidiNote(60, 90);
    position = 1.25;
    w->finishRecordedMidiNote(60);
    EXPECT_NEAR(clip->midiNotes[first].lengthSteps, 2.0, 1e-9);
    // The second note began at step 6 and its key is released at 1.25 s, step 10: 4 steps.
    EXPECT_NEAR(clip->midiNotes.last().lengthSteps, 4.0, 1e-9);
    w->finishRecordedMidiNote(60); // not held any more: ignored
    EXPECT_NEAR(clip->midiNotes.last().lengthSteps, 4.0, 1e-9);
}

TEST_F(RecordMidi, APatternGrowsByWholeBarsAndDiscardPutsItBack)
{
    morvellan::ClipData* clip = armAndStart();
    ASSERT_NE(clip, nullptr);
    // Sixteen steps are four beats, one bar. The clip itself is made 8 s long, so the notes at
    // about 2.2 s and 5 s still fall inside it.
    clip->patternSteps = 16;
    clip->patternBeats = 4.0;
    clip->patternLengthLocked = false;
    clip->clipLengthSeconds = 8.0;
    // The take had already begun when the fields above were changed. The baseline is taken again
    // so that discarding returns to these values and not to the earlier ones.
    w->captureMidiTakeBaseline();
    const QList<morvellan::Note> notesBefore = clip->midiNotes;

    // Step 17.3 lies in the second bar, so 16 steps become 32; step 40 below lies in the third, so
    // they become 48.
    position = 17.3 * 0.125;
    w->recordMidiNote(67, 100);
    EXPECT_EQ(clip->patternSteps, 32);
    EXPECT_DOUBLE_EQ(clip->patternBeats, 8.0);
    // Growing also locks the length. Discard has to undo that as well as the notes, steps and
    // beats.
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
    // With 32 steps the last bar begins at step 16, so step 15 leaves the length alone and step
    // 16.5 adds a bar before playback can wrap.
    position = 15.0 * 0.125; // before the last bar: nothing
    w->extendPatternWhileRecording();
    EXPECT_EQ(clip->patternSteps, 32);
    position = 16.5 * 0.125; // the last bar
    w->extendPatternWhileRecording();
    EXPECT_EQ(clip->patternSteps, 48);
    EXPECT_DOUBLE_EQ(clip->patternBeats, 12.0);
    EXPECT_TRUE(clip->patternLengthLocked);

    // Set back to one bar so that the held key crosses the end of the pattern.
    clip->patternSteps = 16;
    position = 15.0 * 0.125;
    w->recordMidiNote(72, 100);
    position = 0.5 * 0.125; // the pattern looped while the key was held
    w->finishRecordedMidiNote(72);
    // The release lies before the start, so the note runs to the pattern's end: from step 15 to
    // 16, one step.
    EXPECT_NEAR(clip->midiNotes.last().lengthSteps, 1.0, 1e-9);

    // Near the pattern's start a latency larger than the position is not taken off.
    latency = 0.1;
    position = 0.05;
    w->recordMidiNote(74, 100);
    // 0.05 - 0.1 would lie before the pattern, so the note stays at 0.05 / 0.125 = step 0.4 and is
    // not moved to 0.
    EXPECT_NEAR(clip->midiNotes.last().startStep, 0.4, 1e-9);
}

// Gives each test a volume lane with a 10 s clip and a control it moves by hand. A test sets
// position and value and then calls tickAutomationRecording; the window reads the control through
// the callback, which also counts the reads.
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
        // The first four points lie within the ramp of the first test and the one at 9 s well
        // outside it, which shows what a take replaces and what it leaves.
        for (double t : { 0.5, 1.0, 1.5, 2.0, 9.0 })
            clip.points.append({ t, 0.9, 0.0, 0, 0.0, 0.0 });
        lane.clips.append(clip);
        laneId = w->timeline->addAutomationLane(lane);
        w->playing = true;
    }
    void TearDown() override { w.reset(); }
    // Looked up by id on every call, because undo and removal change the lanes. It returns null
    // while the lane is gone.
    const Automation::Lane* lane() { return w->timeline->laneForId(laneId); }
    QStringList steps() const
    {
        // The timeline's stack if it has one, else the window's. Tests note the count beforehand
        // and use mid() to see only the steps added since.
        QUndoStack* stack = w->timeline->undoStack() ? w->timeline->undoStack() : w->undoStack;
        QStringList out;
        for (int i = 0; i < stack->count(); ++i)
            out << stack->text(i);
        return out;
    }
    /** Ticks every 0.03 s from `from` to `to` with the control moving from a to b. */
    void ramp(double from, double to, double a, double b)
    {
        // Ticks fall on multiples of 0.03 s after the start, so the end is often not reached: from
        // 0.25 to 2.25 the last tick is at 2.23. The two ends must differ, since the next lines
        // divide by their distance.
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
    // The first tick only takes the value to compare with; nothing is written until the control
    // moves away from it.
    w->tickAutomationRecording(); // primed at the start value
    ramp(0.25, 2.25, 0.2, 0.8);
    w->playing = false;
    // The tick is what notices that playback stopped. It writes the take as one undo step and
    // disarms the lane.
    w->tickAutomationRecording();
    EXPECT_EQ(w->automationWriter.armedLane, 0);
    EXPECT_EQ(steps().mid(before), QStringList { QStringLiteral("Record Automation") });
    const QList<Automation::Point>& points = lane()->clips[0].points;
    ASSERT_EQ(points.size(), 3); // the two ends of the ramp and the untouched point at 9 s
    // The first tick of the ramp still reads 0.2. The second, 0.03 s into 2 s, reads 0.2 + 0.6 x
    // 0.015 = 0.209, and there the take begins.
    EXPECT_NEAR(points[0].v, 0.2 + 0.6 * 0.03 / 2.0, 0.02);
    // The last tick, at 2.23 s, reads 0.794, hence the tolerance.
    EXPECT_NEAR(points[1].v, 0.8, 0.02);
    EXPECT_DOUBLE_EQ(points[2].t, 9.0);

    // Undo brings back the points the take replaced, redo the thinned take.
    QUndoStack* stack = w->timeline->undoStack() ? w->timeline->undoStack() : w->undoStack;
    stack->undo();
    // The lane is asked for again after each change and the reference from above is no longer
    // used, since undo may replace the list it refers to.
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
    // The ramp has written no step yet; the one checked below comes from the tick after the jump.
    const int before = int(steps().size());
    // The ramp's last tick was at 3.98 s, so this is 0.08 s back.
    position = 3.9; // back by more than 0.05 s
    value = 0.5;
    w->tickAutomationRecording();
    EXPECT_EQ(steps().mid(before), QStringList { QStringLiteral("Record Automation") });
    // In contrast to a stop, a jump back leaves the lane armed, so a new move can start another
    // take.
    EXPECT_EQ(w->automationWriter.armedLane, laneId);
    EXPECT_FALSE(w->automationWriter.latched);

    // A move below 0.004 starts nothing.
    const int made = int(steps().size());
    // The control moves by 0.003 in all, so no take begins and disarming has nothing to write.
    ramp(3.95, 4.5, 0.5, 0.503);
    w->armAutomationRecording(laneId, false);
    EXPECT_EQ(int(steps().size()), made);
    EXPECT_EQ(w->automationWriter.armedLane, 0);
}

TEST_F(RecordAutomation, TheArmedLaneIsMarkedOnTheTimelineUntilItIsDisarmed)
{
    TimelineView* view = w->timeline;
    view->resize(640, 360);
    view->setLaneVisible(0, true);
    const TimelineRows::Row* row = view->trackRows.laneRow(laneId);
    ASSERT_NE(row, nullptr);
    const double middle = row->top + row->height / 2.0;
    // Red over green along the lane's row, in the view's own pixels.
    auto redness = [&] {
        const QImage image = view->viewport()->grab().toImage();
        // The row's middle is in scene coordinates and has to be mapped to the pixels of the
        // grabbed image.
        const int y = view->mapFromScene(QPointF(0.0, middle)).y();
        long sum = 0;
        // The row is checked inside the loop condition, so a lane outside the view gives 0 and no
        // pixel outside the image is read.
        for (int x = 0; x < image.width() && y >= 0 && y < image.height(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Grey and green pixels add nothing, so the sum follows the red mark and not the
            // brightness of the row.
            sum += std::max(0, c.red() - c.green());
        }
        return sum;
    };
    // Measured before arming, because the row may hold some red of its own.
    const long plain = redness();
    w->armAutomationRecording(laneId, true);
    EXPECT_EQ(view->armedAutomationLaneId, laneId);
    const long armed = redness();
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(view->viewport()->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/automation_lane_armed.png")));
    // 640 is the width the view was given, so the row must gain more than one level of red over
    // green per pixel on average.
    EXPECT_GT(armed, plain + 640);
    // Playback stopping ends the take and takes the mark away.
    position = 1.0;
    w->tickAutomationRecording();
    ramp(1.03, 1.5, 0.2, 0.6);
    w->playing = false;
    w->tickAutomationRecording();
    EXPECT_EQ(w->automationWriter.armedLane, 0);
    EXPECT_EQ(view->armedAutomationLaneId, 0);
    // Compared with the armed picture and not the plain one, because the take has changed the
    // lane's curve in between.
    EXPECT_LT(redness(), armed);
    // Disarming by hand, without any tick, must take the mark away too.
    w->armAutomationRecording(laneId, true);
    w->armAutomationRecording(laneId, false);
    EXPECT_EQ(view->armedAutomationLaneId, 0);
}

TEST_F(RecordAutomation, OutOfProcessPluginParametersAreReadEverySixthTick)
{
    Automation::Lane* l = w->timeline->laneForId(laneId);
    ASSERT_NE(l, nullptr);
    // Changed on the lane the timeline holds, before arming, so the recording sees a plugin
    // parameter from its first tick.
    l->target.kind = Automation::PluginParam;
    l->target.pluginId = 100001;
    w->armAutomationRecording(laneId, true);
    // Cleared after arming, so only reads made by the ticks count: 36 ticks, one read in six, give
    // 6.
    reads = 0;
    for (int i = 0; i < 36; ++i) {
        // Small steps forward, so no tick looks like a jump back that would end the take.
        position = 1.0 + 0.01 * i;
        w->tickAutomationRecording();
    }
    EXPECT_EQ(reads, 6);
}

TEST_F(RecordAutomation, TheLaneHeaderRowMutesAndRemovesItsLane)
{
    // An id without a lane gives no row.
    EXPECT_EQ(w->automationLaneRow(laneId + 100), nullptr);
    std::unique_ptr<QWidget> row(w->automationLaneRow(laneId));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->objectName(), QStringLiteral("AutomationLaneRow"));
    auto* stripe = row->findChild<QFrame*>(QStringLiteral("AutomationLaneStripe"));
    ASSERT_NE(stripe, nullptr);
    EXPECT_EQ(stripe->maximumWidth(), 3);
    auto* name = row->findChild<QLabel*>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Volume"));
    EXPECT_EQ(name->toolTip(), QStringLiteral("Volume"));

    // Without a parent the row is a window of its own, so it can be shown and grabbed alone; the
    // unique_ptr still owns it.
    row->setParent(nullptr);
    row->resize(240, 30);
    row->show();
    QApplication::processEvents();
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(row->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/automation_lane_row.png")));

    QPushButton* mute = nullptr;
    // The button is told apart by its tooltip, so a changed tooltip text has to be changed here
    // too.
    for (QPushButton* b : row->findChildren<QPushButton*>())
        if (b->toolTip() == QStringLiteral("Mute this automation lane"))
            mute = b;
    ASSERT_NE(mute, nullptr);
    // Cleared first, so the flag seen after the click was set by the click.
    w->dirty = false;
    mute->click();
    EXPECT_TRUE(lane()->muted);
    EXPECT_TRUE(w->dirty);
    mute->click();
    EXPECT_FALSE(lane()->muted);

    QToolButton* remove = row->findChild<QToolButton*>();
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove this automation lane"));
    remove->click();
    EXPECT_EQ(lane(), nullptr);
    // Removing is one undo step. The lane comes back under its old id, since lane() finds it, and
    // with its five points.
    w->undoStack->undo();
    ASSERT_NE(lane(), nullptr);
    EXPECT_EQ(lane()->clips[0].points.size(), 5);
    w->undoStack->redo();
    EXPECT_EQ(lane(), nullptr);
}

// Adds pads to the MIDI fixture: every pad plays the same half-second mono sine, and the time of
// day is fixed. The notes 36 to 51 are the pads 0 to 15.
class RecordPads : public RecordMidi {
protected:
    void SetUp() override
    {
        RecordMidi::SetUp();
        // A fatal failure here keeps the test body from running without a sound file.
        ASSERT_TRUE(folder.isValid());
        sound = folder.path() + QStringLiteral("/hit.wav");
        QProcess::execute(QStringLiteral("sox"), { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                                                   QStringLiteral("-c"), QStringLiteral("1"), sound,
                                                   QStringLiteral("synth"), QStringLiteral("0.5"), QStringLiteral("sine"),
                                                   QStringLiteral("220") });
        w->padTake.padForNote = [this](int note) {
            padtake::PadNote p;
            // Note 36 is pad 0, named "Pad 1"; note 90 is outside the range and gives -1 with no
            // file.
            p.pad = note >= 36 && note < 52 ? note - 36 : -1;
            p.file = p.pad >= 0 ? sound : QString();
            p.name = p.pad >= 0 ? QStringLiteral("Pad %1").arg(p.pad + 1) : QString();
            return p;
        };
        w->padTake.padFile = [this](int) { return sound; };
        // Bounced files are named after this clock. As it stands still, the names are known
        // beforehand and two takes ask for the same one.
        w->padTake.clock = [] { return QDateTime(QDate(2026, 5, 4), QTime(10, 20, 30)); };
    }
    void arm(int mode)
    {
        // Answers the question for the recording mode, so no dialog opens when the take is armed.
        w->padTake.askMode = [mode](int) { return mode; };
        w->onPadRecordArmChanged(true);
    }

    // These fields end before those of the base class, but the base's TearDown has already let the
    // window go, so its callbacks cannot reach them afterwards.
    QTemporaryDir folder;
    QString sound;
};

TEST_F(RecordPads, AOneClipTakeBouncesToAStereoFileAndTwoInOneSecondKeepBoth)
{
    struct Case {
        const char* file;
    };
    const Case cases[] = { { "Pad Take 2026-05-04 10-20-30.wav" }, { "Pad Take 2026-05-04 10-20-30 (2).wav" } };
    // Files left by an earlier run would push the new takes on to other names.
    for (const Case& c : cases)
        QFile::remove(audioclips::scratchFolder(QStringLiteral("Takes")) + QLatin1Char('/') + QString::fromLatin1(c.file));
    for (const Case& c : cases) {
        w->playing = true;
        position = 0.0;
        arm(padtake::OneClip);
        EXPECT_EQ(w->statusText, QStringLiteral("Pad recording armed - the take bounces to one clip when you stop"));
        position = 0.0;
        w->recordPadHit(36, 127);
        position = 1.5;
        w->recordPadHit(37, 127);
        w->recordPadHit(90, 127); // no pad: ignored
        // Emptied so that the wait below ends on the bounce message and not on the text from
        // arming.
        w->statusText.clear();
        w->onPadRecordArmChanged(false);
        // The pad sample decodes on the window's loader first; the take is mixed on its answer.
        if (&c == &cases[0]) {
            // Asked for the first take only; by the second the sample may already be decoded.
            EXPECT_TRUE(w->audioLoads && w->audioLoads->isLoading(QDir::cleanPath(sound)));
            EXPECT_TRUE(w->statusText.isEmpty());
            EXPECT_EQ(w->padTake.waitingBounces.size(), 1u);
        }
        QElapsedTimer clock;
        clock.start();
        while (w->statusText.isEmpty() && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The hit on note 90 is not counted.
        EXPECT_EQ(w->statusText, QStringLiteral("Bounced 2 pad hit(s) to one clip"));
        EXPECT_TRUE(w->padTake.waitingBounces.empty());
        const QString path = audioclips::scratchFolder(QStringLiteral("Takes")) + QLatin1Char('/') + QString::fromLatin1(c.file);
        ASSERT_TRUE(QFileInfo::exists(path)) << c.file;
        QProcess soxi;
        soxi.start(QStringLiteral("soxi"), { QStringLiteral("-c"), path });
        soxi.waitForFinished(30000);
        // The bounce has two channels although the pad's sample is mono.
        EXPECT_EQ(QString::fromLatin1(soxi.readAllStandardOutput()).trimmed(), QStringLiteral("2"));
        soxi.start(QStringLiteral("soxi"), { QStringLiteral("-D"), path });
        soxi.waitForFinished(30000);
        // The last hit at 1.5 s, its 0.5 s sample and a tail of 0.1 s make 2.1 s.
        EXPECT_NEAR(QString::fromLatin1(soxi.readAllStandardOutput()).trimmed().toDouble(), 2.1, 0.001);
    }
    for (const Case& c : cases)
        QFile::remove(audioclips::scratchFolder(QStringLiteral("Takes")) + QLatin1Char('/') + QString::fromLatin1(c.file));
}

TEST_F(RecordPads, ATakeEndedWhileTheLastOneWaitsForItsSampleKeepsItsHitsAndBouncesAfterIt)
{
    const QString takes = audioclips::scratchFolder(QStringLiteral("Takes"));
    const QString first = takes + QStringLiteral("/Pad Take 2026-05-04 10-20-30.wav");
    const QString second = takes + QStringLiteral("/Pad Take 2026-05-04 10-20-30 (2).wav");
    QFile::remove(first);
    QFile::remove(second);
    w->playing = true;
    position = 0.0;
    arm(padtake::OneClip);
    w->recordPadHit(36, 127);
    position = 1.5;
    w->recordPadHit(37, 127);
    w->onPadRecordArmChanged(false);
    // A new take starts and ends before the sample of the last one decoded.
    position = 4.0;
    arm(padtake::OneClip);
    w->recordPadHit(38, 127);
    w->onPadRecordArmChanged(false);
    // No events have run since the first take ended, so neither bounce can have finished and both
    // must be queued.
    EXPECT_EQ(w->padTake.waitingBounces.size(), 2u);
    QElapsedTimer clock;
    clock.start();
    // Waits for the queue to empty and not for a text, because each bounce sets a message of its
    // own.
    while (!w->padTake.waitingBounces.empty() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The message of the one-hit take is the last one, so the bounces ran in the order the takes
    // ended.
    EXPECT_EQ(w->statusText, QStringLiteral("Bounced 1 pad hit(s) to one clip"));
    const auto seconds = [](const QString& path) {
        SF_INFO info {};
        SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (f)
            sf_close(f);
        // info keeps its values after the file is closed. A file that does not open gives -1,
        // which fails the check.
        return f && info.samplerate > 0 ? double(info.frames) / info.samplerate : -1.0;
    };
    EXPECT_NEAR(seconds(first), 2.1, 0.001) << "two hits 1.5 s apart";
    // The hit fell at 4 s, yet the file is only 0.5 + 0.1 s long: each take starts at its own
    // first hit.
    EXPECT_NEAR(seconds(second), 0.6, 0.001) << "one hit";
    QFile::remove(first);
    QFile::remove(second);
}

TEST_F(RecordPads, PatternNotesCarryThePadSamplerAndOneStep)
{
    morvellan::ClipData* clip = nullptr;
    w->playing = true;
    arm(padtake::PatternNotes);
    // Set back to song after arming, so the start step below is worked out from the song position.
    w->transportMode = QStringLiteral("song");
    clip = patternclips::activeClip(*w);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(w->statusText, QStringLiteral("Pad recording armed - Enter keeps the take, Backspace discards it"));
    position = 0.5;
    // The velocity of 200 is above the MIDI range and must be held to 127.
    w->recordPadHit(38, 200);
    ASSERT_FALSE(clip->midiNotes.isEmpty());
    const morvellan::Note& n = clip->midiNotes.last();
    EXPECT_EQ(n.pluginId, 800000);
    // A pad note gets its full step at once and needs no note-off, unlike a note from a key.
    EXPECT_DOUBLE_EQ(n.lengthSteps, 1.0);
    EXPECT_DOUBLE_EQ(n.startStep, 4.0);
    EXPECT_EQ(n.velocity, 127);

    // Discard puts the pattern back.
    w->stopRecordingDiscardTake();
    EXPECT_FALSE(w->padRecording);
    EXPECT_TRUE(clip->midiNotes.isEmpty());
}

TEST_F(RecordPads, ClipPerHitPlacesEachPadOnItsOwnNamedTrack)
{
    w->timeline->setRowCount(8);
    arm(padtake::ClipPerHit);
    EXPECT_EQ(w->statusText,
              QStringLiteral("Pad recording armed - every hit lands on the timeline as an audio clip"));
    w->playing = true;
    // Note 36 comes twice, so five hits use four pads.
    const int pads[] = { 36, 37, 38, 39, 36 };
    for (int i = 0; i < 5; ++i) {
        position = 1.0 * i;
        w->recordPadHit(pads[i], 100);
    }
    // Each pad has its track as soon as it is hit, before any sample is decoded.
    ASSERT_EQ(w->padTake.padTracks.size(), 4u);
    std::set<int> tracks;
    for (const auto& [pad, track] : w->padTake.padTracks)
        tracks.insert(track);
    // The set drops duplicates, so a size of 4 means that no two pads share a track.
    EXPECT_EQ(tracks.size(), 4u);
    const int first = w->padTake.padTracks.at(0);
    // The hits land once the window's loader decoded the pad's file.
    int onFirst = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        int audio = 0;
        // Both counts start again on every pass, since the loop goes over all clips each time.
        onFirst = 0;
        for (const morvellan::ClipData* c : std::as_const(w->timeline->clips))
            if (c && c->kind == QLatin1String("audio")) {
                ++audio;
                onFirst += c->trackIndex == first ? 1 : 0;
            }
        if (audio == 5)
            break;
    }
    EXPECT_EQ(onFirst, 2); // the later hit of pad 1 lands on its track
    // Checked before the header is indexed on the next line.
    ASSERT_LT(first, w->trackHeaders.size());
    EXPECT_EQ(w->trackHeaders[first]->displayName(), QStringLiteral("Pad 1"));
}

TEST_F(RecordPads, HitsWhileStoppedKeepWallClockSpacing)
{
    w->playing = false;
    arm(padtake::OneClip);
    // With playback stopped the position stands still, so the hits are timed by the real clock:
    // the first is 0 and the second at least the 0.3 s slept. The upper bound is wide to allow for
    // a slow machine.
    w->recordPadHit(36, 100);
    QThread::msleep(300);
    w->recordPadHit(36, 100);
    ASSERT_EQ(w->padTake.hits.size(), 2u);
    EXPECT_DOUBLE_EQ(w->padTake.hits[0].time, 0.0);
    EXPECT_GE(w->padTake.hits[1].time, 0.3);
    EXPECT_LT(w->padTake.hits[1].time, 30.0);
    // Leaves no hits in the take when the window goes in TearDown.
    w->padTake.hits.clear();
}

TEST(PadTakeMix, RatesVelocityAndClipping)
{
    padtake::PadSound a, b;
    a.rate = 44100;
    // One second of mono at 44.1 kHz; the other pad holds 4800 stereo frames, 0.1 s at 48 kHz.
    a.samples.assign(44100, 0.8f);
    b.rate = 48000;
    b.channels = 2;
    b.samples.assign(2 * 4800, 0.5f);
    std::map<int, padtake::PadSound> pads { { 0, a }, { 1, b } };
    std::vector<float> out;
    std::int64_t frames = 0;
    int rate = 0;
    ASSERT_TRUE(padtake::mixPadTake(pads, { { 0.0, 0, 127 }, { 0.0, 0, 127 }, { 2.0, 1, 127 } }, out, frames, rate));
    EXPECT_EQ(rate, 48000);
    // The last hit at 2.0 s lasts 0.1 s, which is 100800 frames, and the 0.1 s tail adds 4800:
    // 105600 in all.
    EXPECT_EQ(frames, std::int64_t(48000 * 2.1) + 4800);
    EXPECT_FLOAT_EQ(out[0], 1.0f);              // two hits at 0.8 clip at full scale
    // The output is interleaved stereo, so the left sample of frame n is at 2 * n; frame 96000 is
    // 2.0 s.
    EXPECT_FLOAT_EQ(out[2 * 96000], 0.5f);      // velocity 127 at level 1 is the sample itself
    // 44100 samples become 48000 frames: frame 47999 still sounds and frame 48001 is silent.
    EXPECT_FLOAT_EQ(out[2 * 47999], 1.0f);      // the 44.1 kHz pad stretches over the first second
    EXPECT_FLOAT_EQ(out[2 * 48001], 0.0f);
    std::map<int, padtake::PadSound> none;
    // With no sound for the pad that was hit there is nothing to mix, and the call returns false.
    EXPECT_FALSE(padtake::mixPadTake(none, { { 0.0, 0, 100 } }, out, frames, rate));
}

TEST(PadTakeMix, TheTakeStartsAtItsFirstHitAndIsMixedAndWrittenInBlocks)
{
    padtake::PadSound a;
    a.rate = 48000;
    a.samples.assign(48000, 0.6f);
    const std::map<int, padtake::PadSound> pads { { 0, a } };
    // The hits are out of order on purpose: the earliest is second in the list, and the last comes
    // 1801 s after it, past the limit.
    std::vector<padtake::PadTakeHit> hits { { 100.5, 0, 127 }, { 100.0, 0, 127 }, { 100.0 + 1801.0, 0, 90 } };
    // Changes the list in place: times become relative to the earliest hit, hits past the limit
    // are dropped and the rest keep their order.
    const padtake::FirstHit first = padtake::startAtFirstHit(hits, padtake::kBounceLimitSeconds);
    EXPECT_DOUBLE_EQ(first.offset, 100.0);
    EXPECT_EQ(first.dropped, 1);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_DOUBLE_EQ(hits[0].time, 0.5);
    EXPECT_DOUBLE_EQ(hits[1].time, 0.0);

    std::vector<float> whole;
    std::int64_t frames = 0;
    int rate = 0;
    ASSERT_TRUE(padtake::mixPadTake(pads, hits, whole, frames, rate));
    // The later hit starts at 0.5 s and lasts 1 s, so 1.5 s is 72000 frames, plus the tail of
    // 4800.
    EXPECT_EQ(frames, 72000 + 4800);
    // Frame 30000 is 0.625 s, where both hits sound: 0.6 + 0.6 = 1.2, held to 1.0.
    EXPECT_FLOAT_EQ(whole[2 * 30000], 1.0f); // both hits sound: clipped
    // Filled with 9.0, a value the mix cannot hold, so a sample left unwritten or only added to
    // would show.
    std::vector<float> pieces(whole.size(), 9.0f);
    // The 76800 frames make 76 full blocks and one of 800. Equality is exact, so a block's samples
    // must not depend on where the block begins.
    for (std::int64_t at = 0; at < frames; at += 1000)
        padtake::mixPadBlock(pads, hits, rate, frames, at, std::min<std::int64_t>(1000, frames - at),
                             pieces.data() + at * 2);
    EXPECT_EQ(pieces, whole);

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/take.wav");
    ASSERT_TRUE(padtake::writePadTake(path, pads, hits));
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    ASSERT_EQ(info.frames, frames);
    std::vector<float> read(std::size_t(frames) * 2);
    EXPECT_EQ(sf_readf_float(file, read.data(), frames), frames);
    sf_close(file);
    // Exact again: the file has to hold the float samples unrounded and match the mix made in one
    // go.
    EXPECT_EQ(read, whole);
    // The folder does not exist; writing must report the failure and not create it.
    EXPECT_FALSE(padtake::writePadTake(dir.path() + QStringLiteral("/none/take.wav"), pads, hits));
}

} // namespace
