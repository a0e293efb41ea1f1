// The history views inside the main window: the strip at the top of the left
// sidebar, the history button and the strip's status line opening the popup,
// the "Project History" window made once, and the undo step notes.
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/history/HistoryPanel.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/mainwindow/history/HistoryPopup.h"
#include "ui/mainwindow/history/ChangesPanel.h"
#include "ui/mainwindow/history/ProjectInfoStrip.h"
#include "ui/shared/RecentVersionsPopup.h"
#include "ui/topbar/HoverButton.h"
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUndoView>
#include <QVBoxLayout>

#include <stdexcept>

using namespace historytest;

namespace {

// The popup classes have no meta-object of their own: find them by type.
historypopup::Popup* openPopup(MainWindow& w)
{
    // Visibility matters because a closed popup can still be a child of the window until its
    // deferred delete runs. Without that test the search could return a popup that is already
    // closed. The result is null when none is open, so callers assert on it before use.
    for (QWidget* child : w.findChildren<QWidget*>())
        if (auto* p = dynamic_cast<historypopup::Popup*>(child); p && p->isVisible())
            return p;
    return nullptr;
}

// Closes the popups, hidden ones included, then delivers deferred deletes by hand. No event loop
// runs during a test body, and processEvents alone leaves such deletes queued, so a closed popup
// could otherwise linger among the window's children into the next step.
void closePopups(MainWindow& w)
{
    for (QWidget* child : w.findChildren<QWidget*>())
        if (auto* p = dynamic_cast<historypopup::Popup*>(child))
            p->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Note sequences count from 1 while slots count from 0, hence the minus one: sequence 1 is in slot
// 0, and sequence kSlotCount + 1 wraps round to slot 0 again. Only the newest kSlotCount notes can
// be read back, so ask for a line soon after it was written.
QString blackboxLine(uint64_t sequence)
{
    const blackbox::Record* r = blackbox::record();
    return QString::fromUtf8(r->notes[(sequence - 1) % blackbox::kSlotCount].text);
}

} // namespace

TEST(HistoryWindow, TheStripSitsAtTheTopOfTheSidebarAndOpensThePopup)
{
    MainWindow w;
    // The clock is replaced before a popup is opened, so nothing the popup asks of it depends on
    // the real date.
    w.historyClock = [] { return fixedNow(); };
    ASSERT_NE(w.infoStrip, nullptr);
    ASSERT_NE(w.leftSidebar, nullptr);
    auto* layout = qobject_cast<QVBoxLayout*>(w.leftSidebar->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->itemAt(0)->widget(), w.infoStrip.data());
    EXPECT_EQ(w.infoStrip->height(), 116);
    w.refreshThumbnail();
    EXPECT_EQ(w.infoStrip->statusText, QStringLiteral("Not saved yet"));
    EXPECT_TRUE(w.infoStrip->statusAttention);

    w.infoStrip->resize(280, 116);
    w.infoStrip->show();
    // The strip fills in its clickable rectangles while painting. It therefore needs a size, a
    // show and a render before statusRect means anything; the image itself is dropped here.
    QApplication::processEvents();
    renderWidget(*w.infoStrip);
    ASSERT_FALSE(w.infoStrip->statusRect.isEmpty());
    // Taken as a copy, so the anchor worked out below still describes the rectangle that was
    // clicked even if the strip repaints when the popup opens.
    const QRectF status = w.infoStrip->statusRect;
    QTest::mouseClick(w.infoStrip, Qt::LeftButton, {}, status.center().toPoint());
    historypopup::Popup* popup = openPopup(w);
    ASSERT_NE(popup, nullptr);
    const QRect anchor(w.infoStrip->mapToGlobal(status.topLeft().toPoint()), status.size().toSize());
    EXPECT_EQ(popup->anchor, anchor);
    // QRect::bottom() is the last row inside the rectangle, so an offset of 6 leaves five free
    // pixel rows between the status line and the popup.
    EXPECT_EQ(popup->y(), anchor.bottom() + 6);
    EXPECT_EQ(popup->height(), 205);
    // The first popup has to go before the button is clicked, or openPopup could return it and the
    // size check below would look at the wrong anchor.
    closePopups(w);

    ASSERT_NE(w.historyButton, nullptr);
    w.historyButton->click();
    popup = openPopup(w);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->anchor.size(), w.historyButton->size());
    closePopups(w);
}

TEST(HistoryWindow, MadeOnceCentredOnTheCurrentStep)
{
    MainWindow w;
    int value = 0;
    pushSteps(*w.undoStack, 60, &value);
    // Pushing runs redo, so the 60 pushes bring value to 60, and stepping back to index 30 runs 30
    // undos. Equal numbers for value and index show that the steps really ran.
    w.undoStack->setIndex(30);
    EXPECT_EQ(value, 30);
    EXPECT_EQ(w.historyWindow, nullptr);
    w.toggleHistory();
    ASSERT_NE(w.historyWindow, nullptr);
    // Kept as a plain pointer so that later toggles can be compared with it: the window is hidden
    // and shown again, not built anew.
    DawToolWindow* first = w.historyWindow;
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(300, 460));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Morvellan - Project History"));
    ASSERT_NE(w.historyPanel, nullptr);
    QApplication::processEvents();
    QUndoView* view = w.historyPanel->view;
    // Row 0 of a QUndoView is the state before the first step, so row numbers equal stack indexes
    // and row 30 is the state after 30 steps. Its centre may be off the middle of the viewport by
    // up to one row height.
    const QRect row = view->visualRect(view->model()->index(30, 0));
    EXPECT_NEAR(row.center().y(), view->viewport()->height() / 2, row.height());
    renderWidget(*first, QStringLiteral("history-window-300x460.png"));

    w.toggleHistory();
    EXPECT_FALSE(first->isVisible());
    // While the window is hidden the list is scrolled to the top and the stack moves on to step
    // 55. Row 55 can then be in view only if showing the window again brings the current step back
    // into sight.
    view->verticalScrollBar()->setValue(0);
    w.undoStack->setIndex(55);
    w.toggleHistory();
    EXPECT_EQ(w.historyWindow.data(), first);
    EXPECT_TRUE(first->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(view->model()->index(55, 0)).center()));

    // "Revert to Start" through the window, then redo.
    w.historyPanel->revertButton->click();
    // Reverting undoes the 55 applied steps but keeps them on the stack. One redo therefore gives
    // value 1, and the label still counts 60 steps in all.
    EXPECT_EQ(value, 0);
    w.undoStack->redo();
    EXPECT_EQ(value, 1);
    EXPECT_EQ(w.historyPanel->positionLabel->text(), QStringLiteral("1 / 60"));
}

// The window is already open when the link in the popup is clicked. A link wired to plain
// toggleHistory() would hide it, so the link has to show the window without toggling.
TEST(HistoryWindow, TheWholeListLinkNeverClosesAnOpenWindow)
{
    MainWindow w;
    pushSteps(*w.undoStack, 12);
    w.toggleHistory();
    ASSERT_TRUE(w.historyWindow && w.historyWindow->isVisible());
    w.showHistoryPopup(QRect(100, 100, 20, 20));
    historypopup::Popup* popup = openPopup(w);
    ASSERT_NE(popup, nullptr);
    // Stays null if the popup has no such row, which the assert below catches. The pointer leads
    // into popup->rows, so it is good only while the popup lives and its rows are not rebuilt.
    const historypopup::Row* link = nullptr;
    for (const historypopup::Row& r : popup->rows)
        if (r.kind == historypopup::HistoryRowKind::ShowAll)
            link = &r;
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, link->rect.center());
    QApplication::processEvents();
    EXPECT_TRUE(w.historyWindow->isVisible());
    closePopups(w);
}

TEST(HistoryWindow, EveryStepPassedIsNotedInTheBlackbox)
{
    ASSERT_TRUE(blackbox::open());
    blackbox::Record* r = blackbox::current();
    MainWindow w;
    pushSteps(*w.undoStack, 5);
    // Read after the pushes, so that notes written for them do not count. What follows is measured
    // from here.
    const uint64_t before = r->noteCounter;
    // One jump from index 5 to 0 passes five steps and must leave five notes, not one for the
    // whole jump. They come in the order of undoing: before + 1 is Step 5 and before + 5 is Step
    // 1.
    w.undoStack->setIndex(0);
    ASSERT_EQ(r->noteCounter, before + 5);
    EXPECT_EQ(blackboxLine(before + 1), QStringLiteral("undo: Step 5"));
    EXPECT_EQ(blackboxLine(before + 5), QStringLiteral("undo: Step 1"));
    w.undoStack->redo();
    ASSERT_EQ(r->noteCounter, before + 6);
    EXPECT_EQ(blackboxLine(before + 6), QStringLiteral("edit/redo: Step 1"));
}

TEST(HistoryWindow, ChangesWindowMadeOnceAndRecentVersionsNeedAFile)
{
    MainWindow w;
    w.toggleProjectDiff();
    ASSERT_NE(w.projectDiffWindow, nullptr);
    DawToolWindow* first = w.projectDiffWindow;
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Morvellan - Changes"));
    EXPECT_EQ(first->size(), QSize(360, 420));
    ASSERT_NE(w.projectDiffPanel, nullptr);
    EXPECT_EQ(w.projectDiffPanel->titleLabel->text(), QStringLiteral("SAVE THE PROJECT TO COMPARE"));
    EXPECT_EQ(w.projectDiffPanel->summaryLabel->text(), QStringLiteral("No changes."));
    w.toggleProjectDiff();
    EXPECT_FALSE(first->isVisible());
    // Setting these two members by hand puts the window in the state of having a last save without
    // writing a file. The same window must then change its title from the request to save to the
    // comparison.
    w.hasLastSavedState = true;
    w.lastSavedState = w.buildProjectState();
    w.toggleProjectDiff();
    EXPECT_EQ(w.projectDiffWindow.data(), first);
    EXPECT_EQ(w.projectDiffPanel->titleLabel->text(), QStringLiteral("CHANGES SINCE LAST SAVE"));

    w.showRecentVersionsMenu(QRect(300, 40, 30, 30));
    EXPECT_EQ(w.statusText,
              QStringLiteral("Versions are kept from the first save. Save the project to start its history."));
    int popups = 0;
    // Hidden popups count as well, so a popup that was made but not shown would also fail the
    // check.
    for (QWidget* child : w.findChildren<QWidget*>())
        popups += dynamic_cast<recentversions::Popup*>(child) != nullptr;
    EXPECT_EQ(popups, 0);
}

TEST(HistoryWindow, AChangeWithATimeMovesTheSongPositionThere)
{
    MainWindow w;
    QList<double> seeks;
    bool refuse = false;
    // Stands in for the engine and reads refuse at the time of the call, so one lambda serves both
    // the working and the failing seek. It throws before recording anything.
    w.transportCalls.seek = [&](double s) {
        if (refuse)
            throw std::runtime_error("no engine");
        seeks << s;
    };
    w.toggleProjectDiff();
    ASSERT_NE(w.projectDiffPanel, nullptr);
    projectdiff::Result result;
    // The last value is the time in seconds, and a negative one means the change has no place in
    // the song. Of these three, only the tempo change has none.
    result.changes = {{0, 2, -1, {}, QStringLiteral("Tempo 120 -> 90 BPM"), {}, -1.0},
                      {1, 1, 0, QStringLiteral("Bass"), QStringLiteral("Clip moved"), {}, 12.5},
                      {1, 1, 0, QStringLiteral("Bass"), QStringLiteral("Clip added"), {}, 30.0}};
    w.projectDiffPanel->setResult(result, QStringLiteral("Changes"));
    const auto click = [&](const QString& text) {
        for (projectdiff::ChangeRow* row : std::as_const(w.projectDiffPanel->rows))
            if (row->change.text == text)
                QTest::mouseClick(row, Qt::LeftButton);
    };
    w.songPlayFromSeconds = 4.0;
    w.jumpToChange(result.changes[0]); // no place in the song
    EXPECT_TRUE(seeks.isEmpty());
    EXPECT_EQ(w.songPlayFromSeconds, 4.0);
    click(QStringLiteral("Clip moved"));
    EXPECT_EQ(seeks, QList<double>{12.5});
    EXPECT_EQ(w.songPlayFromSeconds, 12.5);
    // The song position must move only after the seek has succeeded. With the throw, clicking the
    // change at 30.0 leaves the position at 12.5, and the exception must not escape from the
    // click.
    refuse = true; // a failing seek keeps the position
    click(QStringLiteral("Clip added"));
    EXPECT_EQ(w.songPlayFromSeconds, 12.5);
}

TEST(HistoryWindow, TheSuggestionPillSetsTheKeyAsOneUndoStep)
{
    MainWindow w;
    ASSERT_NE(w.infoStrip, nullptr);
    w.keySuggestion.found = true;
    w.keySuggestion.root = 2;
    w.keySuggestion.scale = 1;
    w.refreshKeyLabel();
    // No key is set at the start, so the strip gets the suggestion instead of a key text. The two
    // exclude each other throughout this test.
    EXPECT_TRUE(w.infoStrip->keyText.isEmpty());
    ASSERT_FALSE(w.infoStrip->suggestion.isEmpty());
    w.infoStrip->resize(280, 116);
    w.infoStrip->show();
    QApplication::processEvents();
    renderWidget(*w.infoStrip);
    ASSERT_FALSE(w.infoStrip->suggestionRect.isEmpty());
    // Counted before the click, so that setting root and mode together must add exactly one step.
    // A single undo then takes the mode back to 0, meaning no key, and the pill returns because
    // the suggestion itself was not used up.
    const int steps = w.undoStack->count();
    QTest::mouseClick(w.infoStrip, Qt::LeftButton, {}, w.infoStrip->suggestionRect.center().toPoint());
    EXPECT_EQ(w.songKeyRoot, 2);
    EXPECT_EQ(w.songKeyMode, 1);
    EXPECT_EQ(w.undoStack->count(), steps + 1);
    EXPECT_FALSE(w.infoStrip->keyText.isEmpty());
    EXPECT_TRUE(w.infoStrip->suggestion.isEmpty()); // a set key hides the pill
    w.undoStack->undo();
    EXPECT_EQ(w.songKeyMode, 0);
    EXPECT_TRUE(w.infoStrip->keyText.isEmpty());
    EXPECT_FALSE(w.infoStrip->suggestion.isEmpty());
    w.undoStack->redo();
    EXPECT_EQ(w.songKeyMode, 1);
    EXPECT_FALSE(w.infoStrip->keyText.isEmpty());
}
