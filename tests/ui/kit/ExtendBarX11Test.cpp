// The extend bar's navigation with a real pointer under X11: the pointer is
// warped back to the screen's centre near an edge and put back where the
// drag began on release; losing the window mid-drag ends the navigation.
#include "MotionTestSupport.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

namespace {

void mouseAtGlobal(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

} // namespace

TEST(ExtendBarX11, NavigationWarpsThePointerAndPutsItBack)
{
    kittest::SteppedClock clock;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geo = screen->geometry();
    kittest::FakeBar bar;
    bar.move(geo.center() - QPoint(300, 9));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.syncFromView();

    const QPoint start = bar.mapToGlobal(QPoint(300, 9));
    QCursor::setPos(screen, start);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), start, 5000);
    mouseAtGlobal(&bar, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    ASSERT_EQ(bar.mode(), ScrollExtendBar::Navigate);

    // Near the right edge the pointer goes to the centre.
    const QPoint nearEdge(geo.right() - 40, start.y());
    for (int x = start.x(); x < nearEdge.x(); x += 200)
        mouseAtGlobal(&bar, QEvent::MouseMove, QPoint(x, start.y()), Qt::NoButton, Qt::RightButton);
    mouseAtGlobal(&bar, QEvent::MouseMove, nearEdge, Qt::NoButton, Qt::RightButton);
    EXPECT_TRUE(bar.warped);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), geo.center(), 5000);

    mouseAtGlobal(&bar, QEvent::MouseButtonRelease, geo.center(), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(bar.mode(), ScrollExtendBar::Idle);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), start, 5000);
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
}

TEST(ExtendBarX11, LosingTheWindowMidDragEndsNavigationWithThePointerShown)
{
    kittest::SteppedClock clock;
    QScreen* screen = QGuiApplication::primaryScreen();
    kittest::FakeBar bar;
    bar.move(screen->geometry().center() - QPoint(300, 9));
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.syncFromView();
    const QPoint start = bar.mapToGlobal(QPoint(300, 9));
    QCursor::setPos(screen, start);
    mouseAtGlobal(&bar, QEvent::MouseButtonPress, start, Qt::RightButton, Qt::RightButton);
    ASSERT_EQ(bar.cursor().shape(), Qt::BlankCursor);
    mouseAtGlobal(&bar, QEvent::MouseMove, start + QPoint(50, -30), Qt::NoButton, Qt::RightButton);

    QEvent deactivate(QEvent::WindowDeactivate); // the window lost the focus mid-drag
    QCoreApplication::sendEvent(&bar, &deactivate);
    EXPECT_EQ(bar.mode(), ScrollExtendBar::Idle);
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
    QTRY_COMPARE_WITH_TIMEOUT(QCursor::pos(), start, 5000);
}
