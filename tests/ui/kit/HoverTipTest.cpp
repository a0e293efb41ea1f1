// Hover tips: where the bubble goes, when it comes, how it stays warm and how
// a click keeps it away; the pointer and time are the test's.
#include "MotionTestSupport.h"

#include "ui/kit/HoverTips.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using hovertip::detail::Controller;
using hovertip::detail::Tip;

namespace {

// A window with two plain buttons and a live one. The buttons are children of `window`, which
// deletes them; the controller comes from ensure() and outlasts the fixture, so its state is reset
// for each case.
struct HoverTips : ::testing::Test
{
    kittest::SteppedClock clock;
    QWidget window;
    QPushButton* plain = nullptr;
    QPushButton* other = nullptr;
    QPushButton* live = nullptr;
    Controller* controller = nullptr;
    QPoint pointer;

    void SetUp() override
    {
        controller = Controller::ensure();
        controller->state = Controller::Idle; // fresh, also after another case in this process
        controller->hiddenAtMs = -1;
        controller->cancelled = Tip();
        // The controller asks this source for the pointer instead of the real cursor. The lambda
        // captures the current fixture, so each case installs its own.
        hovertip::detail::cursorSource() = [this] { return pointer; };
        window.resize(400, 200);
        window.move(QGuiApplication::primaryScreen()->availableGeometry().center() - QPoint(200, 100));
        // Marks the window as a zone; a widget outside one keeps Qt's ordinary tooltips.
        window.setProperty("morvellanHoverTipZone", true);
        plain = new QPushButton(QStringLiteral("Mute"), &window);
        plain->setGeometry(20, 80, 60, 24);
        plain->setToolTip(QStringLiteral("Mute this track"));
        other = new QPushButton(QStringLiteral("Solo"), &window);
        other->setGeometry(90, 80, 60, 24);
        other->setToolTip(QStringLiteral("Solo this track"));
        live = new QPushButton(QStringLiteral("Pan"), &window);
        live->setGeometry(200, 80, 60, 24);
        live->setToolTip(QStringLiteral("Pan C"));
        hovertip::markLive(live);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // One frame after activation, so a case starts with the window already active.
        clock.tick(16);
    }
    void hover(QWidget* w)
    {
        // The pointer is moved before the event is sent, as the controller reads its position from
        // `pointer`. The local positions in the event are arbitrary.
        pointer = w->mapToGlobal(w->rect().center());
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(pointer));
        QCoreApplication::sendEvent(w, &enter);
    }
    /** Ticks until the state changes, at most `ms`; returns the time taken. */
    double untilShowing(double ms)
    {
        // Steps of 1 ms make the result accurate to about a millisecond. If the tip never shows,
        // the result is above `ms`: 1001 for a limit of 1000.
        double t = 0;
        for (; t <= ms && controller->state != Controller::Showing; t += 1)
            clock.tick(1);
        return t;
    }
};

} // namespace

TEST_F(HoverTips, APlainControlWaitsHalfASecondALiveOneAQuarter)
{
    hover(plain);
    // A step of zero length lets the controller run once on the new target before the waiting time
    // is measured.
    clock.tick(0);
    EXPECT_NEAR(untilShowing(1000), 500, 1.5);
    EXPECT_EQ(controller->shown.text, QStringLiteral("Mute this track"));

    // Leaving: the bubble stays 180 ms without a target, then hides warm.
    pointer = window.mapToGlobal(QPoint(380, 10));
    clock.tick(170);
    EXPECT_EQ(controller->state, Controller::Showing);
    clock.tick(20);
    EXPECT_EQ(controller->state, Controller::Armed);
    // Warm: another control within 500 ms shows at once.
    hover(other);
    // A single millisecond is enough here, where a cold start would take 500.
    clock.tick(1);
    EXPECT_EQ(controller->state, Controller::Showing);
    EXPECT_EQ(controller->shown.text, QStringLiteral("Solo this track"));
}

TEST_F(HoverTips, ALiveControlShowsAfterAQuarterSecond)
{
    hover(live);
    clock.tick(0);
    EXPECT_NEAR(untilShowing(1000), 250, 1.5);
}

TEST_F(HoverTips, AClickKeepsTheTipAwayUntilThePointerMovesOn)
{
    hover(plain);
    clock.tick(0);
    untilShowing(1000);
    ASSERT_EQ(controller->state, Controller::Showing);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(pointer), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(plain, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(pointer), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(plain, &release);
    EXPECT_NE(controller->state, Controller::Showing);
    // Four times the normal delay with the pointer still on the clicked button, so the tip is
    // withheld, not merely late.
    clock.run(2000, 16);
    EXPECT_NE(controller->state, Controller::Showing); // still away
    // Another control lifts the block; 600 ms covers its full delay of 500.
    hover(other);
    clock.run(600, 16);
    EXPECT_EQ(controller->state, Controller::Showing);
}

TEST_F(HoverTips, QtToolTipsInsideZonesAreSwallowedWhileNamesAreOn)
{
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), pointer);
    // The filter is called directly, and a result of true means that the event goes no further.
    EXPECT_TRUE(controller->eventFilter(plain, &help));
    uiprefs::current().hoverNames = false;
    EXPECT_FALSE(controller->eventFilter(plain, &help));
    // The setting is shared by the whole process, so it is put back for the cases that follow. It
    // also has to be on for the next check, where the missing zone alone lets the event through.
    uiprefs::current().hoverNames = true;
    QWidget outside;
    EXPECT_FALSE(controller->eventFilter(&outside, &help));
}

TEST(HoverTipPlacement, WrapsAt300AndGoesAboveNearTheBottom)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    const QString longText = QStringLiteral("Send a copy of this track to another track, at its own level, "
                                            "before or after the fader, as many times as you like");
    const auto below = hovertip::detail::placeFor(Tip {&owner, longText, QRect(avail.center(), QSize(40, 20))});
    EXPECT_TRUE(below.below);
    EXPECT_LE(below.rect.width(), 320);
    // QRect::bottom() is top + height - 1, so the area ends at y + 19 and the first row beneath it
    // is y + 20; the 4 and 5 px then put the bubble at y + 29.
    EXPECT_EQ(below.rect.top(), avail.center().y() + 19 + 1 + 4 + 5);
    EXPECT_GT(below.rect.height(), 30); // wrapped onto several lines

    // The area ends 6 px above the bottom of the available screen, which leaves no room for a
    // bubble below it.
    const QRect low(QPoint(avail.left() + 2, avail.bottom() - 25), QSize(20, 20));
    const auto above = hovertip::detail::placeFor(Tip {&owner, QStringLiteral("Record"), low});
    EXPECT_FALSE(above.below);
    EXPECT_EQ(above.rect.bottom(), low.top() - 4 - 5);
    EXPECT_EQ(above.rect.left(), avail.left() + 4); // kept 4 px inside
    // Keeping the bubble inside the screen moves its rectangle but not the arrow, which still
    // points at the control's centre.
    EXPECT_DOUBLE_EQ(above.arrowX, low.center().x() + 0.5);
}

TEST_F(HoverTips, PicturesAboveAndBelow)
{
    for (bool atBottom : {false, true}) {
        Controller& c = *controller;
        // showTip() takes the area in global coordinates, hence the mapping; the second round
        // moves it to 4 px above the screen's bottom.
        QRect area(plain->mapToGlobal(QPoint(0, 0)), plain->size());
        if (atBottom)
            area.moveBottom(QGuiApplication::primaryScreen()->availableGeometry().bottom() - 4);
        c.showTip(Tip {plain, QStringLiteral("Mute this track (M)"), area});
        // The animation is driven directly for 40 * 16 = 640 ms, first to bring the bubble in
        // fully and later to let it disappear.
        for (int i = 0; i < 40; ++i)
            c.animate(16);
        ASSERT_TRUE(c.bubble->isVisible());
        // The arrow sits on the bubble's top edge when the bubble is below the control.
        EXPECT_EQ(c.bubble->arrowOnTop, !atBottom);
        kittest::save(c.bubble->grab(), atBottom ? QStringLiteral("hovertip-above.png") : QStringLiteral("hovertip-below.png"));
        c.hideTip(false);
        for (int i = 0; i < 40; ++i)
            c.animate(16);
        EXPECT_FALSE(c.bubble->isVisible());
    }
}
