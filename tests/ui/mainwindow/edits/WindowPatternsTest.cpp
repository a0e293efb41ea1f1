// The window's pattern library edits through its own undo stack: creation
// taken back, moves and their undo, the delete question and its messages.
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <memory>

TEST(WindowPatterns, CreationAndMovesGoThroughTheStack)
{
    MainWindow w;
    // Clearing the stack first lets the counts and text positions below start from 0, whatever the
    // window recorded while it was built.
    w.undoStack->clear();
    const QString a = w.createAndRecordPattern();
    const QString b = w.createAndRecordPattern();
    const QString c = w.createAndRecordPattern();
    EXPECT_EQ(a, QStringLiteral("library_pattern_1"));
    EXPECT_EQ(w.patternDisplayName(a), QStringLiteral("Pattern 1"));
    EXPECT_EQ(w.patternDisplayName(QStringLiteral("gone")), QStringLiteral("Pattern"));
    EXPECT_EQ(w.undoStack->count(), 3);
    EXPECT_EQ(w.undoStack->text(0), QStringLiteral("New Pattern"));

    // Places count from 1. The first pattern already stands at place 1, so this move changes
    // nothing, while 3 is the last place of the three.
    w.movePattern(a, 1);
    EXPECT_EQ(w.undoStack->count(), 3) << "its own place records nothing";
    w.movePattern(a, 3);
    EXPECT_EQ(w.patternBook.orderedIds(), (QStringList{b, c, a}));
    EXPECT_EQ(w.undoStack->text(3), QStringLiteral("Move Pattern \"Pattern 1\""));
    w.undoStack->undo();
    EXPECT_EQ(w.patternBook.orderedIds(), (QStringList{a, b, c}));
    w.undoStack->redo();
    EXPECT_EQ(w.patternBook.orderedIds(), (QStringList{b, c, a}));

    // Four steps are on the stack: three creations and the move. The first undo takes back the
    // move, and only the second reaches the creation of c.
    w.undoStack->undo();
    w.undoStack->undo(); // the third creation
    EXPECT_FALSE(w.patterns.count(c));
    w.undoStack->redo();
    EXPECT_TRUE(w.patterns.count(c));
}

TEST(WindowPatterns, UndoingACreationKeepsAPlacedPatternAndDeletingAsksFirst)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline);
    w.undoStack->clear();
    const QString id = w.createAndRecordPattern();
    auto clip = std::make_unique<morvellan::ClipData>();
    clip->kind = QStringLiteral("pattern");
    clip->patternId = id;
    clip->clipLengthSeconds = 1.0;
    w.timeline->addClipItem(clip.get(), false);
    w.undoStack->undo();
    EXPECT_TRUE(w.patterns.count(id)) << "a placed clip still plays it";

    QString asked;
    // The hook answers in place of the question. Title and text are joined with a bar so that one
    // comparison covers both, and false is the answer No.
    w.askDeletePattern = [&](const QString& title, const QString& text) {
        asked = title + QStringLiteral("|") + text;
        return false;
    };
    w.confirmDeletePattern(id, w.patternDisplayName(id), 1);
    EXPECT_TRUE(w.patterns.count(id)) << "No keeps it";
    EXPECT_EQ(asked, QStringLiteral("Delete Pattern|Delete the pattern \"Pattern 1\"?\n\n1 placement on the "
                                    "arrangement will be removed with it.\n\nUndo restores the clips, but not the "
                                    "pattern itself."));
    w.askDeletePattern = [](const QString&, const QString&) { return true; };
    const int before = w.undoStack->index(); // the undone creation is cut off by the next push
    w.confirmDeletePattern(id, w.patternDisplayName(id), 1);
    EXPECT_FALSE(w.patterns.count(id));
    // The undo above left the index at 0, with the creation still on the stack as a redo step. The
    // delete's push drops that step, so the count is 0 + 1 and the new command sits at position 0.
    EXPECT_EQ(w.undoStack->count(), before + 1);
    EXPECT_EQ(w.undoStack->text(before), QStringLiteral("Delete Clip")) << "one placement: no macro";
    EXPECT_EQ(w.statusText, QStringLiteral("Deleted pattern \"Pattern 1\" and 1 placement"));
    w.undoStack->undo();
    EXPECT_EQ(w.clipIdsUsingPattern(id).size(), 1) << "undo brings the clip back";
    // The clip is declared after the window and so is destroyed before it. Stack and timeline are
    // emptied while the clip still exists.
    w.undoStack->clear();
    w.timeline->clearClips();
}
