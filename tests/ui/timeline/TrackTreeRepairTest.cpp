// The track tree's slot rules: taking a row out and putting it back, reviving a
// vacated slot, the repair after a load and tidying comp segments.
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include <gtest/gtest.h>

namespace {

// One line of a test tree, whose index is its position in the list. A parent of -1 is the top
// level.
struct Row {
    int kind;
    int parent;
};

// Kinds and parents are written straight into the lists without any check, so a table can also
// describe broken trees. The display order is derived from them and has to be rebuilt afterwards.
TrackTree treeOf(const QList<Row>& rows)
{
    TrackTree t;
    t.setTrackCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        t.kinds[i] = rows[i].kind;
        t.parents[i] = rows[i].parent;
    }
    t.rebuildOrder();
    return t;
}

// Compares the derived display order as well as the stored lists, so a row put back with the right
// parent but in the wrong place still counts as a difference.
bool sameTree(const TrackTree& a, const TrackTree& b)
{
    return a.kinds == b.kinds && a.parents == b.parents && a.collapsed == b.collapsed && a.vcaMembers == b.vcaMembers
        && a.siblingKeys == b.siblingKeys && a.displayOrder == b.displayOrder;
}

constexpr int T = TrackTree::Track, F = TrackTree::Folder, V = TrackTree::Vca, L = TrackTree::TakeLane,
              X = TrackTree::Vacated;

} // namespace

TEST(TrackTreeSlots, TakeAndPutBackGiveTheSameTree)
{
    // 0 folder { 1, 2 folder { 3 }, 4 }, 5 VCA of 1 and 4, 6 with take lane 7.
    TrackTree t = treeOf({ { F, -1 }, { T, 0 }, { F, 0 }, { T, 2 }, { T, 0 }, { V, -1 }, { T, -1 }, { L, 6 } });
    t.vcaMembers[5] = { 1, 4 };
    t.collapsed[2] = true;
    // A key that differs from the track's index: a row put back with its index as key would no
    // longer match the tree before.
    t.siblingKeys[6] = 9;
    t.rebuildOrder();
    const TrackTree before = t;

    // The children of a taken folder rise into its place and the vacated slot follows them:
    // without 0 the order starts 1, 2, 3, 4, 0. Taking a plain track, or a take lane before its
    // owner, leaves the order as it was.
    const struct { QList<int> taken; QList<int> orderWhileOut; } cases[] = {
        { { 0 }, { 1, 2, 3, 4, 0, 5, 6, 7 } },
        { { 2 }, { 0, 1, 3, 2, 4, 5, 6, 7 } },
        { { 4, 1 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { { 7, 6 }, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { { 5, 0, 2 }, { 1, 3, 2, 4, 0, 5, 6, 7 } },
    };
    for (const auto& c : cases) {
        QList<TrackTreeRow> rows;
        for (int track : c.taken) {
            rows.append(t.takeRow(track));
            EXPECT_EQ(rows.last().index, track);
            EXPECT_EQ(t.kind(track), X);
        }
        EXPECT_EQ(t.count(), 8) << "every other track keeps its index";
        EXPECT_EQ(t.displayOrder, c.orderWhileOut) << c.taken.first();
        for (int track : c.taken)
            for (int m : t.vcaMembers[5])
                EXPECT_NE(m, track);
        // The returned index of -1 marks a record that holds no row.
        EXPECT_EQ(t.takeRow(c.taken.first()).index, -1) << "a vacated row is not taken twice";
        // Each record describes the tree just before its own take, so the rows go back in reverse:
        // 5, 0, 2 were taken, and 2, 0, 5 return.
        for (auto it = rows.crbegin(); it != rows.crend(); ++it)
            t.putRow(*it);
        EXPECT_TRUE(sameTree(t, before)) << "taken " << c.taken.first();
        // Starts the next case from the sound tree even when this one failed.
        t = before;
    }

    // A folder's children rise to its parent in its place and come back under it.
    TrackTreeRow folder = t.takeRow(2);
    EXPECT_EQ(t.parent(3), 0);
    EXPECT_EQ(folder.reordered.size(), 4);
    EXPECT_TRUE(folder.collapsed);
    TrackTreeRow vca = t.takeRow(5);
    EXPECT_EQ(vca.vcaMembers, QList<int>({ 1, 4 }));
    t.putRow(vca);
    t.putRow(folder);
    EXPECT_TRUE(sameTree(t, before));
}

TEST(TrackTreeSlots, ReviveAndPlaceAfter)
{
    TrackTree t = treeOf({ { T, -1 }, { F, -1 }, { T, 1 }, { T, -1 } });
    EXPECT_FALSE(t.reviveSlot(0)) << "not vacated";
    // An index past the last track is refused, not added.
    EXPECT_FALSE(t.reviveSlot(9));
    t.takeRow(2);
    // Reviving restores neither the old kind nor the old place: the slot leaves folder 1 and
    // becomes a plain track at the top level.
    ASSERT_TRUE(t.reviveSlot(2));
    EXPECT_EQ(t.kind(2), T);
    EXPECT_EQ(t.parent(2), -1);
    EXPECT_EQ(t.displayOrder.last(), 2) << "a revived slot comes last";

    EXPECT_TRUE(t.placeAfter(2, 0));
    EXPECT_EQ(t.displayOrder, QList<int>({ 0, 2, 1, 3 }));
    t.parents[3] = 1;
    t.rebuildOrder();
    // Track 0 goes behind 3 and takes over its parent, folder 1, which was set by hand above.
    EXPECT_TRUE(t.placeAfter(0, 3));
    EXPECT_EQ(t.parent(0), 1);
    EXPECT_EQ(t.displayOrder, QList<int>({ 2, 1, 3, 0 }));
    EXPECT_FALSE(t.placeAfter(1, 3)) << "a folder cannot go inside itself";
    EXPECT_EQ(t.takeLaneOwner(0), -1);
    // Only the kind decides whether a row has an owner. As a take lane, track 0 reports its parent
    // 1, although that is a folder; a sound tree would not have this.
    t.kinds[0] = L;
    EXPECT_EQ(t.takeLaneOwner(0), 1);
    // Tracks 3 and 0 lie directly in folder 1 and hold nothing, so there is one level below it.
    EXPECT_EQ(t.subtreeDepth(1), 1);
}

TEST(TrackTreeSlots, RepairAfterLoad)
{
    // Repair cuts as little as it can: of two folders inside each other only row 0 loses its
    // parent, after which row 1 under 0 is valid. A track below four folders leaves, while the
    // fourth folder, with three above it, stays. A take lane without a proper owner becomes a
    // plain top-level track.
    const struct {
        const char* what;
        QList<Row> rows;
        // Member lists by row; rows past the end keep an empty list. In the bad VCA case 0 is the
        // VCA itself, 2 another VCA, 3 a vacated slot, 9 outside the tree and the second 1 a
        // duplicate, which leaves 1 and 4.
        QList<QList<int>> members;
        QList<Row> expected;
        QList<QList<int>> expectedMembers;
        // What repair returns. A loop of vacated slots is cut too, but does not count as a change.
        bool changed;
    } cases[] = {
        { "self parent", { { T, 0 }, { T, -1 } }, {}, { { T, -1 }, { T, -1 } }, {}, true },
        { "crossed folders: the lower index is cut", { { F, 1 }, { F, 0 } }, {}, { { F, -1 }, { F, 0 } }, {}, true },
        { "parent out of range", { { T, 7 } }, {}, { { T, -1 } }, {}, true },
        { "parent not a folder", { { T, -1 }, { T, 0 } }, {}, { { T, -1 }, { T, -1 } }, {}, true },
        { "four folders deep: only the track leaves",
          { { F, -1 }, { F, 0 }, { F, 1 }, { F, 2 }, { T, 3 } }, {},
          { { F, -1 }, { F, 0 }, { F, 1 }, { F, 2 }, { T, -1 } }, {}, true },
        { "three deep is fine", { { F, -1 }, { F, 0 }, { F, 1 }, { T, 2 } }, {},
          { { F, -1 }, { F, 0 }, { F, 1 }, { T, 2 } }, {}, false },
        { "take lane under a folder", { { F, -1 }, { L, 0 } }, {}, { { F, -1 }, { T, -1 } }, {}, true },
        { "take lane under a VCA", { { V, -1 }, { L, 0 } }, {}, { { V, -1 }, { T, -1 } }, {}, true },
        { "a take lane that owns another", { { T, -1 }, { L, 0 }, { L, 1 } }, {},
          { { T, -1 }, { T, -1 }, { T, -1 } }, {}, true },
        { "take lane of a track in a folder stays", { { F, -1 }, { T, 0 }, { L, 1 } }, {},
          { { F, -1 }, { T, 0 }, { L, 1 } }, {}, false },
        { "owner without a parent of its lane", { { L, -1 } }, {}, { { T, -1 } }, {}, true },
        { "VCA in a folder", { { F, -1 }, { V, 0 } }, {}, { { F, -1 }, { V, -1 } }, {}, true },
        { "members of an ordinary track", { { T, -1 }, { T, -1 } }, { { 1 }, {} }, { { T, -1 }, { T, -1 } },
          { {}, {} }, true },
        { "bad VCA members keep the valid first ones",
          { { V, -1 }, { T, -1 }, { V, -1 }, { X, -1 }, { T, -1 } }, { { 0, 1, 2, 3, 9, 1, 4 }, {}, {}, {}, {} },
          { { V, -1 }, { T, -1 }, { V, -1 }, { X, -1 }, { T, -1 } }, { { 1, 4 }, {}, {}, {}, {} }, true },
        { "a vacated loop is cut without a repair", { { X, 1 }, { X, 0 } }, {}, { { X, -1 }, { X, 0 } }, {}, false },
        { "sound tree", { { F, -1 }, { T, 0 }, { V, -1 } }, { {}, {}, { 1 } }, { { F, -1 }, { T, 0 }, { V, -1 } },
          { {}, {}, { 1 } }, false },
    };
    for (const auto& c : cases) {
        // This already rebuilds the order of the broken tree, so the ordering has to end even on
        // loops.
        TrackTree t = treeOf(c.rows);
        for (int i = 0; i < c.members.size(); ++i)
            t.vcaMembers[i] = c.members[i];
        EXPECT_EQ(t.repair(), c.changed) << c.what;
        for (int i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(t.kinds[i], c.expected[i].kind) << c.what << " row " << i;
            EXPECT_EQ(t.parents[i], c.expected[i].parent) << c.what << " row " << i;
        }
        for (int i = 0; i < c.expectedMembers.size(); ++i)
            EXPECT_EQ(t.vcaMembers[i], c.expectedMembers[i]) << c.what << " row " << i;
        // Every track appears in the order, also one whose parent was cut.
        EXPECT_EQ(t.displayOrder.size(), t.count()) << c.what;
        EXPECT_FALSE(t.repair()) << c.what << ": a repaired tree is sound";
    }
}

TEST(TrackTreeSlots, CompSegmentsAreTidied)
{
    using S = CompSegments;
    // Segments are start, end and take. They are sorted by start, and a later one cuts the one
    // before: 0 to 10 with 2 to 3 inside becomes 0 to 2 and 2 to 3, and the rest up to 10 is not
    // given back. Neighbours of one take join across a gap of 0.0005. Segments with a negative
    // take, or only 0.001 long, are dropped.
    const struct { S in; S out; } cases[] = {
        { { { 0, 4, 1 }, { 2, 6, 2 } }, { { 0, 2, 1 }, { 2, 6, 2 } } },
        { { { 0, 2, 1 }, { 2.0005, 3, 1 } }, { { 0, 3, 1 } } },
        { { { 0, 2, -1 }, { 3, 3.001, 1 }, { 4, 5, 2 } }, { { 4, 5, 2 } } },
        { { { 4, 6, 2 }, { 0, 4, 1 } }, { { 0, 4, 1 }, { 4, 6, 2 } } },
        { { { 0, 10, 1 }, { 2, 3, 2 } }, { { 0, 2, 1 }, { 2, 3, 2 } } },
        { { { 0, 2, 1 }, { 2, 4, 1 }, { 3, 5, 1 } }, { { 0, 5, 1 } } },
        { { { 1, 3, 1 }, { 1, 2, 2 } }, { { 1, 2, 2 } } },
        { {}, {} },
    };
    for (const auto& c : cases) {
        S s = c.in;
        normalizeCompSegments(s);
        // The sizes must agree before the loop indexes both lists.
        ASSERT_EQ(s.size(), c.out.size()) << c.in.size();
        for (int i = 0; i < s.size(); ++i) {
            EXPECT_DOUBLE_EQ(s[i].start, c.out[i].start);
            EXPECT_DOUBLE_EQ(s[i].end, c.out[i].end);
            EXPECT_EQ(s[i].take, c.out[i].take);
        }
    }
}
