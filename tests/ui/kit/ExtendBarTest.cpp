// The extend bar over a fake view of 1000 units showing 100, 600 x 18 px:
// its geometry, the thumb drag with its rubber band and spring, throws and
// coasting, stretching, navigation, wheel zoom, commits and the zoom log.
#include "MotionTestSupport.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>

using kittest::FakeBar;

namespace {

// Builds an event from a local position and delivers it synchronously, so its effects can be
// checked on the next line. `button` is the one that changed and `buttons` the set held
// afterwards: a move passes NoButton with the held button, a release the reverse. As nothing
// hit-tests the position, it may lie outside the widget.
void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QCoreApplication::sendEvent(w, &event);
}

// `angle` is in eighths of a degree, so 120 is one notch; `pixel` stays null for a plain mouse
// wheel and is filled in only to imitate a trackpad.
void wheel(QWidget* w, QPointF pos, QPoint angle, Qt::KeyboardModifiers mods = Qt::NoModifier, QPoint pixel = {})
{
    QWheelEvent event(pos, w->mapToGlobal(pos), pixel, angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

// The clock is declared before the bar, so it is built first and destroyed last; the bar lives
// entirely within stepped time.
struct ExtendBar : ::testing::Test
{
    kittest::SteppedClock clock;
    FakeBar bar;
    void SetUp() override
    {
        bar.syncFromView();
        clock.run(200); // settle the first sync
    }
    // Content units per track pixel: the 600 px bar leaves 8 px free at each end, so 1000 units
    // lie on 584 px, about 1.712 each.
    double upp() const { return 1000.0 / 584.0; }
};

} // namespace

TEST_F(ExtendBar, GeometryKeepsTheThumbWithinItsLimits)
{
    EXPECT_EQ(bar.trackRect(), QRectF(8, 6, 584, 6));
    // 100 of 1000 units take a tenth of the 584 px track.
    EXPECT_NEAR(bar.thumbRect().width(), 58.4, 1e-9);
    EXPECT_EQ(bar.thumbRect().top(), 4);
    EXPECT_EQ(bar.thumbRect().height(), 10);

    struct Case { double span, start, width, left; };
    // By proportion alone a span of 1 would be 0.584 px wide and 2000 would be 1168 px, so both
    // widths are clamped. At the ends, 0.12 * 58.4 = 7.008 px may hang out: the left edge stops at
    // 0.992 and, on the other side, at 540.608.
    const Case cases[] = {
        {1, 0, 18, 8},                          // never narrower than 18 px
        {2000, 0, 584, 8},                      // never wider than the track
        {100, -500, 58.4, 8 - 0.12 * 58.4},     // hangs out by 12% at most
        {100, 5000, 58.4, 592 - 0.88 * 58.4},
    };
    for (const Case& c : cases) {
        // The shown values are written directly, so the geometry is checked without any animation
        // towards the targets.
        bar.shownSpan = c.span;
        bar.shownStart = c.start;
        EXPECT_NEAR(bar.thumbRect().width(), c.width, 1e-9) << c.span << " " << c.start;
        EXPECT_NEAR(bar.thumbRect().left(), c.left, 1e-9) << c.span << " " << c.start;
    }

    // Zones: the margin is 30% of the thumb, 3 to 8 px.
    bar.shownSpan = 100;
    // The thumb now covers 8 to 66.4, and 30% of its width would be 17.5 px, so the margin is the
    // capped 8 px. Results are -1 for the left end, 0 for the body, 1 for the right end and 2 for
    // off the thumb: x = 66 is still 0.4 px inside, x = 75 is 8.6 px past it.
    bar.shownStart = 0;
    EXPECT_EQ(bar.dragZoneAt({9, 9}), -1);
    EXPECT_EQ(bar.dragZoneAt({37, 9}), 0);
    EXPECT_EQ(bar.dragZoneAt({66, 9}), 1);
    EXPECT_EQ(bar.dragZoneAt({75, 9}), 2);
    EXPECT_EQ(bar.dragZoneAt({300, 9}), 2);
    bar.shownSpan = 1; // an 18 px thumb: margin 5.4
    EXPECT_EQ(bar.dragZoneAt({8 + 9, 9}), 0);
    EXPECT_EQ(bar.dragZoneAt({8 + 4, 9}), -1);
}

TEST_F(ExtendBar, ADragPastTheStartGivesAndSpringsBackToExactlyZero)
{
    // x = 37 is in the middle of the thumb, away from both stretching margins, so the press moves
    // the thumb.
    mouse(&bar, QEvent::MouseButtonPress, {37, 9}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(bar.mode(), ScrollExtendBar::MoveThumb);
    clock.tick(16);
    // The view starts at 0, so all 50 px to the left are past the start and all are damped: 50 *
    // 1.712 * 0.55 gives about -47.1 units.
    mouse(&bar, QEvent::MouseMove, {-13, 9}, Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(bar.targetStart, -50 * upp() * 0.55, 1e-9); // 55% of the pointer's motion
    clock.run(200);                                            // held still: no throw
    mouse(&bar, QEvent::MouseButtonRelease, {-13, 9}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(bar.mode(), ScrollExtendBar::Idle);
    // The loop is bounded at 400 steps, 6.4 s of stepped time, so a spring that never settles
    // fails the test rather than hanging it.
    for (int i = 0; i < 400 && bar.isAnimating(); ++i)
        clock.tick(16);
    EXPECT_FALSE(bar.isAnimating());
    // These comparisons are exact on purpose: the spring has to land on zero and drop its
    // velocity, as a tiny remainder would leave the view slightly off its start.
    EXPECT_EQ(bar.targetStart, 0.0);
    EXPECT_EQ(bar.start, 0.0);
    EXPECT_EQ(bar.springVelocity, 0.0);
}

TEST_F(ExtendBar, AThrowCoastsLosingEightPercentPerSixtiethAndStops)
{
    mouse(&bar, QEvent::MouseButtonPress, {37, 9}, Qt::LeftButton, Qt::LeftButton);
    // Five moves of 20 px, 10 ms apart, give a steady 2 px per ms, or about 3.4 units per ms, for
    // the release to pick up.
    for (int i = 1; i <= 5; ++i) {
        clock.tick(10);
        mouse(&bar, QEvent::MouseMove, {37.0 + 20 * i, 9}, Qt::NoButton, Qt::LeftButton);
    }
    clock.advance(10);
    mouse(&bar, QEvent::MouseButtonRelease, {137, 9}, Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(bar.mode(), ScrollExtendBar::Coast);
    clock.tick(16);
    const double before = bar.flingVelocity;
    // The step is exactly one sixtieth of a second, so the ratio of the velocities after and
    // before it is the decay factor itself.
    clock.tick(1000.0 / 60.0);
    EXPECT_NEAR(bar.flingVelocity / before, 0.92, 1e-6);
    for (int i = 0; i < 1000 && bar.mode() == ScrollExtendBar::Coast; ++i)
        clock.tick(16);
    EXPECT_EQ(bar.mode(), ScrollExtendBar::Idle);
    EXPECT_EQ(bar.flingVelocity, 0.0);
    // The drag alone covers 100 px, about 171 units, so a start above 200 can only come from
    // coasting.
    EXPECT_GT(bar.start, 200.0); // it went on past the release point

    // The same motion released after a pause stops at once.
    FakeBar slow;
    slow.syncFromView();
    mouse(&slow, QEvent::MouseButtonPress, {37, 9}, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) {
        clock.tick(10);
        mouse(&slow, QEvent::MouseMove, {37.0 + 20 * i, 9}, Qt::NoButton, Qt::LeftButton);
    }
    // Here 60 ms pass between the last move and the release, against 10 ms above. That is enough
    // for the drag speed to count as gone, so the bar goes straight to Idle and never enters
    // Coast.
    clock.advance(60);
    mouse(&slow, QEvent::MouseButtonRelease, {137, 9}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(slow.mode(), ScrollExtendBar::Idle);
    EXPECT_EQ(slow.flingVelocity, 0.0);
}

TEST_F(ExtendBar, APressBesideTheThumbCentresItThere)
{
    mouse(&bar, QEvent::MouseButtonPress, {300, 9}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(bar.mode(), ScrollExtendBar::MoveThumb);
    // x = 300 is 292 px into the track, exactly half, so it stands for unit 500; taking off half
    // the span of 100 puts the start at 450.
    EXPECT_NEAR(bar.targetStart, (292.0 / 584.0) * 1000 - 50, 1e-9);
}

TEST_F(ExtendBar, StretchingKeepsTheOtherEndAndTheLimits)
{
    // The right end can show at most from the start to the end of the content.
    mouse(&bar, QEvent::MouseButtonPress, {65, 9}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(bar.mode(), ScrollExtendBar::StretchRight);
    mouse(&bar, QEvent::MouseMove, {2000, 9}, Qt::NoButton, Qt::LeftButton);
    // The start stays at 0, so the span can grow only to the content's end at 1000. In the other
    // direction it stops at 5, the smallest span, however far the pointer goes.
    EXPECT_EQ(bar.targetSpan, 1000.0);
    mouse(&bar, QEvent::MouseMove, {-2000, 9}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(bar.targetSpan, 5.0);
    mouse(&bar, QEvent::MouseButtonRelease, {-2000, 9}, Qt::LeftButton, Qt::NoButton);
    // `targetSpan` is what the bar aims at and `span` what the view holds; after the release the
    // two agree.
    EXPECT_EQ(bar.span, 5.0);

    // The left end keeps the right end in place.
    bar.span = 100;
    bar.start = 500;
    bar.syncFromView();
    clock.run(300);
    mouse(&bar, QEvent::MouseButtonPress, {300.5, 9}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(bar.mode(), ScrollExtendBar::StretchLeft);
    mouse(&bar, QEvent::MouseMove, {270, 9}, Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(bar.targetStart + bar.targetSpan, 600.0, 1e-9);
    EXPECT_GT(bar.targetSpan, 100.0);
}

TEST_F(ExtendBar, NavigationZoomsByTheVerticalMotionAndAnswersAtOnceAtALimit)
{
    // Pointer positions stay clear of the screen's edges (no warp here).
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Puts the bar's local point (300, 9) on the screen's centre, leaving room for 136 px of
    // motion upwards.
    bar.move(screen.center() - QPoint(300, 9));
    mouse(&bar, QEvent::MouseButtonPress, {300, 9}, Qt::RightButton, Qt::RightButton);
    ASSERT_EQ(bar.mode(), ScrollExtendBar::Navigate);
    EXPECT_EQ(bar.cursor().shape(), Qt::BlankCursor);
    mouse(&bar, QEvent::MouseMove, {300, 9 - 136}, Qt::NoButton, Qt::RightButton);
    EXPECT_DOUBLE_EQ(bar.targetSpan, 50.0); // 136 px up halves the span
    mouse(&bar, QEvent::MouseMove, {300, 9}, Qt::NoButton, Qt::RightButton);
    EXPECT_DOUBLE_EQ(bar.targetSpan, 100.0);

    // Past the deepest zoom the motion is re-anchored: one pixel back zooms out.
    bar.minSpan = 60;
    mouse(&bar, QEvent::MouseMove, {300, 9 - 136}, Qt::NoButton, Qt::RightButton);
    EXPECT_DOUBLE_EQ(bar.targetSpan, 60.0);
    const double anchored = bar.accumY;
    EXPECT_GT(anchored, -136.0);
    mouse(&bar, QEvent::MouseMove, {300, 9 - 135}, Qt::NoButton, Qt::RightButton);
    EXPECT_GT(bar.targetSpan, 60.0);
    EXPECT_NEAR(bar.accumY, anchored + 1, 1e-9);

    mouse(&bar, QEvent::MouseButtonRelease, {300, 9}, Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(bar.mode(), ScrollExtendBar::Idle);
    EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ExtendBar, NavigationEndsWhenTheReleaseIsLost)
{
    // Each round starts with a fresh press, so it also shows that navigation can begin again after
    // the previous loss.
    for (QEvent::Type lost : {QEvent::WindowDeactivate, QEvent::FocusOut, QEvent::MouseMove}) {
        mouse(&bar, QEvent::MouseButtonPress, {300, 9}, Qt::RightButton, Qt::RightButton);
        ASSERT_EQ(bar.mode(), ScrollExtendBar::Navigate);
        if (lost == QEvent::MouseMove) {
            // A move that reports no held button means the release went elsewhere, and it ends the
            // navigation just as the two window events do.
            mouse(&bar, QEvent::MouseMove, {310, 9}, Qt::NoButton, Qt::NoButton); // no button held
        } else if (lost == QEvent::FocusOut) {
            // Qt's widget event handler casts a FocusOut to QFocusEvent, so a plain QEvent of that
            // type will not do here, unlike for WindowDeactivate.
            QFocusEvent event(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QCoreApplication::sendEvent(&bar, &event);
        } else {
            QEvent event(lost);
            QCoreApplication::sendEvent(&bar, &event);
        }
        EXPECT_EQ(bar.mode(), ScrollExtendBar::Idle) << int(lost);
        EXPECT_EQ(bar.cursor().shape(), Qt::ArrowCursor) << int(lost);
    }
}

TEST_F(ExtendBar, WheelScrollsSixtyTrackPixelsAndCtrlZoomsAboutThePointer)
{
    struct Case { QPoint angle; QPoint pixel; double expected; };
    const Case cases[] = {
        {{0, -120}, {}, 60 * 1000.0 / 584.0},  // one notch down
        {{0, -120}, {0, -7}, 7 * 1000.0 / 584.0}, // a trackpad pixel is a track pixel
        {{-120, 0}, {}, 60 * 1000.0 / 584.0},  // sideways adds up the same way
    };
    for (const Case& c : cases) {
        // Reset for each case so that the scrolls do not add up. One notch is 60 * 1.712, about
        // 102.7 units; in the second case the pixel delta wins over the angle, giving about 12
        // units.
        bar.targetStart = 300;
        wheel(&bar, {300, 9}, c.angle, Qt::NoModifier, c.pixel);
        EXPECT_NEAR(bar.targetStart - 300, c.expected, 1e-9);
    }

    bar.targetStart = 300;
    bar.targetSpan = 100;
    // The pointer's share is taken over the full 600 px width, not the 584 px track. The unit
    // under it is 300 + 100 * 0.25 = 325; after zooming in, the span is about 89.29 and the start
    // about 302.68, which keeps 325 there.
    const double f = 150.0 / 600.0;
    const double under = bar.targetStart + bar.targetSpan * f;
    wheel(&bar, {150, 9}, {0, 120}, Qt::ControlModifier);
    EXPECT_NEAR(bar.targetSpan, 100 / 1.12, 1e-9);
    EXPECT_NEAR(bar.targetStart + bar.targetSpan * f, under, 1e-9);
    // The opposite notch multiplies by the same 1.12, so the two cancel out.
    wheel(&bar, {150, 9}, {0, -120}, Qt::ControlModifier);
    EXPECT_NEAR(bar.targetSpan, 100, 1e-9);
}

TEST_F(ExtendBar, CommitsWaitAtMostOneFrameForTheViewToPaint)
{
    bar.paints = 7;
    bar.targetSpan = 200;
    bar.commitPending = true;
    bar.commitToView(false);
    EXPECT_EQ(bar.commits, 1); // a new paint count: committed
    bar.targetSpan = 300;
    // Set once for the two calls that follow: the first is held back because the paint count is
    // still 7, yet leaves the change pending, so the second can commit it.
    bar.commitPending = true;
    bar.commitToView(false);
    EXPECT_EQ(bar.commits, 1); // the view has not painted since
    bar.commitToView(false);
    EXPECT_EQ(bar.commits, 2); // the second repeat goes through
    EXPECT_EQ(bar.span, 300.0);

    bar.viewBound = false; // without a view a pending change is dropped
    bar.commitPending = true;
    // With no view there is nothing to wait for: the pending flag is cleared and, one tick later,
    // the bar no longer animates.
    bar.commitToView(true);
    EXPECT_FALSE(bar.commitPending);
    clock.tick(16);
    EXPECT_FALSE(bar.isAnimating());
}

TEST(ExtendBarZoomLog, StretchCommitsAreLoggedWithTheirMode)
{
    const QString folder = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/diag");
    // The folder and the switch are set before the bar exists, so they are in place for its first
    // commit.
    qputenv("MORVELLAN_DIAGNOSTICS_DIR", folder.toUtf8());
    qputenv("MORVELLAN_ZOOMLOG", "1");
    kittest::SteppedClock clock;
    FakeBar bar;
    bar.syncFromView();
    clock.run(100);
    mouse(&bar, QEvent::MouseButtonPress, {65, 9}, Qt::LeftButton, Qt::LeftButton);
    mouse(&bar, QEvent::MouseMove, {95, 9}, Qt::NoButton, Qt::LeftButton);
    clock.tick(16); // the frame step commits while stretching
    mouse(&bar, QEvent::MouseButtonRelease, {95, 9}, Qt::LeftButton, Qt::NoButton);

    QFile log(folder + QStringLiteral("/zoom_log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the piece after the final newline, which would not match the
    // pattern.
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The pattern is anchored at both ends, so an added, missing or reordered field fails. `req`
    // and `got` may hold any values with three decimals, while the limits are fixed to the fake
    // view's.
    const QRegularExpression line(QStringLiteral(
        R"(^\d\d:\d\d:\d\d\.\d{3} ZOOM mode=[NRL] \| req vis=\d+\.\d{3} scroll=\d+\.\d{3} \| got vis=\d+\.\d{3} )"
        R"(scroll=\d+\.\d{3} \| content=1000\.000 music=1000\.000 maxVis=2000\.000 minVis=5\.000$)"));
    for (const QString& l : lines)
        EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    // The first line has to be the stretch: a commit logged earlier in another mode would show up
    // here.
    EXPECT_TRUE(lines.first().contains(QStringLiteral(" ZOOM mode=R | ")));
}

TEST(ExtendBarPictures, GlassAndFlatInEveryTheme)
{
    kittest::SteppedClock clock;
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        for (int flat = 0; flat < 2; ++flat) {
            kittest::setLook("scrollThumb.style", flat);
            FakeBar bar;
            bar.start = 300;
            bar.syncFromView();
            // Copying the target makes the thumb full size at once, so no frames need to run
            // before the picture; hover zone 1 is the right end.
            bar.shownSpan = bar.targetSpan;
            bar.hoverZone = 1;
            const QPixmap picture = bar.grab();
            // A grabbed pixmap is measured in device pixels, so this size holds at a device pixel
            // ratio of 1.
            EXPECT_EQ(picture.size(), QSize(600, 18));
            kittest::save(picture, QStringLiteral("extendbar-%1-%2.png")
                                       .arg(kittest::themeWord(kind), flat ? QStringLiteral("flat") : QStringLiteral("glass")));
        }
    }
}
