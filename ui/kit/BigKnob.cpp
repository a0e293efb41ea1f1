/*
 * Implements the popup knob and the painting of small ones. openFor places a popup, whose copied
 * Spec supplies range, formatting and callbacks. Drag, wheel, double-click and typed input all end
 * in setValue, which snaps, repaints and calls onChange; the handlers then call onCommit when the
 * gesture is finished. anchor keeps the unsnapped drag position and is set back to value after the
 * other kinds of input. glow, moved by animatePress and flash, feeds the painting.
 */
#include "ui/kit/BigKnob.h"

#include "ui/kit/MixerPaint.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QConicalGradient>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Searches the whole text, so words around the number do no harm: "gain -6.5 dB" gives -6.5.
// Exponents are not part of the pattern, so "1e3" gives 1. out is left untouched on failure.
bool parseLeadingNumber(const QString& text, double& out)
{
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const double v = match.captured(0).toDouble(&ok);
    if (!ok)
        return false;
    out = v;
    return true;
}

QColor mixColorClamped(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), 255);
}

namespace bigknob {

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// An angle for a position p: (p - 0.5) x 270 degrees clockwise from 12 o'clock,
// as a point at radius r around the knob centre.
QPointF atAngle(double degreesClockwise, double r)
{
    const double rad = degreesClockwise * M_PI / 180.0;
    return QPointF(Popup::kCentreX + r * std::sin(rad), Popup::kCentreY - r * std::cos(rad));
}

// Position 0 is at -135 degrees, 0.5 straight up and 1 at +135, which leaves a 90 degree gap at
// the bottom.
double angleOf(double p)
{
    return (p - 0.5) * 270.0;
}

} // namespace

QPainterPath ringPath(double r, double from, double to)
{
    QPainterPath path;
    const QRectF box(Popup::kCentreX - r, Popup::kCentreY - r, 2 * r, 2 * r);
    // Qt's angles run counter-clockwise from 3 o'clock.
    const double start = 90.0 - angleOf(from);
    // Negative because a rising position turns clockwise. The full ring 0..1 starts at 225 degrees
    // and sweeps -270.
    const double sweep = -(angleOf(to) - angleOf(from));
    // Without this move arcTo would draw a line from the path's origin to the start of the arc.
    path.arcMoveTo(box, start);
    path.arcTo(box, start, sweep);
    return path;
}

// Inverts format numerically, since the typed number is on the displayed scale. With 0..1 shown as
// 0..100 %, typing 25 narrows the interval to 0..0.5, then 0..0.25, and closes in on 0.25. This
// relies on a display that rises or falls steadily. A number beyond the displayed ends converges
// on the nearer end.
bool Spec::parseTyped(const QString& text, double& out) const
{
    double typed = 0.0;
    if (!parseLeadingNumber(text, typed))
        return false;
    if (!format) {
        out = typed;
        return true;
    }
    // An end that shows a word ("-inf") is replaced by the nearest interior
    // point whose display holds a number, so the scale is still found.
    auto displayed = [this](double v, double& d) { return parseLeadingNumber(format(v), d); };
    double lo = min, hi = max, dMin = 0.0, dMax = 0.0;
    bool okMin = displayed(lo, dMin), okMax = displayed(hi, dMax);
    // The offsets grow from a billionth to a thousandth of the range, so an end moves inwards no
    // further than needed. An end that already parsed stays put.
    for (double k : {1e-9, 1e-6, 1e-3}) {
        if (!okMin) {
            lo = min + (max - min) * k;
            okMin = displayed(lo, dMin);
        }
        if (!okMax) {
            hi = max - (max - min) * k;
            okMax = displayed(hi, dMax);
        }
    }
    // A display without numbers, or with the same number at both ends, cannot be inverted, so the
    // typed number is taken as the value itself.
    if (!okMin || !okMax || dMin == dMax) {
        out = typed;
        return true;
    }
    const bool rising = dMax > dMin;
    for (int round = 0; round < 48; ++round) {
        const double mid = (lo + hi) / 2.0;
        double m = 0.0;
        if (!displayed(mid, m)) {
            out = typed;
            return true;
        }
        if (rising == (typed > m))
            lo = mid;
        else
            hi = mid;
    }
    out = (lo + hi) / 2.0;
    return true;
}

// The first value is stored directly, so opening the popup does not call onChange. Closing deletes
// the object, so a pointer to it must not be used after that.
Popup::Popup(const Spec& s, QWidget* knob)
    : QWidget(knob ? knob->window() : nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , spec(s)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_MouseTracking);
    setMouseTracking(true);
    setFixedSize(212, 240);
    setToolTip(QStringLiteral("Drag to turn (Shift: fine), click the value to type, double-click to reset"));
    // The painting divides by the range and std::clamp needs ordered bounds; 5..5 becomes 5..6.
    if (!(spec.min < spec.max))
        spec.max = spec.min + 1.0;
    value = anchor = snap(spec.value);
    glowAnimation = new QVariantAnimation(this);
    connect(glowAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        glow = v.toDouble();
        update();
    });
    setWindowOpacity(0.0);
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    setNaturalDuration(fade, 90);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setWindowOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [this] { setWindowOpacity(1.0); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

Popup::~Popup() = default;

// Multiples of step count from zero, not from min. Rounding can pass an end, hence the second
// clamp: with 0..10 and step 4, x = 10 rounds to 12 and comes back to 10. A step of 0 or less
// leaves the value continuous.
double Popup::snap(double x) const
{
    double v = std::clamp(x, spec.min, spec.max);
    if (spec.step > 0) {
        v = std::round(v / spec.step) * spec.step;
        v = std::clamp(v, spec.min, spec.max);
    }
    return v;
}

// An unchanged value returns early, so small drags within one step cause no onChange. value is
// stored before the callback, which can therefore read it. onCommit is left to the callers.
void Popup::setValue(double x)
{
    const double v = snap(x);
    if (v == value)
        return;
    value = v;
    update();
    if (spec.onChange)
        spec.onChange(value);
}

QString Popup::displayText(double v) const
{
    return spec.format ? spec.format(v) : QString::number(v, 'f', 2);
}

bool Popup::nearKnob(const QPointF& p) const
{
    return std::hypot(p.x() - kCentreX, p.y() - kCentreY) <= kHitRadius;
}

void Popup::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    // A popup also receives presses outside itself; the base class closes it for them, whichever
    // button was used.
    if (!rect().contains(pos.toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Tested first because the two areas overlap: the field starts at y 196 and the knob circle
    // reaches down to y 200.
    if (valueField().contains(pos)) {
        beginTyping();
    } else if (nearKnob(pos)) {
        // An open entry is applied before the drag starts, so anchor picks up the typed value.
        commitTyped();
        dragging = true;
        anchor = value;
        lastGlobalPos = event->globalPosition();
        animatePress(true);
    }
}

void Popup::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (dragging) {
        const QPointF g = event->globalPosition();
        const double delta = (g.x() - lastGlobalPos.x()) + (lastGlobalPos.y() - g.y());
        lastGlobalPos = g;
        // 260 px of travel cover the whole range: on 0..1, 26 px give 0.1, or 0.012 with Shift.
        // Measuring from the last position lets Shift change mid-drag without a jump.
        double sensitivity = (spec.max - spec.min) / 260.0;
        if (event->modifiers() & Qt::ShiftModifier)
            sensitivity *= 0.12;
        // anchor collects movement too small for a step: on 0..10 with step 1 a pixel adds about
        // 0.04, which snapping alone would discard. Clamping it lets the knob respond at once when
        // the drag turns back from an end.
        anchor = std::clamp(anchor + delta * sensitivity, spec.min, spec.max);
        setValue(anchor);
        return;
    }
    const bool over = valueField().contains(pos);
    if (over != hoverValue) {
        hoverValue = over;
        update();
    }
    setCursor(over ? Qt::IBeamCursor : nearKnob(pos) ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void Popup::mouseReleaseEvent(QMouseEvent* event)
{
    // onCommit is called once per drag, even when the value ended where it began.
    if (event->button() == Qt::LeftButton && dragging) {
        dragging = false;
        animatePress(false);
        if (spec.onCommit)
            spec.onCommit();
    }
}

// The second press arrives here instead of in mousePressEvent, so it starts no drag and its
// release commits nothing. The first click has already run as a short drag with its own onCommit.
void Popup::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !nearKnob(event->position()))
        return;
    dragging = false;
    setValue(spec.defaultValue);
    anchor = value;
    flash();
    if (spec.onCommit)
        spec.onCommit();
}

void Popup::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (std::abs(notches) <= 1e-12)
        return;
    double s = spec.wheelStep > 0 ? spec.wheelStep : (spec.max - spec.min) / 66.0;
    if (event->modifiers() & Qt::ShiftModifier)
        s *= 0.2;
    // A move smaller than step could be rounded away by snap, so a full notch moves at least one
    // step, even with Shift.
    if (spec.step > 0 && spec.step > s)
        s = spec.step;
    setValue(value + s * notches);
    anchor = value;
    flash();
    if (spec.onCommit)
        spec.onCommit();
    event->accept();
}

void Popup::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (editor) {
        editor->deleteLater();
        // Cleared before the focus moves: losing focus makes the line edit emit editingFinished,
        // and commitTyped then finds no editor and applies nothing.
        editor = nullptr;
        setFocus(Qt::OtherFocusReason);
        update();
    } else {
        close();
    }
}

void Popup::beginTyping()
{
    if (editor)
        return;
    editor = new QLineEdit(displayText(value), this);
    editor->setAlignment(Qt::AlignCenter);
    editor->setFrame(false);
    editor->setFont(makeUiFont(17, 500, true));
    editor->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                         "border-radius: 5px; selection-background-color: %3; }")
                              .arg(role(PaletteRole::surfaceRaised).name(), role(PaletteRole::textBright).name(),
                                   role(PaletteRole::accent).name()));
    editor->setGeometry(valueField().adjusted(14, -2, -14, 2).toRect());
    // Return emits both signals, and losing focus emits the second alone. Whichever comes first
    // clears editor, so the other call does nothing.
    connect(editor, &QLineEdit::returnPressed, this, &Popup::commitTyped);
    connect(editor, &QLineEdit::editingFinished, this, &Popup::commitTyped);
    editor->show();
    editor->setFocus();
    editor->selectAll();
    update();
}

// Closes the entry whether or not the text parses. On failure the value stays as it was and
// onCommit is not called.
void Popup::commitTyped()
{
    if (!editor || committing)
        return;
    // Keeps a signal raised while the parser runs from entering a second time, since editor is
    // still set then.
    committing = true;
    const QString text = editor->text().trimmed();
    double out = 0.0;
    const bool ok = spec.parse ? spec.parse(text, out) : spec.parseTyped(text, out);
    // The call may come from a signal of the editor itself, so deletion waits for the event loop.
    editor->deleteLater();
    editor = nullptr;
    committing = false;
    if (ok) {
        setValue(out);
        anchor = value;
        flash();
        if (spec.onCommit)
            spec.onCommit();
    }
    setFocus(Qt::OtherFocusReason);
    update();
}

// Starts from the current glow, so a release during the rise turns round without a jump.
void Popup::animatePress(bool pressed)
{
    glowAnimation->stop();
    if (uiprefs::current().animatePanels) {
        glowAnimation->setStartValue(glow);
        glowAnimation->setEndValue(pressed ? 1.0 : 0.0);
        glowAnimation->setDuration(pressed ? 130 : 280);
        glowAnimation->setEasingCurve(pressed ? QEasingCurve::OutCubic : QEasingCurve::InOutCubic);
        glowAnimation->start();
    } else {
        glow = pressed ? 1.0 : 0.0;
        update();
    }
}

// Signals a change made without a drag: glow jumps to at least 0.85 and fades in 420 ms. Without
// animations it holds that level for the same time, then drops to 0.
void Popup::flash()
{
    glowAnimation->stop();
    if (uiprefs::current().animatePanels) {
        glowAnimation->setStartValue(std::max(0.85, glow));
        glowAnimation->setEndValue(0.0);
        glowAnimation->setDuration(420);
        glowAnimation->setEasingCurve(QEasingCurve::InOutCubic);
        glowAnimation->start();
    } else {
        glow = std::max(0.85, glow);
        update();
        QTimer::singleShot(420, this, [this] {
            if (glowAnimation->state() != QAbstractAnimation::Running) {
                glow = 0.0;
                update();
            }
        });
    }
}

void Popup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool light = isLightTheme();
    const QColor panel = role(PaletteRole::panelBg);
    const QColor accent = role(PaletteRole::accent);
    const double range = spec.max - spec.min;
    const double t = std::clamp((value - spec.min) / range, 0.0, 1.0);
    // The arc starts at the default on a bipolar knob, otherwise at min. For -12..12 with default
    // 0 and value 6, o is 0.5 and t is 0.75, so it runs from 12 o'clock to 67.5 degrees.
    const double o = spec.bipolar ? std::clamp((spec.defaultValue - spec.min) / range, 0.0, 1.0) : 0.0;
    const double lo = std::min(o, t), hi = std::max(o, t);
    const QPointF c(kCentreX, kCentreY);

    // 1. Background.
    QLinearGradient bg(0, 0, 0, 240);
    bg.setColorAt(0, panel.lighter(light ? 102 : 112));
    bg.setColorAt(1, panel);
    p.setPen(QPen(mixColorClamped(role(PaletteRole::border), accent, glow * 0.25), 1));
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setPen(QPen(QColor(255, 255, 255, light ? 120 : 14), 1));
    p.drawLine(QPointF(10, 1.5), QPointF(202, 1.5));

    // 2. Title.
    p.setFont(makeUiFont(12, 500, true));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(titleRect(), Qt::AlignCenter, spec.label);

    const double F = 45 - 1.5 * glow;
    p.setBrush(Qt::NoBrush);
    // 4. Track.
    p.setPen(QPen(QColor(255, 255, 255, light ? 170 : 22), 7, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(ringPath(58, 0, 1).translated(0, 1));
    p.setPen(QPen(panel.darker(light ? 118 : 165), 7, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(ringPath(58, 0, 1));
    p.setPen(QPen(QColor(0, 0, 0, light ? 40 : 90), 1));
    p.drawPath(ringPath(61, 0, 1));
    // 5. Value arc.
    const bool arc = hi - lo > 0.0001;
    if (arc) {
        p.setPen(QPen(mixColorClamped(accent.darker(115), accent, 0.6 + 0.4 * glow), 3.6, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(ringPath(58, lo, hi));
    }
    // 6. Ticks.
    const QColor muted = role(PaletteRole::textMuted);
    // 41 ticks stand 6.75 degrees apart, every fifth one longer. The small tolerance counts a tick
    // exactly at an arc end as covered despite rounding.
    for (int i = 0; i <= 40; ++i) {
        const bool major = i % 5 == 0;
        const double pos = i / 40.0;
        QColor tick = mixColorClamped(muted, panel, major ? 0.15 : 0.45);
        if (arc && pos >= lo - 0.000001 && pos <= hi + 0.000001)
            tick = mixColorClamped(tick, accent, glow);
        p.setPen(QPen(tick, major ? 1.4 : 1.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(atAngle(angleOf(pos), 65), atAngle(angleOf(pos), major ? 71 : 68.5));
    }
    // 7. Default marker.
    if (spec.bipolar) {
        const double a = angleOf(o);
        QPainterPath marker;
        marker.moveTo(atAngle(a, 73));
        marker.lineTo(atAngle(a - 2.6, 78));
        marker.lineTo(atAngle(a + 2.6, 78));
        marker.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(mixColorClamped(muted, role(PaletteRole::textSecondary), 0.5));
        p.drawPath(marker);
    }
    // 8. Cap colour and shadow.
    const QColor K = role(PaletteRole::knobBody).isValid() ? role(PaletteRole::knobBody) : role(PaletteRole::surfaceRaised);
    QRadialGradient shadow(QPointF(106, 125), F + 7);
    shadow.setColorAt(std::max(0.0, F / (F + 7) - 0.04), QColor(0, 0, 0, light ? 60 : 140));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(106, 125), F + 7, F + 7);
    // 9. Cap.
    QLinearGradient cap(0, c.y() - F, 0, c.y() + F);
    cap.setColorAt(0, K.lighter(light ? 104 : 135));
    cap.setColorAt(1, K.darker(light ? 125 : 150));
    p.setBrush(cap);
    p.drawEllipse(c, F, F);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, light ? 60 : 160), 1));
    p.drawEllipse(c, F - 0.5, F - 0.5);
    // 10. Face.
    const double f = F - 5;
    QRadialGradient face(QPointF(106 - 0.25 * f, 122 - 0.45 * f), 1.6 * f);
    face.setColorAt(0, K.lighter(light ? 103 : 122));
    face.setColorAt(1, K.darker(light ? 108 : 112));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(c, f, f);
    QConicalGradient sheen(c, 90);
    const QColor sheenColour(255, 255, 255, light ? 40 : 18);
    // Stops 0 and 1 meet at 12 o'clock and need the same colour, or a seam would show there.
    for (double s : {0.0, 0.5, 1.0})
        sheen.setColorAt(s, sheenColour);
    for (double s : {0.12, 0.38, 0.62, 0.88})
        sheen.setColorAt(s, QColor(255, 255, 255, 0));
    p.setBrush(sheen);
    p.drawEllipse(c, f, f);
    QLinearGradient rim(0, c.y() - f, 0, c.y() + f);
    rim.setColorAt(0, QColor(255, 255, 255, light ? 200 : 70));
    rim.setColorAt(0.5, QColor(255, 255, 255, 0));
    rim.setColorAt(1, QColor(0, 0, 0, light ? 50 : 110));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), 1.2));
    p.drawEllipse(c, f, f);
    // 11. Indicator.
    const double a = angleOf(t);
    const QColor I = role(PaletteRole::knobIndicator).isValid() ? role(PaletteRole::knobIndicator)
                                                                : role(PaletteRole::textBright);
    p.setPen(QPen(QColor(255, 255, 255, light ? 160 : 30), 3.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(atAngle(a, 0.3 * f) + QPointF(0, 0.9), atAngle(a, 0.88 * f) + QPointF(0, 0.9));
    p.setPen(QPen(QColor(0, 0, 0, light ? 110 : 190), 3.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(atAngle(a, 0.3 * f), atAngle(a, 0.88 * f));
    p.setPen(QPen(I, 1.8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(atAngle(a, 0.3 * f), atAngle(a, 0.88 * f));
    p.setPen(QPen(mixColorClamped(I, role(PaletteRole::textBright), 0.4), 1.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(atAngle(a, f + 0.8), atAngle(a, F - 0.8));
    // 12. Value text.
    if (!editor) {
        const QFont font = makeUiFont(20, 400, true);
        p.setFont(font);
        p.setPen(role(PaletteRole::textBright));
        const QString text = displayText(value);
        p.drawText(valueField(), Qt::AlignCenter, text);
        if (hoverValue) {
            const double w = QFontMetricsF(font).horizontalAdvance(text);
            QPen dotted(mixColorClamped(muted, panel, 0.3), 1, Qt::DotLine);
            p.setPen(dotted);
            const double y = valueField().bottom() - 1;
            p.drawLine(QPointF(106 - w / 2, y), QPointF(106 + w / 2, y));
        }
    }
}

Popup* openFor(QWidget* knob, const Spec& spec)
{
    auto* popup = new Popup(spec, knob);
    const QPoint anchor = knob ? knob->mapToGlobal(QPoint(knob->width() / 2, knob->height() / 2)) : QCursor::pos();
    // Offsets by the knob's centre in the popup, 106 and 122, not the window's middle, so the big
    // knob lies over the small one.
    int x = anchor.x() - 106, y = anchor.y() - 122;
    if (QScreen* screen = QGuiApplication::screenAt(anchor)) {
        const QRect avail = screen->availableGeometry().adjusted(6, 6, -6, -6);
        // The inner max keeps the upper bound from falling below the lower, which std::clamp does
        // not allow; on a screen too small for the popup the left and top edges win.
        x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() - 212));
        y = std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() - 240));
    }
    popup->move(x, y);
    popup->show();
    popup->setFocus(Qt::PopupFocusReason);
    return popup;
}

} // namespace bigknob

// position is not clamped here, so a value outside 0..1 turns past the track.
void paintSmallKnob(QPainter& painter, const QRectF& rect, double position, const QColor& body, const QColor& sweep,
                    const QColor& pointer, bool hot, double H)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Signed turn from 12 o'clock, clockwise positive: position 0.75 with H 135 gives 67.5.
    const double s = (position - 0.5) * 2 * H;
    const QRectF r1 = rect.adjusted(1, 1, -1, -1);
    QColor track = currentPalette()[PaletteRole::border];
    track.setAlpha(150);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 2.6, Qt::SolidLine, Qt::FlatCap));
    // drawArc counts in sixteenths of a degree, counter-clockwise from 3 o'clock. With H 135 the
    // track starts at -45 and spans 270 degrees.
    painter.drawArc(r1, int((90 - H) * 16), int(2 * H * 16));
    painter.setPen(QPen(sweep, 2.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(r1, 90 * 16, int(-s * 16));

    const QRectF r2 = rect.adjusted(3.5, 3.5, -3.5, -3.5);
    const double radius = r2.width() / 2;
    QPainterPath circle;
    circle.addEllipse(r2);
    paintSoftShadow(painter, circle, std::max(1.5, 0.07 * rect.width()), 4, 0.38);
    QLinearGradient bodyFill;
    QColor base0;
    scaleLightness(base0, body, 0.86);
    knobBodyGradient(bodyFill, r2, base0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bodyFill);
    painter.drawPath(circle);

    painter.save();
    painter.setClipPath(circle);
    // The count follows the size within limits: radius 10 gives 22 lines, radius 30 stops at 56.
    const int n = std::clamp(int(radius * 2.2), 18, 56);
    const QPointF centre = r2.center();
    float h = 0, sat = 0, l = 0, al = 0;
    body.toHsl().getHslF(&h, &sat, &l, &al);
    for (int k = 0; k < n; ++k) {
        const double ang = k * 2 * M_PI / n;
        // The cosine peaks at 225 degrees, so opacity grows from 0.3 at the upper right to 0.85 at
        // the lower left.
        const double a = std::clamp(std::cos(ang + 3 * M_PI / 4) * 0.5 + 0.5, 0.0, 1.0) * 0.55 + 0.3;
        QColor line = QColor::fromHslF(h, sat, std::clamp(float(l * 0.42), 0.0f, 1.0f));
        line.setAlphaF(float(a));
        painter.setPen(QPen(line, 1));
        const QPointF dir(std::cos(ang), -std::sin(ang));
        painter.drawLine(centre + dir * 0.8 * radius, centre + dir * radius);
    }
    painter.restore();

    // The cap radius is 0.8 of the body's, where the lines begin, so it leaves them visible.
    const QRectF r3 = r2.adjusted(0.2 * radius, 0.2 * radius, -0.2 * radius, -0.2 * radius);
    QColor base = body;
    if (hot)
        scaleLightness(base, body, 1.16);
    QRadialGradient capFill(QPointF(r3.center().x() - 0.26 * r3.width(), r3.center().y() - 0.3 * r3.height()),
                            1.15 * r3.width());
    QColor shade;
    scaleLightness(shade, base, 1.62);
    capFill.setColorAt(0, shade);
    scaleLightness(shade, base, 1.05);
    capFill.setColorAt(0.45, shade);
    scaleLightness(shade, base, 0.58);
    capFill.setColorAt(1, shade);
    painter.setPen(Qt::NoPen);
    painter.setBrush(capFill);
    painter.drawEllipse(r3);
    const QRectF rimRect = r3.adjusted(0.6, 0.6, -0.6, -0.6);
    scaleLightness(shade, base, 1.85);
    shade.setAlpha(190);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(shade, 1.2));
    // Light from 60 to 210 degrees and dark from 240 to 390 make the edge look lit from the upper
    // left.
    painter.drawArc(rimRect, 60 * 16, 150 * 16);
    painter.setPen(QPen(QColor(0, 0, 0, 120), 1));
    painter.drawArc(rimRect, 240 * 16, 150 * 16);

    // Converts the clockwise turn to the counter-clockwise angle used by cos and sin; s = 0 gives
    // 90, straight up.
    const double pa = (90 - s) * M_PI / 180.0;
    const QPointF dir(std::cos(pa), -std::sin(pa));
    painter.setPen(QPen(QColor(0, 0, 0, 170), 3.4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + dir * 0.3 * radius, centre + dir * 0.94 * radius);
    painter.setPen(QPen(pointer, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + dir * 0.3 * radius, centre + dir * 0.94 * radius);
    painter.restore();
}
