// The view's small setters kept with the frame: snap, steps per bar, the
// empty-area hint, folders and lane kinds, and the loop and punch regions.
#include "TimelineTestSupport.h"

#include "ui/timeline/TrackTree.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tltest::Fixture;

TEST(FrameSetters, SnapStepsAndTheEmptyHint)
{
    Fixture f;
    f.view->setSnapMode(1);
    EXPECT_EQ(f.view->snapMode(), 1);
    struct Steps { int asked, stored; };
    for (const Steps s : { Steps { 0, 1 }, Steps { 1, 1 }, Steps { -4, 1 }, Steps { 12, 12 }, Steps { 16, 16 } }) {
        f.view->setStepsPerBar(s.asked);
        EXPECT_EQ(f.view->stepsPerBar(), s.stored) << s.asked;
    }
    f.view->setSnapEnabled(false);
    EXPECT_FALSE(f.view->snapEnabled());

    f.view->setEmptyDropHint(QStringLiteral("Drop a loop or an audio, MIDI or video file"), [] { return 3; });
    ASSERT_TRUE(f.view->emptyDropTrack());
    EXPECT_EQ(f.view->emptyDropTrack()(), 3);
    // The same text with a new function keeps the text and takes the function.
    f.view->setEmptyDropHint(QStringLiteral("Drop a loop or an audio, MIDI or video file"), [] { return 5; });
    EXPECT_EQ(f.view->emptyDropTrack()(), 5);
    f.view->setEmptyDropHint(QString(), nullptr);
    EXPECT_TRUE(f.view->emptyDropHint().isEmpty());
    EXPECT_FALSE(f.view->emptyDropTrack());
    EXPECT_FALSE(f.view->emptyHintHighlighted());
}

TEST(FrameSetters, LaneKindsRepairTheTree)
{
    auto tree = [](int n) {
        TrackTree t;
        t.setTrackCount(n);
        return t;
    };
    // A top-level folder with two children turned into a VCA: all three at the top.
    TrackTree a = tree(4);
    a.kinds[0] = TrackTree::Folder;
    a.parents[1] = a.parents[2] = 0;
    a.rebuildOrder();
    a.setKind(0, TrackTree::Vca);
    EXPECT_EQ(a.parents[0], -1);
    EXPECT_EQ(a.parents[1], -1);
    EXPECT_EQ(a.parents[2], -1);
    // A folder inside a folder turned ordinary: its children move to the outer one.
    TrackTree b = tree(4);
    b.kinds[0] = b.kinds[1] = TrackTree::Folder;
    b.parents[1] = 0;
    b.parents[2] = b.parents[3] = 1;
    b.rebuildOrder();
    b.setKind(1, TrackTree::Ordinary);
    EXPECT_EQ(b.parents[2], 0);
    EXPECT_EQ(b.parents[3], 0);
    EXPECT_EQ(b.parents[1], 0);
    // A track owning take lanes turned into a group releases them.
    TrackTree c = tree(3);
    c.kinds[1] = c.kinds[2] = TrackTree::TakeLane;
    c.parents[1] = c.parents[2] = 0;
    c.rebuildOrder();
    c.setKind(0, TrackTree::Folder);
    EXPECT_EQ(c.kinds[1], TrackTree::Ordinary);
    EXPECT_EQ(c.parents[2], -1);
    // A VCA turned ordinary forgets the tracks it controlled; the same kind again changes nothing.
    TrackTree d = tree(3);
    d.setKind(0, TrackTree::Vca);
    d.vcaMembers[0] = { 1, 2 };
    d.setKind(0, TrackTree::Vca);
    EXPECT_EQ(d.vcaMembers[0].size(), 2);
    d.setKind(0, TrackTree::Ordinary);
    EXPECT_TRUE(d.vcaMembers[0].isEmpty());
    d.setKind(7, TrackTree::Folder); // outside the tree
}

TEST(FrameSetters, OnlyAFolderCollapses)
{
    Fixture f;
    f.view->setTrackCount(4);
    ASSERT_TRUE(f.view->setTrackKind(0, TrackTree::Folder));
    ASSERT_TRUE(f.view->setTrackKind(2, TrackTree::Vca));
    QSignalSpy shown(f.view.get(), &TimelineView::trackVisibilityChanged);
    f.view->setFolderCollapsed(1, true);
    f.view->setFolderCollapsed(2, true);
    f.view->setFolderCollapsed(9, true);
    EXPECT_EQ(shown.size(), 0);
    f.view->setFolderCollapsed(0, true);
    f.view->setFolderCollapsed(0, true);
    EXPECT_EQ(shown.size(), 1);
}

TEST(FrameSetters, LoopAndPunchRegions)
{
    Fixture f;
    QSignalSpy loop(f.view.get(), &TimelineView::loopRegionChanged);
    QSignalSpy punch(f.view.get(), &TimelineView::punchRegionChanged);
    struct Range { double a, b, start, end; };
    for (const Range r : { Range { 8, 2, 2, 8 }, Range { -3, 1, 0, 1 }, Range { 10, 12, 10, 12 } }) {
        f.view->setLoopRange(r.a, r.b);
        EXPECT_EQ(f.view->loopStartSeconds(), r.start);
        EXPECT_EQ(f.view->loopEndSeconds(), r.end);
        f.view->setPunchRange(r.a, r.b);
        EXPECT_EQ(f.view->punchInSeconds(), r.start);
        EXPECT_EQ(f.view->punchOutSeconds(), r.end);
    }
    EXPECT_EQ(loop.size(), 3);
    EXPECT_EQ(punch.size(), 3);
    f.view->setLoopRange(10, 12);
    f.view->setLoopRange(10 + 1e-15, 12);
    f.view->setPunchRange(10 + 1e-15, 12);
    EXPECT_EQ(loop.size(), 3);
    EXPECT_EQ(punch.size(), 3);
    // Switching on an empty loop is allowed; the flag leaves the range alone.
    f.view->clearLoop();
    f.view->setLoopEnabled(true);
    EXPECT_TRUE(f.view->loopEnabled());
    EXPECT_EQ(f.view->loopEndSeconds(), 0.0);
    f.view->setPunchEnabled(true);
    f.view->setPunchEnabled(true);
    EXPECT_TRUE(f.view->punchEnabled());
    EXPECT_EQ(punch.size(), 4);
}

TEST(FrameSetters, ATrackCountChangeDropsLanesWithoutARow)
{
    Fixture f;
    f.view->setTrackCount(4);
    auto lane = [](int id, int track) {
        Automation::Lane l;
        l.laneId = id;
        l.parentTrack = track;
        l.name = QStringLiteral("Lane %1").arg(id);
        return l;
    };
    f.view->automationLanes = { lane(7, 3), lane(0, 0), lane(5, 1), lane(9, 2), lane(6, 0) };
    f.view->trackRows.addAutomationRow(3, 7, true);
    f.view->trackRows.addAutomationRow(1, 5, false); // a hidden row still keeps its lane
    f.view->trackRows.addAutomationRow(0, 6, true);
    f.view->trackRows.removeAutomationRow(6);
    // Track 3 goes with its row: lane 7 too; id 0 and the row-less lanes 9 and 6 go as well.
    f.view->setTrackCount(3);
    QList<int> kept;
    for (const Automation::Lane& l : f.view->automationLanes)
        kept << l.laneId;
    EXPECT_EQ(kept, QList<int>({ 5 }));
}

TEST(FrameSetters, TheSetHintIsDrawnAndLightsUnderADrag)
{
    Fixture f;
    f.view->show();
    QApplication::processEvents();
    f.view->setMediaDragActive(true); // the hints are made at the first update
    f.view->setMediaDragActive(false);
    ASSERT_TRUE(f.view->dropHintShown());
    const QString simple = QStringLiteral("Drop a loop or an audio, MIDI or video file");
    auto shownText = [&] {
        for (QGraphicsItem* item : f.view->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible()
                && text->toPlainText().startsWith(QStringLiteral("Drop")))
                return std::pair(text->toPlainText(), text->opacity());
        return std::pair(QString(), 0.0);
    };
    EXPECT_EQ(shownText().first, QStringLiteral("Drop audio files here"));
    f.view->setEmptyDropHint(simple, [] { return 2; });
    EXPECT_EQ(shownText(), std::pair(simple, 0.5));
    // A drag over the empty arrangement keeps the set hint up, lit.
    f.view->setMediaDragActive(true);
    EXPECT_TRUE(f.view->emptyHintHighlighted());
    EXPECT_EQ(shownText(), std::pair(simple, 0.95));
    f.view->setMediaDragActive(false);
    EXPECT_FALSE(f.view->emptyHintHighlighted());
    f.view->setEmptyDropHint(QString(), nullptr);
    EXPECT_EQ(shownText().first, QStringLiteral("Drop audio files here"));
    // Without a set hint a drag hides the plain one, as before.
    f.view->setMediaDragActive(true);
    EXPECT_FALSE(f.view->dropHintShown());
    EXPECT_FALSE(f.view->emptyHintHighlighted());
    f.view->setMediaDragActive(false);
    f.add(1.0, 1.0);
    EXPECT_FALSE(f.view->dropHintShown());
}
