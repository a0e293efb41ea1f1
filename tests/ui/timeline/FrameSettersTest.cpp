// The view's small setters kept with the frame: snap, steps per bar, the
// empty-area hint, folders and lane kinds, and the loop and punch regions.
#include "TimelineTestSupport.h"

#include "ui/timeline/TrackTree.h"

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
