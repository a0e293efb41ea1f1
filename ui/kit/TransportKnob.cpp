/*
 * Keeps one clamped value and turns mouse, wheel and popup input into changes of it. User input
 * ends in setValueNotify, which relies on setValue to clamp, round, store and repaint, and calls
 * onValueChanged just for a real change; onEditFinished then marks the end of a gesture. Painting
 * works from the value's fraction of the range, which angleOf maps to a clockwise angle. The owner
 * should set integerSteps before setRange, because the step is computed there and in the
 * constructor.
 */
#include "ui/kit/TransportKnob.h"

#include "ui/kit/BigKnob.h"
#include "ui/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Degrees from the top to either end stop, so the whole travel is 270 degrees with the gap at the
// bottom.
constexpr double kSweep = 135.0;

/** Degrees clockwise from the top for a position 0..1. */
double angleOf(double f)
{
    // 0 gives -135, 0.5 gives 0 (the top) and 1 gives 135.
    return (f - 0.5) * 2.0 * kSweep;
}

// Screen y grows downwards, so the cosine is subtracted: 0 degrees lies above the centre and 90
// degrees to its right.
QPointF polar(const QPointF& c, double radius, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    return QPointF(c.x() + radius * std::sin(a), c.y() - radius * std::cos(a));
}

/** An arc on the circle of `radius` from one clockwise angle to another. */
void strokeArc(QPainter& p, const QPointF& c, double radius, double fromDeg, double toDeg)
{
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    // drawArc counts sixteenths of a degree counterclockwise from three o'clock, hence the 90 and
    // the negated span. From -135 to 135 the start is 225 * 16 = 3600 and the span -270 * 16 =
    // -4320.
    p.drawArc(box, int(std::lround((90.0 - fromDeg) * 16)), int(std::lround(-(toDeg - fromDeg) * 16)));
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

} // namespace

TransportKnob::TransportKnob(QWidget* parent) : QWidget(parent)
{
    setFixedSize(32, 32);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::SizeVerCursor);
    setFocusPolicy(Qt::NoFocus);
    // With the default range of 0 to 100 one step is 100 / 66, about 1.52, so 66 wheel notches
    // cross the range.
    step = integerSteps ? 1.0 : (maximum - minimum) / 66.0;
    refreshText();
}

void TransportKnob::setRange(double lo, double hi)
{
    minimum = lo;
    maximum = hi;
    step = integerSteps ? 1.0 : (maximum - minimum) / 66.0;
    // Pulls the old value into the new range. This goes through setValue, so onValueChanged stays
    // silent even when the value moves.
    setValue(value);
}

double TransportKnob::fractionOf(double v) const
{
    // An empty or reversed range gives 0 and avoids the division. The result isn't clamped: a
    // value outside the range gives a fraction below 0 or above 1.
    return maximum <= minimum ? 0.0 : (v - minimum) / (maximum - minimum);
}

bool TransportKnob::hasDefaultInside() const
{
    // The margin makes a default on an end stop count as outside. With a default of 100 in 0 to
    // 100 the value arc therefore starts at the left stop, not at the default.
    return defaultValue > minimum + 1e-9 && defaultValue < maximum - 1e-9;
}

// Call this after changing the formatter or the caption: setValue returns before reaching it when
// the value stays the same.
void TransportKnob::refreshText()
{
    valueText = formatter ? formatter(value) : QString::number(value, 'f', 1);
    setToolTip(caption.isEmpty() ? valueText : caption + QStringLiteral("  -  ") + valueText);
}

bool TransportKnob::setValue(double v)
{
    // std::clamp needs its bounds in order, so a reversed range is sorted first.
    v = std::clamp(v, std::min(minimum, maximum), std::max(minimum, maximum));
    if (integerSteps)
        v = std::round(v);
    // qFuzzyCompare is relative and fails against zero; adding 1 to both sides makes 0 and 1e-13
    // count as equal.
    if (qFuzzyCompare(v + 1.0, value + 1.0))
        return false;
    value = v;
    refreshText();
    update();
    return true;
}

void TransportKnob::setValueNotify(double v)
{
    // Listeners get the stored value, which may differ from v after clamping and rounding.
    if (setValue(v) && onValueChanged)
        onValueChanged(value);
}

void TransportKnob::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        setValueNotify(defaultValue);
        // Fires even when the value was at its default already, so a listener must accept an edit
        // that changed nothing.
        if (onEditFinished)
            onEditFinished();
    } else {
        dragging = true;
        lastX = event->position().x();
        lastY = event->position().y();
        // The drag runs on its own unrounded value. With integerSteps and a range of 0 to 10 a
        // pixel is worth 0.033, so rounding the stored value each time would lose every slow
        // movement; here about 15 pixels add up to the first step.
        dragValue = value;
    }
    event->accept();
}

void TransportKnob::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const double x = event->position().x();
    const double y = event->position().y();
    // Up and right both raise the value, and a diagonal move adds the two distances.
    const double delta = (lastY - y) + (x - lastX);
    // 300 pixels cross the whole range; with Shift it takes 2000.
    double unit = (maximum - minimum) / 300.0;
    if (event->modifiers() & Qt::ShiftModifier)
        unit *= 0.15;
    // Clamping the running value too means that reversing after an overshoot past the end takes
    // effect at once.
    dragValue = std::clamp(dragValue + delta * unit, std::min(minimum, maximum), std::max(minimum, maximum));
    setValueNotify(dragValue);
    // Measuring from the previous event, not from the press, keeps the value from jumping when
    // Shift is pressed or released in mid-drag.
    lastX = x;
    lastY = y;
    event->accept();
}

void TransportKnob::mouseReleaseEvent(QMouseEvent* event)
{
    // A plain click without movement ends here as well and reports a finished edit.
    if (event->button() == Qt::LeftButton && dragging) {
        dragging = false;
        if (onEditFinished)
            onEditFinished();
    }
    QWidget::mouseReleaseEvent(event);
}

void TransportKnob::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The release that follows a double click must not finish a drag.
    dragging = false;
    bigknob::Spec spec;
    spec.label = title.isEmpty() ? caption : title;
    spec.min = minimum;
    spec.max = maximum;
    spec.defaultValue = defaultValue;
    spec.value = value;
    spec.step = step;
    spec.wheelStep = step;
    if (integerSteps)
        spec.step = 1.0;
    // The popup's own formatter wins; without one it shows the same text as the knob.
    spec.format = popupFormatter ? popupFormatter : formatter;
    if (popupParser)
        spec.parse = popupParser;
    // The popup's callbacks can run after the knob is deleted; the QPointer is null by then and
    // they do nothing.
    QPointer<TransportKnob> self(this);
    spec.onChange = [self](double v) {
        if (self)
            self->setValueNotify(v);
    };
    spec.onCommit = [self] {
        if (self && self->onEditFinished)
            self->onEditFinished();
    };
    bigknob::openFor(this, spec);
    event->accept();
}

void TransportKnob::wheelEvent(QWheelEvent* event)
{
    const double steps = event->angleDelta().y() / 120.0; // high-resolution wheels send parts of a notch
    // A purely horizontal scroll is ignored, so the parent widget can use it.
    if (std::abs(steps) <= 1e-12) {
        event->ignore();
        return;
    }
    // 120 units of angle make one notch, so a delta of 60 moves the value by half a step.
    setValueNotify(value + steps * step);
    if (onEditFinished)
        onEditFinished();
    event->accept();
}

void TransportKnob::enterEvent(QEnterEvent* event)
{
    hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TransportKnob::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TransportKnob::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double a = side - 4;
    const double frac = fractionOf(value);
    // modelledLook takes precedence when both look flags are set.
    if (modelledLook) {
        paintModelled(p, side, frac);
    } else if (ringLook) {
        paintRing(p, side, frac);
    } else {
        const ThemePalette& pal = currentPalette();
        const QRectF dial((width() - a) / 2.0, (height() - a) / 2.0, a, a);
        paintSmallKnob(p, dial, frac, pal[PaletteRole::knobBody], pal[PaletteRole::accent],
                                  pal[PaletteRole::knobIndicator], hovered, kSweep);
    }
}

void TransportKnob::paintModelled(QPainter& p, double s, double frac)
{
    const ThemePalette& pal = currentPalette();
    const QPointF c(width() / 2.0, height() / 2.0);
    // At the fixed size of 32 the cap radius is 9.92 and the value arc runs at radius 14.5, with
    // the dots between them at radius 11.
    const double l = 0.31 * s;
    const double b = s / 2 - 1.5;
    const bool withDefault = hasDefaultInside();
    p.setPen(Qt::NoPen);
    // Eleven dots stand 27 degrees apart from -135 to 135. The end dots are emphasised, and the
    // top one too when the default lies inside the range.
    for (int i = 0; i <= 10; ++i) {
        const bool major = i == 0 || i == 10 || (i == 5 && withDefault);
        p.setBrush(pal[major ? PaletteRole::textMuted : PaletteRole::border]);
        const double r = major ? 1.25 : 0.9;
        p.drawEllipse(polar(c, b - 3.5, 2 * kSweep * i / 10.0 - kSweep), r, r);
    }
    // With an inner default the arc grows from there to either side; otherwise it grows from the
    // left stop.
    const double from = withDefault ? angleOf(fractionOf(defaultValue)) : -kSweep;
    const double to = angleOf(frac);
    // The round caps would leave a blob even for an arc of no length, so differences under 0.8
    // degrees, about 0.3 % of the range, draw nothing.
    if (std::abs(to - from) > 0.8) {
        p.setPen(QPen(pal[PaletteRole::accent], 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        strokeArc(p, c, b, from, to);
        p.setPen(Qt::NoPen);
    }
    const QPointF sc(c.x(), c.y() + 1.5);
    // The shadow goes down first and slightly lower, so the discs painted over it leave just its
    // soft edge visible.
    QRadialGradient shadow(sc, l + 4);
    shadow.setColorAt(0.7, QColor(0, 0, 0, 140));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(sc, l + 4, l + 4);
    p.setBrush(pal[PaletteRole::workspaceBg].darker(115));
    p.drawEllipse(c, l + 1, l + 1);
    QColor base = pal[PaletteRole::knobBody];
    if (hovered)
        base = base.lighter(118);
    // The gradient's centre sits up and to the left of the cap's, which makes the light seem to
    // come from there.
    QRadialGradient cap(QPointF(c.x() - 0.25 * l, c.y() - 0.45 * l), 1.6 * l);
    cap.setColorAt(0.0, base.lighter(150));
    cap.setColorAt(0.55, base);
    cap.setColorAt(1.0, base.darker(140));
    p.setBrush(cap);
    p.drawEllipse(c, l, l);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(withAlpha(pal[PaletteRole::textMuted], 90), 0.8));
    p.drawEllipse(c, l - 0.5, l - 0.5);
    p.setPen(QPen(pal[PaletteRole::textBright], 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(polar(c, 0.35 * l, to), polar(c, l - 2, to));
}

void TransportKnob::paintRing(QPainter& p, double s, double frac)
{
    const ThemePalette& pal = currentPalette();
    const bool light = isLightTheme();
    const bool active = dragging || hovered;
    const QPointF c(width() / 2.0, height() / 2.0);
    // At size 32 the track is 3.52 wide with its middle at radius 13.64, the skirt reaches 10.58
    // and the cap 8.66. Each radius derives from the one before, so a wider track shrinks
    // everything inside it.
    const double trackW = std::max(0.11 * s, 2.2);
    const double half = trackW / 2;
    const double R = s / 2 - half - 0.6;
    const double Rin = R - half;
    const double capOuter = Rin - 1.3;
    const double rc = capOuter - std::max(0.06 * s, 1.2);
    const bool withDefault = hasDefaultInside();
    // The arc spans origin and value in either direction. For a range of -12 to 12 with default 0,
    // a value of 6 gives 0.5 and 0.75, an arc from 0 to 67.5 degrees.
    const double o = withDefault ? fractionOf(defaultValue) : 0.0;
    const double t = std::clamp(frac, 0.0, 1.0);
    const double lo = std::min(o, t), hi = std::max(o, t);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, light ? 170 : 22), trackW, Qt::SolidLine, Qt::FlatCap));
    // Drawn 0.6 lower and before the dark track, so just a thin highlight remains under the
    // groove.
    strokeArc(p, QPointF(c.x(), c.y() + 0.6), R, -kSweep, kSweep);
    p.setPen(QPen(pal[PaletteRole::panelBg].darker(light ? 118 : 165), trackW, Qt::SolidLine, Qt::FlatCap));
    strokeArc(p, c, R, -kSweep, kSweep);
    if (hi - lo > 0.0001) {
        const QColor accent = pal[PaletteRole::accent];
        // The arc is narrower than the track, which leaves a dark margin on both sides.
        p.setPen(QPen(mixColors(accent.darker(115), accent, 0.6 + 0.4 * (active ? 1.0 : 0.0)), 0.62 * trackW,
                      Qt::SolidLine, Qt::FlatCap));
        strokeArc(p, c, R, angleOf(lo), angleOf(hi));
    }
    if (withDefault) {
        p.setPen(QPen(mixColors(pal[PaletteRole::textMuted], pal[PaletteRole::textSecondary], 0.5), 1));
        p.drawLine(polar(c, Rin, angleOf(o)), polar(c, R + half, angleOf(o)));
    }
    const QColor body = pal[PaletteRole::knobBody].isValid() ? pal[PaletteRole::knobBody]
                                                             : pal[PaletteRole::surfaceRaised];
    p.setPen(Qt::NoPen);
    const QPointF sc(c.x(), c.y() + 1);
    QRadialGradient shadow(sc, capOuter + 2);
    // Gradient stops must lie within 0 to 1. At size 32 the shadow starts to fade at about 0.79,
    // just inside the skirt's edge.
    shadow.setColorAt(std::max(0.0, capOuter / (capOuter + 2) - 0.05), QColor(0, 0, 0, light ? 60 : 140));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setBrush(shadow);
    p.drawEllipse(sc, capOuter + 2, capOuter + 2);
    QLinearGradient skirt(QPointF(c.x(), c.y() - capOuter), QPointF(c.x(), c.y() + capOuter));
    skirt.setColorAt(0.0, body.lighter(light ? 104 : 135));
    skirt.setColorAt(1.0, body.darker(light ? 125 : 150));
    p.setBrush(skirt);
    p.drawEllipse(c, capOuter, capOuter);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, light ? 60 : 160), 0.8));
    p.drawEllipse(c, capOuter - 0.4, capOuter - 0.4);
    QRadialGradient cap(QPointF(c.x() - 0.25 * rc, c.y() - 0.45 * rc), 1.6 * rc);
    cap.setColorAt(0.0, body.lighter(light ? 103 : (hovered ? 135 : 122)));
    cap.setColorAt(1.0, body.darker(light ? 108 : 112));
    p.setPen(Qt::NoPen);
    p.setBrush(cap);
    p.drawEllipse(c, rc, rc);
    // The outline runs from light at the top through clear to dark at the bottom, giving a raised
    // edge.
    QLinearGradient rim(QPointF(c.x(), c.y() - rc), QPointF(c.x(), c.y() + rc));
    rim.setColorAt(0.0, QColor(255, 255, 255, light ? 200 : 80));
    rim.setColorAt(0.5, QColor(255, 255, 255, 0));
    rim.setColorAt(1.0, QColor(0, 0, 0, light ? 50 : 110));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 0.9));
    p.drawEllipse(c, rc, rc);
    const double at = angleOf(t);
    // The wide dark line comes first and shows 0.55 on each side of the thinner pointer, keeping
    // it readable on a cap of similar colour.
    p.setPen(QPen(QColor(0, 0, 0, light ? 110 : 190), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(polar(c, 0.15 * rc, at), polar(c, capOuter - 0.6, at));
    const QColor ink = pal[PaletteRole::knobIndicator].isValid() ? pal[PaletteRole::knobIndicator]
                                                                 : pal[PaletteRole::textBright];
    p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(polar(c, 0.15 * rc, at), polar(c, capOuter - 0.6, at));
}
