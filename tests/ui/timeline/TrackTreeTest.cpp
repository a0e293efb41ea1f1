// The track tree and the timeline rows: sibling keys of new tracks, folder
// depth, moving tracks, take lanes and finding the row at a y.
#include "ui/timeline/TimelineRows.h"
#include "ui/timeline/TrackTree.h"

#include <gtest/gtest.h>

namespace {

/** Tracks 0..count-1; folders as (folder, children) pairs. */
TrackTree treeOf(int count, const QList<QPair<int, QList<int>>>& folders = {})
{
    TrackTree t;
    t.setTrackCount(count);
    for (const auto& [folder, children] : folders) {
        t.kinds[folder] = TrackTree::Folder;
        for (int c : children)
            t.parents[c] = folder;
    }
    // The lists were written directly, so the display order is still the one from setTrackCount.
    t.rebuildOrder();
    return t;
}

} // namespace

TEST(TrackTree, NewTracksSortAfterTheKeptOnesAndShrinkingFreesChildren)
{
    TrackTree t = treeOf(16);
    // New tracks get the largest key plus one, not their index: with 20 as the largest, 16 and 17
    // get 21 and 22.
    t.siblingKeys[3] = 20;
    t.setTrackCount(18);
    EXPECT_EQ(t.siblingKeys[16], 21);
    EXPECT_EQ(t.siblingKeys[17], 22);
    EXPECT_EQ(t.displayOrder.mid(15), QList<int>({ 3, 16, 17 })) << "key 20 sorts after the other old tracks";

    TrackTree s = treeOf(8, { { 5, { 1, 2 } } });
    s.kinds[0] = TrackTree::Vca;
    s.vcaMembers[0] = { 1, 6, 7 };
    // Folder 5 disappears, so its children 1 and 2 move to the top level, and the VCA loses
    // members 6 and 7, which no longer exist.
    s.setTrackCount(4);
    EXPECT_EQ(s.parents, QList<int>({ -1, -1, -1, -1 }));
    EXPECT_EQ(s.vcaMembers[0], QList<int>({ 1 }));

    // The count is held at 128 tracks.
    t.setTrackCount(500);
    EXPECT_EQ(t.count(), 128);
}

TEST(TrackTree, FoldersNestAtMostThreeDeep)
{
    // 0 > 1 > 2 > 3: three folder ancestors above track 3.
    TrackTree t = treeOf(8, { { 0, { 1 } }, { 1, { 2 } }, { 2, { 3 } } });
    EXPECT_EQ(t.folderDepth(3), 3);
    // Height counts the levels below a track, the counterpart of the depth above it. The move
    // check adds the two.
    EXPECT_EQ(t.subtreeHeight(0), 3);
    // Folder 4 holding track 5, into folder 2 (two deep): 2 + 1 + 1 > 3; into folder 1: 1 + 1 + 1.
    t.kinds[4] = TrackTree::Folder;
    t.parents[5] = 4;
    t.rebuildOrder();
    EXPECT_FALSE(t.canMoveIntoFolder(4, 2));
    EXPECT_TRUE(t.canMoveIntoFolder(4, 1));

    struct Case {
        const char* what;
        int track, folder;
        bool allowed;
    };
    t.kinds[6] = TrackTree::TakenOut;
    t.kinds[7] = TrackTree::Vca;
    // A move into the folder that already holds the track is refused too, just like one that would
    // form a loop.
    const Case cases[] = {
        { "a plain track into a two-deep folder", 5, 2, true }, // 2 + 1 + 0 = 3
        { "a taken-out track", 6, 0, false },
        { "a VCA track", 7, 0, false },
        { "into its own parent", 1, 0, false },
        { "a folder into its own child", 0, 1, false },
        { "into a track that is no folder", 5, 6, false },
        { "outside the tree", 5, 40, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.canMoveIntoFolder(c.track, c.folder), c.allowed) << c.what;
}

TEST(TrackTree, MoveBeforeRefusesItselfAndItsOwnDescendants)
{
    TrackTree t = treeOf(6, { { 0, { 1, 2 } } });
    EXPECT_FALSE(t.moveBefore(0, 0));
    EXPECT_FALSE(t.moveBefore(0, 2)) << "before a child of its own";
    EXPECT_FALSE(t.moveBefore(9, 1)) << "outside the tree";
    // A refused move leaves the order untouched.
    EXPECT_EQ(t.displayOrder, QList<int>({ 0, 1, 2, 3, 4, 5 }));

    // A target of -1 stands for the end of the top level.
    ASSERT_TRUE(t.moveBefore(3, -1));
    EXPECT_EQ(t.displayOrder.last(), 3) << "last at the top level";
    ASSERT_TRUE(t.moveBefore(4, 2));
    EXPECT_EQ(t.parents[4], 0) << "it takes its new sibling's folder";
    EXPECT_EQ(t.displayOrder, QList<int>({ 0, 1, 4, 2, 5, 3 }));
}

TEST(TrackTree, KindsDecideTakeLanesAndFolderChildren)
{
    TrackTree t = treeOf(6, { { 0, { 1 } } });
    t.kinds[5] = TrackTree::TakenOut;
    EXPECT_FALSE(t.canBecomeTakeLaneOf(5, 3)) << "taken out";
    EXPECT_FALSE(t.canBecomeTakeLaneOf(3, 0)) << "a folder cannot own takes";
    EXPECT_TRUE(t.canBecomeTakeLaneOf(4, 3));
    // The check above only answers; turning 4 into a lane takes the kind, the parent and a rebuilt
    // order.
    t.kinds[4] = TrackTree::TakeLane;
    t.parents[4] = 3;
    t.rebuildOrder();
    EXPECT_EQ(t.takeLanesOf(3), QList<int>({ 4 }));

    // Unlike a direct write to kinds, setKind also looks after the rows that depended on the old
    // kind.
    t.setKind(0, TrackTree::Ordinary); // the folder's child moves to its parent
    EXPECT_EQ(t.parents[1], -1);
    t.setKind(3, TrackTree::Vca);      // its take lane becomes a plain top-level track
    EXPECT_EQ(t.parents[4], -1);
    EXPECT_EQ(t.kinds[4], TrackTree::Ordinary);
}

TEST(TimelineRows, RowAtYFindsTheRowUnderAHeight)
{
    TrackTree tree = treeOf(3, { { 0, { 1 } } });
    TimelineRows rows;
    rows.tree = &tree;
    rows.defaultRowHeight = 50;
    rows.setTrackCount(3);
    ASSERT_EQ(rows.totalHeight, 150);
    struct Case {
        double y;
        int row;
    };
    // A row owns its top edge but not its bottom one: 49.9 is still row 0 and 50 is row 1. Above
    // the first row and from the total height on there is none.
    for (const Case c : { Case { -1, -1 }, { 0, 0 }, { 49.9, 0 }, { 50, 1 }, { 149, 2 }, { 150, -1 } })
        EXPECT_EQ(rows.rowAtY(c.y), c.row) << c.y;

    tree.collapsed[0] = true;
    // The rows do not see a change in the tree by themselves, so they are rebuilt after the folder
    // is collapsed.
    rows.rebuild();
    // A hidden row stays in the list with its depth. Only its height is gone, so y 60 falls into
    // the second visible row, track 2.
    EXPECT_TRUE(rows.trackRow(1)->hidden);
    EXPECT_EQ(rows.totalHeight, 100);
    EXPECT_EQ(rows.trackAtY(60), 2) << "the hidden row takes no height";
    EXPECT_EQ(rows.rows[1].depth, 1);
}

TEST(TrackTree, DisplayOrderIsDepthFirstByKeyWithStraysAppended)
{
    const struct {
        QList<int> parents, keys, order;
    } cases[] = {
        { { -1, 0, 0, -1 }, { 0, 2, 1, 3 }, { 0, 2, 1, 3 } },
        { { -1, -1, -1 }, { 5, 5, 1 }, { 2, 0, 1 } },        // equal keys: the smaller index first
        { { 1, 0, -1 }, { 0, 1, 2 }, { 2, 0, 1 } },          // a cycle never reaches the top: appended
        { { -1, 7, -1 }, { 0, 1, 2 }, { 0, 2, 1 } },         // a missing folder too
        { { -1, -1, 0, 0 }, { 3, 1 }, { 1, 0, 2, 3 } },      // past the key list: its own index
    };
    for (const auto& c : cases) {
        TrackTree t;
        // Every track is a folder, so a parent is never turned down for its kind and only the
        // links and keys decide.
        t.kinds = QList<int>(c.parents.size(), TrackTree::Folder);
        t.parents = c.parents;
        t.siblingKeys = c.keys;
        t.rebuildOrder();
        EXPECT_EQ(t.displayOrder, c.order) << c.parents.size();
    }

    // A chain deeper than 128 stops there; the deeper tracks follow in index order.
    TrackTree deep;
    const int n = 136;
    // The lists are filled by hand because setTrackCount stops at 128.
    deep.kinds = QList<int>(n, TrackTree::Folder);
    for (int i = 0; i < n; ++i)
        deep.parents.append(i - 1);
    // The last track, 135, leaves the chain and becomes a second one at the top level. The chain
    // itself runs from 0 to 134.
    deep.parents[n - 1] = -1;
    deep.rebuildOrder();
    QList<int> expected;
    // Track 0 has depth 0, so a limit of 128 lets through the 129 tracks from 0 to 128.
    for (int i = 0; i <= 128; ++i)
        expected.append(i);
    // The next top-level track comes before the cut-off part of the chain, since strays are
    // appended only after the whole walk.
    expected.append(n - 1);
    for (int i = 129; i < n - 1; ++i)
        expected.append(i);
    EXPECT_EQ(deep.displayOrder, expected);
}
