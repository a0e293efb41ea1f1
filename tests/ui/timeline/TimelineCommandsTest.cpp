// The timeline's undo commands on a real QUndoStack: their texts, which of
// them skip their first redo, ids across undo and redo, group moves, mutes,
// comp edits, tempo changes and resizes.
#include "TimelineTestSupport.h"

#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using tltest::Fixture;

namespace {

// Each test builds its own Fixture, whose view holds the clips and whose host carries the
// QUndoStack that records edits. Edits reach the stack in two ways: a test pushes a command
// itself, or it calls the view or an item, which records its own step. Results are read back from
// the clip data and from the texts and counts on the stack. Where a command takes clips out and
// re-creates them, they are looked up by id after each step, and startOf gives -1.0 for an id
// without a clip, so a missing clip fails the comparison instead of being dereferenced.
double startOf(TimelineView& view, int id)
{
    ClipItem* item = view.clipItemForId(id);
    return item && item->clip ? item->clip->timelinePositionSeconds : -1.0;
}

} // namespace

TEST(TimelineCommands, AppliedEditsSkipTheirFirstRedoAndPushedOnesMakeTheChange)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(1.0, 2.0, 0);
    // The id is copied now because the undo below takes the clip out of the view; after the push,
    // the steps look the clip up again and leave this pointer alone.
    const int id = clip->id;

    // Add: the clip is already there, pushing adds nothing more.
    f.host.stack.push(new AddClipCommand(f.view.get(), *clip));
    EXPECT_EQ(f.view->clips.size(), 1);
    f.host.stack.undo();
    EXPECT_EQ(f.view->clipItemForId(id), nullptr);
    f.host.stack.redo();
    ASSERT_NE(f.view->clipItemForId(id), nullptr) << "re-created under its id";
    EXPECT_EQ(f.view->clips.size(), 1);

    // Move: pushing moves.
    f.host.stack.push(new MoveClipCommand(f.view.get(), id, 1.0, 0, 3.0, 2));
    EXPECT_EQ(startOf(*f.view, id), 3.0);
    EXPECT_EQ(f.view->clipItemForId(id)->clip->trackIndex, 2);
    f.host.stack.undo();
    EXPECT_EQ(startOf(*f.view, id), 1.0);
    // Leaves the clip at 3.0 on track 2, which the split relies on: 2 s cut in the middle puts the
    // right piece at 3.0 + 1.0 = 4.0.
    f.host.stack.redo();

    // Split: made first, then recorded; the left piece keeps the id.
    morvellan::ClipData whole = *f.view->clipItemForId(id)->clip;
    morvellan::ClipData left = whole, right = whole;
    left.clipLengthSeconds = 1.0;
    // Both pieces are copies of the whole clip, so the copied id is cleared here; otherwise the
    // right piece would claim the one the left keeps.
    right.id = 0;
    right.timelinePositionSeconds = 4.0;
    right.clipLengthSeconds = 1.0;
    // The whole clip has to go before the left piece is created, as both carry the same id.
    f.view->removeClipById(id);
    f.view->createClipFromData(left, false);
    const int rightId = f.view->createClipFromData(right, false)->clip->id;
    // The command must hold the id the view gave the right piece, since each redo has to bring it
    // back under that id for rightId to find it.
    right.id = rightId;
    f.host.stack.push(new SplitClipCommand(f.view.get(), whole, left, right));
    EXPECT_EQ(f.view->clips.size(), 2) << "the first redo did nothing";
    // The second round shows that a redo leaves the clips in a state the next undo can still find
    // and join: one clip of 2.0 s, then two of 1.0 s.
    for (int round = 0; round < 2; ++round) {
        f.host.stack.undo();
        ASSERT_EQ(f.view->clips.size(), 1);
        EXPECT_EQ(f.view->clipItemForId(id)->clip->clipLengthSeconds, 2.0);
        f.host.stack.redo();
        ASSERT_EQ(f.view->clips.size(), 2);
        EXPECT_EQ(f.view->clipItemForId(id)->clip->clipLengthSeconds, 1.0);
        EXPECT_EQ(startOf(*f.view, rightId), 4.0);
    }

    // Delete: pushing deletes; undo brings it back with its id.
    f.host.stack.push(new DeleteClipCommand(f.view.get(), *f.view->clipItemForId(rightId)->clip));
    EXPECT_EQ(f.view->clipItemForId(rightId), nullptr);
    f.host.stack.undo();
    EXPECT_EQ(startOf(*f.view, rightId), 4.0);

    // The delete is undone by now but still on the stack, so its text is listed as well.
    EXPECT_EQ(f.host.texts(), QStringList({ "Add Clip", "Move Clip", "Split Clip", "Delete Clip" }));
    // QUndoStack tries to merge a command into the one before it only when both have the same id
    // other than -1.
    for (int i = 0; i < f.host.stack.count(); ++i)
        EXPECT_EQ(f.host.stack.command(i)->id(), -1) << "no command merges";
}

TEST(TimelineCommands, MutingRecordsOneStepAndAnAlreadyMutedClipNone)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0.0, 1.0, 0);
    // A pending automatic unmute is set up so that the explicit mute can be seen to clear it.
    clip->mutedUntilInstrument = true;
    EXPECT_FALSE(f.view->setClipMuted(999, true));
    EXPECT_TRUE(f.view->setClipMuted(clip->id, true));
    EXPECT_TRUE(clip->isMuted);
    EXPECT_FALSE(clip->mutedUntilInstrument);
    // The result tells whether the clip exists, not whether it changed: id 999 gave false, while
    // this call gives true and adds no step.
    EXPECT_TRUE(f.view->setClipMuted(clip->id, true)) << "nothing to change, still true";
    EXPECT_EQ(f.host.texts(), QStringList({ "Mute Clip" }));
    f.host.stack.undo();
    EXPECT_FALSE(clip->isMuted);
    f.host.stack.redo();
    EXPECT_TRUE(clip->isMuted);
    EXPECT_TRUE(f.view->setClipMuted(clip->id, false));
    EXPECT_EQ(f.host.stack.text(1), QStringLiteral("Unmute Clip"));

    f.host.hasStack = false; // without a stack the change is made, unrecorded
    EXPECT_TRUE(f.view->setClipMuted(clip->id, true));
    EXPECT_TRUE(clip->isMuted);
    // Still the mute and the unmute from before; the last change left no third step.
    EXPECT_EQ(f.host.stack.count(), 2);
}

TEST(TimelineCommands, AGroupMoveRecordsEveryClipOnlyWhenOneMoved)
{
    Fixture f;
    QList<morvellan::ClipData*> five;
    for (int i = 0; i < 5; ++i)
        five.append(f.add(i * 2.0, 1.0, i));
    // Records every clip's item, start and track as they are now, which is what the commit
    // compares against; it must run before a clip is moved.
    auto begin = [&] {
        f.view->groupMove.clear();
        for (morvellan::ClipData* c : five)
            f.view->groupMove.append({ f.view->clipItemForId(c->id), c->timelinePositionSeconds, c->trackIndex });
    };

    begin();
    f.view->commitGroupMove();
    EXPECT_EQ(f.host.stack.count(), 0) << "ended where it began";
    EXPECT_TRUE(f.view->groupMove.isEmpty());

    begin();
    five[2]->timelinePositionSeconds = 7.5;
    f.view->commitGroupMove();
    ASSERT_EQ(f.host.stack.count(), 1);
    EXPECT_EQ(f.host.stack.text(0), QStringLiteral("Move Clips"));
    // All five clips become children although only the third moved, from 2 * 2.0 = 4.0 to 7.5.
    EXPECT_EQ(f.host.stack.command(0)->childCount(), 5);
    f.host.stack.undo();
    EXPECT_EQ(five[2]->timelinePositionSeconds, 4.0);
    f.host.stack.redo();
    EXPECT_EQ(five[2]->timelinePositionSeconds, 7.5);
}

TEST(TimelineCommands, CompEditsRecordOnlyARealChange)
{
    Fixture f;
    QSignalSpy takes(f.view.get(), &TimelineView::takesChanged);
    // Set outside begin and commit, so this is the unrecorded starting state.
    f.view->setCompRanges(2, { { 0.0, 1.0, 5 } });
    f.view->beginCompEdit(2);
    // The ends shift by 0.5 ms and 0.4 ms, too little to count as a change.
    f.view->setCompRanges(2, { { 0.0005, 1.0004, 5 } });
    f.view->commitCompEdit();
    EXPECT_EQ(f.host.stack.count(), 0) << "within 1 ms";
    f.view->beginCompEdit(2);
    f.view->setCompRanges(2, { { 0.0, 1.0, 5 }, { 1.0, 2.0, 6 }, { 3.0, 3.0005, 6 } });
    f.view->commitCompEdit();
    ASSERT_EQ(f.host.texts(), QStringList({ "Comp Takes" }));
    EXPECT_EQ(f.view->compSegments(2).size(), 2) << "a segment of 0.5 ms is dropped";
    f.host.stack.undo();
    EXPECT_EQ(f.view->compSegments(2).size(), 1);
    f.host.stack.redo();
    EXPECT_EQ(f.view->compSegments(2).size(), 2);
    // The spy has listened since before the first ranges were set, so a signal gained or lost in
    // setting, committing, undoing or redoing changes this total.
    EXPECT_EQ(takes.count(), 7);
    EXPECT_EQ(takes.last().at(0).toInt(), 2);
}

TEST(TimelineCommands, ATempoChangeIsOneMarkersEditThatMovesTheClips)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(2.0, 1.0, 0);
    const int id = f.view->addTempoChange(0.0, 60.0, 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(f.host.texts(), QStringList({ "Add Tempo Change" }));
    // At 60 a beat lasts 1 s, so 4.0 s is beat 4; the clip was on that beat at 2.0 s because the
    // view ran at 120 before.
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 4.0) << "the clip keeps its beat";
    EXPECT_EQ(f.view->addTempoChange(1e-7, 1000.0, 9), id) << "the same place: the same marker";
    // Out-of-range values are clamped: tempo 1000 becomes 999 and shape 9 becomes 3. Below, a
    // tempo that is not a number falls back to 120 and shape -1 becomes 0.
    EXPECT_EQ(f.view->markers().first().tempo, 999.0);
    EXPECT_EQ(f.view->markers().first().tempoShape, 3);
    f.view->addTempoChange(8.0, std::nan(""), -1);
    EXPECT_EQ(f.view->markers().last().tempo, 120.0);
    EXPECT_EQ(f.view->markers().last().tempoShape, 0);
    ASSERT_NE(f.view->tempoMarkerAt(9.0), nullptr);
    // Of the markers at 0 and 8, the later one governs 9.0.
    EXPECT_EQ(f.view->tempoMarkerAt(9.0)->id, 2);
    // Three undos for three calls: changing the existing marker in place was a step of its own.
    f.host.stack.undo();
    f.host.stack.undo();
    f.host.stack.undo();
    EXPECT_TRUE(f.view->markers().isEmpty());
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 2.0);

    // No song-tempo points: removing the song tempo does nothing.
    clip->followsSongTempo = true;
    f.view->removeSongTempo();
    // The index is checked rather than the count, because the undone steps are still on the stack;
    // a new step would move the index to 1.
    EXPECT_EQ(f.host.stack.index(), 0);
    EXPECT_TRUE(clip->followsSongTempo);
}

TEST(TimelineCommands, AResizeThatOnlyMovedTheStartIsAMoveInsideItsMacro)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(2.0, 1.0, 1);
    ClipItem* item = f.view->clipItemForId(clip->id);
    // These fields put the item in the state of an edge drag under way, with the clip as it was
    // beforehand, so the commit can be tested without mouse events.
    item->resizePending = true;
    item->edgeCopy = *clip;
    item->edgeCopyValid = true;
    item->edgeStartThen = 2.0;
    item->edgeLaneThen = 1;
    clip->timelinePositionSeconds = 1.5;
    item->commitResize(false);
    ASSERT_EQ(f.host.texts(), QStringList({ "Resize Clip" }));
    const QUndoCommand* macro = f.host.stack.command(0);
    // The length stayed at 1.0, so the macro holds the move from 2.0 to 1.5 and no second child
    // for other properties.
    ASSERT_EQ(macro->childCount(), 1);
    EXPECT_NE(dynamic_cast<const MoveClipCommand*>(macro->child(0)), nullptr);
    item->commitResize(false);
    EXPECT_EQ(f.host.stack.count(), 1) << "nothing pending";
    f.host.stack.undo();
    EXPECT_EQ(clip->timelinePositionSeconds, 2.0);
}

TEST(TimelineCommands, PropertyEditsSkipTheirFirstRedoAndPointEditsApplyOnPush)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0.0, 2.0, 0);
    const morvellan::ClipProps before = morvellan::ClipProps::capture(*clip);
    clip->gainDb = -3.0;
    const morvellan::ClipProps after = morvellan::ClipProps::capture(*clip);
    clip->gainDb = -9.0; // a later change the push must not undo
    // Three gains tell the cases apart: 0 before, -3 after and -9 now. A push that applied its
    // change would leave -3.
    f.host.stack.push(new ClipPropsCommand(f.view.get(), clip->id, before, after, QStringLiteral("Edit Clip")));
    EXPECT_EQ(clip->gainDb, -9.0) << "the first redo does nothing";
    f.host.stack.undo();
    EXPECT_EQ(clip->gainDb, 0.0);
    f.host.stack.redo();
    EXPECT_EQ(clip->gainDb, -3.0);

    // An edit that changes nothing leaves no step.
    editClipWithUndo(clip, f.view->clipItemForId(clip->id), f.view.get(), QStringLiteral("Edit Clip"), [] {}, false);
    editClipWithUndo(clip, f.view->clipItemForId(clip->id), f.view.get(), QStringLiteral("Edit Clip"),
                     [clip] { clip->pan = 0.5; }, false);
    // The props command and the pan edit; the empty edit before them added nothing.
    EXPECT_EQ(f.host.stack.count(), 2);

    Automation::Lane lane;
    lane.laneId = 4;
    lane.parentTrack = 0;
    lane.clips = { Automation::Clip { QStringLiteral("A"), 0.0, 2.0, { { 0.0, 0.2 } }, 0 } };
    ASSERT_TRUE(f.view->addAutomationLaneWithId(lane));
    EXPECT_FALSE(f.view->addAutomationLaneWithId(lane)) << "its id is taken";
    const QList<Automation::Point> drawn = { { 0.0, 0.2 }, { 1.0, 0.8 } };
    // Addresses clip 0 of lane 4 and carries the points from before and after, so undo can put the
    // single point back.
    f.host.stack.push(new AutomationPointsCommand(f.view.get(), 4, 0, lane.clips[0].points, drawn,
                                                  QStringLiteral("Draw Automation")));
    EXPECT_EQ(f.view->laneForId(4)->clips[0].points, drawn) << "pushing draws";
    f.host.stack.undo();
    EXPECT_EQ(f.view->laneForId(4)->clips[0].points.size(), 1);
    // A clip index the lane does not have changes nothing.
    f.host.stack.push(new AutomationPointsCommand(f.view.get(), 4, 3, {}, drawn, QStringLiteral("Draw Automation")));
    // Index 3 lies past the lane's only clip, and the push must not extend the list to reach it.
    EXPECT_EQ(f.view->laneForId(4)->clips.size(), 1);
}
