// The big knob popup: drags, Shift, the wheel, typing (also through a dB
// display whose end shows "-inf"), the reset, its placement and pictures;
// and the small knob painter.
#include "MotionTestSupport.h"

#include "ui/editors/surfaces/ControlSurface.h"
#include "ui/kit/BigKnob.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>

namespace {

// Delivers the event synchronously through sendEvent, so a test can check the popup on the next
// line. `button` is the one that changed and `buttons` those still held: a drag's move passes
// NoButton with LeftButton held, its release LeftButton with none held.
void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QCoreApplication::sendEvent(w, &event);
}

// One notch is 120 units of angle delta, the usual step of a mouse wheel; a positive count turns
// the value up.
void notch(QWidget* w, int notches, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent event(QPointF(106, 122), QPointF(106, 122), {}, QPoint(0, 120 * notches), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &event);
}

// A span of 2 around a default of 0, with format, step and wheelStep left unset, so the tests
// using it see the fallbacks for those three.
bigknob::Spec panSpec()
{
    bigknob::Spec spec;
    spec.label = QStringLiteral("Pan");
    spec.min = -1;
    spec.max = 1;
    spec.defaultValue = 0;
    spec.value = 0;
    spec.bipolar = true;
    return spec;
}

/** A linear gain 0..2 shown in dB, "-inf" at 0. */
bigknob::Spec gainSpec()
{
    bigknob::Spec spec;
    spec.label = QStringLiteral("Gain");
    spec.min = 0;
    spec.max = 2;
    spec.defaultValue = 1;
    spec.value = 1;
    // The guard keeps log10 away from 0, so the lowest value shows text without any digits.
    // Elsewhere one decimal is kept: 1 gives "0.0 dB" and 2 gives "6.0 dB".
    spec.format = [](double v) {
        return v <= 0 ? QStringLiteral("-inf") : QStringLiteral("%1 dB").arg(20 * std::log10(v), 0, 'f', 1);
    };
    return spec;
}

} // namespace

// Rightward and upward travel add up, and 260 pixels of the sum cover max - min. Shift scales the
// same travel by 0.12.
TEST(BigKnob, A260PixelDragSweepsTheRangeAndShiftIsFine)
{
    bigknob::Popup popup(panSpec(), nullptr);
    int commits = 0;
    popup.spec.onCommit = [&] { ++commits; };
    // Starting at the minimum leaves room for the whole sweep.
    popup.setValue(-1);
    mouse(&popup, QEvent::MouseButtonPress, {106, 122}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(popup.dragging);
    // 130 right plus 130 up is 260 pixels, the full span of 2, so -1 becomes 1.
    mouse(&popup, QEvent::MouseMove, {106 + 130, 122 - 130}, Qt::NoButton, Qt::LeftButton); // right and up
    EXPECT_DOUBLE_EQ(popup.value, 1.0);
    mouse(&popup, QEvent::MouseMove, {106 + 400, 122 - 400}, Qt::NoButton, Qt::LeftButton); // clamped
    EXPECT_DOUBLE_EQ(popup.value, 1.0);
    // The overshoot beyond the maximum must not be stored up: 26 pixels back is 26 / 260 x 2 =
    // 0.2, taken from the clamped 1.0 and not from where the pointer would have led.
    mouse(&popup, QEvent::MouseMove, {106 + 400 - 26, 122 - 400}, Qt::NoButton, Qt::LeftButton); // back at once
    EXPECT_NEAR(popup.value, 0.8, 1e-12);
    mouse(&popup, QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
    // setValue, the press, three moves and the release add up to one commit, so a drag counts as a
    // single edit.
    EXPECT_EQ(commits, 1);

    popup.setValue(-1);
    mouse(&popup, QEvent::MouseButtonPress, {106, 122}, Qt::LeftButton, Qt::LeftButton);
    // The press came without Shift and only the move carries it, so the modifier has to be read on
    // each move.
    mouse(&popup, QEvent::MouseMove, {106 + 130, 122 - 130}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_NEAR(popup.value, -1 + 2 * 0.12, 1e-12);
}

// With wheelStep 0 a notch is the range / 66, here 2 / 66 or about 0.0303, and Shift takes a fifth
// of it. A step sets the lower bound: in the last row Shift would give about 0.006, which is
// raised to 0.25.
TEST(BigKnob, WheelStepsByTheSpecAndNeverBelowTheStep)
{
    struct Case { double wheelStep, step; Qt::KeyboardModifiers mods; double expected; };
    const Case cases[] = {
        {0.1, 0, Qt::NoModifier, 0.1},
        {0, 0, Qt::NoModifier, 2.0 / 66},
        {0, 0, Qt::ShiftModifier, 2.0 / 66 * 0.2},
        {0, 0.25, Qt::ShiftModifier, 0.25},
    };
    for (const Case& c : cases) {
        bigknob::Spec spec = panSpec();
        spec.wheelStep = c.wheelStep;
        spec.step = c.step;
        // A new popup for each case starts at 0 again, so the value after one notch is the step
        // itself.
        bigknob::Popup popup(spec, nullptr);
        notch(&popup, 1, c.mods);
        EXPECT_NEAR(popup.value, c.expected, 1e-12) << c.wheelStep << " " << c.step;
    }
}

// With a format, typed text is matched against what the display shows, so "-6" means -6 dB and not
// a gain of -6. Without a format the number is taken as it is.
TEST(BigKnob, TypedNumbersGoThroughTheDisplayScale)
{
    const bigknob::Spec gain = gainSpec();
    double out = 0;
    auto dB = [](double v) { return 20 * std::log10(v); };
    ASSERT_TRUE(gain.parseTyped(QStringLiteral("-6"), out)); // not silence: the end's "-inf" is skipped
    // Everything from about -6.05 to -5.95 dB is shown as -6.0, so the result may be up to 0.05
    // off; 0.06 allows for that.
    EXPECT_NEAR(dB(out), -6.0, 0.06); // the edge of the values shown as -6.0
    ASSERT_TRUE(gain.parseTyped(QStringLiteral("+3 dB"), out));
    EXPECT_NEAR(dB(out), 3.0, 0.06);
    EXPECT_FALSE(gain.parseTyped(QStringLiteral("loud"), out));

    bigknob::Spec raw = panSpec(); // no format: the number is the value
    ASSERT_TRUE(raw.parseTyped(QStringLiteral("0.25"), out));
    EXPECT_DOUBLE_EQ(out, 0.25);

    struct Case { const char* text; bool ok; double value; };
    // Text before the number is skipped and text after it ignored, a sign directly before the
    // digits counts, and a sign without digits is a failure.
    const Case numbers[] = {{"Gain +3.5 dB", true, 3.5}, {".5", true, 0.5}, {"-", false, 0}, {"x-12y", true, -12}};
    for (const Case& c : numbers) {
        double v = 0;
        EXPECT_EQ(parseLeadingNumber(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok)
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }

    // Typed into the popup's field; a text without a number changes nothing.
    bigknob::Popup popup(gain, nullptr);
    popup.beginTyping();
    ASSERT_NE(popup.editor, nullptr);
    // The field is centred across the 212 pixel width: 30 + 152 leaves 30 on the right.
    EXPECT_EQ(popup.editor->geometry(), QRect(30, 194, 152, 32));
    popup.editor->setText(QStringLiteral("-6"));
    popup.commitTyped();
    EXPECT_NEAR(dB(popup.value), -6.0, 0.06);
    // Kept for an exact comparison, since a rejected text must leave the value untouched and not
    // merely close.
    const double typed = popup.value;
    popup.beginTyping();
    popup.editor->setText(QStringLiteral("none"));
    popup.commitTyped();
    EXPECT_EQ(popup.value, typed);
}

// The reset goes back to defaultValue and commits once; setValue alone commits nothing, as the
// count of 0 after the first click shows.
TEST(BigKnob, DoubleClickResetsOnlyOnTheKnob)
{
    bigknob::Popup popup(panSpec(), nullptr);
    int commits = 0;
    popup.spec.onCommit = [&] { ++commits; };
    popup.setValue(0.6);
    mouse(&popup, QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(popup.value, 0.6);
    EXPECT_EQ(commits, 0);
    // 50 pixels right of (106, 122) still hits the knob, while (10, 10), nearly 150 pixels away
    // from that point, does not.
    mouse(&popup, QEvent::MouseButtonDblClick, {106 + 50, 122}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(popup.value, 0.0);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(popup.toolTip(), QStringLiteral("Drag to turn (Shift: fine), click the value to type, double-click to reset"));
    EXPECT_EQ(popup.size(), QSize(212, 240));
}

// The window fills the available area and the knob ends 2 pixels from its bottom right corner, so
// a popup placed beside it has to be pushed back on both axes.
TEST(BigKnob, StaysSixPixelsInsideTheScreen)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(avail);
    auto* knob = new QWidget(&window);
    knob->setGeometry(avail.width() - 12, avail.height() - 12, 10, 10);
    window.show();
    bigknob::Popup* popup = bigknob::openFor(knob, panSpec());
    // QRect::right() is left + width - 1: an area 1920 wide starting at 0 gives 1919 - 6 - 212 =
    // 1701.
    EXPECT_EQ(popup->pos(), QPoint(avail.right() - 6 - 212, avail.bottom() - 6 - 240));
    popup->close();
}

TEST(BigKnobPictures, PopupAndSmallKnobsInEveryTheme)
{
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        bigknob::Spec spec = panSpec();
        spec.value = 0.35;
        // 0.35 reads "R35", -0.35 "L35" and exactly 0 "C".
        spec.format = [](double v) { return v == 0 ? QStringLiteral("C") : QStringLiteral("%1%2").arg(v < 0 ? "L" : "R").arg(std::lround(std::abs(v) * 100)); };
        bigknob::Popup popup(spec, nullptr);
        popup.glow = 0.3;
        const QPixmap picture = popup.grab();
        EXPECT_EQ(picture.size(), QSize(212, 240));
        kittest::save(picture, QStringLiteral("bigknob-%1.png").arg(kittest::themeWord(kind)));

        // The extra 40 are four gaps of 10: before, between and after the three knobs, whose left
        // edges fall at 10, 44 and 86.
        QPixmap knobs(24 + 32 + 48 + 40, 60);
        knobs.fill(currentPalette()[PaletteRole::panelBg]);
        QPainter p(&knobs);
        int x = 10;
        for (int size : {24, 32, 48}) {
            const ThemePalette& pal = currentPalette();
            ControlSurface::paintKnob(p, QRectF(x, 30 - size / 2.0, size, size), 0.7, pal[PaletteRole::knobBody],
                                      pal[PaletteRole::accent], pal[PaletteRole::knobIndicator], size == 32, 135);
            x += size + 10;
        }
        // The painter has to let go of the pixmap before it is saved.
        p.end();
        kittest::save(knobs, QStringLiteral("knobs-%1.png").arg(kittest::themeWord(kind)));
    }
    // Halves round up: 127.5 becomes 128 and 50.5 becomes 51. An amount above 1, such as the 7
    // below, counts as 1.
    EXPECT_EQ(mixColorClamped(QColor(0, 0, 0), QColor(255, 101, 10), 0.5), QColor(128, 51, 5));
    EXPECT_EQ(mixColorClamped(QColor(0, 0, 0), QColor(255, 255, 255), 7), QColor(255, 255, 255));
}
