// The store's animations on change listeners: the hover fade's timed moves
// and its jump with panel animation off, the store's own clock that stands in
// only while no program update runs, and the overlay's open and close.
#include "StoreTestSupport.h"

#include "extensions/store/HoverFade.h"
#include "extensions/store/StoreOverlay.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/UiPrefs.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGraphicsOpacityEffect>
#include <QTimer>

using namespace storetest;

namespace {

/** Runs the event loop for `ms`, sleeping while nothing is pending. */
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class StoreAnimation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = uiprefs::current().animatePanels;
        uiprefs::current().animatePanels = true;
        theme::applyBuiltInTheme(1);
    }
    void TearDown() override { uiprefs::current().animatePanels = saved; }
    bool saved = true;
};

TEST_F(StoreAnimation, HoverFadesMoveOnOneListenerAndJumpWithAnimationOff)
{
    QWidget owner;
    double value = 0.0;
    soundpacks::HoverFade fade(&owner, &value);

    uiprefs::current().animatePanels = false;
    fade.setTarget(true);
    EXPECT_DOUBLE_EQ(value, 1.0);
    EXPECT_EQ(fade.listener(), 0) << "no listener while animation is off";
    fade.setTarget(false);
    EXPECT_DOUBLE_EQ(value, 0.0);

    // In and out again within 50 ms: one listener carries the rise and the fall.
    uiprefs::current().animatePanels = true;
    fade.setTarget(true);
    const int id = fade.listener();
    ASSERT_NE(id, 0);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitFor([&] { return value > 0.0; }, 5000)) << "the store's clock drives it without a main window";
    runFor(std::max<int>(0, 40 - int(clock.elapsed())));
    fade.setTarget(false);
    const qint64 risen = clock.elapsed();
    EXPECT_EQ(fade.listener(), id) << "a new target rides the running animation";
    const double peak = value;
    EXPECT_GT(peak, 0.0);
    if (risen < 90)
        EXPECT_LT(peak, 1.0) << "a full rise takes 110 ms";
    ASSERT_TRUE(waitFor([&] { return fade.listener() == 0; }, 5000));
    EXPECT_DOUBLE_EQ(value, 0.0);

    // A full rise: never faster than 110 ms (steps are capped, never skipped).
    clock.restart();
    fade.setTarget(true);
    ASSERT_TRUE(waitFor([&] { return fade.listener() == 0; }, 5000));
    EXPECT_DOUBLE_EQ(value, 1.0);
    EXPECT_GE(clock.elapsed(), 105);
}

TEST_F(StoreAnimation, TheStoreClockStandsInOnlyWhileTheProgramDoesNotTick)
{
    QObject owner;
    int calls = 0;
    int id = soundpacks::startAnimation(&owner, [&calls] { ++calls; });
    EXPECT_TRUE(soundpacks::storeClockRunning());

    // The main window's update every 5 ms: the listener runs once per update, no more.
    int notified = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 250) {
        notifyChangeListeners();
        ++notified;
        runFor(5);
    }
    EXPECT_GE(calls, notified);
    EXPECT_LE(calls, notified + 2) << "the store's clock kept out while the program ticked";

    // The program goes quiet: the store's clock takes over.
    const int before = calls;
    ASSERT_TRUE(waitFor([&] { return calls >= before + 3; }, 5000));

    soundpacks::stopAnimation(id);
    EXPECT_EQ(id, 0);
    const int stopped = calls;
    ASSERT_TRUE(waitFor([] { return !soundpacks::storeClockRunning(); }, 5000)) << "no clock runs for nothing";
    EXPECT_EQ(calls, stopped);
}

TEST_F(StoreAnimation, TheOverlayFadesInAfterItsFirstPaintAndIsGoneBeforeItsCallback)
{
    QWidget window;
    window.resize(900, 600);
    extstore::Store store(&window);
    store.loaded = true;
    extstoreview::StoreOverlay* overlay = extstoreview::openStore(&window, &store);
    ASSERT_TRUE(overlay);
    QPointer<extstoreview::StoreOverlay> guard(overlay);
    const int listener = overlay->animationListener();
    EXPECT_NE(listener, 0);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(overlay->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.01);

    // Nothing moves before the overlay has been painted once.
    notifyChangeListeners();
    EXPECT_DOUBLE_EQ(overlay->slideOffset, 10.0);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.01);

    window.show();
    QElapsedTimer clock;
    ASSERT_TRUE(waitFor([&] {
        if (overlay->paintedOnce && !clock.isValid())
            clock.start();
        return !overlay->graphicsEffect();
    }, 10000));
    EXPECT_GE(clock.elapsed(), 100) << "a 140 ms fade-in from the first paint";
    EXPECT_DOUBLE_EQ(overlay->slideOffset, 0.0);
    EXPECT_EQ(overlay->animationListener(), 0) << "open: the listener is gone";
    overlay->kick();
    EXPECT_NE(overlay->animationListener(), 0);
    ASSERT_TRUE(waitFor([&] { return overlay->animationListener() == 0; }, 5000))
        << "a kick on an open overlay ends at its first tick";

    bool goneFirst = false;
    int closed = 0;
    overlay->onClosed = [&] {
        ++closed;
        goneFirst = guard.isNull();
    };
    clock.restart();
    overlay->dismiss();
    overlay->dismiss();
    EXPECT_TRUE(overlay->closing);
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_TRUE(overlay->graphicsEffect());
    ASSERT_TRUE(waitFor([&] { return closed > 0; }, 10000));
    EXPECT_GE(clock.elapsed(), 100) << "a 110 ms fade-out";
    EXPECT_TRUE(goneFirst) << "the overlay is deleted before the callback runs";
    runFor(50);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(extstoreview::currentOverlay(), nullptr);
}

} // namespace
