// The dock in a window: opening, grip drags and resets with the stored
// height, the floating window and docking back, and the channel rack.
#include "ui/stepseq/StepSequencerDock.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/stepseq/ChannelRackWindow.h"
#include "ui/stepseq/StepSeqKit.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/theme/UiPrefs.h"

#include "tests/ui/stepseq/StepSeqTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using stepseqtest::waitFor;

// The window's centre column in small: views above, the dock below.
struct Window {
    QWidget top;
    // Owned by top through Qt's parent link, so it goes with the Window and must not be deleted by
    // a test.
    StepSequencerDock* dock = nullptr;
    // The animation flag is a shared preference and is set before the dock exists. Each Window
    // writes it anew, so no test inherits the choice of the one before.
    explicit Window(bool animate = false, QSize size = QSize(1200, 800))
    {
        uiprefs::current().animatePanels = animate;
        auto* column = new QVBoxLayout(&top);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* views = new QWidget(&top);
        views->setMinimumHeight(100);
        // Stretch 1 gives the views whatever height the dock leaves, down to their minimum of 100;
        // the dock is added without stretch and so keeps to its own height.
        column->addWidget(views, 1);
        dock = new StepSequencerDock(&top);
        column->addWidget(dock);
        top.resize(size);
        top.show();
        settle();
    }
    // Handling one event can post others, such as a layout request that leads to a resize, so a
    // single pass may stop halfway. Several passes let the sizes come to rest.
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
    // Waits for the slide to end and then for the layout, so heights can be read right after it. A
    // failed ASSERT here leaves only this helper; the calling test goes on and fails at its own
    // checks.
    void open()
    {
        dock->showDocked();
        ASSERT_TRUE(waitFor([&] { return dock->heightAnim->state() != QAbstractAnimation::Running; }, 5000));
        settle();
    }
};

// Reads the setting afresh on each call. The answer -1 means that no height is stored.
int storedHeight()
{
    return app::openSettings()->value(settingskey::stepSequencerDockHeight, -1).toInt();
}

void store(int h)
{
    app::openSettings()->setValue(settingskey::stepSequencerDockHeight, h);
}

} // namespace

TEST(StepDock, OpensAtTheDefaultHeightAndSlides)
{
    // The -1 pass writes nothing and the 0 pass stores a zero. Both must open at 316, so a stored
    // zero counts as no usable height. It is stored before the window is built, ahead of any read
    // by the dock.
    for (int stored : { -1, 0 }) {
        if (stored == 0)
            store(0);
        Window w(true);
        EXPECT_EQ(w.dock->height(), 0);
        // Connected before the dock opens, so the count of one covers the whole slide: no second
        // report may come when the animation ends.
        QSignalSpy showing(w.dock, &StepSequencerDock::showingChanged);
        w.dock->showDocked();
        ASSERT_TRUE(w.dock->cover.cover()) << "a picture stands in while it slides";
        EXPECT_FALSE(w.dock->panel->updatesEnabled());
        ASSERT_TRUE(waitFor([&] { return w.dock->heightAnim->state() != QAbstractAnimation::Running; }, 5000));
        w.settle();
        EXPECT_EQ(w.dock->height(), 316) << "stored " << stored;
        EXPECT_TRUE(w.dock->panel->updatesEnabled());
        EXPECT_FALSE(w.dock->cover.cover());
        ASSERT_EQ(showing.count(), 1);
        EXPECT_TRUE(showing.at(0).at(0).toBool());
        w.dock->hideDocked();
        ASSERT_TRUE(waitFor([&] { return w.dock->heightAnim->state() != QAbstractAnimation::Running; }, 5000));
        w.settle();
        EXPECT_EQ(w.dock->height(), 0);
        EXPECT_FALSE(w.dock->isShowing());
    }
}

TEST(StepDock, AGripDragShowsTheLaneCountAndStoresTheHeight)
{
    Window w;
    w.open();
    ASSERT_EQ(w.dock->height(), 316);
    QSignalSpy hint(w.dock, &StepSequencerDock::dockHeightHint);
    // The grip sits above the panel, so moving the pointer up makes the dock taller. Points are in
    // the grip's own coordinates.
    SeqDockGrip* grip = w.dock->grip;
    const QPoint at(grip->width() / 2, 5);
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    // One pixel is enough to bring up the hint. The lane count is (height - 108) / 52 rounded
    // down: 317 gives 4, and the 416 reached next gives 5.
    QTest::mouseMove(grip, at + QPoint(0, -1));
    ASSERT_FALSE(hint.isEmpty());
    EXPECT_EQ(hint.last().at(0).toString(), QStringLiteral("Step sequencer: 4 lanes visible"));
    QTest::mouseMove(grip, at + QPoint(0, -100));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, at + QPoint(0, -100));
    w.settle();
    EXPECT_EQ(hint.last().at(0).toString(), QStringLiteral("Step sequencer: 5 lanes visible"));
    EXPECT_EQ(w.dock->height(), 416);
    EXPECT_EQ(storedHeight(), 416);

    // Far up stops at 75% of the window; far down at the panel's minimum and the grip.
    QTest::mousePress(grip, Qt::LeftButton, {}, at);
    // The first limit is checked while the button is still down, so the clamp acts during the drag
    // and not just at the release. Three quarters of 800 is 600.
    QTest::mouseMove(grip, at + QPoint(0, -2000));
    EXPECT_EQ(w.dock->height(), 600);
    QTest::mouseMove(grip, at + QPoint(0, 2000));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, at + QPoint(0, 2000));
    // At 230 the hint formula gives (230 - 108) / 52, which rounds down to 2.
    EXPECT_EQ(w.dock->height(), 230);
    EXPECT_EQ(hint.last().at(0).toString(), QStringLiteral("Step sequencer: 2 lanes visible"));

    QTest::mouseDClick(grip, Qt::LeftButton, {}, at);
    EXPECT_EQ(w.dock->height(), 316) << "a reset jumps";
    EXPECT_EQ(hint.last().at(0).toString(), QStringLiteral("Step sequencer: back to 4 lanes"));
    EXPECT_EQ(storedHeight(), 316);

    Window again;
    again.open();
    EXPECT_EQ(again.dock->height(), 316) << "the stored height";
}

TEST(StepDock, AResetInASmallWindowTellsTheTruth)
{
    // Three quarters of 380 is 285, so the default height of 316 cannot be reached in this window.
    Window w(false, QSize(1200, 380));
    w.open();
    const int h = w.dock->height();
    ASSERT_LT(h, 316);
    QSignalSpy hint(w.dock, &StepSequencerDock::dockHeightHint);
    QTest::mouseDClick(w.dock->grip, Qt::LeftButton, {}, QPoint(20, 5));
    ASSERT_EQ(hint.count(), 1);
    // The hint must come from the height really given, not from the default's four lanes. A dock
    // of 285, say, would report 177 / 52 = 3 lanes, and the count never goes below one.
    EXPECT_EQ(hint.at(0).at(0).toString(), QStringLiteral("Step sequencer: %1 lanes visible").arg(std::max(1, (h - 108) / 52)));
    EXPECT_EQ(storedHeight(), 316) << "the wanted height is what is kept";
    // With room again, the dock must grow to the kept height by itself, without another reset or
    // opening.
    w.top.resize(1200, 800);
    w.settle();
    ASSERT_TRUE(waitFor([&] { return w.dock->height() == 316; }, 5000)) << w.dock->height();
}

TEST(StepDock, PopsOutAndDocksBackWhenTheWindowCloses)
{
    Window w;
    w.open();
    QSignalSpy showing(w.dock, &StepSequencerDock::showingChanged);
    // The panel is moved between dock and window, not built again, so this one button pointer
    // serves throughout and shows the glyph of whichever place it is in.
    QToolButton* popOut = w.dock->panel->popOutButton;
    QTest::mouseClick(popOut, Qt::LeftButton);
    w.settle();
    ASSERT_TRUE(w.dock->floatWindow);
    // A copy of the pointer, because the dock's own member is not to be relied on once the panel
    // has docked back.
    QWidget* floatWindow = w.dock->floatWindow;
    EXPECT_EQ(floatWindow->windowTitle(), QStringLiteral("Morvellan - Step Sequencer"));
    EXPECT_EQ(floatWindow->size(), QSize(720, 300));
    EXPECT_EQ(w.dock->panel->parentWidget(), floatWindow);
    EXPECT_TRUE(w.dock->panel->compact);
    EXPECT_EQ(glyphbutton::glyphOf(popOut), QStringLiteral("ui.dockIn"));
    EXPECT_EQ(popOut->toolTip(), QStringLiteral("Dock back into the main window"));
    EXPECT_EQ(w.dock->height(), 0);
    w.dock->hideDocked(); // nothing while floating
    EXPECT_TRUE(w.dock->isFloating());

    // Turns null when the window is destroyed. The wait for it further down shows that closing
    // deletes the window and does not just hide it.
    QPointer<QWidget> gone(floatWindow);
    floatWindow->close();
    w.settle();
    ASSERT_TRUE(waitFor([&] { return w.dock->heightAnim->state() != QAbstractAnimation::Running; }, 5000));
    w.settle();
    EXPECT_FALSE(w.dock->isFloating());
    EXPECT_EQ(w.dock->panel->parentWidget(), w.dock);
    EXPECT_FALSE(w.dock->panel->compact);
    EXPECT_EQ(glyphbutton::glyphOf(popOut), QStringLiteral("ui.popOut"));
    EXPECT_EQ(w.dock->height(), 316);
    ASSERT_TRUE(waitFor([&] { return gone.isNull(); }, 5000));
    ASSERT_EQ(showing.count(), 2);
    EXPECT_TRUE(showing.at(1).at(0).toBool());
}

TEST(StepDock, MinimiseHidesOrDocksBack)
{
    Window w;
    w.open();
    // Emitting the panel's signal stands in for its button. The same signal has two meanings: a
    // docked panel hides, a floating one returns to the dock and stays showing.
    emit w.dock->panel->minimizeRequested();
    ASSERT_TRUE(waitFor([&] { return w.dock->heightAnim->state() != QAbstractAnimation::Running; }, 5000));
    EXPECT_FALSE(w.dock->isShowing());
    w.dock->setFloating(true);
    emit w.dock->panel->minimizeRequested();
    EXPECT_FALSE(w.dock->isFloating());
    EXPECT_TRUE(w.dock->isShowing());
}

TEST(PaneCoverSwap, ASecondCoverOutlivesTheFirstsTimer)
{
    QWidget host;
    host.resize(400, 200);
    QWidget first, second;
    PaneCover cover;
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    ASSERT_TRUE(cover.begin(&host, &first, 80));
    // The second cover starts about 900 ms after the first. The check comes 1700 ms after the
    // first, when the second is only some 800 ms old, so the older timer has had its chance to end
    // the wrong cover.
    QTest::qWait(900);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    ASSERT_TRUE(cover.begin(&host, &second, 80));
    while (sinceFirst.elapsed() < 1700)
        QTest::qWait(20); // the first cover's time is up now
    if (sinceSecond.elapsed() < 1400) { // a loaded machine may have let the second run out too
        EXPECT_TRUE(cover.cover()) << "only the newest cover's timer ends it";
        EXPECT_FALSE(second.updatesEnabled());
    }
    ASSERT_TRUE(waitFor([&] { return second.updatesEnabled(); }, 10000));
}

TEST(ChannelRack, AFixedGridOfToggles)
{
    // Sizes of zero are raised to one track and one step, so the button lists are never empty.
    ChannelRackWindow none(nullptr, 0, 0);
    ASSERT_EQ(none.stepButtons.size(), 1);
    EXPECT_EQ(none.stepButtons[0].size(), 1);
    ChannelRackWindow rack(nullptr, 8, 16);
    EXPECT_EQ(rack.windowTitle(), QStringLiteral("Channel Rack"));
    EXPECT_EQ(rack.size(), QSize(920, 420));
    QSignalSpy toggled(&rack, &ChannelRackWindow::stepToggled);
    // The first index is the track and the second the step, in the order the signal reports them.
    QPushButton* b = rack.stepButtons[2][3];
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0), (QVariantList { 2, 3, true }));
    EXPECT_EQ(b->styleSheet(), rack.onStyle);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(b->styleSheet(), rack.offStyle);
    // A direct call reports the toggle, the third after two clicks, but takes the style from the
    // button's unchecked state and not from the true passed in.
    rack.onStepToggled(0, 0, true);
    EXPECT_FALSE(rack.stepButtons[0][0]->isChecked()) << "the slot leaves the button as it is";
    EXPECT_EQ(rack.stepButtons[0][0]->styleSheet(), rack.offStyle);
    EXPECT_EQ(toggled.count(), 3);
    // Row 9 lies outside the eight tracks and must be ignored without a signal.
    rack.onStepToggled(9, 0, true);
    EXPECT_EQ(toggled.count(), 3);
    QSignalSpy muted(&rack, &ChannelRackWindow::trackMuteToggled);
    QTest::mouseClick(rack.muteButtons[1], Qt::LeftButton);
    EXPECT_EQ(muted.at(0), (QVariantList { 1, true }));
}
