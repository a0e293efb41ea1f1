// A header dropped on another header is one undo step: placing above or below,
// moving into a folder and grouping two tracks into a new folder each come back
// exactly through undo and redo.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/tracks/TrackSlots.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

struct TreeShape {
    QList<int> kinds;
    QList<int> parents;
    QList<int> order;
    bool operator==(const TreeShape&) const = default;
};

TreeShape shapeOf(const TrackTree& tree, int rows)
{
    TreeShape s { tree.kinds.mid(0, rows), tree.parents.mid(0, rows), {} };
    for (int t : tree.displayOrder)
        if (t < rows && tree.kind(t) != TrackTree::Vacated)
            s.order.append(t);
    return s;
}

void drop(MainWindow& w, int source, int target, int zone)
{
    ASSERT_TRUE(w.trackHeaders.value(source));
    emit w.trackHeaders[source]->headerDragDropped(source, target, zone);
}

} // namespace

TEST(WindowHeaderDropUndo, EachDropIsOneStepThatUndoAndRedoGiveBackExactly)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline && w.undoStack);
    TrackTree& tree = w.timeline->tree;
    ASSERT_GE(tree.count(), 10);
    const int rows = tree.count();
    w.renameTrack(6, QStringLiteral("Bass"));

    struct Case {
        const char* what;
        int source, target, zone;
        const char* text;
    };
    const Case cases[] = {
        { "above", 6, 1, 1, "Move Bass" },
        { "below", 0, 4, 3, "Move Track 1" },
        { "group", 8, 7, 2, "Group Tracks" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TreeShape before = shapeOf(tree, rows);
        const int steps = w.undoStack->count();
        drop(w, c.source, c.target, c.zone);
        ASSERT_EQ(w.undoStack->count(), steps + 1);
        EXPECT_EQ(w.undoStack->undoText(), QString::fromLatin1(c.text));
        const int grown = tree.count();
        const TreeShape after = shapeOf(tree, grown);
        EXPECT_NE(shapeOf(tree, rows), before);
        for (int round = 0; round < 2; ++round) {
            w.undoStack->undo();
            EXPECT_EQ(shapeOf(tree, rows), before) << "round " << round;
            EXPECT_EQ(tree.count(), grown) << "every index stays";
            for (int t = rows; t < grown; ++t)
                EXPECT_EQ(tree.kind(t), TrackTree::Vacated) << "the new folder is out while undone";
            w.undoStack->redo();
            EXPECT_EQ(shapeOf(tree, grown), after) << "round " << round;
        }
    }

    // The group's folder: named, holding both, and out again after an undo.
    const int folder = tree.parent(7);
    ASSERT_GE(folder, 0);
    EXPECT_EQ(tree.kind(folder), TrackTree::Folder);
    EXPECT_EQ(tree.parent(8), folder);
    EXPECT_EQ(w.trackName(folder), QStringLiteral("Group %1").arg(folder + 1));

    // Into that folder, then undone: track 9 stands where it stood.
    const TreeShape beforeNest = shapeOf(tree, tree.count());
    drop(w, 9, folder, 2);
    EXPECT_EQ(tree.parent(9), folder);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Move Track 10"));
    w.undoStack->undo();
    EXPECT_EQ(shapeOf(tree, tree.count()), beforeNest);
    w.undoStack->redo();
    EXPECT_EQ(tree.parent(9), folder);

    // Undo the grouping and let the stack go: the folder's slot is free for the next track.
    w.undoStack->undo();
    w.undoStack->undo();
    ASSERT_EQ(tree.kind(folder), TrackTree::Vacated);
    w.undoStack->clear();
    EXPECT_EQ(addWindowTrack(w), folder);
}

TEST(WindowHeaderDropUndo, DropsThatChangeNothingRecordNothing)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline && w.undoStack);
    TrackTree& tree = w.timeline->tree;
    const QList<int>& order = tree.displayOrder;
    const int steps = w.undoStack->count();
    drop(w, 3, 3, 1);                              // onto itself
    drop(w, 3, -1, 1);                             // nowhere
    drop(w, order[1], order[2], 1);                // above the track right below it: already there
    EXPECT_EQ(w.undoStack->count(), steps);
}
