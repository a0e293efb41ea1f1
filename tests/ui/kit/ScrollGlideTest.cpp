// Wheel glides: the 45 ms approach, notches that add up, a drag that ends the
// glide, the page limit, the wheel-line override, trackpad pixels and the
// deltas; opaque viewports.
#include "MotionTestSupport.h"

#include "ui/kit/OpaqueScroll.h"
#include "ui/kit/ScrollGestures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

using scrollgesture::Glide;

namespace {

// Shared start for the glide tests: the bar stands at 0, so a glide's target equals the sum of the
// pushed distances. The clock is declared first and so replaces the kit's time source before the
// glide exists. Its counter is static and runs on between tests, so only time differences mean
// anything.
struct Glides : ::testing::Test
{
    kittest::SteppedClock clock;
    QObject owner;
    QScrollBar bar {Qt::Vertical};
    std::shared_ptr<Glide> glide = std::make_shared<Glide>();
    void SetUp() override
    {
        bar.setRange(0, 10000);
        bar.setPageStep(400);
    }
};

// Angles are in Qt's eighths of a degree, 120 to a wheel notch. A null `pixel` stands for a plain
// mouse wheel.
QWheelEvent wheelEvent(QPoint angle, Qt::KeyboardModifiers mods = Qt::NoModifier, QPoint pixel = {},
                       Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), pixel, angle, Qt::NoButton, mods, phase, false);
}

} // namespace

TEST_F(Glides, ANotchGlidesWithA45MillisecondConstantAndStopsWithinHalfAUnit)
{
    glide->push(&owner, &bar, 60);
    EXPECT_GT(glide->tickId, 0);
    clock.tick(45);
    // One time constant has passed, so 1 - 1/e of the way is done: 60 * 0.632 = 37.9, which rounds
    // to 38.
    EXPECT_EQ(bar.value(), std::lround(60 * (1 - std::exp(-1.0))));
    // The distance left, 60 * exp(-t / 45), drops below 0.5 after about 215 ms, some 11 more
    // ticks; the cap of 100 only keeps a glide that never ends from hanging the test.
    for (int i = 0; i < 100 && glide->tickId != 0; ++i)
        clock.tick(16);
    EXPECT_EQ(glide->tickId, 0);
    EXPECT_EQ(bar.value(), 60);
}

TEST_F(Glides, NotchesAddUpFromTheRunningTarget)
{
    for (int i = 0; i < 3; ++i)
        glide->push(&owner, &bar, 60);
    EXPECT_EQ(glide->target, 180);
    clock.tick(16);
    // After 16 ms the bar is only near 54, so counting from there would aim at about -6 instead of
    // 180 - 60 = 120.
    glide->push(&owner, &bar, -60); // reverses from the target, not from where it is
    EXPECT_EQ(glide->target, 120);
    clock.run(1000);
    EXPECT_EQ(bar.value(), 120);
}

TEST_F(Glides, MovingTheBarEndsTheGlide)
{
    glide->push(&owner, &bar, 600);
    clock.tick(16);
    bar.setValue(3000); // a drag
    // The glide notices the foreign value on its next tick, so `tickId` is read only after one.
    clock.tick(16);
    EXPECT_EQ(glide->tickId, 0);
    clock.run(500);
    EXPECT_EQ(bar.value(), 3000);
}

TEST(WheelDeltas, NotchesCountSixtyAndShiftTurnsSideways)
{
    // `swap` is the second argument of wheelDeltas and lets Shift turn a vertical notch sideways.
    // Deltas have the opposite sign to the event's, so -120 gives +60, and pixels win over the
    // angle when both are present.
    struct Case { QPoint angle; QPoint pixel; Qt::KeyboardModifiers mods; bool swap; double dx, dy; bool pixelled; };
    const Case cases[] = {
        {{0, -120}, {}, Qt::NoModifier, true, 0, 60, false},
        {{0, 240}, {}, Qt::NoModifier, true, 0, -120, false},
        {{0, -120}, {}, Qt::ShiftModifier, true, 60, 0, false},
        {{0, -120}, {}, Qt::ShiftModifier, false, 0, 60, false},
        {{-120, 0}, {}, Qt::NoModifier, true, 60, 0, false},
        {{0, -120}, {3, -5}, Qt::NoModifier, true, -3, 5, true},
    };
    for (const Case& c : cases) {
        const QWheelEvent e = wheelEvent(c.angle, c.mods, c.pixel);
        const auto d = scrollgesture::wheelDeltas(&e, c.swap);
        EXPECT_EQ(d.dx, c.dx);
        EXPECT_EQ(d.dy, c.dy);
        EXPECT_EQ(d.pixel, c.pixelled);
    }
    EXPECT_FALSE(scrollgesture::wheelDeltas(nullptr, true).pixel);
}

TEST(SmoothWheel, AreasGlideByLinesTimesStepWithinAPage)
{
    kittest::SteppedClock clock;
    QApplication::setWheelScrollLines(3);
    QListWidget list;
    for (int i = 0; i < 400; ++i)
        list.addItem(QStringLiteral("Item %1").arg(i));
    list.resize(200, 150);
    list.show();
    scrollgesture::SmoothWheelFilter filter(nullptr, nullptr, 0);
    list.viewport()->installEventFilter(&filter);
    QScrollBar* v = list.verticalScrollBar();

    QWheelEvent down = wheelEvent({0, -120});
    QCoreApplication::sendEvent(list.viewport(), &down);
    EXPECT_EQ(list.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    const auto& glide = filter.areas.value(&list).glide;
    ASSERT_TRUE(glide);
    // Read after the event, because switching the list to per-pixel scrolling changes the units of
    // its steps. A step below 2 counts as 20, so three lines make 60, cut to one page if that is
    // smaller.
    const double expected = std::min(3.0 * (v->singleStep() < 2 ? 20 : v->singleStep()), double(std::max(1, v->pageStep())));
    EXPECT_DOUBLE_EQ(glide->target, expected);
    clock.run(1000);
    EXPECT_EQ(v->value(), std::lround(expected));

    // The area's own line height lifts the page limit.
    list.setProperty("morvellanWheelLinePx", 100.0);
    QCoreApplication::sendEvent(list.viewport(), &down);
    // The first glide has ended at `expected`, so the second notch adds 3 lines * 100 px in full.
    EXPECT_DOUBLE_EQ(glide->target, expected + 300);

    // Ctrl and Alt are left to others.
    QWheelEvent zoom = wheelEvent({0, -120}, Qt::ControlModifier);
    // Called directly to see the return value: false lets the event travel on to its receiver.
    EXPECT_FALSE(filter.eventFilter(list.viewport(), &zoom));

    // Trackpad pixels move the bar at once and stop the glide.
    clock.run(1000);
    const int before = v->value();
    QWheelEvent pixels = wheelEvent({0, -30}, Qt::NoModifier, {0, -7}, Qt::ScrollUpdate);
    QCoreApplication::sendEvent(list.viewport(), &pixels);
    // No tick runs before this check, so the 7 pixels must arrive at once; the angle of -30 adds
    // nothing.
    EXPECT_EQ(v->value(), before + 7);
    EXPECT_EQ(glide->tickId, 0);
}

TEST(OpaqueScroll, TheViewportAndInnerWidgetAreFilledOnce)
{
    QScrollArea area;
    area.setWidget(new QWidget);
    opaquescroll::apply(&area, {});
    // The second call must find the first one's work and add no further filler.
    opaquescroll::apply(&area, {});
    for (QWidget* w : {area.viewport(), area.widget()}) {
        EXPECT_TRUE(w->property("morvellanOpaqueScroll").toBool());
        // With this attribute Qt no longer clears the background, so the filler has to paint every
        // pixel.
        EXPECT_TRUE(w->testAttribute(Qt::WA_OpaquePaintEvent));
        int fillers = 0;
        for (QObject* child : w->children())
            fillers += dynamic_cast<opaquescroll::Filler*>(child) ? 1 : 0;
        EXPECT_EQ(fillers, 1);
    }
    opaquescroll::apply(nullptr, {});
}
