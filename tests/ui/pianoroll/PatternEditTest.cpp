// Editing a pattern clip in the window's piano roll: gestures written back
// into the clip with one undo step each, the undo step's merging and id
// remap, step-lane rows and hits, the clip's length, the track context and
// its controller events, the window's clip operations, and the pictures.
#include "RollTestSupport.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/PatternColors.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/pianoroll/PatternUndo.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>

using morvellan::ClipData;
using morvellan::LaneStep;
using morvellan::MidiCcPoint;
using morvellan::PatternStepLane;

namespace {

// One round of events can queue further ones, such as a layout request that leads to a repaint, so
// several rounds are run before a test reads sizes or scroll positions.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QApplication::processEvents();
}

using rolltest::note;

// Builds a lane of `steps` steps whose active ones are the indices in `on`. The quiet steps carry
// the velocity 0.8 too, so two lanes built with the same name, length and indices compare equal.
PatternStepLane lane(const QString& name, int steps, const QList<int>& on)
{
    PatternStepLane l;
    l.assetPath = name;
    for (int i = 0; i < steps; ++i) {
        LaneStep s;
        s.on = on.contains(i);
        s.velocity = 0.8f;
        l.steps.append(s);
    }
    return l;
}

/** A short mono 16-bit WAV file. */
bool writeClick(const QString& path)
{
    // 2000 samples of two bytes each. Setting the high byte of every 50th sample to 0x20 gives the
    // little-endian value 0x2000, or 8192: a row of short pulses in silence.
    QByteArray data(2 * 2000, '\0');
    for (int i = 0; i < 2000; i += 50)
        data[2 * i + 1] = 0x20;
    // RIFF stores its numbers little-endian, so the value is converted before its bytes are copied
    // out. This keeps the file right on a big-endian machine as well.
    auto u32 = [](quint32 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](quint16 v) { v = qToLittleEndian(v); return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    // The size after "RIFF" counts what follows it: 36 header bytes plus the data, here 36 + 4000
    // = 4036. The byte rate 88200 is 44100 samples of one channel at 2 bytes.
    const QByteArray wav = "RIFF" + u32(quint32(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(44100)
                           + u32(88200) + u16(2) + u16(16) + "data" + u32(quint32(data.size())) + data;
    QFile f(path);
    // A short write counts as a failure, since write() returns the number of bytes taken.
    return f.open(QIODevice::WriteOnly) && f.write(wav) == wav.size();
}

// The indices come out in ascending order, so tests compare them with sorted lists.
QList<int> onSteps(const PatternStepLane& l)
{
    QList<int> out;
    for (int i = 0; i < l.steps.size(); ++i)
        if (l.steps[i].on)
            out.append(i);
    return out;
}

// GoogleTest makes a new fixture object for each test, so every test gets its own MainWindow,
// clips and undo stack.
class PatternEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both pointers are borrowed from the window and hold only while `w` lives. A failed
        // ASSERT here keeps the test body from running with a null pointer.
        view = w.timeline.data();
        ASSERT_TRUE(view);
        // At 120 beats a minute a beat lasts 0.5 s and a step, a quarter of a beat, 0.125 s. The
        // factors 0.125 and 0.25 throughout these tests rest on this tempo.
        view->setTempo(120.0);
        roll = w.pianoRollView;
        ASSERT_TRUE(roll);
        // Cleared last, so whatever setting up the window recorded does not count in the tests'
        // step counts.
        w.undoStack->clear();
    }

    /** A pattern clip of `steps` steps at a song step on a track; sized by hand when locked. */
    ClipData* makeClip(int track, double songStep, int steps, bool locked = true)
    {
        // The position is handed over in seconds: song step 16 becomes 2.0 s.
        ClipData* c = patternclips::addMidiPatternClip(w, track, songStep * 0.125, false);
        // The length is kept in steps, beats and seconds, and the three must agree: 16 steps are 4
        // beats and 2 s. Tests that want a clip repeating its pattern raise the seconds afterwards
        // and leave the steps alone.
        c->patternSteps = steps;
        c->patternBeats = steps * 0.25;
        c->clipLengthSeconds = steps * 0.125;
        c->patternLengthLocked = locked;
        return c;
    }

    /** The 64-step clip with 8 notes and two step lanes. */
    ClipData* makeBusyClip()
    {
        // The notes are pitches 60 to 67 on the even steps 0 to 14, with velocities 90 to 97.
        // Nothing lies after step 16, which leaves room for the clicks of the tests.
        ClipData* c = makeClip(0, 0, 64);
        for (int i = 0; i < 8; ++i)
            c->midiNotes.append(note(60 + i, i * 2.0, 2.0, 90 + i));
        // Four kick hits and two snare hits: the grid shows these six beside the eight real notes.
        c->stepLanes = { lane(QStringLiteral("kick.wav"), 16, { 0, 4, 8, 12 }),
                         lane(QStringLiteral("snare.wav"), 16, { 4, 12 }) };
        return c;
    }

    // Gives the middle of a cell in the grid widget's own coordinates. Pitch 127 is the top row,
    // so at a row height of 10 pitch 60 lies at (127 - 60 + 0.5) * 10 = 675. Aiming at the middle
    // keeps rounding from landing in a neighbouring cell.
    QPoint at(double step, int pitch) const
    {
        return QPoint(int((step + 0.5) * roll->grid->pixelsPerStep()), int((127 - pitch + 0.5) * roll->grid->rowHeight()));
    }

    // Switches on the workflow in which a clip is shown within its track. Call it before
    // showClipInRoll, as the context is decided when the clip is shown.
    void linear() { w.activeWorkflow = [] { return 1; }; }

    MainWindow w;
    TimelineView* view = nullptr;
    PianoRollView* roll = nullptr;
};

// ---- gestures and their undo steps ----

TEST_F(PatternEdit, aClickDrawsANoteIntoTheClipAsOneUndoStep)
{
    // Step 40 at pitch 72 is far from the notes and the lane rows, so the click meets an empty
    // cell and draws.
    ClipData* clip = makeBusyClip();
    w.showClipInRoll(clip);
    ASSERT_EQ(roll->clip, clip);
    // A copy by value: the clip itself is changed in place, so the state to compare with after the
    // undo must be taken now.
    const ClipData before = *clip;
    ASSERT_EQ(roll->grid->notes().size(), 8 + 6); // the notes and the lane hits

    QTest::mouseClick(roll->grid, Qt::LeftButton, {}, at(40, 72));
    ASSERT_EQ(clip->midiNotes.size(), 9);
    EXPECT_EQ(clip->midiNotes.last().note, 72);
    EXPECT_DOUBLE_EQ(clip->midiNotes.last().startStep, 40.0);
    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Draw Note"));
    // The window's pattern library holds its own copy of the notes under the pattern's id. It has
    // to follow the edit and, further down, the undo as well.
    EXPECT_EQ(w.patternLibrary[clip->patternId].midiNotes.size(), 9);

    w.undoStack->undo();
    EXPECT_TRUE(patternundo::notesEqual(clip->midiNotes, before.midiNotes));
    EXPECT_EQ(clip->midiEvents, before.midiEvents);
    EXPECT_EQ(clip->stepLanes, before.stepLanes);
    EXPECT_EQ(clip->patternSteps, 64);
    // Undo must refresh the grid too, not just the clip, or the roll would go on showing a note
    // the clip no longer has.
    EXPECT_EQ(roll->grid->notes().size(), 8 + 6);
    EXPECT_EQ(w.patternLibrary[clip->patternId].midiNotes.size(), 8);

    w.undoStack->redo();
    ASSERT_EQ(clip->midiNotes.size(), 9);
    EXPECT_EQ(clip->midiNotes.last().note, 72);
    EXPECT_EQ(roll->grid->notes().size(), 9 + 6);
}

// The chosen sample is taken only where the clip has neither an instrument nor a sample. With
// plug-in 7 the sample stays empty, with /other.wav the clip keeps its own, and with nothing
// chosen there is nothing to take.
TEST_F(PatternEdit, aFirstNoteInAClipThatPlaysNothingTakesTheLastChosenSample)
{
    struct Case {
        std::int32_t plugin;
        QString sample, picked;
        QString plays; // the clip's sample after the click
    };
    // Just the path matters here; the test does not write such a file.
    const QString kick = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/kick.wav"));
    for (const Case& c : { Case { 0, {}, kick, kick }, Case { 0, {}, {}, {} }, Case { 7, {}, kick, {} },
                           Case { 0, QStringLiteral("/other.wav"), kick, QStringLiteral("/other.wav") } }) {
        // The stack and the status text are reset for each case, so a step or a message left by
        // the case before cannot satisfy the checks below.
        w.undoStack->clear();
        w.statusText.clear();
        ClipData* clip = makeClip(0, 0, 16);
        clip->pluginId = c.plugin;
        clip->samplePath = c.sample;
        w.noteChosenSample(c.picked);
        w.showClipInRoll(clip);
        QTest::mouseClick(roll->grid, Qt::LeftButton, {}, at(4, 60));
        ASSERT_EQ(clip->midiNotes.size(), 1);
        EXPECT_EQ(clip->samplePath, c.plays) << c.plugin << c.sample.toStdString();
        // Checks both directions: the message appears in the first case and must be absent in the
        // other three.
        EXPECT_EQ(w.statusText == QStringLiteral("This pattern now plays kick.wav"), c.plays == kick);
        // Taking the sample and drawing the note share one step, so a single undo is enough for
        // the user's one click.
        EXPECT_EQ(w.undoStack->count(), 1);
        // The roll lets go of the clip before it is removed, so it does not keep showing a clip
        // that has left the timeline.
        roll->showPattern(nullptr);
        view->removeClipById(clip->id);
    }
}

// A lane grows by whole bars of 16 steps until the hit fits. Step 19 needs 20 steps, so 16 becomes
// 32; step 32 needs 33, so 32 becomes 48; step 9 already fits.
TEST_F(PatternEdit, aNoteOnALaneRowIsAStepAndTheLaneGrows)
{
    struct Case {
        int laneSteps;
        int hit;
        int grownTo;
    };
    for (const Case c : { Case { 16, 19, 32 }, Case { 16, 31, 32 }, Case { 32, 32, 48 }, Case { 16, 9, 16 } }) {
        w.undoStack->clear();
        ClipData* clip = makeBusyClip();
        clip->stepLanes[0] = lane(QStringLiteral("kick.wav"), c.laneSteps, { 0, 4, 8, 12 });
        w.showClipInRoll(clip);
        // The first lane has the upper row, so pitch 37 is the kick and 36 the snare. The click
        // below relies on this.
        ASSERT_EQ(roll->stepLaneRows(), QList<int>({ 37, 36 }));
        const PatternStepLane before = clip->stepLanes[0];

        QTest::mouseClick(roll->grid, Qt::LeftButton, {}, at(c.hit, 37));
        EXPECT_EQ(clip->stepLanes[0].steps.size(), c.grownTo) << c.hit;
        // None of the hits falls on 0, 4, 8 or 12, so each click adds a step and the expected list
        // has five entries.
        QList<int> expected { 0, 4, 8, 12, c.hit };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(onSteps(clip->stepLanes[0]), expected) << c.hit;
        EXPECT_EQ(clip->midiNotes.size(), 8) << "a lane hit is no note";
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Draw Note"));

        w.undoStack->undo();
        // Whole lanes are compared, so the undo must also take back the added length and not just
        // switch the step off.
        EXPECT_EQ(clip->stepLanes[0], before) << c.hit;
        w.undoStack->redo();
        EXPECT_EQ(onSteps(clip->stepLanes[0]), expected);
    }
}

TEST_F(PatternEdit, notesAndLanesChangedTogetherAreOneMacroNamedEditPattern)
{
    // The roll remembers the clip's state when it is shown and commitEdit compares against that,
    // so the clip may be changed directly here without going through the grid.
    ClipData* clip = makeBusyClip();
    w.showClipInRoll(clip);
    const ClipData before = *clip;
    clip->midiNotes.append(note(80, 30));
    clip->stepLanes[1].steps[7].on = true;
    // Without a text of its own the step gets the general name "Edit Pattern".
    roll->commitEdit(QString());
    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Edit Pattern"));
    // Notes and lanes are recorded as two child commands under one macro, so a single undo has to
    // bring back both.
    EXPECT_EQ(w.undoStack->command(0)->childCount(), 2);
    w.undoStack->undo();
    EXPECT_TRUE(patternundo::notesEqual(clip->midiNotes, before.midiNotes));
    EXPECT_EQ(clip->stepLanes, before.stepLanes);
    w.undoStack->redo();
    EXPECT_EQ(clip->midiNotes.size(), 9);
    EXPECT_TRUE(clip->stepLanes[1].steps[7].on);

    // Nothing changed: no step.
    roll->commitEdit(QStringLiteral("Move Notes"));
    EXPECT_EQ(w.undoStack->count(), 1);
}

TEST_F(PatternEdit, gridAndEventLaneEditsAreStepsOfTheirOwn)
{
    ClipData* clip = makeClip(0, 0, 16);
    clip->midiNotes = { note(60, 0) };
    w.showClipInRoll(clip);
    // replaceNotes swaps the whole list, so the notes already there are passed along with the
    // pasted ones. Otherwise the first note would count as deleted.
    roll->grid->replaceNotes(roll->grid->notes() + QList<NoteData> { note(62, 4), note(64, 8) });
    roll->commitGridEdit(QStringLiteral("Paste Notes"));
    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Paste Notes"));
    EXPECT_EQ(clip->midiNotes.size(), 3);

    // Sets controller 1 at step 3 to 64. The lane's signal is then sent by hand, as no mouse drag
    // takes place in the lane to end the gesture.
    roll->setEventValue(1, 3, 64);
    emit roll->eventLane->eventsEdited(QStringLiteral("Draw Controller"));
    ASSERT_EQ(w.undoStack->count(), 2);
    EXPECT_EQ(w.undoStack->text(1), QStringLiteral("Draw Controller"));
    // The steps come off in reverse order: the first undo removes the controller event and must
    // leave the three notes alone.
    w.undoStack->undo();
    EXPECT_TRUE(clip->midiEvents.isEmpty());
    EXPECT_EQ(clip->midiNotes.size(), 3);
    w.undoStack->undo();
    EXPECT_EQ(clip->midiNotes.size(), 1);
    w.undoStack->redo();
    w.undoStack->redo();
    ASSERT_EQ(clip->midiEvents.size(), 1);
    EXPECT_EQ(clip->midiEvents[0].value, 64);
}

TEST_F(PatternEdit, laneHitsTakeClampedValuesAndTheFirstNoteOfAStepWins)
{
    ClipData* clip = makeClip(0, 0, 16);
    clip->stepLanes = { lane(QStringLiteral("kick.wav"), 16, { 0 }) };
    w.showClipInRoll(clip);
    const int row = roll->stepLaneRows().value(0);
    ASSERT_EQ(row, 36);
    // A grid note stands for a lane hit when it has both the step-lane plug-in id and the pitch of
    // a lane's row. gridNotesToClip uses this to sort hits from real notes.
    const auto hit = [&](double start, int velocity, int ratchet) {
        NoteData n = note(row, start, 1.0, velocity);
        n.pluginId = int(noteops::kStepLanePluginId);
        n.ratchet = ratchet;
        return n;
    };
    NoteData stray = hit(5, 50, 1);
    stray.note = 90; // on no lane row: an ordinary note without instrument
    QList<NoteData> out;
    // Velocity 0 is raised to 1 and stored as 1/127, 200 is cut to 127 and stored as 1.0, and
    // ratchet 9 is cut to 4. If the later hit at 3.5 replaced the one at 3, step 3 would show
    // 20/127 and ratchet 2 instead.
    roll->gridNotesToClip({ hit(0, 0, 1), hit(3, 200, 9), hit(3.5, 20, 2), stray }, out);
    const auto& steps = clip->stepLanes[0].steps;
    EXPECT_FLOAT_EQ(steps[0].velocity, 1.0f / 127.0f);
    EXPECT_FLOAT_EQ(steps[3].velocity, 1.0f);
    EXPECT_EQ(steps[3].ratchet, 4);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].note, 90);
    // The step-lane id is taken off the stray note, since in the clip it would name an instrument
    // that does not exist.
    EXPECT_EQ(out[0].pluginId, 0);
}

TEST_F(PatternEdit, aLaneRowAuditionPlaysTheLaneSampleAtAClampedVelocity)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kick.wav"));
    ASSERT_TRUE(writeClick(path));
    // Playing goes by slot number, so the path is tied to slot 5 first. That number must come back
    // in the recorded calls.
    patternclips::setAssetSampleSlot(w, path, 5);
    ClipData* clip = makeClip(0, 0, 16);
    clip->stepLanes = { lane(path, 16, { 0 }), lane(QString(), 16, { 1 }) };
    clip->stepLanes[0].mixerChannel = 3;
    QList<std::tuple<int, int, int>> played;
    // The hook notes down slot, velocity and channel in place of making sound, and returns true to
    // report that the sample was played.
    w.triggerLaneSample = [&](int slot, int velocity, int channel, float) {
        played.append({ slot, velocity, channel });
        return true;
    };
    struct Case {
        const ClipData* clip;
        int lane, velocity;
        int played; // the velocity played, 0 for nothing
    };
    // Velocities are held to 1 to 127, so 0 can mean "nothing played" in this table. The silent
    // cases are a lane without a sample path, the lane indices 2 and -1 outside the two lanes, and
    // no clip at all.
    for (const Case c : { Case { clip, 0, 200, 127 }, Case { clip, 0, 0, 1 }, Case { clip, 0, 64, 64 },
                          Case { clip, 1, 64, 0 }, Case { clip, 2, 64, 0 }, Case { clip, -1, 64, 0 },
                          Case { nullptr, 0, 64, 0 } }) {
        played.clear();
        w.auditionStepLane(c.clip, c.lane, c.velocity);
        if (c.played == 0) {
            EXPECT_TRUE(played.isEmpty()) << c.lane;
            continue;
        }
        ASSERT_EQ(played.size(), 1) << c.velocity;
        EXPECT_EQ(played[0], std::make_tuple(5, c.played, 3));
    }

    // Nothing plays while the project's plug-ins are still loading; the window says so.
    played.clear();
    w.overlayWaiting = true;
    // The counter is compared with its earlier value, so the check does not depend on refusals
    // before this point.
    const int refusals = w.pluginLoadRefusals;
    w.auditionStepLane(clip, 0, 64);
    EXPECT_TRUE(played.isEmpty());
    EXPECT_EQ(w.pluginLoadRefusals, refusals + 1);
    w.overlayWaiting = false;
}

TEST_F(PatternEdit, aPushedLaneStepAppliesNothingUntilUndoAndRedo)
{
    ClipData* clip = makeClip(0, 0, 16);
    const QList<PatternStepLane> before { lane(QStringLiteral("kick.wav"), 16, { 0 }) };
    const QList<PatternStepLane> after { lane(QStringLiteral("kick.wav"), 16, { 0, 8 }) };
    // QUndoStack::push calls redo() at once. The command expects the edit to be in the clip
    // already, so the new lanes are set before the push.
    clip->stepLanes = after;
    w.undoStack->push(new StepLanesEditCommand(&w, clip->id, clip->patternId, before, after, QStringLiteral("Steps")));
    EXPECT_EQ(clip->stepLanes, after);
    // A third state, neither before nor after, shows that undo and redo write back the complete
    // saved lists and do not merely reverse a difference.
    clip->stepLanes = { lane(QStringLiteral("kick.wav"), 16, { 3 }) };
    w.undoStack->undo();
    EXPECT_EQ(clip->stepLanes, before);
    w.undoStack->redo();
    EXPECT_EQ(clip->stepLanes, after);

    // Lanes the roll changed reach the step panel showing the clip, without its reports.
    w.showClipInRoll(clip);
    StepSequencerPanel* panel = stepseqwin::panelOf(w);
    ASSERT_TRUE(panel);
    // The panel is given a source for kick.wav first, so the lane of that name has a sample row to
    // appear in.
    panel->setSampleSources({ { QStringLiteral("kick.wav"), QStringLiteral("kick") } });
    clip->stepLanes = { lane(QStringLiteral("kick.wav"), 16, { 2, 6 }) };
    // The count is taken before the panel is refreshed: if filling it reported its steps as user
    // edits, a second undo step would follow the roll's own.
    const int steps = w.undoStack->count();
    w.onRollStepLanesChanged(clip);
    const QList<PatternStepLane> shown = panel->collectLanes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(onSteps(shown[0]), QList<int>({ 2, 6 }));
    EXPECT_EQ(w.undoStack->count(), steps) << "the panel's quiet rebuild records nothing";
}

// ---- the undo step ----

TEST_F(PatternEdit, recordedEditsMergeOnlyOnTheSameKeyClipAndPattern)
{
    // Two clips on different tracks, each with a pattern of its own, so an equal key alone can be
    // told from an equal target.
    ClipData* a = makeClip(0, 0, 16);
    ClipData* b = makeClip(1, 0, 16);
    w.showClipInRoll(a);
    struct Case {
        std::int64_t first, second;
        bool otherClip;
        int steps;
    };
    // The same key 5 on the same clip merges into one step. Key 0 stands for "do not merge", so
    // two edits with 0 stay apart, as do keys 5 and 6 and equal keys on different clips.
    for (const Case c : { Case { 5, 5, false, 1 }, Case { 0, 0, false, 2 }, Case { 5, 6, false, 2 },
                          Case { 5, 5, true, 2 } }) {
        w.undoStack->clear();
        a->midiNotes.clear();
        b->midiNotes.clear();
        roll->recordPatternEdit(a, { note(60, 0) }, QStringLiteral("Paint"), c.first);
        // QUndoStack tries to merge only commands with equal ids other than -1. Keys 5 and 6 both
        // give 32343, so telling them apart is left to the command's own mergeWith.
        EXPECT_EQ(w.undoStack->command(0)->id(), c.first != 0 ? 32343 : -1);
        ClipData* second = c.otherClip ? b : a;
        roll->recordPatternEdit(second, { note(60, 0), note(62, 1) }, QStringLiteral("Paint"), c.second);
        EXPECT_EQ(w.undoStack->count(), c.steps) << c.first << " " << c.second << " " << c.otherClip;
        // After a merge the one remaining step must lead back to the empty clip, not to the state
        // between the two edits.
        while (w.undoStack->canUndo())
            w.undoStack->undo();
        EXPECT_TRUE(a->midiNotes.isEmpty());
        EXPECT_TRUE(b->midiNotes.isEmpty());
    }
}

// recordPatternEdit first compares the new notes with those in the clip, and applies and records
// them only if they differ.
TEST_F(PatternEdit, equalNotesPushNothingButAFullSampleChangeIsAStep)
{
    ClipData* clip = makeClip(0, 0, 16);
    clip->midiNotes = { note(60, 0), note(64, 4) };
    w.showClipInRoll(clip);
    QList<NoteData> same = clip->midiNotes;
    // New ids alone are not an edit: the grid may number its notes differently, and committing
    // them must not leave an empty step on the stack.
    for (NoteData& n : same)
        n.id += 1000;
    roll->recordPatternEdit(clip, same, QString(), 0);
    EXPECT_EQ(w.undoStack->count(), 0);

    QList<NoteData> full = clip->midiNotes;
    // Pitch, start, length and velocity stay the same here, so the comparison has to look at this
    // flag too or the change would be lost.
    full[1].fullSample = true;
    roll->recordPatternEdit(clip, full, QString(), 0);
    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Edit Pattern"));
    EXPECT_TRUE(clip->midiNotes[1].fullSample);
    w.undoStack->undo();
    EXPECT_FALSE(clip->midiNotes[1].fullSample);
    w.undoStack->redo();
    EXPECT_TRUE(clip->midiNotes[1].fullSample);
}

TEST_F(PatternEdit, placeholderInstrumentsAreRemappedWhenAStateIsApplied)
{
    ClipData* clip = makeClip(0, 0, 16);
    w.showClipInRoll(clip);
    w.pluginIdMap = std::make_shared<QMap<std::int32_t, std::int32_t>>();
    // The last two entries lie just outside the placeholder range, at 1990000000 and 1979999999.
    // They are in the map to show that the range is checked before the lookup.
    w.pluginIdMap->insert(1980000003, 42);
    w.pluginIdMap->insert(1989999999, 43);
    w.pluginIdMap->insert(1990000000, 44);
    w.pluginIdMap->insert(1979999999, 45);
    struct Case {
        std::int32_t id, after;
    };
    // 1980000000 stays as it is because the map has no entry for it, and 7 is an ordinary id. The
    // ids above 1979999999 and below 1990000000 that have an entry are replaced.
    const QList<Case> cases { { 1980000003, 42 }, { 1989999999, 43 }, { 1980000000, 1980000000 },
                              { 1979999999, 1979999999 }, { 1990000000, 1990000000 }, { 7, 7 } };
    QList<NoteData> notes;
    for (const Case& c : cases) {
        // The growing list size is used as the start step, which puts the notes on steps 0 to 5
        // and keeps them in table order for the comparison by index.
        NoteData n = note(60, notes.size());
        n.pluginId = c.id;
        notes.append(n);
    }
    roll->recordPatternEdit(clip, notes, QString(), 0);
    // The remap belongs to applying a saved state, so an undo and a redo are run to have the
    // command write its notes again.
    w.undoStack->undo();
    w.undoStack->redo();
    ASSERT_EQ(clip->midiNotes.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(clip->midiNotes[i].pluginId, cases[i].after) << cases[i].id;
}

// ---- showing a pattern ----

TEST_F(PatternEdit, showingBindsNotesAndCentresTheirMeanPitch)
{
    ClipData* clip = makeClip(0, 0, 16);
    clip->pluginId = 7;
    // The first two notes have no instrument and take the clip's 7 when shown; the third keeps its
    // own 9. The mean pitch is (40 + 50 + 61) / 3, about 50.
    clip->midiNotes = { note(40, 0), note(50, 2), note(61, 4) };
    clip->midiNotes[2].pluginId = 9;
    // Centring needs the real height of the viewport, so the roll is sized, shown and laid out
    // before the clip is opened.
    roll->resize(1200, 700);
    roll->show();
    settle();
    w.showClipInRoll(clip);
    settle();
    EXPECT_EQ(clip->midiNotes[0].pluginId, 7);
    EXPECT_EQ(clip->midiNotes[1].pluginId, 7);
    EXPECT_EQ(clip->midiNotes[2].pluginId, 9);
    // Turns the scroll position back into a pitch. With a scroll value of 470, a viewport height
    // of 600 and rows of 10, the middle is at pixel 770, row 77 from the top, so pitch 50.
    const auto centre = [&] {
        const QScrollBar* bar = roll->gridArea->verticalScrollBar();
        return 127 - int((bar->value() + roll->gridArea->viewport()->height() / 2.0) / roll->grid->rowHeight());
    };
    EXPECT_NEAR(centre(), 50, 1);

    ClipData* empty = makeClip(1, 0, 16);
    w.showClipInRoll(empty);
    settle();
    // Without notes there is no mean, and the view goes to pitch 60.
    EXPECT_NEAR(centre(), 60, 1);
    // The same clip again keeps the loop region.
    roll->setLoopRange(2, 6);
    w.showClipInRoll(empty);
    EXPECT_DOUBLE_EQ(roll->loopEndSteps, 6.0);
    // A loop set for one clip has no meaning in another, so showing a different clip clears it.
    w.showClipInRoll(clip);
    EXPECT_DOUBLE_EQ(roll->loopEndSteps, 0.0);
}

TEST_F(PatternEdit, showingAPatternRecoloursTheRollForItsInstrument)
{
    // Key names exist for instrument 7 alone. The hook is set before any pattern is shown, as the
    // roll asks for the names while showing one.
    w.noteNamesBuilder = [](int id) {
        return id == 7 ? QList<patterncolors::KeyName> { { 36, QStringLiteral("Kick"), QColor() } }
                       : QList<patterncolors::KeyName>();
    };
    ClipData* drums = makeClip(0, 0, 16);
    drums->pluginId = 7;
    ClipData* plain = makeClip(1, 0, 16);
    roll->showPattern(drums);
    EXPECT_EQ(roll->keyboard->highlightedKeys(), (QSet<int> { 36 }));
    // The second pattern has no named keys, so the marks of the first must go and not stay on the
    // keyboard.
    roll->showPattern(plain);
    EXPECT_TRUE(roll->keyboard->highlightedKeys().isEmpty());
}

TEST_F(PatternEdit, stepLaneRowsKeepAwayFromNotesAndFollowLaneNames)
{
    struct Case {
        QList<int> notePitches;
        int lanes;
        QList<int> rows;
    };
    // `low` fills pitches 36 to 40, the usual place of the lanes; `wide` fills 0 to 50 and leaves
    // no room underneath the notes.
    QList<int> low, wide;
    for (int p = 36; p <= 40; ++p)
        low.append(p);
    for (int p = 0; p <= 50; ++p)
        wide.append(p);
    // The lanes stack with the first on top. Without notes they sit at 38, 37, 36. With notes from
    // 36 up they move below, to 35 and 34. With notes down to 0 they go above the highest note, to
    // 52 and 51.
    for (const Case& c : { Case { {}, 3, { 38, 37, 36 } }, Case { low, 2, { 35, 34 } }, Case { wide, 2, { 52, 51 } } }) {
        ClipData* clip = makeClip(0, 0, 16);
        for (int p : c.notePitches)
            clip->midiNotes.append(note(p, 0));
        for (int i = 0; i < c.lanes; ++i)
            clip->stepLanes.append(lane(QStringLiteral("lane%1.wav").arg(i), 16, { i }));
        w.showClipInRoll(clip);
        EXPECT_EQ(roll->stepLaneRows(), c.rows) << c.notePitches.size();
    }

    // A lane put in front keeps the others on their rows and takes the next free row below them.
    ClipData* clip = makeClip(0, 0, 16);
    clip->stepLanes = { lane(QStringLiteral("kick.wav"), 16, { 0 }), lane(QStringLiteral("snare.wav"), 16, { 4 }) };
    w.showClipInRoll(clip);
    ASSERT_EQ(roll->stepLaneRows(), QList<int>({ 37, 36 }));
    // Rows follow the lane's name, not its index: kick and snare move from places 0 and 1 to 1 and
    // 2 but keep rows 37 and 36.
    clip->stepLanes.prepend(lane(QStringLiteral("hat.wav"), 16, { 2 }));
    roll->assignStepLaneRows(true);
    EXPECT_EQ(roll->stepLaneRows(), QList<int>({ 35, 37, 36 }));
    // A lane without active steps gets no row; another pattern gets its rows afresh.
    clip->stepLanes[0].steps[2].on = false;
    // Changing the pattern's id makes the roll treat this as another pattern, so no row is carried
    // over. The lane without hits is marked -1 and takes no row from the other two.
    clip->patternId = QStringLiteral("renamed");
    roll->assignStepLaneRows(true);
    EXPECT_EQ(roll->stepLaneRows(), QList<int>({ -1, 37, 36 }));
}

TEST_F(PatternEdit, carriedRowsGoToTheFirstLaneOfTheSameName)
{
    ClipData* clip = makeClip(0, 0, 16);
    clip->stepLanes = { lane(QStringLiteral("kick.wav"), 16, { 0 }), lane(QStringLiteral("x.wav"), 16, { 1 }),
                        lane(QStringLiteral("kick.wav"), 16, { 2 }) };
    w.showClipInRoll(clip);
    ASSERT_EQ(roll->stepLaneRows(), QList<int>({ 38, 37, 36 }));
    // Both kick lanes had a row, 38 and 36. The one remaining lane of that name takes the first
    // match, 38.
    roll->carryStepLaneRows({ QStringLiteral("kick.wav") });
    EXPECT_EQ(roll->stepLaneRows(), QList<int>({ 38 }));
}

// ---- the clip's length ----

TEST_F(PatternEdit, aClipSizedByHandGrowsForANotePastItsEndAndShrinksBack)
{
    struct Case {
        bool locked;
        double offset;
        double noteAt;
        int grown;
        int after;
    };
    // Growth goes to whole bars of 16 steps: a note at 20 gives 32, one at 40 gives 48, and one at
    // 10 already fits. A clip sized by hand with an offset of 4 into its pattern keeps its length.
    for (const Case c : { Case { true, 0.0, 20, 32, 16 }, Case { true, 4.0, 20, 16, 16 }, Case { false, 0.0, 20, 32, 16 },
                          Case { false, 0.0, 40, 48, 16 }, Case { true, 0.0, 10, 16, 16 } }) {
        ClipData* clip = makeClip(0, 0, 16, c.locked);
        clip->patternOffsetSteps = c.offset;
        clip->midiNotes = { note(60, 0) };
        w.showClipInRoll(clip);
        QList<NoteData> notes = roll->grid->notes();
        roll->grid->replaceNotes(notes + QList<NoteData> { note(62, c.noteAt) });
        roll->onNotesChanged();
        EXPECT_EQ(clip->patternSteps, c.grown) << c.locked << " " << c.offset << " " << c.noteAt;
        // The three units of length must change together, or the clip's width in the timeline
        // would no longer match its pattern.
        EXPECT_DOUBLE_EQ(clip->patternBeats, c.grown * 0.25);
        EXPECT_DOUBLE_EQ(clip->clipLengthSeconds, c.grown * 0.125);
        // With the far note gone the clip returns to its earlier 16 steps. The remembered size
        // goes back to 0, so a later edit does not shrink the clip a second time.
        roll->grid->replaceNotes(notes);
        roll->onNotesChanged();
        EXPECT_EQ(clip->patternSteps, c.after) << c.locked << " " << c.offset << " " << c.noteAt;
        EXPECT_EQ(clip->patternGrownFromSteps, 0);
    }
}

// ---- track context ----

TEST_F(PatternEdit, singleClipContextWritesAndErasesEventsWhereTheyAreShown)
{
    linear();
    // A looping clip (it repeats its pattern) is shown in its track but edited alone.
    ClipData* clip = makeClip(0, 32.4, 16);
    // 32 steps of clip over a pattern of 16 play it twice. A place in the track then no longer
    // stands for one place in the pattern.
    clip->clipLengthSeconds = 32 * 0.125;
    w.showClipInRoll(clip);
    ASSERT_TRUE(roll->inContext);
    ASSERT_FALSE(roll->multiClip);
    EXPECT_NEAR(roll->contextOrigin, 32.4, 1e-9);

    // Steps are given as song steps. The clip starts at 32.4, so step 40 lies 7.6 steps after its
    // start, and it must still read back as exactly 40.
    roll->setEventValue(1, 40, 100);
    ASSERT_EQ(roll->eventsForLane(1).size(), 1);
    EXPECT_DOUBLE_EQ(roll->eventsForLane(1)[0].step, 40.0);
    roll->setEventValue(1, 40, 90);
    ASSERT_EQ(clip->midiEvents.size(), 1) << "the same step changes the event";
    EXPECT_EQ(clip->midiEvents[0].value, 90);

    struct Case {
        int parameter, value, stored;
    };
    // Parameter -1 has the 14-bit range 0 to 16383 and controller 7 has 0 to 127; values outside
    // are cut to the nearest end. All four go to step 44, so each later value replaces the earlier
    // one of its parameter.
    for (const Case c : { Case { -1, 20000, 16383 }, Case { 7, -5, 0 }, Case { 7, 300, 127 }, Case { -1, -3, 0 } }) {
        roll->setEventValue(c.parameter, 44, c.value);
        EXPECT_EQ(roll->clipEventsForLane(c.parameter).last().value, c.stored) << c.parameter << " " << c.value;
    }
    // Velocity belongs to the notes, so writing it as an event must leave nothing behind.
    roll->setEventValue(PianoRollEventLane::kVelocity, 44, 10);
    EXPECT_TRUE(roll->eventsForLane(PianoRollEventLane::kVelocity).isEmpty());

    // Only the named parameter is erased: controller 7 at step 44 lies inside the range 40 to 48
    // and stays.
    roll->eraseLaneEvents(1, 40, 48);
    EXPECT_TRUE(roll->eventsForLane(1).isEmpty());
    EXPECT_EQ(roll->eventsForLane(7).size(), 1);
}

TEST_F(PatternEdit, inTrackContextTheRollShowsTheTimelineLoop)
{
    double engineLoop = -1.0;
    w.engineLoopRange = [&](double, double end, bool) { engineLoop = end; };
    ClipData* alone = makeClip(1, 0, 16);
    // Without linear() the clip is shown by itself, so the timeline's loop must not reach the
    // roll.
    w.showClipInRoll(alone);
    view->setLoopRange(1.0, 3.0);
    EXPECT_DOUBLE_EQ(roll->loopEndSteps, 0.0) << "outside the context the roll keeps its own loop";

    linear();
    ClipData* clip = makeClip(0, 16, 16);
    w.showClipInRoll(clip);
    ASSERT_TRUE(roll->inContext);
    // The timeline loop of 1.0 to 3.0 s is 8 to 24 steps at 0.125 s a step.
    EXPECT_DOUBLE_EQ(roll->loopStartSteps, 8.0);
    EXPECT_DOUBLE_EQ(roll->loopEndSteps, 24.0);
    view->setLoopEnabled(true);
    EXPECT_TRUE(roll->loopOn);
    // A region of 0.00001 s is too short to count as a loop, so the roll shows none. The timeline
    // keeps its own range, as the last check shows.
    view->setLoopRange(2.0, 2.00001);
    EXPECT_FALSE(roll->loopOn);
    EXPECT_DOUBLE_EQ(roll->loopEndSteps, 0.0);
    EXPECT_DOUBLE_EQ(view->loopEndSeconds(), 2.00001) << "the mirror does not echo back";
}

TEST_F(PatternEdit, multiClipContextShowsNeighboursCutToTheirWindows)
{
    linear();
    ClipData* a = makeClip(0, 0, 16);
    ClipData* b = makeClip(0, 16, 16);
    struct Case {
        double start;
        bool shown;
    };
    // These steps count from the start of clip b, whose window runs from 0 to 16. Both edges are
    // moved back by a tiny tolerance, between 1e-10 and 2e-9: rounding just before 0 is still
    // shown, and a note almost at 16 counts as outside already.
    const QList<Case> cases { { 0, true }, { -1e-10, true }, { -2e-9, false }, { 16 - 2e-9, true },
                              { 16 - 1e-10, false }, { 16, false } };
    // Each case has its own pitch, 70 upwards, by which the note is found again in the mixed list.
    for (int i = 0; i < cases.size(); ++i)
        b->midiNotes.append(note(70 + i, cases[i].start));
    w.showClipInRoll(a);
    ASSERT_TRUE(roll->inContext);
    ASSERT_TRUE(roll->multiClip);
    EXPECT_EQ(roll->contextClips(), QList<ClipData*>({ a, b }));
    // The notes are asked for clip a, yet the list also holds those of its neighbour b, since the
    // context spans both clips.
    const QList<NoteData> shown = roll->gridNotesFor(a);
    for (int i = 0; i < cases.size(); ++i) {
        const bool found = std::any_of(shown.begin(), shown.end(), [&](const NoteData& n) { return n.note == 70 + i; });
        EXPECT_EQ(found, cases[i].shown) << cases[i].start;
    }

    // A note drawn in the neighbour goes into it, as one step of that clip.
    QTest::mouseClick(roll->grid, Qt::LeftButton, {}, at(20, 80));
    // The context starts at song step 0, so the click at step 20 falls into b, which starts at 16.
    // It is stored there as step 20 - 16 = 4.
    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(b->midiNotes.last().note, 80);
    EXPECT_DOUBLE_EQ(b->midiNotes.last().startStep, 4.0);
    EXPECT_TRUE(a->midiNotes.isEmpty());
    w.undoStack->undo();
    EXPECT_EQ(b->midiNotes.size(), cases.size());
}

TEST_F(PatternEdit, aContextClipDeletedDuringADragIsNotWritten)
{
    linear();
    // Also with the removed clip's data freed, as an undo holder may do: the commit must not touch it.
    for (const bool freed : { false, true }) {
        w.undoStack->clear();
        // The second pass uses another stretch of the track, so clips from the two passes do not
        // meet.
        ClipData* a = makeClip(0, freed ? 64 : 0, 16);
        ClipData* b = makeClip(0, freed ? 80 : 16, 16);
        a->midiNotes = { note(60, 2, 2) };
        b->midiNotes = { note(64, 2, 2) };
        const QList<NoteData> bNotes = b->midiNotes;
        w.showClipInRoll(a);
        ASSERT_TRUE(roll->multiClip);
        // The grid counts in song steps, so the context's origin is added to reach clip a's note
        // at its own step 2.
        const double o = roll->contextOrigin;
        QTest::mousePress(roll->grid, Qt::LeftButton, {}, at(o + 2, 60));
        // Two moves put the drag fully under way before clip b is taken from the track.
        QTest::mouseMove(roll->grid, at(o + 4, 60));
        QTest::mouseMove(roll->grid, at(o + 6, 60));
        // Removing a clip takes it off the timeline but leaves its data alive. This is why b can
        // still be compared below in the first pass and must be deleted by hand in the second.
        view->removeClipById(b->id);
        if (freed)
            delete b;
        QTest::mouseRelease(roll->grid, Qt::LeftButton, {}, at(o + 6, 60));
        EXPECT_EQ(roll->contextClips(), QList<ClipData*>({ a }));
        ASSERT_EQ(a->midiNotes.size(), 1);
        // The drag itself goes on: clip a is still there and gets its moved note, recorded as one
        // step.
        EXPECT_GT(a->midiNotes[0].startStep, 2.0);
        if (!freed)
            EXPECT_TRUE(patternundo::notesEqual(b->midiNotes, bNotes)) << "a removed clip is left as it was";
        ASSERT_EQ(w.undoStack->count(), 1);
        w.undoStack->undo();
        EXPECT_DOUBLE_EQ(a->midiNotes[0].startStep, 2.0);
        roll->showPattern(nullptr);
        view->removeClipById(a->id);
    }
}

// ---- the window's operations on the edited clip ----

TEST_F(PatternEdit, loopingTheClipSwitchesTheTimelineLoop)
{
    ClipData* clip = makeClip(0, 16, 16);
    // The clip from step 16 to 32 is 2.0 to 4.0 s. The same call switches the loop off again when
    // the timeline already loops exactly this clip.
    w.loopPatternClip(clip);
    EXPECT_EQ(w.statusText, QStringLiteral("Looping %1").arg(clip->name));
    EXPECT_TRUE(view->loopEnabled());
    EXPECT_DOUBLE_EQ(view->loopStartSeconds(), 2.0);
    EXPECT_DOUBLE_EQ(view->loopEndSeconds(), 4.0);
    w.loopPatternClip(clip);
    EXPECT_EQ(w.statusText, QStringLiteral("Loop off"));
    EXPECT_FALSE(view->loopEnabled());
    // An end 2 ms off no longer counts as this clip's loop, so the call sets the proper range and
    // does not switch the loop off.
    view->setLoopRange(2.0, 4.002);
    view->setLoopEnabled(true);
    w.loopPatternClip(clip);
    EXPECT_EQ(w.statusText, QStringLiteral("Looping %1").arg(clip->name));
    EXPECT_DOUBLE_EQ(view->loopEndSeconds(), 4.0);
}

TEST_F(PatternEdit, aClipAtThePlayheadIsOpenedOrMade)
{
    // Track 2 alone has an instrument, which decides between the two status messages.
    w.trackInstrumentPluginId = [](int track) { return track == 2 ? 9 : 0; };
    // The window may have a name for the track; if not, the message numbers it from 1 while the
    // index starts at 0.
    const auto name = [&](int t) { return w.trackName(t).isEmpty() ? QStringLiteral("Track %1").arg(t + 1) : w.trackName(t); };
    w.newClipAtPlayhead(2);
    EXPECT_EQ(w.statusText, QStringLiteral("A new clip on %1 at the playhead: write notes in it").arg(name(2)));
    ASSERT_TRUE(roll->clip);
    EXPECT_EQ(roll->clip->trackIndex, 2);
    EXPECT_EQ(w.undoStack->text(w.undoStack->count() - 1), QStringLiteral("Make Clip"));

    w.newClipAtPlayhead(3);
    EXPECT_EQ(w.statusText, QStringLiteral("A new clip on %1: choose an instrument for the track to hear it").arg(name(3)));

    // A track that holds pattern clips opens the earliest of them.
    ClipData* later = makeClip(5, 64, 16);
    ClipData* earlier = makeClip(5, 32, 16);
    const int steps = w.undoStack->count();
    w.newClipAtPlayhead(5);
    EXPECT_EQ(roll->clip, earlier);
    // Opening an existing clip changes nothing in the project and so records no step.
    EXPECT_EQ(w.undoStack->count(), steps);
    (void)later;

    w.newClipAtPlayhead(5000);
    EXPECT_EQ(w.statusText, QStringLiteral("This track cannot hold a clip"));
}

TEST_F(PatternEdit, pickingAnInstrumentAnotherTrackPlaysGivesThisTrackACopy)
{
    // Both ids need a name up front, as the status text shows the name and not the id.
    pluginui::instanceNames().insert(77, QStringLiteral("Keys"));
    pluginui::instanceNames().insert(78, QStringLiteral("Keys 2"));
    ClipData* first = makeClip(2, 0, 16);
    ClipData* second = makeClip(3, 0, 16);
    // 0 means that nothing was picked.
    EXPECT_EQ(w.pickPatternInstrument(first, 77), 0) << "only under the linear and simple workflows";
    linear();
    const auto name = [&](int t) { return w.trackName(t).isEmpty() ? QStringLiteral("Track %1").arg(t + 1) : w.trackName(t); };
    EXPECT_EQ(w.pickPatternInstrument(first, 77), 77);
    EXPECT_EQ(w.statusText, QStringLiteral("%1 now plays Keys").arg(name(2)));
    EXPECT_EQ(w.mixerView()->ownInstrumentOf(2), 77);
    // Track 2 already plays 77, so track 3 needs a copy. No clone hook is set yet, and the pick
    // fails rather than letting the tracks share one instance.
    EXPECT_EQ(w.pickPatternInstrument(second, 77), 0) << "no copy can be made";
    w.clonePluginInstance = [](std::int32_t id, const QString& role) { return id == 77 && role == "instrument" ? 78 : 0; };
    EXPECT_EQ(w.pickPatternInstrument(second, 77), 78);
    EXPECT_EQ(w.statusText, QStringLiteral("%1 now plays its own Keys 2 (a copy of the one on %2)").arg(name(3), name(2)));
    EXPECT_EQ(w.mixerView()->ownInstrumentOf(3), 78);
    EXPECT_EQ(w.pickPatternInstrument(second, 0), 0);
}

TEST_F(PatternEdit, aNotePastTheClipLengthensItToTheBarUnlessAClipFollows)
{
    struct Case {
        double other; // start of a later clip on the track, < 0 for none
        int steps;
    };
    // Step 70 needs the fifth bar, so 64 grows to 80. With a clip starting at 72 the growth stops
    // there, since the two would overlap.
    for (const Case c : { Case { -1, 80 }, Case { 72, 72 } }) {
        w.undoStack->clear();
        // Each case has its own track, so the clip of the first case cannot stand in the way of
        // the second.
        const int track = c.other < 0 ? 6 : 7;
        ClipData* clip = makeClip(track, 0, 64);
        if (c.other >= 0)
            makeClip(track, c.other, 16);
        EXPECT_EQ(w.resizeClipToFit(clip, 70), clip);
        EXPECT_EQ(clip->patternSteps, c.steps);
        EXPECT_DOUBLE_EQ(clip->clipLengthSeconds, c.steps * 0.125);
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_EQ(w.undoStack->text(0), QStringLiteral("Lengthen Clip"));
    }
}

TEST_F(PatternEdit, clipTabsStopAtStep7680)
{
    linear();
    struct Case {
        double start;
        bool built;
    };
    // The end of the clip decides: 7664 + 16 is exactly 7680 and is still built, 7670 + 16 is 7686
    // and is refused.
    for (const Case c : { Case { 7664, true }, Case { 7670, false } }) {
        // Separate tracks again: the accepted clip is alone on its track, which is why one tab is
        // expected.
        ClipData* clip = makeClip(c.start == 7664 ? 8 : 9, c.start, 16);
        double origin = 0, end = 0;
        QList<MainWindow::ClipTabSource> tabs;
        QColor colour;
        EXPECT_EQ(w.buildClipTabs(clip, origin, end, tabs, colour), c.built) << c.start;
        if (c.built) {
            EXPECT_NEAR(origin, c.start, 1e-6);
            EXPECT_EQ(tabs.size(), 1);
        }
    }
    w.activeWorkflow = {};
    ClipData* clip = makeClip(10, 0, 16);
    double origin = 0, end = 0;
    QList<MainWindow::ClipTabSource> tabs;
    QColor colour;
    EXPECT_FALSE(w.buildClipTabs(clip, origin, end, tabs, colour)) << "only under the linear and simple workflows";
}

TEST_F(PatternEdit, aPatternsStepCountAndTheRollInFront)
{
    const QString id = w.createPattern(QColor(), QString());
    w.patterns[id].steps = 64;
    struct Case {
        int steps;
        bool locked, oneShot;
        int count;
    };
    // The clip's own step count applies, and is at least 1. A clip sized by hand over a one-shot
    // sample takes the larger of its own count and the pattern's 64: 16 gives 64, while 80 stays
    // 80.
    for (const Case c : { Case { 0, false, false, 1 }, Case { 16, true, true, 64 }, Case { 16, false, true, 16 },
                          Case { 16, true, false, 16 }, Case { 80, true, true, 80 } }) {
        ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.patternId = id;
        clip.patternSteps = c.steps;
        clip.patternLengthLocked = c.locked;
        w.patterns[id].sampleOneShot = c.oneShot;
        EXPECT_EQ(w.patternStepCount(clip), c.count) << c.steps << " " << c.locked << " " << c.oneShot;
    }

    w.resize(1200, 800);
    w.show();
    w.showPianoRollWorkspace(true);
    settle();
    EXPECT_FALSE(w.editorPageInFront()) << "no pattern shown";
    w.showClipInRoll(makeClip(0, 0, 16));
    EXPECT_TRUE(w.editorPageInFront());
    // Showing the roll is not the same as working in it: the click into the grid marks it as the
    // part in front.
    QTest::mouseClick(roll->grid, Qt::LeftButton, {}, at(3, 60));
    EXPECT_TRUE(w.rollInFront);
}

// ---- pictures ----

class PatternEditPictures : public PatternEdit
{
protected:
    void shoot(const QString& name)
    {
        w.resize(1600, 900);
        w.show();
        w.showPianoRollWorkspace(true);
        settle();
        // The roll is only a part of the window, so the window is resized by what the roll lacks.
        // Each resize can shift the layout again, hence up to three tries.
        for (int i = 0; i < 3 && roll->size() != QSize(1600, 900); ++i) {
            w.resize(w.width() + 1600 - roll->width(), w.height() + 900 - roll->height());
            settle();
        }
        QImage image(roll->size(), QImage::Format_ARGB32_Premultiplied);
        // A strong colour under the picture makes any area the roll leaves unpainted stand out.
        image.fill(Qt::magenta);
        roll->render(&image);
        // QImage::save does not create folders, so the target folder is made first.
        QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
        EXPECT_TRUE(image.save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/") + name));
        EXPECT_EQ(image.size(), QSize(1600, 900));
    }
};

TEST_F(PatternEditPictures, aBusyPatternAndATrackContext)
{
    ClipData* clip = makeBusyClip();
    clip->midiNotes.append(note(72, 40, 4, 120));
    w.showClipInRoll(clip);
    roll->setRowHeight(10); // the lane rows below the notes come into view
    shoot(QStringLiteral("pianoroll_pattern_64steps.png"));

    // Switched on after the first picture, which shows the clip by itself; the second one needs
    // the track context.
    linear();
    ClipData* a = makeClip(1, 16, 16);
    ClipData* b = makeClip(1, 32, 16);
    // A pattern of 8 steps in a clip of 16 plays twice, so the picture also shows how a repeating
    // neighbour looks beside a and b.
    ClipData* looped = makeClip(1, 56, 8);
    looped->clipLengthSeconds = 16 * 0.125;
    for (int i = 0; i < 4; ++i) {
        a->midiNotes.append(note(60 + i * 2, i * 4.0, 2));
        b->midiNotes.append(note(67 - i, i * 4.0 + 1, 3));
        looped->midiNotes.append(note(55 + i, i * 2.0, 1));
    }
    w.showClipInRoll(a);
    ASSERT_TRUE(roll->inContext);
    shoot(QStringLiteral("pianoroll_track_context.png"));
}

} // namespace
