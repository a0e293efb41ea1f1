// The timeline's clipboard, deletion with crossfade clean-up, splits, carving,
// the grid floor, comp clips and flattening; every edit through undo and redo.
#include "TimelineTestSupport.h"

#include "ui/theme/UiPrefs.h"
#include "ui/timeline/ClipItem.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QKeyEvent>

#include <gtest/gtest.h>

using tltest::Fixture;

namespace {

void select(Fixture& f, std::initializer_list<morvellan::ClipData*> clips)
{
    // Earlier selections are dropped first, so exactly the given clips end up selected. Each must
    // have an item in this view, as the lookup result is used unchecked.
    f.view->scene()->clearSelection();
    for (morvellan::ClipData* c : clips)
        f.view->clipItemForId(c->id)->setSelected(true);
}

/** (start, lane) of every clip in the view, sorted. */
QList<std::pair<double, int>> placements(const TimelineView& view)
{
    QList<std::pair<double, int>> out;
    for (const morvellan::ClipData* c : view.clips)
        out.append({ c->timelinePositionSeconds, c->trackIndex });
    // Sorted by start and then by lane, so the expected lists do not depend on the order in which
    // the view holds its clips.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

TEST(ClipClipboard, PastesRelativeToTheEarliestClipAndTheTopmostLane)
{
    Fixture f;
    morvellan::ClipData* a = f.add(4.0, 1.0, 2);
    morvellan::ClipData* b = f.add(6.0, 1.0, 3);
    // The later clip is selected first on purpose: the clipboard must order by start and not by
    // selection.
    select(f, { b, a });
    f.view->copySelection();
    EXPECT_EQ(f.host.statuses.last(), "Copied 2 clip(s)");
    ASSERT_EQ(f.view->clipboard().size(), 2);
    EXPECT_EQ(f.view->clipboard().first().timelinePositionSeconds, 4.0) << "ordered by start";

    f.view->pasteClipsAt(10.0, 0);
    EXPECT_EQ(f.host.statuses.last(), "Pasted 2 clip(s)");
    using P = QList<std::pair<double, int>>;
    // The earliest start is 4 s and the topmost lane 2. Pasting at 10 s on lane 0 moves both clips
    // 6 s later and 2 lanes up: 4 s on lane 2 becomes 10 s on lane 0, and 6 s on lane 3 becomes 12
    // s on lane 1.
    EXPECT_EQ(placements(*f.view), P({ { 4.0, 2 }, { 6.0, 3 }, { 10.0, 0 }, { 12.0, 1 } }));
    EXPECT_EQ(f.host.texts(), QStringList { "Paste Clips" });
    EXPECT_EQ(f.host.stack.command(0)->childCount(), 2);

    // At the playhead (none: 0 s) each keeps its lane; a negative time pastes at 0.
    f.view->pasteAtPlayhead();
    // Lane -1 asks for the clips' own lanes, and -5 s counts as 0, so this puts down the same
    // places as the paste before it.
    f.view->pasteClipsAt(-5.0, -1);
    EXPECT_EQ(placements(*f.view), P({ { 0.0, 2 }, { 0.0, 2 }, { 2.0, 3 }, { 2.0, 3 }, { 4.0, 2 }, { 6.0, 3 },
                                       { 10.0, 0 }, { 12.0, 1 } }));
    for (int i = 0; i < 3; ++i)
        f.host.stack.undo();
    EXPECT_EQ(f.view->clips.size(), 2);
    // Three undos took back three pastes, and one redo brings back the oldest, the one at 10 s.
    f.host.stack.redo();
    EXPECT_EQ(placements(*f.view), P({ { 4.0, 2 }, { 6.0, 3 }, { 10.0, 0 }, { 12.0, 1 } }));

    // Copying nothing keeps the clipboard and says nothing.
    f.view->scene()->clearSelection();
    const int said = int(f.host.statuses.size());
    f.view->copySelection();
    EXPECT_EQ(f.host.statuses.size(), said);
    EXPECT_EQ(f.view->clipboard().size(), 2);
}

TEST(ClipClipboard, PastingOntoAFolderGoesToTheNextTrackBelow)
{
    Fixture f;
    f.view->setTrackCount(4);
    f.view->setTrackKind(1, TrackTree::Folder);
    morvellan::ClipData* a = f.add(0.0, 1.0, 0);
    select(f, { a });
    f.view->copySelection();
    f.view->pasteClipsAt(3.0, 1);
    ASSERT_EQ(f.view->clips.size(), 2);
    // Lane 1 is a folder and cannot hold the clip, so it lands on lane 2.
    EXPECT_EQ(f.view->clips.last()->trackIndex, 2);
}

TEST(ClipClipboard, DeletingTwoClipsIsOneStepAndClearsTheSurvivorsAutomaticFade)
{
    Fixture f;
    morvellan::ClipData* a = f.add(0.0, 4.0, 0);
    morvellan::ClipData* b = f.add(3.0, 4.0, 0);
    morvellan::ClipData* c = f.add(0.0, 2.0, 5);
    // The first clip ends at 4 s and the second starts at 3 s, so they cross over for 1 s. The
    // third is on a lane of its own and gets no fade.
    f.view->autoCrossfade(b);
    ASSERT_TRUE(a->fadeOutAuto);
    // After undo and redo the clips are looked up by id, so the check does not lean on pointers to
    // clips that were deleted in between.
    const int ida = a->id, idb = b->id, idc = c->id;

    select(f, { b, c });
    f.view->deleteSelectedClips();
    ASSERT_EQ(f.host.texts(), QStringList { "Delete Clips" });
    const QUndoCommand* step = f.host.stack.command(0);
    ASSERT_EQ(step->childCount(), 2);
    EXPECT_EQ(step->child(0)->text(), "Delete Clip");
    EXPECT_EQ(step->child(1)->text(), "Delete Clip");
    EXPECT_EQ(a->fadeOutSeconds, 0.0) << "the survivor's automatic fade went with its partner";
    EXPECT_FALSE(a->fadeOutAuto);

    f.host.stack.undo();
    ASSERT_NE(f.view->clipItemForId(idb), nullptr);
    ASSERT_NE(f.view->clipItemForId(idc), nullptr);
    // The fade of the surviving clip has to return together with its partner, with the old 1 s and
    // still marked automatic. The delete step therefore has to remember a change to a clip it did
    // not delete.
    EXPECT_NEAR(f.view->clipItemForId(ida)->clip->fadeOutSeconds, 1.0, 1e-9);
    EXPECT_TRUE(f.view->clipItemForId(ida)->clip->fadeOutAuto);
    f.host.stack.redo();
    EXPECT_EQ(f.view->clipItemForId(idb), nullptr);
    EXPECT_EQ(f.view->clipItemForId(ida)->clip->fadeOutSeconds, 0.0);
}

TEST(ClipClipboard, KeysCopyCutPasteAndDelete)
{
    Fixture f;
    morvellan::ClipData* a = f.add(1.0, 1.0, 0);
    select(f, { a });
    auto key = [&f](QKeySequence::StandardKey which) {
        // The key comes from the platform's own binding for the action, and its first combination
        // is used. The event goes straight to the view, so no window needs the focus.
        const QKeySequence seq(which);
        QKeyEvent press(QEvent::KeyPress, seq[0].key(), seq[0].keyboardModifiers());
        QApplication::sendEvent(f.view.get(), &press);
    };
    key(QKeySequence::Cut);
    EXPECT_TRUE(f.view->clips.isEmpty());
    key(QKeySequence::Paste);
    ASSERT_EQ(f.view->clips.size(), 1);
    EXPECT_EQ(f.view->clips.first()->timelinePositionSeconds, 0.0) << "at the playhead";
    key(QKeySequence::Copy);
    // Nothing selects the pasted clip here, so copying and deleting it work only if the paste left
    // it selected.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(f.view.get(), &del);
    EXPECT_TRUE(f.view->clips.isEmpty());
    // Copying changes no clip and leaves no undo step, hence three texts for four keys.
    EXPECT_EQ(f.host.texts(), QStringList({ "Delete Clip", "Add Clip", "Delete Clip" }));
}

TEST(ClipSplits, ATooShortPieceIsRefusedAndExplainedOnlyWhenSnapping)
{
    const QString said = "Cut snapped to the clip's edge - switch the magnet off to cut here";
    for (const bool snap : { true, false }) {
        Fixture f;
        f.view->setSnapEnabled(snap);
        // The bool counts as 1 or 0, so the division is 7 - 6 = 1 with snapping and 7 without.
        f.view->setSnapDivision(7 - 6 * snap); // Beat when snapping
        morvellan::ClipData* c = f.add(0.0, 1.0, 0);
        ClipItem* item = f.view->clipItemForId(c->id);
        // Both cuts would leave a piece of 0.02 s, one on the left and the other on the right.
        EXPECT_FALSE(f.view->audioSplitAt(item, 0.02));
        EXPECT_FALSE(f.view->audioSplitAt(item, 0.98));
        f.view->cutClipAt(item, 1.0); // 0.02 s; a beat snaps it to the start
        EXPECT_EQ(f.view->clips.size(), 1);
        // The direct splits above are refused silently; the message comes from the cut at a pixel,
        // and just when snapping moved it to the clip's edge.
        EXPECT_EQ(f.host.statuses.contains(said), snap);
        EXPECT_EQ(f.host.stack.count(), 0);
    }
}

TEST(ClipSplits, SplittingKeepsTheSoundInPlaceAlsoReversed)
{
    // Audio not decoded yet keeps its offsets too; decoded audio gets windows that fit the pieces.
    struct Case { bool reversed, decoded; double leftOffset, rightOffset; };
    // The window starts at source second 1 and the cut is 2 s in. Played forwards, the left piece
    // keeps 1 and the right starts at 1 + 2 = 3. Played backwards, the left piece sounds the later
    // half of the source, so the two starts change places.
    for (const Case c : { Case { false, false, 1.0, 3.0 }, Case { true, false, 3.0, 1.0 }, Case { false, true, 1.0, 3.0 },
                          Case { true, true, 3.0, 1.0 } }) {
        Fixture f;
        morvellan::ClipData* clip = f.add(0.0, 4.0, 0);
        clip->sourceWindowStartSeconds = 1.0;
        clip->reversed = c.reversed;
        if (c.decoded) {
            clip->channels = 1;
            clip->sampleRate = 1000;
            // 8000 samples at 1000 Hz are 8 s, so the 4 s from source second 1 on lie well inside
            // the audio and no window gets cut short.
            clip->sourceAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(8000, 0.1f));
        }
        const int id = clip->id;
        ASSERT_TRUE(f.view->audioSplitAt(f.view->clipItemForId(id), 2.0));
        ASSERT_EQ(f.view->clips.size(), 2);
        morvellan::ClipData* right = f.view->clips.last();
        EXPECT_NEAR(clip->sourceWindowStartSeconds, c.leftOffset, 1e-9) << c.reversed;
        EXPECT_NEAR(right->sourceWindowStartSeconds, c.rightOffset, 1e-9) << c.reversed;
        EXPECT_NEAR(right->timelinePositionSeconds, 2.0, 1e-9);
        if (c.decoded) {
            // Each half also gets a window of its own length. Without it a reversed piece would be
            // turned around over too much source and start in the wrong place.
            EXPECT_NEAR(clip->sourceWindowSeconds, 2.0, 1e-9);
            EXPECT_NEAR(right->sourceWindowSeconds, 2.0, 1e-9);
        }
        EXPECT_EQ(f.host.texts(), QStringList { "Split Clip" });
        f.host.stack.undo();
        ASSERT_EQ(f.view->clips.size(), 1);
        EXPECT_NEAR(f.view->clipItemForId(id)->clip->clipLengthSeconds, 4.0, 1e-9);
        EXPECT_NEAR(f.view->clipItemForId(id)->clip->sourceWindowStartSeconds, 1.0, 1e-9);
        f.host.stack.redo();
        EXPECT_EQ(f.view->clips.size(), 2);
    }
}

TEST(ClipSplits, APatternCutAtOneAndAHalfBeatsGivesSixAndTwoSteps)
{
    Fixture f;
    f.view->setSnapEnabled(false);
    morvellan::ClipData* p = f.add(0.0, 1.0, 0, 0, QStringLiteral("pattern"));
    p->patternBeats = 2.0;
    p->patternSteps = 8;
    p->patternOffsetSteps = 4.0;
    // The clip plays 2 beats in 1 s, so 0.75 s is beat 1.5. With 8 steps over 2 beats a beat has 4
    // steps: 1.5 * 4 = 6 on the left and 2 on the right. Snapping is off, or the cut could move to
    // a grid line.
    f.view->cutClipAt(f.view->clipItemForId(p->id), 0.75 / f.view->secondsPerPixel());
    ASSERT_EQ(f.view->clips.size(), 2);
    morvellan::ClipData* right = f.view->clips.last();
    EXPECT_NEAR(p->patternBeats, 1.5, 1e-9);
    EXPECT_EQ(p->patternSteps, 6);
    EXPECT_NEAR(right->patternBeats, 0.5, 1e-9);
    EXPECT_EQ(right->patternSteps, 2);
    EXPECT_NEAR(right->patternOffsetSteps, 10.0, 1e-9) << "the left piece's 4 plus 6";
    // Both pieces are marked as having a fixed length, since they no longer span the pattern's
    // original 2 beats.
    EXPECT_TRUE(p->patternLengthLocked && right->patternLengthLocked);
    f.host.stack.undo();
    EXPECT_EQ(f.view->clips.size(), 1);
    EXPECT_NEAR(f.view->clips.first()->patternBeats, 2.0, 1e-9);
}

TEST(ClipSplits, CarvingARangeLeavesBothSidesAlsoReversed)
{
    struct Case { bool reversed; double leftOffset, rightOffset; };
    for (const Case c : { Case { false, 0.0, 3.0 }, Case { true, 3.0, 0.0 } }) {
        Fixture f;
        morvellan::ClipData* clip = f.add(0.0, 5.0, 1);
        clip->reversed = c.reversed;
        f.add(2.2, 0.5, 1); // inside the range: removed
        QList<morvellan::ClipData> removed, added;
        // Two clips are touched: the long one is opened up and the short one goes. The removed
        // list holds both, and the added list the pieces at 0 to 2 s and 3 to 5 s, even though the
        // left piece is the old clip object made shorter.
        EXPECT_EQ(f.view->carveRegion(1, 2.0, 3.0, &removed, &added), 2);
        EXPECT_EQ(removed.size(), 2);
        ASSERT_EQ(added.size(), 2);
        ASSERT_EQ(f.view->clips.size(), 2);
        const morvellan::ClipData* after = f.view->clips.last();
        EXPECT_NEAR(clip->clipLengthSeconds, 2.0, 1e-9);
        EXPECT_NEAR(after->timelinePositionSeconds, 3.0, 1e-9);
        EXPECT_NEAR(after->clipLengthSeconds, 2.0, 1e-9);
        // Played backwards, the left piece holds the end of the source, from 5 - 2 = 3 s on, and
        // the right piece its first 2 s.
        EXPECT_NEAR(clip->sourceWindowStartSeconds, c.leftOffset, 1e-9) << c.reversed;
        EXPECT_NEAR(after->sourceWindowStartSeconds, c.rightOffset, 1e-9) << c.reversed;
    }
}

TEST(ClipSplits, FloorToGridFindsTheCellUnderThePointer)
{
    Fixture f;
    // It always goes down to the start of the cell, even when the next line is nearer: 3.9 gives
    // 3.5 and not 4.0.
    EXPECT_NEAR(f.view->floorToGrid(3.9), 3.5, 1e-9) << "beats of 0.5 s";
    f.view->setSnapDivision(0);
    EXPECT_NEAR(f.view->floorToGrid(3.9), 2.0, 1e-9) << "bars of 2 s";
    f.view->setSnapEnabled(false);
    EXPECT_EQ(f.view->floorToGrid(3.9), 3.9);
}

TEST(ClipCrossfades, TheOverlapIsCappedAtHalfTheShorterClip)
{
    Fixture f;
    struct Case { double aLen, bStart, bLen, expected; };
    // An overlap of 3 s is asked for in both cases. The shorter clip is 1 s in the first, so 0.5 s
    // is left, and 4 s in the second, so 2 s. The cap keeps a clip's fade from passing its middle.
    for (const Case c : { Case { 1.0, -2.0, 4.0, 0.5 }, Case { 4.0, 1.0, 8.0, 2.0 } }) {
        morvellan::ClipData a, b;
        a.clipLengthSeconds = c.aLen;
        b.timelinePositionSeconds = c.bStart;
        b.clipLengthSeconds = c.bLen;
        EXPECT_NEAR(f.view->makeCrossfade(&a, &b, 3.0), c.expected, 1e-9);
        EXPECT_NEAR(a.fadeOutSeconds, c.expected, 1e-9);
        EXPECT_NEAR(b.fadeInSeconds, c.expected, 1e-9);
    }
}

TEST(CompClips, JoinedSegmentsOverlapByTwentyMillisecondsWithACrossfade)
{
    Fixture f;
    f.setTakeLanes(4, { 1, 2 });
    morvellan::ClipData* takeA = f.add(0.0, 4.0, 1);
    morvellan::ClipData* takeB = f.add(0.0, 4.0, 2);
    // A different window start tells the two takes apart: a comp clip cut from this one has its
    // source offset near 10 s and not near 0.
    takeB->sourceWindowStartSeconds = 10.0;
    f.add(0.0, 4.0, 2, 0, QStringLiteral("pattern")); // never a comp clip

    f.view->setCompRanges(0, { { 0.0, 2.0, 1 }, { 2.0, 4.0, 2 } });
    QList<morvellan::ClipData*> comps;
    for (morvellan::ClipData* c : f.view->clips)
        if (f.view->isCompClip(c))
            comps.append(c);
    ASSERT_EQ(comps.size(), 2);
    std::sort(comps.begin(), comps.end(),
              [](auto* x, auto* y) { return x->timelinePositionSeconds < y->timelinePositionSeconds; });
    EXPECT_NEAR(comps[0]->timelinePositionSeconds, 0.0, 1e-9);
    // Each side reaches 0.01 s past the shared edge at 2 s. The first clip runs from 0 to 2.01 and
    // the second from 1.99 to 4, and the 0.02 s between is the crossfade. The outer ends at 0 and
    // 4 s are not moved.
    EXPECT_NEAR(comps[0]->clipLengthSeconds, 2.01, 1e-9);
    EXPECT_NEAR(comps[1]->timelinePositionSeconds, 1.99, 1e-9);
    EXPECT_NEAR(comps[1]->clipLengthSeconds, 2.01, 1e-9);
    // The earlier start moves the source along with it, 10 + 1.99 = 11.99, or the take would sound
    // 0.01 s late.
    EXPECT_NEAR(comps[1]->sourceWindowStartSeconds, 11.99, 1e-9);
    EXPECT_NEAR(comps[0]->fadeOutSeconds, 0.02, 1e-9);
    EXPECT_NEAR(comps[1]->fadeInSeconds, 0.02, 1e-9);
    EXPECT_TRUE(comps[0]->fadeOutAuto && comps[1]->fadeInAuto);
    // Comp clips are derived and carry id 0, so they cannot be found by id; the take behind one is
    // found through compSourceOf.
    EXPECT_EQ(comps[0]->id, 0);
    EXPECT_EQ(f.view->compSourceOf(comps[1]), takeB->id);
    EXPECT_EQ(comps[0]->trackIndex, 0);

    // A rebuild gives the same again; flattening keeps the sound and clears the takes.
    f.view->rebuildCompClips(0);
    int count = 0;
    for (morvellan::ClipData* c : f.view->clips)
        count += f.view->isCompClip(c);
    EXPECT_EQ(count, 2);
    // The derived clips become ordinary clips on the owner's lane with their crossfade kept, and
    // the take lanes are emptied, the pattern clip on lane 2 included.
    f.view->flattenComp(0);
    QList<std::pair<double, double>> owner;
    for (morvellan::ClipData* c : f.view->clips) {
        EXPECT_FALSE(f.view->isCompClip(c));
        EXPECT_NE(c->trackIndex, 1);
        EXPECT_NE(c->trackIndex, 2);
        if (c->trackIndex == 0)
            owner.append({ c->timelinePositionSeconds, c->fadeInSeconds });
    }
    std::sort(owner.begin(), owner.end());
    ASSERT_EQ(owner.size(), 2);
    EXPECT_NEAR(owner[1].first, 1.99, 1e-9);
    EXPECT_NEAR(owner[1].second, 0.02, 1e-9);
    EXPECT_NE(f.view->tree.kind(1), TrackTree::TakeLane);
    (void)takeA;
}

TEST(CompClips, SegmentsWithAGapAreNotWidened)
{
    Fixture f;
    f.view->setTrackCount(3);
    f.view->tree.setKind(1, TrackTree::TakeLane);
    f.view->tree.parents[1] = 0;
    // The parent was written straight into the tree, so the order derived from it has to be built
    // again before the comp is made.
    f.view->tree.rebuildOrder();
    f.add(0.0, 4.0, 1);
    f.view->setCompRanges(0, { { 0.0, 1.0, 1 }, { 1.5, 3.0, 1 } });
    QList<morvellan::ClipData*> comps;
    for (morvellan::ClipData* c : f.view->clips)
        if (f.view->isCompClip(c))
            comps.append(c);
    ASSERT_EQ(comps.size(), 2);
    for (morvellan::ClipData* c : comps) {
        EXPECT_EQ(c->fadeInSeconds, 0.0);
        EXPECT_EQ(c->fadeOutSeconds, 0.0);
    }
    // 1 s and 1.5 s add up to 2.5 s. Widening both edges at the gap would give 2.52 s and play
    // takes where the comp has silence.
    EXPECT_NEAR(comps[0]->clipLengthSeconds + comps[1]->clipLengthSeconds, 2.5, 1e-9);
}

TEST(ClipClipboard, ARemovedClipLeavesAGhostThatFadesOutWithAnimationsOn)
{
    Fixture f;
    morvellan::ClipData* a = f.add(1.0, 2.0, 0);
    // Read before the deletion, because the item is gone afterwards and the ghost has to stand
    // exactly where it was.
    const QRectF where = f.view->clipItemForId(a->id)->sceneBoundingRect();
    f.view->deleteClip(f.view->clipItemForId(a->id));
    // The setting belongs to the program's preferences and may be off where the test runs; then no
    // ghost may be left behind at all.
    if (!uiprefs::current().animatePanels) {
        EXPECT_TRUE(f.view->removalGhosts().isEmpty());
        return;
    }
    ASSERT_EQ(f.view->removalGhosts().size(), 1);
    EXPECT_EQ(f.view->removalGhosts().first().rect, where);
    int ticks = 0;
    // The limit of 100 turns a ghost that never goes away into a failed count instead of an
    // endless loop.
    while (!f.view->removalGhosts().isEmpty() && ticks < 100) {
        f.view->stepDissolves();
        ++ticks;
    }
    EXPECT_EQ(ticks, 12) << "about 0.19 s at 16 ms";
}
