/*
 * Implements the hand-painted controls of the pad sampler: a rotary knob, a push key, a segmented
 * switch, two small screens, a recessed well and a record button. Each one paints itself from its
 * own fields, and the interactive ones report input through optional callbacks that are tested
 * before use. Most setters return early when nothing changed and do not call back;
 * Encoder::setValue is the exception and notifies each time. Controls with a bezel draw it through
 * drawBackdrop, which keeps one pixmap per widget. KitScreen also runs a timer to scroll long
 * names, active only while it is visible and the name does not fit.
 */
#include "ui/editors/padsampler/PadLookWidgets.h"

#include "ui/kit/BigKnob.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace padlook {

namespace {

void lookWidget(QWidget* w)
{
    w->setObjectName(QStringLiteral("padLook"));
    // Without a focus policy, a click on these controls leaves keyboard focus where it was.
    w->setFocusPolicy(Qt::NoFocus);
}

double radians(double degrees) { return degrees * M_PI / 180.0; }

/** Draws the widget's bezel from its cache, made again when the size or ratio changed. */
void drawBackdrop(QPainter& p, const QWidget* w, BackdropCache& cache,
                  QPixmap (*bezel)(const QSize&, double, double), double radius)
{
    // The ratio is read at each paint, so moving the window to a screen with another scale renders
    // the bezel again.
    const double dpr = w->devicePixelRatioF();
    if (cache.stale(w->size(), dpr))
        cache = { bezel(w->size(), dpr, radius), w->size(), dpr };
    p.drawPixmap(0, 0, cache.pixmap);
}

/** The last segment item under a point, or -1. */
int segmentAt(const Segment& segment, const QPointF& point)
{
    int hit = -1;
    // Items are two pixels apart, so a point in such a gap belongs to none and gives -1.
    for (int i = 0; i < segment.items.size(); ++i)
        if (segment.itemRect(i).contains(point))
            hit = i;
    return hit;
}

} // namespace

// ---- Encoder ----

Encoder::Encoder(QWidget* parent, const QString& text, double lo, double hi, double def)
    : QWidget(parent), label(text), minimum(lo), maximum(hi), defaultValue(def), value(def)
{
    lookWidget(this);
    // paintEvent places the knob and label at fixed offsets, with the label ending at y = 90, so
    // the size and those numbers must change together.
    setFixedSize(84, 94);
    setCursor(Qt::SizeVerCursor);
    setMouseTracking(true);
}

// Turns a value into knob travel from 0 to 1, and valueAt is its inverse. With a range of 0 to
// 1000 and curve 2, the value 250 is a fraction of 0.25 and sits at position 0.5; valueAt(0.5)
// gives 250 again. The tiny lower bound on the divisor covers a range of zero width.
double Encoder::position(double v) const
{
    double p = std::clamp((v - minimum) / std::max(maximum - minimum, 1e-12), 0.0, 1.0);
    if (curve != 1.0)
        p = std::pow(p, 1.0 / curve);
    return p;
}

// Expects p within 0..1, which the callers ensure by clamping; a negative p with a fractional
// curve would give NaN.
double Encoder::valueAt(double p) const
{
    return minimum + (maximum - minimum) * (curve != 1.0 ? std::pow(p, curve) : p);
}

// The path for user edits: the value is stored before onValueChanged runs, so the callback can
// read it, and it runs even when the value stays the same.
void Encoder::setValue(double v)
{
    // std::clamp requires its upper bound not to be below the lower one; the max guarantees that,
    // and a reversed range collapses to minimum.
    value = std::clamp(v, minimum, std::max(minimum, maximum));
    update();
    if (onValueChanged)
        onValueChanged(value);
}

// Lets the owner show a value set elsewhere without onValueChanged sending it back.
void Encoder::setValueQuietly(double v)
{
    const double c = std::clamp(v, minimum, std::max(minimum, maximum));
    if (c == value)
        return;
    value = c;
    update();
}

// The 16 dots stand at i/15 of the travel. The small tolerances keep a dot lit when rounding puts
// the position a hair short of it.
bool Encoder::dotLit(int i) const
{
    const double f = i / 15.0;
    const double p = position(value);
    // At position 0.5 dots 0 to 7 are lit, as 7/15 is below it and 8/15 above. The second test
    // keeps dot 0 dark when the knob is at its minimum.
    if (!bipolar)
        return f <= p + 1e-6 && p > 0.0005;
    // Lights the span between the middle and the position: 0.8 lights dots 8 to 12. At exactly 0.5
    // no dot is lit, because the centre falls between dots 7 and 8.
    return std::min(p, 0.5) - 1e-6 <= f && f <= std::max(p, 0.5) + 1e-6;
}

QString Encoder::valueText(double v) const { return formatValue ? formatValue(v) : QString::number(v, 'f', 2); }

void Encoder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF k(width() / 2.0, 36);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 16; ++i) {
        // The dots cover 270 degrees in steps of 18, from -135 at the lower left to 135 at the
        // lower right. Zero points straight up, hence sine for x and negated cosine for y.
        const double a = radians(270.0 * (i / 15.0) - 135.0);
        const QPointF c(k.x() + 27 * std::sin(a), k.y() - 27 * std::cos(a));
        if (dotLit(i)) {
            p.setBrush(withAlpha(amber, 60));
            p.drawEllipse(c, 4.2, 4.2);
            p.setBrush(amber);
        } else {
            p.setBrush(ledOff);
        }
        p.drawEllipse(c, 2.2, 2.2);
    }
    p.setBrush(QColor(15, 16, 18));
    p.drawEllipse(k, 19.5, 19.5);
    QRadialGradient g(k - QPointF(4.5, 6), 22);
    g.setColorAt(0, hovered || dragging ? QColor(86, 91, 99) : QColor(74, 78, 85));
    g.setColorAt(1, QColor(29, 31, 35));
    p.setBrush(g);
    p.setPen(QPen(QColor(11, 12, 14), 1));
    p.drawEllipse(k, 17, 17);
    // The pointer uses the same angle formula as the dots, so the two always agree.
    const double a = radians(270.0 * position(value) - 135.0);
    const QPointF dir(std::sin(a), -std::cos(a));
    p.setPen(QPen(labelBright, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(k + dir * 3, k + dir * 13);
    p.setFont(labelFont(12, 400));
    p.setPen(hovered || dragging ? labelBright : labelMid);
    p.drawText(QRectF(0, 70, width(), 20), Qt::AlignCenter, label);
}

void Encoder::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Ctrl+click restores the default as a complete edit. No drag begins, so the release that
    // follows does nothing.
    if (e->modifiers() & Qt::ControlModifier) {
        setValue(defaultValue);
        if (onEditFinished)
            onEditFinished();
        return;
    }
    dragging = true;
    // The drag is measured from the press point, not from the last move, so rounding or clamping
    // on the way does not add up.
    dragStartY = e->position().y();
    dragStartPosition = position(value);
    update();
}

void Encoder::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging)
        return;
    // Pixels for the full travel: 110 pixels upward cover half the range, and with Shift 900
    // pixels are needed for all of it. Screen y grows downward, so the start minus the current y
    // is positive when moving up.
    const double d = (e->modifiers() & Qt::ShiftModifier) ? 900.0 : 220.0;
    setValue(valueAt(std::clamp(dragStartPosition + (dragStartY - e->position().y()) / d, 0.0, 1.0)));
}

void Encoder::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !dragging)
        return;
    dragging = false;
    update();
    // Runs once per drag, also when the press was released without any movement.
    if (onEditFinished)
        onEditFinished();
}

void Encoder::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so no
    // drag is active and the last release is ignored.
    dragging = false;
    bigknob::Spec spec;
    spec.label = label;
    spec.min = minimum;
    spec.max = maximum;
    spec.defaultValue = defaultValue;
    spec.value = value;
    spec.bipolar = bipolar;
    // The three lambdas hold a plain pointer to this encoder, so they must not be called once it
    // is destroyed.
    spec.format = [this](double v) { return valueText(v); };
    // Going through setValue gives edits from the large knob the same clamping, repaint and
    // notification as a drag.
    spec.onChange = [this](double v) { setValue(v); };
    spec.onCommit = [this] {
        if (onEditFinished)
            onEditFinished();
    };
    bigknob::openFor(this, spec);
}

void Encoder::wheelEvent(QWheelEvent* e)
{
    // Accepted before the step count is known, so a parent that scrolls does not move while the
    // pointer is over the knob.
    e->accept();
    // One wheel notch is 120 units; the integer division makes smaller movements zero, and they
    // change nothing.
    const int steps = e->angleDelta().y() / 120;
    if (steps == 0)
        return;
    // A notch moves 1/60 of the travel, or 1/300 with Shift. It works on the position, not the
    // value, so a curved range feels even. Each wheel event counts as a finished edit.
    const double s = (e->modifiers() & Qt::ShiftModifier) ? 1.0 / 300.0 : 1.0 / 60.0;
    setValue(valueAt(std::clamp(position(value) + steps * s, 0.0, 1.0)));
    if (onEditFinished)
        onEditFinished();
}

void Encoder::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void Encoder::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

// ---- Key ----

Key::Key(const QString& text, bool led, QWidget* parent) : QWidget(parent), label(text), hasLed(led)
{
    lookWidget(this);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Gives the key its proper size even when no layout manages it.
    resize(sizeHint());
}

QSize Key::sizeHint() const
{
    // The fonts and gaps here must match paintEvent, or text is cut off: 15 for the lamp, 7 before
    // the value text and 28 for the side margins. A label 40 wide with a lamp gives 83.
    double w = QFontMetricsF(labelFont(12.5, 400)).horizontalAdvance(label) + 28;
    if (hasLed)
        w += 15;
    if (!valueText.isEmpty())
        w += QFontMetricsF(labelFont(11, 400)).horizontalAdvance(valueText) + 7;
    return QSize(int(std::ceil(w)), 32);
}

void Key::setValueText(const QString& text)
{
    if (text == valueText)
        return;
    valueText = text;
    // Tells the surrounding layout that the hint changed; the fixed width then makes the key
    // follow its new text.
    updateGeometry();
    setFixedWidth(sizeHint().width());
    update();
}

void Key::setLedOn(bool on)
{
    if (on == ledOn)
        return;
    ledOn = on;
    update();
}

void Key::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels, and the larger one at the
    // bottom leaves room for the shadow.
    const QRectF base = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5);
    const QRectF face = pressed ? base.translated(0, 1) : base;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, pressed ? 60 : 110));
    // When pressed, the face drops by one pixel and the shadow offset shrinks by one, so the
    // shadow stays put and the key seems to sink into it.
    p.drawRoundedRect(face.translated(0, pressed ? 1 : 2), 6, 6);
    QLinearGradient g(face.topLeft(), face.bottomLeft());
    g.setColorAt(0, hovered ? QColor(62, 66, 72) : QColor(54, 58, 64));
    g.setColorAt(1, hovered ? QColor(48, 51, 56) : QColor(40, 43, 48));
    p.setBrush(g);
    p.setPen(QPen(QColor(20, 21, 24), 1));
    p.drawRoundedRect(face, 6, 6);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.drawLine(QPointF(face.left() + 6, face.top() + 1.2), QPointF(face.right() - 6, face.top() + 1.2));
    // x is a running left edge: the lamp moves it on by 15 and the label follows.
    double x = face.left() + 13;
    if (hasLed) {
        const QPointF c(x + 3.5, face.center().y());
        p.setPen(Qt::NoPen);
        if (ledOn) {
            p.setBrush(withAlpha(amber, 70));
            p.drawEllipse(c, 6, 6);
            p.setBrush(amber);
        } else {
            p.setBrush(ledOff);
        }
        p.drawEllipse(c, 3.4, 3.4);
        x += 15;
    }
    const QFont lf = labelFont(12.5, 400);
    const double advance = QFontMetricsF(lf).horizontalAdvance(label);
    p.setFont(lf);
    p.setPen(enabled ? labelBright : labelDim);
    p.drawText(QRectF(x, face.top(), advance + 2, face.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    if (!valueText.isEmpty()) {
        const double vx = x + advance + 7;
        p.setFont(labelFont(11, 400));
        p.setPen(labelDim);
        p.drawText(QRectF(vx, face.top(), face.right() - vx, face.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   valueText);
    }
}

void Key::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    pressed = true;
    lastY = e->position().y();
    moved = false;
    update();
}

void Key::mouseMoveEvent(QMouseEvent* e)
{
    // Without onStep the key is a plain button, and moving the pointer cannot cancel its click.
    if (!pressed || !onStep)
        return;
    const double d = lastY - e->position().y();
    // Dragging up gives +1 and down -1 for 8 pixels or more. An event yields at most one step and
    // measuring restarts at the pointer, so a jump of 20 pixels is a single step.
    if (std::abs(d) >= 8) {
        moved = true;
        onStep(d > 0 ? 1 : -1);
        lastY = e->position().y();
    }
}

void Key::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !pressed)
        return;
    // Released before the callback runs, so one that blocks, for example by opening a menu, does
    // not leave the key drawn as pressed.
    pressed = false;
    update();
    // A drag that stepped the value is not also a click, and sliding off the key before letting go
    // cancels it. The callback receives the key's lower left corner in screen coordinates.
    if (!moved && rect().contains(e->position().toPoint()) && onClicked)
        onClicked(mapToGlobal(rect().bottomLeft()));
}

void Key::wheelEvent(QWheelEvent* e)
{
    if (!onStep) {
        // An ignored wheel event goes on to the parent, so scrolling still works over keys that
        // have no steps.
        e->ignore();
        return;
    }
    e->accept();
    const int steps = e->angleDelta().y() / 120;
    // Only the direction counts: a fast turn of two notches in one event is still one step.
    if (steps != 0)
        onStep(steps > 0 ? 1 : -1);
}

void Key::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void Key::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

void Key::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange) {
        // Mirrors Qt's enabled state in the field paintEvent reads. The base class call below must
        // stay for Qt's own handling.
        enabled = isEnabled();
        update();
    }
    QWidget::changeEvent(e);
}

// ---- Segment ----

Segment::Segment(const QStringList& list, QWidget* parent) : QWidget(parent), items(list)
{
    lookWidget(this);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    const QFontMetricsF fm(labelFont(12, 400));
    double w = 6;
    // This sum and itemRect share their spacing: each item takes its text width plus 22, of which
    // 2 is the gap. With the first item at x = 4, the total leaves 4 pixels free at the right as
    // well.
    for (const QString& s : items)
        w += fm.horizontalAdvance(s) + 22;
    setFixedSize(int(std::ceil(w)), 32);
}

QRectF Segment::itemRect(int i) const
{
    const QFontMetricsF fm(labelFont(12, 400));
    double x = 4;
    // Both the loop bound and items.value tolerate an index past the end, which gives a rectangle
    // for empty text instead of an invalid access.
    for (int j = 0; j < i && j < items.size(); ++j)
        x += fm.horizontalAdvance(items[j]) + 22;
    return QRectF(x, 4, fm.horizontalAdvance(items.value(i)) + 20, height() - 9);
}

// Does not call onChosen, so the owner can set the selection without an echo. An index outside the
// list leaves no item highlighted.
void Segment::setCurrent(int i)
{
    if (i == current)
        return;
    current = i;
    update();
}

void Segment::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawBackdrop(p, this, backdrop, wellBezel, 7);
    p.setFont(labelFont(12, 400));
    for (int i = 0; i < items.size(); ++i) {
        const QRectF r = itemRect(i);
        if (i == current) {
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, QColor(62, 66, 73));
            g.setColorAt(1, QColor(48, 51, 57));
            p.setBrush(g);
            p.setPen(QPen(QColor(20, 21, 24), 1));
            p.drawRoundedRect(r, 5, 5);
        }
        p.setPen(i == current ? labelBright : i == hovered ? labelMid : labelDim);
        p.drawText(r, Qt::AlignCenter, items[i]);
    }
}

void Segment::mouseMoveEvent(QMouseEvent* e)
{
    const int h = segmentAt(*this, e->position());
    // Repaints only when the pointer crosses into another item or a gap, not on each move.
    if (h != hovered) {
        hovered = h;
        update();
    }
}

void Segment::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const int hit = segmentAt(*this, e->position());
    if (hit < 0)
        return;
    // The selection changes before onChosen runs, so the callback sees the new one. It also runs
    // when the current item is clicked again.
    setCurrent(hit);
    if (onChosen)
        onChosen(hit);
}

void Segment::leaveEvent(QEvent*)
{
    hovered = -1;
    update();
}

// ---- Controller pill ----

ControllerPill::ControllerPill(QWidget* parent) : QWidget(parent)
{
    lookWidget(this);
    setFixedSize(250, 48);
    setCursor(Qt::PointingHandCursor);
}

// Returns whether the title really changed, so the caller can react to that alone.
bool ControllerPill::setTitle(const QString& text)
{
    if (text == title)
        return false;
    title = text;
    update();
    return true;
}

void ControllerPill::setSubtitle(const QString& text, bool on)
{
    // Text and attention colour are compared together, since a change in either needs a repaint.
    if (text == subtitle && on == attention)
        return;
    subtitle = text;
    attention = on;
    update();
}

void ControllerPill::setConnected(bool on)
{
    if (on == connected)
        return;
    connected = on;
    update();
}

void ControllerPill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawBackdrop(p, this, backdrop, screenBezel, 8);
    const QPointF led(18, height() / 2.0);
    p.setPen(Qt::NoPen);
    if (connected) {
        p.setBrush(withAlpha(ledGreen, 80));
        p.drawEllipse(led, 7.5, 7.5);
        p.setBrush(ledGreen);
    } else {
        p.setBrush(QColor(44, 74, 56));
    }
    p.drawEllipse(led, 4.2, 4.2);
    const QFont tf = labelFont(13.5, 500);
    p.setFont(tf);
    p.setPen(hovered ? QColor(Qt::white) : labelBright);
    // The text ends at x = 226 of 250, just before the chevron that starts at 228; longer text is
    // shortened with an ellipsis.
    const QRectF tr(32, 7, width() - 56, 19);
    p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(tf).elidedText(title, Qt::ElideRight, tr.width()));
    const QFont sf = labelFont(11, 400);
    p.setFont(sf);
    p.setPen(attention ? amber : labelDim);
    const QRectF sr(32, 25, width() - 56, 16);
    p.drawText(sr, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(sf).elidedText(subtitle, Qt::ElideRight, sr.width()));
    const double m = height() / 2.0;
    const QPointF chevron[3] = { { width() - 22.0, m - 2 }, { width() - 18.0, m + 2 }, { width() - 14.0, m - 2 } };
    p.setPen(QPen(labelDim, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(chevron, 3);
}

void ControllerPill::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClicked)
        onClicked(mapToGlobal(rect().bottomLeft()));
}

void ControllerPill::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void ControllerPill::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

// ---- Kit screen ----

KitScreen::KitScreen(QWidget* parent) : QWidget(parent)
{
    lookWidget(this);
    setFixedSize(300, 50);
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
}

// How many pixels the name is too wide, or 0 when it fits. It must measure with the font
// paintEvent draws with, or the scroll would stop early or run too far.
double KitScreen::overflow() const
{
    if (kitName.isEmpty())
        return 0.0;
    return std::max(0.0, QFontMetricsF(displayFont(22, 800)).horizontalAdvance(kitName) + 2 - nameRect().width());
}

void KitScreen::resetScroll()
{
    scrollPhase = 0;
    phaseTicks = 0;
    scrollStep = 0;
    scrollOpacity = 1.0;
}

// Called whenever the name, visibility or size changes. A scroll already running is left alone, so
// a resize does not make it jump back to the start.
void KitScreen::armScroll()
{
    if (isVisible() && overflow() > 0.5) {
        if (!scrollTimer.isActive()) {
            scrollTimer.start(55, this);
            scrollPhase = 0;
            phaseTicks = 0;
        }
    } else {
        scrollTimer.stop();
        resetScroll();
    }
}

void KitScreen::showKitName(const QString& text)
{
    if (text == kitName)
        return;
    kitName = text;
    // armScroll does not restart an active timer, so it is stopped first; the new name then begins
    // with a full pause at its left end.
    scrollTimer.stop();
    resetScroll();
    armScroll();
    update();
}

// Moves the scroll on by one 55 ms tick through five phases: pause at the start, slide, pause at
// the end, fade out, fade in, and round again.
void KitScreen::scrollTick()
{
    // A name 30 pixels too wide needs 14 steps of 2.2 pixels. That makes 30.8, and paintEvent
    // limits the shift to the real 30.
    const int maxStep = int(std::ceil(overflow() / 2.2));
    if (maxStep <= 0) {
        scrollTimer.stop();
        resetScroll();
        update();
        return;
    }
    ++phaseTicks;
    bool repaint = false;
    // Every phase change resets the tick count, since each phase measures its length from zero.
    const auto next = [this](int phase) {
        scrollPhase = phase;
        phaseTicks = 0;
    };
    switch (scrollPhase) {
    case 0:
        // Leaves on the 26th tick, after about 1.4 seconds. The end pause below lasts 16 ticks,
        // about 0.9 seconds. Nothing moves in either, so they ask for no repaint.
        if (phaseTicks > 25)
            next(1);
        break;
    case 1:
        scrollStep = std::min(scrollStep + 1, maxStep);
        if (scrollStep >= maxStep)
            next(2);
        repaint = true;
        break;
    case 2:
        if (phaseTicks > 15)
            next(3);
        break;
    case 3:
        // Opacity falls by a sixth per tick and reaches 0 on the sixth. Only then does the text
        // return to its start, so the jump is not seen.
        scrollOpacity = 1.0 - phaseTicks / 6.0;
        if (phaseTicks > 5) {
            next(4);
            scrollStep = 0;
            scrollOpacity = 0.0;
        }
        repaint = true;
        break;
    default:
        scrollOpacity = phaseTicks / 6.0;
        if (phaseTicks > 5) {
            next(0);
            scrollOpacity = 1.0;
        }
        repaint = true;
        break;
    }
    // Redraws just the name, with two extra pixels on each side for the glow, instead of the whole
    // screen on each tick.
    if (repaint)
        update(nameRect().toAlignedRect().adjusted(-2, -2, 2, 2));
}

void KitScreen::timerEvent(QTimerEvent* e)
{
    // Ticks of other timers on this object belong to the base class.
    if (e->timerId() == scrollTimer.timerId())
        scrollTick();
    else
        QWidget::timerEvent(e);
}

void KitScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    drawBackdrop(p, this, backdrop, screenBezel, 8);
    const QRectF n = nameRect();
    const double over = overflow();
    p.setFont(displayFont(22, 800));
    // The same limit of 0.5 as in armScroll, so a name drawn centred is one that does not scroll.
    if (over <= 0.5) {
        drawGlowText(p, n, Qt::AlignCenter, kitName, lcdBright, 55);
    } else {
        p.save();
        // Keeps the sliding name off the arrows; the two pixels above and below leave room for the
        // glow.
        p.setClipRect(n.adjusted(0, -2, 0, 2));
        p.setOpacity(scrollOpacity);
        // The rectangle moves left with the scroll and is wide enough for the whole name, so only
        // the clip cuts it.
        drawGlowText(p, QRectF(n.left() - std::min(2.2 * scrollStep, over), n.top(), n.width() + over + 4, n.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, kitName, lcdBright, 55);
        p.restore();
    }
    p.setFont(displayFont(11, 700));
    p.setPen(lcdDim);
    p.drawText(QRectF(36, 30, width() - 72, 14), Qt::AlignCenter, QStringLiteral("kit"));
    const double m = height() / 2.0 - 1;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(hoverZone == 0 ? lcdBright : lcdDim, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF left[3] = { { 23.5, m - 6 }, { 16.5, m }, { 23.5, m + 6 } };
    p.drawPolyline(left, 3);
    p.setPen(QPen(hoverZone == 2 ? lcdBright : lcdDim, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double w = width();
    const QPointF right[3] = { { w - 23.5, m - 6 }, { w - 16.5, m }, { w - 23.5, m + 6 } };
    p.drawPolyline(right, 3);
}

// At a width of 300, x below 40 is the left arrow, above 260 the right arrow, and 40 to 260 the
// name.
int KitScreen::zoneAt(double x) const { return x < 40 ? 0 : x > width() - 40 ? 2 : 1; }

void KitScreen::mouseMoveEvent(QMouseEvent* e)
{
    const int z = zoneAt(e->position().x());
    if (z != hoverZone) {
        hoverZone = z;
        update();
    }
}

void KitScreen::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The zone is taken where the button is let go, not where it was pressed. A click on the name
    // passes the point 90 pixels left of centre on the bottom edge, in screen coordinates.
    const int z = zoneAt(e->position().x());
    if (z == 0 && onStep)
        onStep(-1);
    else if (z == 2 && onStep)
        onStep(1);
    else if (z == 1 && onNameClicked)
        onNameClicked(mapToGlobal(QPoint(width() / 2 - 90, height())));
}

void KitScreen::leaveEvent(QEvent*)
{
    hoverZone = -1;
    update();
}

// A name set while the screen was hidden starts no timer, so its scroll begins here.
void KitScreen::showEvent(QShowEvent*) { armScroll(); }

void KitScreen::hideEvent(QHideEvent*)
{
    // No ticks are spent on a hidden screen, and the name starts from its left end when shown
    // again.
    scrollTimer.stop();
    resetScroll();
}

void KitScreen::resizeEvent(QResizeEvent*) { armScroll(); }

// ---- Well ----

Well::Well(QWidget* parent) : QWidget(parent) { lookWidget(this); }

void Well::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The bezel is already smoothed inside its pixmap, so this painter needs no antialiasing.
    drawBackdrop(p, this, backdrop, wellBezel, 12);
}

// ---- Record button ----

RecordButton::RecordButton(QWidget* parent) : QWidget(parent)
{
    lookWidget(this);
    setFixedSize(190, 48);
    setCursor(Qt::PointingHandCursor);
}

// Changes the look only and does not call onClicked.
void RecordButton::setOn(bool armed)
{
    if (armed == on)
        return;
    on = armed;
    update();
}

void RecordButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() - 24, height() * 0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 64, 71));
    p.drawEllipse(c, 20.5, 20.5);
    p.setBrush(QColor(18, 19, 21));
    p.drawEllipse(c, 19, 19);
    // The offset centre lights the cap from the upper left, as on the encoder knob.
    QRadialGradient g(c - QPointF(3, 4), 20);
    g.setColorAt(0, hovered ? QColor(72, 38, 42) : QColor(58, 32, 35));
    g.setColorAt(1, QColor(29, 16, 18));
    p.setBrush(g);
    p.drawEllipse(c, 17, 17);
    if (on) {
        p.setBrush(QColor(232, 74, 86, 90));
        p.drawEllipse(c, 11, 11);
    }
    p.setBrush(on ? QColor(232, 74, 86) : QColor(138, 44, 52));
    p.drawEllipse(c, 6.5, 6.5);
    // The text ends at x = 138 of 190, clear of the ring, whose left edge is at 145.5.
    const double w = width() - 52;
    p.setFont(labelFont(13, 400));
    p.setPen(hovered ? QColor(Qt::white) : QColor(233, 235, 238));
    p.drawText(QRectF(0, 7, w, 19), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Record pads"));
    p.setFont(labelFont(11, 400));
    p.setPen(on ? QColor(232, 74, 86) : QColor(122, 128, 137));
    p.drawText(QRectF(0, 25, w, 16), Qt::AlignRight | Qt::AlignVCenter,
               on ? QStringLiteral("Recording") : QStringLiteral("Off"));
}

void RecordButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The click does not switch the on field itself; the owner decides and reports back through
    // setOn.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClicked)
        onClicked();
}

void RecordButton::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void RecordButton::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

} // namespace padlook
