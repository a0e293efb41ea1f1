// The banner, the notice bubble and the update window offscreen: placement,
// the bubble's phases on an injected clock, the window's layout and fades,
// and pictures of each (written to the artefacts folder).
#include "extensions/updates/OpacityFade.h"
#include "extensions/updates/UpdateBanner.h"
#include "extensions/updates/UpdateBubble.h"
#include "extensions/updates/UpdateWindow.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// Makes the folder on each call, so any picture test can run alone or first; mkpath() also
// succeeds when the folder exists.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    return QStringLiteral(MORVELLAN_ARTEFACTS_DIR) + QLatin1Char('/') + name;
}

// Goes round several times because handling one event can post others, such as a layout request
// after a resize. It lasts about 25 ms, too short for the fades, which are awaited separately.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// Shown at once, because a child widget counts as visible only while its parent is. The background
// takes the theme's workspace colour so that the pictures show the panels on their real ground.
struct Host : QWidget {
    Host(int w, int h)
    {
        resize(w, h);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, currentPalette()[PaletteRole::workspaceBg]);
        setPalette(p);
        show();
    }
};

upd::Manifest sampleRelease()
{
    upd::Manifest m;
    m.build = 23;
    m.version = QStringLiteral("2027.1.0");
    m.display = QStringLiteral("2027.1 beta");
    // 84 times 1048576 bytes, so 84.0 MB in the units of the progress text.
    m.size = 88080384;
    m.notes = QStringLiteral("Faster start and a calmer mixer.\n\nNew:\n- Clip gain handles -- drag a clip's top edge\n"
                             "Fixes:\n- The metronome kept counting after stop.\n- Long project names in the title bar.");
    return m;
}

// Tells the window's fades from other animations by the property they carry. Returns null if there
// is none, and the last one found if there are several.
QVariantAnimation* runningFade(QWidget* w)
{
    QVariantAnimation* found = nullptr;
    for (QVariantAnimation* a : w->findChildren<QVariantAnimation*>())
        if (a->property("morvellanNaturalMs").isValid())
            found = a;
    return found;
}

} // namespace

TEST(UpdateBanner, SitsAtTheTopCentreAndNeverLeftOfEight)
{
    Host host(1280, 800);
    upd::Banner banner(&host);
    int plain = 0;
    // The empty third text leaves out the primary button, and the final 0 turns automatic hiding
    // off.
    banner.show(QStringLiteral("Morvellan is up to date"), QStringLiteral("You have build 22; the newest published is build 22."),
                QString(), {}, QStringLiteral("OK"), [&] { ++plain; }, 0);
    settle();
    EXPECT_EQ(banner.y(), 170);
    EXPECT_EQ(banner.x(), (1280 - banner.width()) / 2);
    // isVisibleTo() asks about the button's own state within the banner, whatever the state of the
    // widgets above it.
    EXPECT_FALSE(banner.primaryButton()->isVisibleTo(&banner));
    EXPECT_FALSE(banner.autoHideTimer()->isActive()); // 0: stays
    banner.plainButton()->click();
    EXPECT_EQ(plain, 1);
    EXPECT_TRUE(banner.isVisible()); // the button's action decides
    ASSERT_TRUE(host.grab(banner.geometry().adjusted(-24, -24, 24, 24)).save(artefact(QStringLiteral("update-banner.png"))));

    // Centring would give a negative x in a host this narrow, so the left margin of 8 wins. The
    // resize alone moves the banner; show() is not called again.
    host.resize(180, 600); // narrower than the banner
    settle();
    EXPECT_EQ(banner.x(), 8);
    EXPECT_EQ(banner.y(), 170);

    // The same banner is reused: a second show() replaces the earlier texts, buttons and timing,
    // and parts with empty text are hidden.
    banner.show(QStringLiteral("Checking for updates..."), QString(), QString(), {}, QString(), {}, 500);
    EXPECT_FALSE(banner.textLabel()->isVisibleTo(&banner));
    EXPECT_FALSE(banner.plainButton()->isVisibleTo(&banner));
    EXPECT_TRUE(banner.autoHideTimer()->isActive());
    // Shortened so that the test need not wait the full 500 ms; the hiding still goes through the
    // banner's own timer.
    banner.autoHideTimer()->setInterval(1);
    banner.autoHideTimer()->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !banner.isVisible(); }, 5000));
}

// Follows one bubble through its phases: 0 grows for 320 ms, 1 stays for 6000 ms unless hovered, 2
// shrinks for 220 ms and then hides. Time moves only where the test adds to now.
TEST(UpdateBubble, PhasesOnTheInjectedClock)
{
    Host host(1280, 800);
    QPushButton help(QStringLiteral("HELP"), &host);
    help.setGeometry(600, 8, 60, 24);
    updnotice::Bubble bubble(&host);
    std::int64_t now = 1000;
    bubble.clock = [&] { return now; };
    int clicks = 0;
    bubble.clickAction = [&] { ++clicks; };
    bubble.popFrom(&help, QStringLiteral("2027.1 beta"));
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.phase(), 0);
    EXPECT_NEAR(bubble.currentScale(), 0.0, 1e-9);
    // The button spans x 600 to 660 and ends at y 32, so its bottom centre is (630, 32). The
    // bubble's corner lies 36 to the left of that and 9 above it.
    EXPECT_EQ(bubble.pos(), QPoint(630 - 36, 32 - 9));
    EXPECT_EQ(bubble.size(), bubble.contentSize() + QSize(20, 29));
    EXPECT_EQ(bubble.secondLine(), QStringLiteral("2027.1 beta  \u00b7  Help \u203a Update Morvellan"));

    now += 200;
    // The scale is worked out from the clock at the moment of the call, whereas the phase changes
    // when the listeners are notified.
    EXPECT_GT(bubble.currentScale(), 1.0); // the overshoot before it settles
    // Brings the time to 319 ms, one short of the end of the growth, so this and the next step pin
    // the boundary exactly.
    now += 119;
    notifyChangeListeners();
    EXPECT_EQ(bubble.phase(), 0);
    now += 1;
    notifyChangeListeners();
    EXPECT_EQ(bubble.phase(), 1);
    EXPECT_DOUBLE_EQ(bubble.currentScale(), 1.0);
    ASSERT_TRUE(host.grab(bubble.geometry().adjusted(-12, -12, 12, 12)).save(artefact(QStringLiteral("update-bubble.png"))));
    ASSERT_TRUE(bubble.render(2.0).save(artefact(QStringLiteral("update-bubble@2x.png"))));
    // The scale multiplies the pixels of the image; the widget keeps its size.
    EXPECT_EQ(bubble.render(2.0).size(), bubble.size() * 2);

    // Held while hovered; leaving gives another full six seconds.
    QEnterEvent enter(QPointF(20, 30), QPointF(20, 30), QPointF(20, 30));
    // Sent directly, so hovering does not depend on where the real pointer is.
    QApplication::sendEvent(&bubble, &enter);
    // Longer than the six seconds of display, so staying in phase 1 here is due to the hover.
    now += 10000;
    notifyChangeListeners();
    EXPECT_EQ(bubble.phase(), 1);
    now += 5000;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&bubble, &leave);
    // Counted from the leave event: still shown at 5999 ms, shrinking at 6000.
    now += 5999;
    notifyChangeListeners();
    EXPECT_EQ(bubble.phase(), 1);
    now += 1;
    notifyChangeListeners();
    EXPECT_EQ(bubble.phase(), 2);
    now += 110;
    // Halfway through the 220 ms the scale has fallen by 0.5 cubed, that is 0.125, which makes it
    // 0.875: a slow start that speeds up.
    EXPECT_NEAR(bubble.currentScale(), 1.0 - 0.125, 1e-9);
    now += 110;
    notifyChangeListeners();
    EXPECT_FALSE(bubble.isVisible());
    // Running out of time hides the bubble without running the click action.
    EXPECT_EQ(clicks, 0);

    // A right click does nothing; a left click shrinks it and runs the action.
    bubble.popFrom(&help, QStringLiteral("2027.2"));
    // Gets past the 320 ms of growth, so the clicks meet a fully shown bubble.
    now += 400;
    notifyChangeListeners();
    QTest::mouseClick(&bubble, Qt::RightButton, {}, QPoint(30, 30));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(bubble.phase(), 1);
    QTest::mouseClick(&bubble, Qt::LeftButton, {}, QPoint(30, 30));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(bubble.phase(), 2);
}

TEST(UpdateBubble, StaysInsideTheParentAndPointsAtTheAnchor)
{
    Host host(500, 400);
    QPushButton help(QStringLiteral("HELP"), &host);
    updnotice::Bubble bubble(&host);
    struct Case {
        const char* name;
        int anchorX;
    };
    // The first anchor's centre is at x 20, and the usual offset of 36 would put the bubble at
    // -16, so it has to be pushed inside.
    for (const Case& c : {Case{"near the left edge", 0}, Case{"near the right edge", 460}}) {
        help.setGeometry(c.anchorX, 8, 40, 24);
        bubble.popFrom(&help, QStringLiteral("2027.1 beta"));
        EXPECT_GE(bubble.x(), 4) << c.name;
        // right() is one less than x plus width, hence the 1 added. If the bubble is too wide for
        // both margins, the left one is kept and the right edge may pass 496.
        EXPECT_LE(bubble.geometry().right() + 1, std::max(4 + bubble.width(), 500 - 4)) << c.name;
        // The pivot is in the bubble's own coordinates. However far the bubble was pushed, adding
        // its x must give the middle of the anchor, or the tip would point beside the button.
        EXPECT_DOUBLE_EQ(bubble.pivot().x(), c.anchorX + 20 - bubble.x()) << c.name;
    }
}

TEST(UpdateWindow, SizesFromTheHostAndTheNotes)
{
    struct Case {
        int w, h;
        QSize window;
    };
    // The last two hosts are smaller than the window in one direction. It then keeps its size and
    // hangs over evenly: 524 in a width of 500 starts at -12, and 416 in a height of 400 at -8.
    const Case cases[] = {
        {1000, 800, {736, 482}},
        {500, 800, {524, 482}},
        {1000, 400, {736, 416}},
    };
    for (const Case& c : cases) {
        Host host(c.w, c.h);
        upd::UpdateWindow window(&host);
        upd::Manifest m = sampleRelease();
        m.notes = QStringLiteral("Short.");
        window.showOffer(m, QStringLiteral("note"), QStringLiteral("Update now"), {}, QStringLiteral("Later"), {});
        EXPECT_EQ(window.size(), c.window) << c.w << "x" << c.h;
        EXPECT_EQ(window.pos(), QPoint((c.w - c.window.width()) / 2, (c.h - c.window.height()) / 2));
    }
    Host host(1000, 700);
    upd::UpdateWindow window(&host);
    upd::Manifest m = sampleRelease();
    m.notes = QStringLiteral("A line of notes that goes on.\n\n").repeated(60);
    window.showOffer(m, QStringLiteral("note"), QStringLiteral("Update now"), {}, QString(), {});
    // The height is bounded by the host: 700 less 80 plus 56 is 676.
    EXPECT_EQ(window.height(), 700 - 80 + 56); // long notes scroll instead
    // Taken before the content changes, since the label gains the room of the primary button once
    // its text is empty.
    const int noteWithPrimary = window.noteLabel()->width();
    window.setContent(QStringLiteral("note"), QString(), {}, QString(), {});
    EXPECT_GT(window.noteLabel()->width(), noteWithPrimary);

    // 12582912 of 50331648 bytes is a quarter; divided by 1048576 they read as 12.0 and 48.0 MB.
    window.setProgress(12582912, 50331648);
    EXPECT_DOUBLE_EQ(window.progress(), 0.25);
    EXPECT_EQ(window.noteLabel()->text(), QStringLiteral("Downloading 12.0 of 48.0 MB"));
    // An unknown total counts as no progress and must not lead to a division by zero.
    window.setProgress(5, 0);
    EXPECT_DOUBLE_EQ(window.progress(), 0.0);
}

TEST(UpdateWindow, FadesInAndOutAndClosesOnce)
{
    // The preference is shared by the whole process, so the test sets it and does not rely on what
    // an earlier one left.
    uiprefs::current().animatePanels = true;
    Host host(1280, 800);
    upd::UpdateWindow window(&host);
    window.showOffer(sampleRelease(), QStringLiteral("note"), QStringLiteral("Update now"), {}, QStringLiteral("Later"), {});
    // Looked up straight after showing, before the event loop has had time to finish the fade.
    QVariantAnimation* in = runningFade(&window);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->duration(), 160);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.graphicsEffect() == nullptr; }, 5000)); // removed when fully shown
    window.close();
    window.close(); // a second close does not fade again
    EXPECT_TRUE(window.isBusy());
    int fades = 0;
    // Counts the animations whose natural length is the 120 ms of the fade out. An animation
    // without the property gives 0 and is not counted.
    for (QVariantAnimation* a : window.findChildren<QVariantAnimation*>())
        fades += a->property("morvellanNaturalMs").toInt() == 120;
    EXPECT_EQ(fades, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isHidden(); }, 5000));
    EXPECT_FALSE(window.isBusy());
    window.close(); // hidden: nothing
    EXPECT_FALSE(window.isBusy());

    uiprefs::current().animatePanels = false;
    window.present();
    ASSERT_NE(runningFade(&window), nullptr);
    // With animation off there is still a fade, of length 0, so the effect is removed along the
    // same path as before. The window had been closed, which shows that it can be presented again.
    EXPECT_EQ(runningFade(&window)->duration(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.graphicsEffect() == nullptr; }, 5000));
    EXPECT_TRUE(window.isVisible());
}

TEST(UpdateWindow, TheTintedMarkFollowsTheTheme)
{
    Host host(1280, 800);
    upd::UpdateWindow window(&host);
    const QImage first = window.tintedMark(QSize(300, 181));
    // Equal cache keys mean the same image data, so the second call was answered from a cache and
    // not painted again.
    EXPECT_EQ(window.tintedMark(QSize(300, 181)).cacheKey(), first.cacheKey());
    const QColor accent = currentPalette()[PaletteRole::accent];
    // Changes the accent in the shared palette; the old colour is put back before the checks, so
    // later tests see the theme they expect.
    currentPalette()[PaletteRole::accent] = QColor(QStringLiteral("#20c060"));
    const QImage second = window.tintedMark(QSize(300, 181));
    currentPalette()[PaletteRole::accent] = accent;
    EXPECT_NE(second.cacheKey(), first.cacheKey());
    EXPECT_FALSE(first.isNull());
}

TEST(UpdateWindow, PicturesOfEachState)
{
    uiprefs::current().animatePanels = false;
    for (const QSize size : {QSize(1280, 800), QSize(720, 520)}) {
        Host host(size.width(), size.height());
        upd::UpdateWindow window(&host);
        const upd::Manifest m = sampleRelease();
        const QString suffix = QStringLiteral("-%1x%2.png").arg(size.width()).arg(size.height());
        // Waits for the opacity effect to go, or the picture would show a half faded window. An
        // ASSERT in here leaves just the lambda, so the remaining states are still drawn. The
        // offer at the first size becomes update-window-offer-1280x800.png.
        const auto shoot = [&](const char* state) {
            settle();
            EXPECT_TRUE(QTest::qWaitFor([&] { return window.graphicsEffect() == nullptr; }, 2000));
            ASSERT_TRUE(host.grab().save(artefact(QStringLiteral("update-window-%1").arg(QLatin1String(state)) + suffix)));
        };
        window.showOffer(m, QStringLiteral("Restarts Morvellan. It asks about unsaved changes first, and the system asks "
                                           "for permission to install."),
                         QStringLiteral("Update now"), {}, QStringLiteral("Later"), {});
        shoot("offer");
        window.showProgress([] {});
        // Whole-number arithmetic: 35232153 of 88080384 bytes, about 33.6 of 84.0 MB.
        window.setProgress(m.size * 4 / 10, m.size);
        shoot("progress");
        window.showMessage(QStringLiteral("Downloaded. Restarts Morvellan. It asks about unsaved changes first, and the "
                                          "system asks for permission to install."),
                           QStringLiteral("Restart and update"), {}, QStringLiteral("Later"), {});
        shoot("ready");
        window.showMessage(QStringLiteral("Could not update Morvellan: The download failed (Connection closed)."),
                           QString(), {}, QStringLiteral("OK"), {});
        shoot("error");
        // Both sides use QRect's rounding for the centre, 639 for a width of 1280, so half a pixel
        // cannot make them differ. It is checked after the last state, when the content has
        // changed three times.
        EXPECT_EQ(window.geometry().center().x(), QRect(QPoint(), size).center().x());
    }

    // The offer in a 1000 x 800 host, then the same window downloading.
    Host host(1000, 800);
    upd::UpdateWindow window(&host);
    upd::Manifest m = sampleRelease();
    m.notes = QStringLiteral("Short.");
    window.showOffer(m, QStringLiteral("Restarts Morvellan."), QStringLiteral("Update now"), {}, QStringLiteral("Later"), {});
    settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.graphicsEffect() == nullptr; }, 2000));
    // Same host and notes as the first case of the size test, so the picture is known to show the
    // window at that size.
    EXPECT_EQ(window.size(), QSize(736, 482));
    ASSERT_TRUE(host.grab().save(artefact(QStringLiteral("update-window-1000x800.png"))));
    window.showProgress([] {});
    window.setProgress(12582912, 50331648);
    settle();
    EXPECT_EQ(window.noteLabel()->text(), QStringLiteral("Downloading 12.0 of 48.0 MB"));
    ASSERT_TRUE(host.grab().save(artefact(QStringLiteral("update-downloading.png"))));
}
