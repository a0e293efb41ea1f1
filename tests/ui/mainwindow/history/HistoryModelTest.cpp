// The history model over an undo stack, the age texts, the blackbox lines of
// undo steps and the history panel.
#include "ui/mainwindow/history/HistoryPanel.h"
#include "ui/mainwindow/history/HistoryModel.h"
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QUndoView>

using namespace historytest;
using historypopup::ModelInputs;

namespace {

// One stack position and the rows expected for it. State 0 is a step already done, 1 the current
// step and 2 an undone step that can be redone; the newest comes first.
struct RowCase
{
    int pushed;
    int undone;
    QList<std::pair<int, int>> rows; // (number, state), display order
    // Done steps that are too old to be listed, which the popup offers behind a link.
    int earlier;
};

} // namespace

TEST(HistoryModel, RowsAroundTheCurrentStep)
{
    // The list holds at most two undone steps above the current one and at most eight steps from
    // the current one down. With 20 pushed and 10 undone the current step is 10: 12 and 11 are
    // undone, 10 to 3 are listed, and 2 remain earlier. With everything undone no row is current,
    // and only steps 2 and 1 appear.
    const RowCase cases[] = {
        { 0, 0, {}, 0 },
        { 5, 2, { { 5, 2 }, { 4, 2 }, { 3, 1 }, { 2, 0 }, { 1, 0 } }, 0 },
        { 12, 0, { { 12, 1 }, { 11, 0 }, { 10, 0 }, { 9, 0 }, { 8, 0 }, { 7, 0 }, { 6, 0 }, { 5, 0 } }, 4 },
        { 5, 5, { { 2, 2 }, { 1, 2 } }, 0 },
        { 3, 1, { { 3, 2 }, { 2, 1 }, { 1, 0 } }, 0 },
        { 20, 10, { { 12, 2 }, { 11, 2 }, { 10, 1 }, { 9, 0 }, { 8, 0 }, { 7, 0 }, { 6, 0 }, { 5, 0 }, { 4, 0 }, { 3, 0 } }, 2 },
    };
    for (const RowCase& c : cases) {
        QUndoStack stack;
        pushSteps(stack, c.pushed);
        for (int i = 0; i < c.undone; ++i)
            stack.undo();
        ModelInputs in;
        in.stack = &stack;
        const historypopup::Model m = historypopup::buildModel(in);
        QList<std::pair<int, int>> got;
        for (const historypopup::StepEntry& s : m.steps) {
            got.append({ s.number, s.state });
            EXPECT_EQ(s.text, QStringLiteral("Step %1").arg(s.number));
        }
        EXPECT_EQ(got, c.rows) << c.pushed << " pushed, " << c.undone << " undone";
        EXPECT_EQ(m.earlierCount, c.earlier) << c.pushed << " pushed, " << c.undone << " undone";
    }
}

// Walks one stack through unsaved, saved, moved away from the save and save lost, rebuilding the
// model each time, because a model is a snapshot of its inputs.
TEST(HistoryModel, SaveStateFileAndVersions)
{
    QUndoStack stack;
    pushSteps(stack, 4);
    ModelInputs in;
    in.stack = &stack;
    in.now = fixedNow();
    historypopup::Model m = historypopup::buildModel(in);
    EXPECT_FALSE(m.hasFile);
    EXPECT_TRUE(m.unsaved);
    // A new undo stack counts as clean at index 0, so four pushed steps are four changes even
    // though nothing was ever saved.
    EXPECT_EQ(m.changesSinceSave, 4);
    EXPECT_TRUE(m.savedText.isEmpty());
    EXPECT_TRUE(m.versions.isEmpty());

    stack.setClean();
    in.projectPath = QStringLiteral("/tmp/song.morvellan");
    // 600 seconds before the fixed clock gives the "10 min ago" expected below.
    in.fileTime = fixedNow().addSecs(-600);
    for (int i = 0; i < 5; ++i) {
        projectversions::Entry e;
        e.id = QString::number(i);
        in.versions << e;
    }
    m = historypopup::buildModel(in);
    EXPECT_TRUE(m.hasFile);
    EXPECT_FALSE(m.unsaved);
    EXPECT_EQ(m.changesSinceSave, 0);
    EXPECT_EQ(m.savedText, QStringLiteral("Saved 10 min ago"));
    // Only the first three versions are kept for display, in the order given; versionCount still
    // carries the full 5 for the link text.
    ASSERT_EQ(m.versions.size(), 3);
    EXPECT_EQ(m.versions[0].id, QStringLiteral("0"));
    EXPECT_EQ(m.versionCount, 5);

    stack.undo();
    stack.undo();
    m = historypopup::buildModel(in);
    // The distance counts in both directions: the save is at index 4 and the stack at 2, so
    // undoing past a save also makes the project unsaved.
    EXPECT_EQ(m.changesSinceSave, 2);
    EXPECT_TRUE(m.unsaved);
    stack.redo();
    stack.redo();
    // The stack is back on its clean index, so only the forced flag can make this model unsaved.
    in.forcedUnsaved = true;
    EXPECT_TRUE(historypopup::buildModel(in).unsaved);

    stack.clear();
    stack.push(new QUndoCommand(QStringLiteral("x")));
    stack.setClean();
    stack.undo();
    stack.push(new QUndoCommand(QStringLiteral("y"))); // the saved state is gone
    // Pushing y discards x, and with it the only way back to the saved state. The distance can no
    // longer be counted, and -1 stands for that.
    EXPECT_EQ(historypopup::buildModel(in).changesSinceSave, -1);
}

TEST(HistoryModel, AgeTexts)
{
    const QDateTime now = fixedNow();
    // The limits sit on both sides of each switch: 59 s is still "just now", 60 s is 1 min, and
    // 3599 s rounds down to 59 min. A time slightly in the future also reads "just now", and an
    // invalid time gives no text. The year is written only when it differs from the current one.
    const struct { QDateTime time; const char* text; } cases[] = {
        { QDateTime(), "" },
        { now.addSecs(30), "just now" },
        { now.addSecs(-59), "just now" },
        { now.addSecs(-60), "1 min ago" },
        { now.addSecs(-3599), "59 min ago" },
        { now.addSecs(-3 * 3600 - 5), "3 h ago" },
        { QDateTime(now.date().addDays(-1), QTime(23, 50)), "yesterday 23:50" },
        { QDateTime(QDate(2026, 3, 4), QTime(9, 0)), "Mar 4" },
        { QDateTime(QDate(2025, 11, 30), QTime(9, 0)), "Nov 30, 2025" },
    };
    // A German default locale would change the month names if the texts followed it. The default
    // is shared by the whole process, so it is put back to C afterwards.
    QLocale::setDefault(QLocale(QLocale::German));
    for (const auto& c : cases)
        EXPECT_EQ(ageText(c.time, now), QString::fromUtf8(c.text)) << c.text;
    QLocale::setDefault(QLocale::c());
}

// linesFor remembers the index of the previous call and reports the steps between it and the new
// one, so these calls depend on their order. The stack stays at 100 throughout; only the index
// passed in moves.
TEST(UndoStepNotes, OneLinePerStepPassedAtMostSixtyFour)
{
    QUndoStack stack;
    pushSteps(stack, 100);
    UndoStepNotes notes;
    EXPECT_EQ(notes.linesFor(&stack, 1), QStringList { QStringLiteral("edit/redo: Step 1") });
    EXPECT_EQ(notes.linesFor(&stack, 0), QStringList { QStringLiteral("undo: Step 1") });
    EXPECT_EQ(notes.linesFor(&stack, 3),
              (QStringList { QStringLiteral("edit/redo: Step 1"), QStringLiteral("edit/redo: Step 2"),
                             QStringLiteral("edit/redo: Step 3") }));
    // Going from 3 to 1 undoes step 3 first, so undo lines run downwards while redo lines run
    // upwards.
    EXPECT_EQ(notes.linesFor(&stack, 1),
              (QStringList { QStringLiteral("undo: Step 3"), QStringLiteral("undo: Step 2") }));
    EXPECT_TRUE(notes.linesFor(&stack, 1).isEmpty());

    // A jump over more than 64 steps keeps the 64 nearest the new index.
    const QStringList up = notes.linesFor(&stack, 100);
    ASSERT_EQ(up.size(), 64);
    EXPECT_EQ(up.front(), QStringLiteral("edit/redo: Step 37"));
    EXPECT_EQ(up.back(), QStringLiteral("edit/redo: Step 100"));
    const QStringList down = notes.linesFor(&stack, 0); // "Revert to Start"
    ASSERT_EQ(down.size(), 64);
    EXPECT_EQ(down.front(), QStringLiteral("undo: Step 64"));
    EXPECT_EQ(down.back(), QStringLiteral("undo: Step 1"));
    // A step outside the stack gives the word alone.
    EXPECT_EQ(notes.linesFor(nullptr, 1), QStringList { QStringLiteral("edit/redo: ") });
}

// The popup must already be hidden when the callback runs, so that a dialog opened by it does not
// compete with an open popup.
TEST(HistoryModel, CloseThenRunRunsTheCopyAfterThePopupIsGone)
{
    auto* popup = new QWidget;
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->show();
    QPointer<QWidget> guard(popup);
    int runs = 0;
    bool visibleWhenRun = true;
    historypopup::closeThenRun(popup, [&] {
        ++runs;
        visibleWhenRun = guard && guard->isVisible();
    });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(visibleWhenRun);
    // Delete-on-close only posts the deletion. It is delivered by hand here because no event loop
    // is running that would do it, and until then the guard is still set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    historypopup::closeThenRun(nullptr, {}); // nothing to close, nothing to run
}

// Checks the panel against the stack alone: the label, the row count and the button must follow
// pushes, the button's own revert, and undo or redo made elsewhere.
TEST(HistoryPanel, FreshProjectStepsAndRevertThroughUndoAndRedo)
{
    QUndoStack stack;
    int value = 0;
    HistoryPanel panel(&stack, nullptr);
    EXPECT_EQ(panel.objectName(), QStringLiteral("HistoryPanel"));
    EXPECT_EQ(panel.titleLabel->text(), QStringLiteral("Project History"));
    EXPECT_EQ(panel.titleLabel->height(), 24);
    ASSERT_NE(panel.view->model(), nullptr);
    // The undo view has one row more than the stack has steps, for the state before the first
    // step; five steps therefore give six rows.
    EXPECT_EQ(panel.view->model()->rowCount(), 1);
    EXPECT_EQ(panel.view->model()->index(0, 0).data().toString(), QStringLiteral("Project opened"));
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("0 / 0"));
    EXPECT_FALSE(panel.revertButton->isEnabled());
    EXPECT_EQ(panel.revertButton->height(), 24);
    // Without focus the list cannot take keyboard input away from the rest of the window.
    EXPECT_EQ(panel.view->focusPolicy(), Qt::NoFocus);

    pushSteps(stack, 5, &value);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(panel.view->model()->rowCount(), 6);
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("5 / 5"));
    EXPECT_TRUE(panel.revertButton->isEnabled());
    panel.revertButton->click();
    // value goes back to 0 only if each command's undo really ran; moving the label alone would
    // not change it.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("0 / 5"));
    EXPECT_EQ(panel.view->model()->rowCount(), 6); // the steps stay and can be redone
    stack.redo();
    stack.redo();
    EXPECT_EQ(value, 2);
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("2 / 5"));
    stack.undo();
    EXPECT_EQ(panel.positionLabel->text(), QStringLiteral("1 / 5"));

    HistoryPanel bare(nullptr, nullptr); // no stack: empty label, the button does nothing
    EXPECT_TRUE(bare.positionLabel->text().isEmpty());
    EXPECT_TRUE(bare.revertButton->isEnabled());
    bare.revertButton->click();
}
