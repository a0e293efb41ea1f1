// Wheel and touch-pad scrolling: pixel appliers with carried fractions, one
// strip pitch per notch over the strips, Control+wheel left alone, touch-pad
// amounts applied once per interface update.
#include "ui/kit/ScrollGestures.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Feeds hand-built wheel events to the scrolling code at three levels: the function that turns an
// event into a pixel amount, the one that applies an amount to a scroll bar while carrying the
// fraction, and the view's own handlers. A notch over the strips sets a glide target, touch-pad
// amounts there are collected until the change listeners run, and the inspector moves its bar at
// once. The handlers return true when they took the event and false when it is left to others.
QWheelEvent wheel(QPoint angle, QPoint pixel = QPoint(), Qt::KeyboardModifiers mods = Qt::NoModifier,
                  Qt::ScrollPhase phase = Qt::NoScrollPhase)
{
    // Qt takes the pixel delta before the angle delta, the reverse of this helper's parameters.
    return QWheelEvent(QPointF(10, 10), QPointF(10, 10), pixel, angle, Qt::NoButton, mods, phase, false);
}

} // namespace

TEST(MixerWheel, DeltasAndTheCarriedFractions)
{
    struct Case { QPoint angle; QPoint pixel; Qt::KeyboardModifiers mods; double dx; double dy; bool isPixel; };
    // Half a pixel per angle unit, with the sign turned: -120 gives 60 down. Shift moves a
    // vertical amount to the horizontal axis, and an amount already horizontal stays there. In the
    // last row the pixel delta is used and the angle of -120 ignored.
    const Case cases[] = {
        { { 0, -120 }, {}, Qt::NoModifier, 0, 60, false },
        { { 0, 120 }, {}, Qt::ShiftModifier, -60, 0, false },
        { { 240, 0 }, {}, Qt::ShiftModifier, -120, 0, false },
        { { 0, -1 }, {}, Qt::NoModifier, 0, 0.5, false },
        { { 0, -120 }, { 3, -7 }, Qt::NoModifier, -3, 7, true },
    };
    for (const Case& c : cases) {
        const QWheelEvent e = wheel(c.angle, c.pixel, c.mods);
        const MixerWheelDelta d = mixerWheelDelta(&e);
        EXPECT_EQ(d.dx, c.dx);
        EXPECT_EQ(d.dy, c.dy);
        EXPECT_EQ(d.pixel, c.isPixel);
    }

    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    double rem = 0.0;
    QList<int> values;
    for (int i = 0; i < 4; ++i) {
        // rem is passed by reference and carries the fraction: the first 0.5 moves nothing, the
        // next completes a pixel and leaves 0.
        EXPECT_TRUE(applyScrollDelta1(&bar, 0.5, rem));
        values.append(bar.value());
    }
    EXPECT_EQ(values, QList<int>({ 0, 1, 1, 2 })) << "half a pixel each: one pixel every second event";
    // Whole pixels are cut towards zero: from 2, -2 is applied and -0.75 carried. Rounding down
    // would have carried +0.25 instead.
    EXPECT_TRUE(applyScrollDelta1(&bar, -2.75, rem));
    EXPECT_EQ(bar.value(), 0);
    EXPECT_DOUBLE_EQ(rem, -0.75);
    // False means nothing could move: a zero amount, no bar or, below, a bar without a range.
    EXPECT_FALSE(applyScrollDelta1(&bar, 0.0, rem));
    EXPECT_FALSE(applyScrollDelta1(nullptr, 3.0, rem));
    QScrollBar stuck(Qt::Vertical);
    stuck.setRange(0, 0);
    EXPECT_FALSE(applyScrollDelta1(&stuck, 3.0, rem));
}

TEST(MixerWheel, ANotchOverTheStripsGlidesOneStripPitch)
{
    MixerView view(nullptr, 24);
    view.resize(900, 700);
    view.show();
    QCoreApplication::processEvents();
    QScrollBar* h = view.stripScroll->horizontalScrollBar();
    ASSERT_LT(h->minimum(), h->maximum());
    ASSERT_FALSE(view.stripScroll->verticalScrollBar()->minimum() < view.stripScroll->verticalScrollBar()->maximum());
    QWheelEvent notch = wheel({ 0, -120 });
    EXPECT_TRUE(view.stripAreaWheel(&notch));
    const MixerStrip* first = view.stripWidgets().first();
    EXPECT_EQ(view.stripPitch(), first->width() + 8);
    // The notch sets where the glide is heading; the bar itself has not moved yet. With strips 76
    // wide and 8 between them the pitch is 84.
    EXPECT_EQ(view.stripGlide().target - h->value(), double(view.stripPitch()));
    EXPECT_EQ(view.stripPitch(), 84);

    // Control+wheel goes to the control under the pointer.
    QWheelEvent ctrl = wheel({ 0, -120 }, {}, Qt::ControlModifier);
    EXPECT_FALSE(view.wheelFilter(view.stripScroll->viewport(), &ctrl));

    // Touch-pad amounts wait for the interface update.
    view.stripGlide().stop();
    const int before = h->value();
    QWheelEvent pad = wheel({}, { -30, 0 });
    EXPECT_TRUE(view.wheelFilter(view.stripScroll->viewport(), &pad));
    QWheelEvent pad2 = wheel({}, { -12, 0 });
    EXPECT_TRUE(view.wheelFilter(view.stripScroll->viewport(), &pad2));
    EXPECT_EQ(h->value(), before);
    notifyChangeListeners();
    // The two amounts are added up and applied in one go: 30 + 12 = 42.
    EXPECT_EQ(h->value(), before + 42);
}

TEST(MixerWheel, WithNoStripVisibleANotchIsSixtyPixels)
{
    MixerView view(nullptr, 0);
    EXPECT_EQ(view.stripPitch(), 60);
}

TEST(MixerWheel, TheInspectorScrollsPixelExactAndForgetsFractionsOnANewGesture)
{
    MixerView view(nullptr, 2);
    QList<MixerInsert> chain;
    for (int i = 0; i < 40; ++i)
        chain.append(MixerInsert { QStringLiteral("Fx"), QString(), 100 + i, false, nullptr });
    view.strips[0].inserts = chain;
    view.resize(1400, 700);
    view.show();
    // The chain was put straight into the strip's state, so the test goes to another strip and
    // back to have the inspector show it.
    view.selectStrip(1);
    view.selectStrip(0);
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    QScrollBar* v = view.inspector.scroll->verticalScrollBar();
    ASSERT_LT(v->minimum(), v->maximum());
    QWidget* viewport = view.inspector.scroll->viewport();
    QWheelEvent fine = wheel({ 0, -1 });
    EXPECT_TRUE(view.wheelFilter(viewport, &fine));
    EXPECT_EQ(v->value(), 0);
    EXPECT_TRUE(view.wheelFilter(viewport, &fine));
    EXPECT_EQ(v->value(), 1);
    EXPECT_TRUE(view.wheelFilter(viewport, &fine));
    // Without the reset, the carried 0.5 and this 0.5 would make a whole pixel and the bar would
    // read 2.
    QWheelEvent begin = wheel({ 0, -1 }, {}, Qt::NoModifier, Qt::ScrollBegin);
    EXPECT_TRUE(view.wheelFilter(viewport, &begin)); // the carried half is dropped first
    EXPECT_EQ(v->value(), 1);
    QWheelEvent sideways = wheel({ 0, -120 }, {}, Qt::ShiftModifier);
    EXPECT_FALSE(view.wheelFilter(viewport, &sideways)) << "nothing to scroll sideways: left alone";
}
