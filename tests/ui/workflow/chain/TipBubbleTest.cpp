// The tip bubble on a stepped clock: fading, hovering, clicking, placing.
#include "ui/theme/UiPrefs.h"
#include "ui/workflow/chain/TipBubble.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The bubble reads its time through tipbubble::clock(), which the fixture points at now, so a test
// passes time by adding to now. Ticks are sent by hand through ticks().
class BubbleClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = tipbubble::clock();
        tipbubble::clock() = [this] { return now; };
        animate = uiprefs::current().animatePanels;
        uiprefs::current().animatePanels = true;
        window.resize(800, 600);
    }
    void TearDown() override
    {
        // The installed clock captures this, so the saved one has to be back before the fixture is
        // destroyed.
        tipbubble::clock() = saved;
        uiprefs::current().animatePanels = animate;
    }
    void ticks(QPointer<tipbubble::Bubble>& b, int n)
    {
        // The bubble can go between ticks; the QPointer then turns null and ends the loop.
        for (int i = 0; i < n && b; ++i)
            b->tick();
        // deleteLater acts only when its event is delivered, and no event loop runs here, so it is
        // delivered by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qint64 now = 1000;
    std::function<qint64()> saved;
    bool animate = true;
    QWidget window;
};

} // namespace

TEST_F(BubbleClock, FadesNineSecondsAfterShowingButNotWhileHovered)
{
    QPointer<tipbubble::Bubble> b = new tipbubble::Bubble(&window, QStringLiteral("A tip"));
    ticks(b, 9);
    EXPECT_DOUBLE_EQ(b->opacity(), 1.0) << "in over nine ticks";
    // Shown at 1000, now 10000: exactly 9000 ms have passed, and the limit must be exceeded.
    now += 9000;
    ticks(b, 1);
    EXPECT_FALSE(b->isClosing()) << "not before 9 s have passed";
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(b, &enter);
    now += 5000;
    ticks(b, 3);
    EXPECT_FALSE(b->isClosing()) << "held while hovered";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(b, &leave);
    // Left at 15000, now 23000: 22 s after showing but only 8 s after leaving. The next step makes
    // it 9001 ms.
    now += 8000;
    ticks(b, 1);
    EXPECT_FALSE(b->isClosing()) << "the 9 s count again from leaving";
    now += 1001;
    ticks(b, 1);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isClosing());
    ticks(b, 12);
    EXPECT_TRUE(b.isNull()) << "gone once faded";
}

TEST_F(BubbleClock, AClickFadesItAtOnce)
{
    uiprefs::current().animatePanels = false;
    QPointer<tipbubble::Bubble> b = new tipbubble::Bubble(&window, QStringLiteral("A tip"));
    ticks(b, 1);
    EXPECT_DOUBLE_EQ(b->opacity(), 1.0);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(b->isClosing());
    ticks(b, 1);
    EXPECT_TRUE(b.isNull()) << "without animation gone on the next tick";
}

TEST_F(BubbleClock, StaysInsideNearEdges)
{
    tipbubble::Bubble b(&window, QStringLiteral("To open Instrument and Effects again, right-click the track and pick "
                                                "the first option, or double-click the track."));
    EXPECT_LE(b.width(), 260 + 37);
    b.placeBeside(QPoint(100, 300), window.size());
    EXPECT_TRUE(b.pointsLeft());
    EXPECT_EQ(b.x(), 104);
    // To the right of x 780 the window has 20 px left, so the bubble flips to the left side,
    // keeping the 4 px gap.
    b.placeBeside(QPoint(780, 590), window.size());
    EXPECT_FALSE(b.pointsLeft());
    EXPECT_EQ(b.x(), 780 - b.width() - 4);
    EXPECT_EQ(b.y(), 600 - b.height() - 4);
    // The area is just 4 px taller than the bubble, so both margins cannot hold; the top one wins.
    b.placeBeside(QPoint(100, 10), QSize(800, b.height() + 4));
    EXPECT_EQ(b.y(), 4);
}
