// Window flights: when they run, what they fly, their frame time, and a
// picture grabbed mid-flight.
#include "ui/plugins/WindowFly.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace windowanim;

namespace {

// Sets up what a flight needs: animations on and a hidden window larger than 60 x 60. The entry
// with its picture is added by each test through remember().
class Flights : public ::testing::Test
{
protected:
    void SetUp() override
    {
        animate = uiprefs::current().animatePanels;
        uiprefs::current().animatePanels = true;
        window.setGeometry(200, 150, 400, 300);
    }
    void TearDown() override
    {
        // The registry is global and keyed by address, so the entry goes before the window does.
        flyRegistry().remove(&window);
        uiprefs::current().animatePanels = animate;
    }
    void remember(int item, QPixmap picture) { recordFlyEntry(&window, { &window, picture, item, nullptr }); }
    bool animate = true;
    QWidget window;
    int opened = 0;
};

QPixmap solid(QColor c)
{
    QPixmap pm(400, 300);
    pm.fill(c);
    return pm;
}

} // namespace

// Each case takes away one condition and leaves the rest. The count is read right after the call,
// so the window has to be opened within it, not by a later event.
TEST_F(Flights, OpensAtOnceWhenItCannotFly)
{
    const QRectF from(10, 10, 40, 30);
    remember(1, solid(Qt::red));
    uiprefs::current().animatePanels = false;
    openWithFly(&window, 1, from, [this] { ++opened; });
    EXPECT_EQ(opened, 1) << "animations off";
    uiprefs::current().animatePanels = true;
    openWithFly(&window, 1, QRectF(), [this] { ++opened; });
    EXPECT_EQ(opened, 2) << "no start rectangle";
    QWidget small;
    small.setGeometry(0, 0, 50, 50);
    recordFlyEntry(&small, { &small, solid(Qt::red), 1, nullptr });
    openWithFly(&small, 1, from, [this] { ++opened; });
    EXPECT_EQ(opened, 3) << "under 60 x 60";
    window.show();
    openWithFly(&window, 1, from, [this] { ++opened; });
    EXPECT_EQ(opened, 4) << "already shown";
    window.hide();
    QWidget fresh;
    fresh.setGeometry(0, 0, 300, 300);
    openWithFly(&fresh, 1, from, [this] { ++opened; });
    EXPECT_EQ(opened, 5) << "never closed: no entry";
}

TEST_F(Flights, FliesThePictureOfTheSameItemAndIgnoresASecondRequest)
{
    remember(7, solid(QColor(30, 160, 90)));
    openWithFly(&window, 7, QRectF(20, 20, 60, 40), [this] {
        ++opened;
        window.show();
    });
    EXPECT_EQ(opened, 0) << "the flight opens it when it lands";
    // The flight deletes itself after landing, so it is watched through a QPointer.
    QPointer<Fly> fly = flyRegistry().value(&window).fly;
    ASSERT_TRUE(fly);
    // Adds 10 rather than 1, so that if this callback ever ran, the wait for exactly 1 below would
    // fail.
    openWithFly(&window, 7, QRectF(20, 20, 60, 40), [this] { opened += 10; });
    EXPECT_EQ(opened, 0) << "a second request during the flight does nothing";

    // The flight may end while waiting, so the pointer is tested before each look at its progress.
    QTest::qWaitFor([&] { return fly && fly->flightProgress() > 0.4; }, 1000);
    ASSERT_TRUE(fly);
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    fly->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/fly-open-mid.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 1; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fly.isNull(); }, 2000)) << "fades and goes after landing";
}

TEST_F(Flights, ADestroyedWindowLeavesTheRegistry)
{
    auto* w = new QWidget;
    recordFlyEntry(w, { w, solid(Qt::blue), 3, nullptr });
    ASSERT_TRUE(flyRegistry().contains(w));
    delete w;
    EXPECT_FALSE(flyRegistry().contains(w)) << "a new window at the same address inherits nothing";
}

TEST(FlyFrames, FollowTheScreenAndTheWindowsLoad)
{
    struct Case { double rate, micros, events; int ms; };
    // The screen's rate sets the time, capped at 16 ms: 1000 / 144 is about 7, 1000 / 240 about 4,
    // while 30 Hz would give 33 and gets 16. An unknown rate of 0 also gets 16. A heavy load slows
    // a fast screen: 144 Hz with 10000 and 200 goes from 7 to 16.
    for (const Case& c : { Case { 144, 1000, 100, 7 }, Case { 144, 10000, 200, 16 }, Case { 30, 0, 100, 16 },
                           Case { 30, 1000, 100, 16 }, Case { 60, 0, 100, 16 }, Case { 0, 0, 100, 16 },
                           Case { 240, 0, 100, 4 } })
        EXPECT_EQ(flyFrameInterval(c.rate, c.micros, c.events), c.ms) << c.rate << " Hz, N " << c.micros;
}
