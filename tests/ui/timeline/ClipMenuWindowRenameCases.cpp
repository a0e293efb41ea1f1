// The clip menu's "Rename and Colour..." on a real main window: the pattern's
// new name and the track's colour are one undo step each, and undo and redo
// around the placement give back the names and colours in their order.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"

#include "ClipMenuTestSupport.h"
#include "ui/timeline/TimelineView.h"

#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace {

/** Answers the menu's name and colour questions for one test. */
struct ScopedAnswers
{
    // The whole hook table is copied before two of its entries are replaced, so the destructor can
    // put it back in one assignment. When two instances overlap, as in the test below, the later
    // one saves the earlier one's hooks; scope end destroys them in reverse order and the original
    // table returns last.
    ScopedAnswers(QString name, QColor colour) : saved(clipmenu::asks())
    {
        clipmenu::asks().text = [name](QWidget*, const QString& title, const QString&, QString& text) {
            asked << title;
            text = name;
            return true;
        };
        // An invalid QColor plays the part of a cancelled colour question, which the second rename
        // in the test relies on.
        clipmenu::asks().colour = [colour](QWidget*, const QColor&, const QString& title) {
            asked << title;
            return colour;
        };
    }
    ~ScopedAnswers() { clipmenu::asks() = saved; }
    clipmenu::Asks saved;
    // Static, so both instances append to one list and its contents outlive them; a test has to
    // clear it before it counts titles.
    static inline QStringList asked;
};

// An ASSERT in here returns from this helper only, and the calling test carries on.
void renameAndColour(MainWindow& w, morvellan::ClipData* clip)
{
    QMenu menu;
    TimelineView* view = w.timeline.data();
    // The clip's item is looked up through its id. The menu is filled but not shown, and the row's
    // handler is called directly.
    MorvellanClipMenu::populate(&menu, clip, view->clipItemForId(view->assignClipId(clip)), view, &w);
    clipmenu::Row* row = cmtest::row(&menu, "Rename and Colour...");
    ASSERT_NE(row, nullptr);
    row->onClick();
}

} // namespace

TEST(ClipMenuWindow, RenameAndColourArePatternAndTrackStepsOnTheWindow)
{
    MainWindow w;
    w.headless = true;
    const QString id = w.createPattern(QColor(), QString());
    ASSERT_FALSE(id.isEmpty());
    // The pattern was created with an empty name, so the name it was given is read back instead of
    // assumed.
    const QString before = w.patterns[id].name;
    morvellan::ClipData* placed = patternclips::placeClipAt(w, id, 1, 0.0, false);
    ASSERT_TRUE(placed);
    // A second placement with a name of its own, which the pattern's rename leaves alone.
    morvellan::ClipData* custom = patternclips::placeClipAt(w, id, 2, 4.0, false);
    ASSERT_TRUE(custom);
    custom->name = QStringLiteral("Fill");
    const int customId = w.timeline->assignClipId(custom);
    // Later checks count from here: the rename sits at index steps and the recolour at steps + 1.
    const int steps = w.undoStack->count();
    const QColor colourBefore = w.trackColors.value(1);
    const QColor picked(QStringLiteral("#3fbf6a"));
    // With equal colours, the recolour and undo checks below would prove nothing.
    ASSERT_NE(colourBefore, picked);

    // The blanks around the name are deliberate: the expected pattern and clip names have none.
    ScopedAnswers answers(QStringLiteral(" Bass Line "), picked);
    ScopedAnswers::asked.clear();
    renameAndColour(w, placed);
    EXPECT_EQ(ScopedAnswers::asked, QStringList({ "Rename Clip", "Recolor Track / Clip" }));
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Bass Line"));
    EXPECT_EQ(placed->name, QStringLiteral("Bass Line"));
    EXPECT_EQ(custom->name, QStringLiteral("Fill"));
    EXPECT_EQ(w.trackColors.value(1), picked);
    EXPECT_EQ(w.timeline->trackColour(1), picked);
    ASSERT_EQ(w.undoStack->count(), steps + 2);
    EXPECT_EQ(w.undoStack->text(steps), QStringLiteral("Rename Pattern"));
    EXPECT_EQ(w.undoStack->text(steps + 1), QStringLiteral("Recolor Track"));

    // Looks the clip up again at each call, because undoing a placement takes it out of the view
    // and a pointer kept from before may be stale. A missing clip reads as "gone".
    const auto nameOf = [&w](int clipId) {
        ClipItem* item = w.timeline->clipItemForId(clipId);
        return item && item->clip ? item->clip->name : QStringLiteral("gone");
    };
    const int placedId = w.timeline->assignClipId(placed);
    // Undo runs backwards: the colour returns first while the new name still stands, and the next
    // undo restores the name.
    w.undoStack->undo();
    EXPECT_EQ(w.trackColors.value(1), colourBefore);
    EXPECT_EQ(w.timeline->trackColour(1), colourBefore);
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Bass Line"));
    w.undoStack->undo();
    EXPECT_EQ(w.patterns[id].name, before);
    EXPECT_EQ(nameOf(placedId), before);
    EXPECT_EQ(nameOf(customId), QStringLiteral("Fill"));
    w.undoStack->undo(); // the second placement
    w.undoStack->undo(); // the first
    EXPECT_EQ(nameOf(placedId), QStringLiteral("gone"));
    // These two redo the placements but not yet the rename, so the clip must carry the old name.
    for (int n = 0; n < 2; ++n)
        w.undoStack->redo();
    EXPECT_EQ(nameOf(placedId), before) << "the placement comes back with the name it had";
    w.undoStack->redo();
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Bass Line"));
    EXPECT_EQ(nameOf(placedId), QStringLiteral("Bass Line"));
    EXPECT_EQ(nameOf(customId), QStringLiteral("Fill"));
    w.undoStack->redo();
    EXPECT_EQ(w.trackColors.value(1), picked);
    // Four undos and four redos end where they began, with nothing left to redo.
    EXPECT_EQ(w.undoStack->index(), steps + 2);

    // Renaming the custom placement renames the pattern and names that clip; undo gives both back.
    ScopedAnswers again(QStringLiteral("Groove"), QColor());
    // The clip is fetched by id, since its placement was undone and redone after the custom
    // pointer was taken.
    renameAndColour(w, w.timeline->clipItemForId(customId)->clip);
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Groove"));
    EXPECT_EQ(nameOf(placedId), QStringLiteral("Groove"));
    EXPECT_EQ(nameOf(customId), QStringLiteral("Groove"));
    EXPECT_EQ(w.undoStack->count(), steps + 3) << "a cancelled colour is no step";
    w.undoStack->undo();
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Bass Line"));
    EXPECT_EQ(nameOf(placedId), QStringLiteral("Bass Line"));
    EXPECT_EQ(nameOf(customId), QStringLiteral("Fill"));
    w.undoStack->redo();
    EXPECT_EQ(nameOf(customId), QStringLiteral("Groove"));
    EXPECT_EQ(w.trackColors.value(1), picked);
}
