// The layout offer's countdown follows the window's activation on a real display.
#include "ui/mainwindow/layout/LayoutOffer.h"
#include "ui/mainwindow/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QTest>

// Calls countDown by hand instead of waiting for a timer. Five calls with the window active bring
// the count to 25, and five more with another window in front must leave it there.
TEST(LayoutOfferActive, CountsOnlyWhileTheWindowIsActive)
{
    MainWindow w;
    w.resize(1200, 800);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, 10000));
    w.activateWindow();
    // Whether a window gets focus is up to the display's window manager, so a refusal skips the
    // test rather than failing it.
    if (!QTest::qWaitForWindowActive(&w, 10000))
        GTEST_SKIP() << "the display gave the window no focus";
    QCursor::setPos(w.mapToGlobal(QPoint(w.width() - 5, w.height() - 5)));
    auto* prompt = new morvellan::ui::LayoutOfferPrompt(
        &w, LayoutOffer { QStringLiteral("REAPER"), QStringLiteral("REAPER style"), QStringLiteral("Mixer below.") }, [] {});
    for (int i = 0; i < 5; ++i)
        prompt->countDown();
    EXPECT_EQ(prompt->countdown, 25);

    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    if (!QTest::qWaitForWindowActive(&other, 10000))
        GTEST_SKIP() << "the display moved no focus";
    for (int i = 0; i < 5; ++i)
        prompt->countDown();
    EXPECT_EQ(prompt->countdown, 25);
}
