// The roll's extend bar over its note grid: the motion step with injected
// time (a throw losing 8 % per sixtieth, the spring that pulls an overshoot
// back), the content's length, a throw past the end settling on its end, and
// the zoom log a stretch writes.
#include "ui/kit/MotionTestSupport.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "services/diag/DiagnosticsFolder.h"

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>

#include <cmath>

namespace {

// Sends the event synchronously, so its effects are in place on return. `button` is the one that
// caused the event and `buttons` those held after it: a move passes NoButton with LeftButton held,
// a release the reverse.
void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// Gives each test a shown view and its extend bar at rest, with time under the test's control. The
// clock is declared before the view, so it is built first and destroyed last; `bar` is borrowed
// from the view.
class RollExtendBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(1200, 600);
        view.show();
        QApplication::processEvents();
        view.setZoom(24.0, 20.0);
        bar = view.extendBar;
        ASSERT_TRUE(bar && bar->hasView());
        bar->syncFromView();
        // Lets motion left over from the zoom and the sync run out, so a test does not start in
        // the middle of it.
        clock.run(300);
    }

    // The furthest start, in steps, at which the view still ends on the content; a start beyond it
    // is overshoot.
    double room() const { return bar->contentLength() - bar->visibleSpan(); }
    QScrollBar* scroll() const { return view.gridArea->horizontalScrollBar(); }

    /** One motion step exactly `seconds` after the previous one. */
    void step(double seconds)
    {
        // Counts the frame from now; otherwise the step would also include whatever time passed
        // since the last real frame.
        bar->lastFrameTime = bar->clock.nsecsElapsed();
        clock.advance(seconds * 1000.0);
        bar->onFrame();
    }

    kittest::SteppedClock clock;
    PianoRollView view;
    PianoRollScrollExtendBar* bar = nullptr;
};

} // namespace

TEST_F(RollExtendBar, theMotionStepWithInjectedTime)
{
    ASSERT_GT(room(), 10.0);
    struct Case
    {
        double dt;
        double factor; // of the throw's speed after one step
    };
    // The factor is 0.92 to the power of 60 dt, with dt capped at 1/30 s. Half a second therefore
    // slows the throw no more than 1/30 s does, and 1/120 s gives the square root.
    for (const Case c : { Case { 1.0 / 60, 0.92 }, Case { 1.0 / 30, 0.92 * 0.92 }, Case { 0.5, 0.92 * 0.92 },
                          Case { 1.0 / 120, std::sqrt(0.92) } }) {
        // Start 2 lies inside the content, since room() is above 10, so the spring has no part in
        // these cases.
        bar->targetStart = bar->shownStart = 2.0;
        bar->springVelocity = 0.0;
        bar->flingVelocity = 30.0;
        bar->dragMode = ScrollExtendBar::Coast;
        step(c.dt);
        const double dt = std::min(c.dt, 1.0 / 30);
        EXPECT_NEAR(bar->flingVelocity, 30.0 * c.factor, 1e-6) << c.dt;
        // At 1/60 s the start moves by 30 / 60 to 2.5, and only then does the speed fall to 27.6.
        EXPECT_NEAR(bar->targetStart, 2.0 + 30.0 * dt, 1e-6) << c.dt << ": moved before slowing";
    }

    // Past the end the spring pulls back: -220 g, damped by 2 sqrt(220) times its own speed.
    bar->flingVelocity = 0.0;
    bar->dragMode = ScrollExtendBar::Idle;
    const double end = room();
    bar->targetStart = bar->shownStart = end + 4.0;
    bar->springVelocity = 0.0;
    step(1.0 / 60);
    // The spring starts at rest, so damping adds nothing yet: -220 * 4 / 60 is about -14.67 steps
    // per second.
    EXPECT_NEAR(bar->springVelocity, -220.0 * 4.0 / 60, 1e-5);
    const double v = bar->springVelocity;
    // Read back from the bar, because the first step has already moved the start and shortened the
    // gap.
    const double g = bar->targetStart - end;
    step(1.0 / 60);
    EXPECT_NEAR(bar->springVelocity, v + (-220.0 * g - 29.664793948382652 * v) / 60, 1e-5);
    double lowest = bar->targetStart;
    // The limit of 200 steps, about 3.3 s, makes a spring that never settles fail below rather
    // than hang the test.
    for (int i = 0; i < 200 && bar->springVelocity != 0.0; ++i) {
        step(1.0 / 60);
        lowest = std::min(lowest, bar->targetStart);
    }
    EXPECT_EQ(bar->springVelocity, 0.0);
    EXPECT_EQ(bar->targetStart, end) << "clamped onto the end once slow and close";
    EXPECT_GT(lowest, end - 0.05) << "critically damped: it does not swing back past the end";
}

TEST_F(RollExtendBar, theContentIsTheMusicWithRoomBetween512StepsAndTheExtent)
{
    struct Case
    {
        int patternSteps;
        double origin, contextEnd, content;
    };
    // The music ends at the later of origin + pattern and contextEnd; 64 steps are added and the
    // result is at least 512. So 300 + 512 + 64 gives 876, while 200 + 64 + 64 = 328 is raised to
    // 512.
    for (const Case c : { Case { 16, 0, 0, 512 }, Case { 1024, 0, 0, 1088 }, Case { 4096, 0, 0, 4160 },
                          Case { 16, 0, 900, 964 }, Case { 64, 200, 0, 512 }, Case { 512, 300, 0, 876 } }) {
        view.grid->setRegions({}, c.origin, c.contextEnd);
        view.grid->setLengthSteps(c.patternSteps);
        EXPECT_DOUBLE_EQ(bar->contentLength(), c.content) << c.patternSteps << " " << c.origin << " " << c.contextEnd;
    }
}

TEST_F(RollExtendBar, aThrowPastTheEndSettlesOnTheContentsEnd)
{
    // Starting 6 steps short of the end leaves the throw little way to go before it overshoots.
    bar->applyScroll(room() - 6.0);
    bar->syncFromView();
    clock.run(300);
    const QRectF thumb = bar->thumbRect();
    const QPointF press(thumb.center().x(), bar->height() / 2.0);
    mouse(bar, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(bar->mode(), ScrollExtendBar::MoveThumb);
    // 20 px every 10 ms is 2000 px per second. The clock has to move between the events, or there
    // would be no time to work out a speed from.
    for (int i = 1; i <= 5; ++i) {
        clock.tick(10);
        mouse(bar, QEvent::MouseMove, press + QPointF(20.0 * i, 0), Qt::NoButton, Qt::LeftButton);
    }
    clock.advance(10);
    mouse(bar, QEvent::MouseButtonRelease, press + QPointF(100, 0), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(bar->mode(), ScrollExtendBar::Coast);
    double furthest = 0.0;
    // At most 9.6 s of stepped time, so a throw that never comes to rest fails on isAnimating
    // instead of looping on.
    for (int i = 0; i < 600 && bar->isAnimating(); ++i) {
        clock.tick(16);
        furthest = std::max(furthest, bar->targetStart);
    }
    EXPECT_FALSE(bar->isAnimating());
    EXPECT_GT(furthest, room()) << "the throw went past the end";
    EXPECT_DOUBLE_EQ(bar->targetStart, room());
    EXPECT_EQ(bar->springVelocity, 0.0);
    // The bar counts in steps and the scroll bar in whole pixels, hence the factor and the
    // tolerance.
    EXPECT_NEAR(scroll()->value(), room() * view.grid->pixelsPerStep(), 1.5);
    EXPECT_LT(scroll()->value(), scroll()->maximum()) << "the grid reaches further than the bar's content";
}

// Run with MORVELLAN_ZOOMLOG=1 and a diagnostics folder of its own (ctest ui_pianoroll_zoom_log):
// both are read once per process.
TEST_F(RollExtendBar, stretchingWritesZoomLogLines)
{
    const QString folder = diag::diagnosticsFolder();
    if (!zoomLogEnabled() || folder.isEmpty())
        GTEST_SKIP() << "needs MORVELLAN_ZOOMLOG=1 from the start of the run";
    // Lines left by an earlier run could carry other lengths and would fail the match below.
    QFile::remove(folder + QStringLiteral("/zoom_log.txt"));
    const double span = bar->visibleSpan();
    const QRectF thumb = bar->thumbRect();
    // 2 px inside the thumb's right edge falls in the stretch zone; a press at its centre would
    // move the thumb instead.
    const QPointF press(thumb.right() - 2, bar->height() / 2.0);
    ASSERT_EQ(bar->dragZoneAt(press), 1);
    mouse(bar, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    mouse(bar, QEvent::MouseMove, press + QPointF(60, 0), Qt::NoButton, Qt::LeftButton);
    clock.tick(16);
    mouse(bar, QEvent::MouseButtonRelease, press + QPointF(60, 0), Qt::LeftButton, Qt::NoButton);
    clock.run(300);
    EXPECT_GT(bar->visibleSpan(), span) << "the stretch zoomed out";

    QFile log(folder + QStringLiteral("/zoom_log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // Content and music must show the same number. Both lengths are read after the drag yet have
    // to match every line, so neither may change while the bar stretches. Their dots are escaped,
    // as a bare dot would match any character.
    const QRegularExpression shape(QStringLiteral(
        R"(^\d\d:\d\d:\d\d\.\d{3} ZOOM mode=R \| req vis=\d+\.\d{3} scroll=\d+\.\d{3} \| got vis=\d+\.\d{3} )"
        R"(scroll=\d+\.\d{3} \| content=%1 music=%1 maxVis=\d+\.\d{3} minVis=%2$)")
                                        .arg(QString::number(bar->contentLength(), 'f', 3).replace('.', "\\."),
                                             QString::number(bar->minVisibleSpan(), 'f', 3).replace('.', "\\.")));
    for (const QString& l : lines)
        EXPECT_TRUE(shape.match(l).hasMatch()) << l.toStdString();
}
