// The track input popup and the record dialog on simulated inputs: sizes,
// level bars, the hint that follows the detected input, scripted picks and
// wheel scrolls, and their pictures.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "ui/mainwindow/transport/RecordChoiceDialog.h"
#include "ui/mainwindow/tracks/TrackInputPopup.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// Creates the picture folder on each call, which does no harm when it exists, because saving a
// pixmap does not create missing folders.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// One notch is 120 units of angle delta, and positive notches scroll towards the top. The event is
// sent, not posted, so the scroll offset can be read as soon as this returns.
void wheel(QWidget* target, QPoint at, int notches)
{
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

/** Eight simulated inputs with 0.5 on input 3, one armed track, levels gathered once. */
class SimulatedInputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The workflow state is set before the window is built, so the window's constructor
        // already finds it.
        workflow::setActiveState(0, true);
        w = std::make_unique<MainWindow>();
        std::array<float, 64> peaks {};
        // Peaks are indexed from zero, so index 2 is the input shown as Input 3.
        peaks[2] = 0.5f;
        w->setSimulatedInputs(true, 8, peaks.data());
        // A clock that stands still keeps the result independent of how fast the test runs.
        w->inputs.clock = [] { return qint64(0); };
        w->setTrackArmed(0, true);
        // Polling comes last because it needs both the simulated levels and an armed track to work
        // on.
        w->pollInputWarnings();
    }
    // Owned by the fixture, though a test may reset it early to see what happens once the window
    // is gone.
    std::unique_ptr<MainWindow> w;
};

} // namespace

// Eight inputs give 12 choices: 8 single inputs and 4 pairs. Auto has a row of its own and is not
// among them. Code 1005 is the pair 5 + 6, at index 8 + 2 = 10.
TEST_F(SimulatedInputs, PopupListsTheInputsWithLiveBarsAndPicks)
{
    w->setTrackInput(0, 1005, false);
    w->showTrackInputPopup(0, QPoint(40, 40));
    auto* popup = qobject_cast<recinputui::TrackInputPopup*>(w->lastInputPopup.data());
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->size(), QSize(330, 383)); // 12 choices, 10 shown
    EXPECT_EQ(popup->choices().size(), 12);
    EXPECT_EQ(popup->barLength(2), 83);
    EXPECT_EQ(popup->barLength(0), 0);
    // Centring index 10 would need a larger offset than the list allows. With 12 rows and 10
    // shown, the furthest offset is 2 rows of 28 pixels, 56.
    EXPECT_EQ(popup->scrollOffset(), 2 * 28); // inputs 5 + 6, the 11th row, in the middle
    EXPECT_TRUE(popup->isVisible());
    popup->grab().save(artefact(QStringLiteral("track_input_popup.png")));

    // Wheel: one notch is one row, clamped at both ends.
    const QPoint inList = popup->listRect().center();
    wheel(popup, inList, -5);
    EXPECT_EQ(popup->scrollOffset(), 2 * 28); // already at the end (12 rows, 10 shown)
    wheel(popup, inList, 1);
    EXPECT_EQ(popup->scrollOffset(), 28);
    // From an offset of one row, nine notches up would go far past the top, so this checks the
    // lower clamp.
    wheel(popup, inList, 9);
    EXPECT_EQ(popup->scrollOffset(), 0);
    // Row rectangles and hover count Input 3 as 3, while barLength above counts it as 2. Mixing
    // the two picks the neighbouring input.
    QTest::mouseMove(popup, popup->choiceRowRect(3).center());
    EXPECT_EQ(popup->hoveredRow(), 3);

    // A click on Input 3 sets it and closes the popup.
    QPointer<QWidget> guard(popup);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->choiceRowRect(3).center());
    EXPECT_EQ(w->trackInputChoice(0), 3);
    // Deferred deletes are normally carried out by the event loop. None runs here, so they are
    // delivered by hand before the pointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());

    // The Auto row picks 0; a release outside every row does nothing.
    w->showTrackInputPopup(0, QPoint(40, 40));
    popup = qobject_cast<recinputui::TrackInputPopup*>(w->lastInputPopup.data());
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(popup->width() / 2, 66));
    EXPECT_EQ(w->trackInputChoice(0), 3);
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->autoRowRect().center());
    EXPECT_EQ(w->trackInputChoice(0), 0);

    // A pick that arrives after the window is gone does nothing.
    std::function<void(int)> late = w->trackInputPicker(0);
    w.reset();
    late(5);
}

// Heights are 103 pixels plus 28 for each row shown: 3 rows give 187, and the maximum of 10 gives
// 383. Offsets fit "index minus 5, clamped". With 16 inputs, code 1005 is index 16 + 2 = 18, so 13
// rows are scrolled away. Code 1015 is index 23, which would give 18, but 24 - 10 = 14 is the
// limit.
TEST(TrackInputPopup, SizesFollowTheChannelCount)
{
    struct Case { int channels; int code; QSize size; int rows; int offset; };
    for (const Case c : { Case { 2, 0, { 290, 187 }, 3, 0 }, Case { 16, 1005, { 330, 383 }, 24, 13 * 28 },
                          Case { 16, 1015, { 330, 383 }, 24, 14 * 28 } }) {
        recinputui::Feed feed;
        feed.channelCount = [c] { return c.channels; };
        recinputui::TrackInputPopup popup(c.code, QStringLiteral("Card"), feed, nullptr);
        EXPECT_EQ(popup.size(), c.size) << c.channels;
        EXPECT_EQ(popup.choices().size(), c.rows);
        EXPECT_EQ(popup.scrollOffset(), c.offset) << c.code;
    }
}

// The dialog preselects the heard input while the user has not chosen. Once a row is clicked, that
// choice must hold although the sound stays on Input 3.
TEST_F(SimulatedInputs, RecordDialogFollowsTheHeardInputUntilThePick)
{
    RecordChoiceDialog dialog;
    EXPECT_EQ(dialog.width(), 520);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Record"));
    // With an input step set, the audio button leads to the second page. Without one it accepts at
    // once, as the test below shows.
    dialog.setInputStep(w->inputFeed());
    dialog.show();
    dialog.grab().save(artefact(QStringLiteral("record_choice_kind.png")));
    QTest::mouseClick(dialog.audioButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.kind(), 1);
    EXPECT_EQ(dialog.pages()->currentIndex(), 1);
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Heard on Input 3. Pick another if that's not right."));
    ASSERT_EQ(dialog.rowCount(), 12);
    ASSERT_NE(dialog.scrollArea(), nullptr);
    EXPECT_LE(dialog.scrollArea()->height(), 308);
    // Index and code differ by one for single inputs: index 2 is code 3. Index 8 is the first
    // pair, and 12 lies past the last row, so it gives null.
    EXPECT_EQ(dialog.selectedIndex(), 2);
    EXPECT_EQ(dialog.selectedCode(), 3);
    EXPECT_TRUE(dialog.optionRow(2)->compact);
    EXPECT_GT(dialog.optionRow(2)->bars[0], 0);
    EXPECT_EQ(dialog.optionRow(8)->subtitle, QStringLiteral("Left and right"));
    EXPECT_EQ(dialog.optionRow(12), nullptr);
    EXPECT_TRUE(dialog.recordButton()->isDefault());
    QApplication::processEvents();
    dialog.grab().save(artefact(QStringLiteral("record_choice_input.png")));

    // The user's pick holds; the hint changes.
    QTest::mouseClick(dialog.optionRow(1), Qt::LeftButton);
    EXPECT_TRUE(dialog.userPicked());
    // Runs the check by hand. The simulated level is still on Input 3, so a dialog that forgot the
    // pick would jump back to code 3 here.
    dialog.liveCheck();
    EXPECT_EQ(dialog.selectedCode(), 2);
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Make a sound to check it. The bar should move."));
    // The toggle starts switched on when there is an input step, so a single click turns it off.
    QTest::mouseClick(dialog.rememberToggle(), Qt::LeftButton);
    EXPECT_FALSE(dialog.rememberChecked());

    // Back clears the kind; MIDI accepts at once.
    QTest::mouseClick(dialog.backButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.kind(), 0);
    EXPECT_EQ(dialog.pages()->currentIndex(), 0);
    QTest::mouseClick(dialog.midiButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.kind(), 2);
    // Going back left the dialog open with kind 0, so the accepted result can only come from the
    // MIDI button.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The feed reports two channels but no levels, so nothing is heard and nothing may be preselected:
// index -1 with code 0. The three rows are the two inputs and their pair, few enough to need no
// scroll area.
TEST(RecordChoiceDialog, TwoInputsGetFullRowsAndNoSelectionWithoutSound)
{
    recinputui::Feed feed;
    feed.channelCount = [] { return 2; };
    feed.realInputCount = [] { return 2; };
    RecordChoiceDialog dialog;
    dialog.setInputStep(feed);
    ASSERT_EQ(dialog.rowCount(), 3);
    EXPECT_EQ(dialog.scrollArea(), nullptr);
    EXPECT_FALSE(dialog.optionRow(0)->compact);
    EXPECT_EQ(dialog.optionRow(0)->height(), 66);
    EXPECT_EQ(dialog.optionRow(0)->subtitle, QStringLiteral("Mono, in the centre"));
    EXPECT_EQ(dialog.optionRow(2)->subtitle, QStringLiteral("Both inputs, left and right"));
    EXPECT_EQ(dialog.selectedIndex(), -1);
    EXPECT_EQ(dialog.selectedCode(), 0);
    EXPECT_EQ(dialog.statusText(), QStringLiteral("Make a sound. The input that moves is your mic."));
    EXPECT_TRUE(dialog.rememberChecked());

    RecordChoiceDialog plain; // without an input step, audio accepts at once
    QTest::mouseClick(plain.audioButton(), Qt::LeftButton);
    EXPECT_EQ(plain.kind(), 1);
    EXPECT_EQ(plain.result(), QDialog::Accepted);
    EXPECT_FALSE(plain.rememberChecked());
}
