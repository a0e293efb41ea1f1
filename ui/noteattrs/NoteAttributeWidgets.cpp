/*
 * Paints and drives the dialog's small controls: a value bar, a pickable chip, an animated switch
 * row and a scroll bar tied to a waveform canvas. In the bar and the switch, mouse and key input
 * ends in one setter that drops calls without a change, stores the new state and gets it
 * repainted. The bar and the chip report through callbacks the owner fills in, while the switch is
 * simply read with isChecked(). The scroll bar here stores just a guarded pointer to its canvas
 * and reads length, span and start from it on each call, so the canvas stays the one source of the
 * view.
 */
#include "ui/noteattrs/NoteAttributeWidgets.h"

#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace noteattrs {

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// Replaces the colour's own alpha instead of scaling it, so a half-transparent base still comes
// out at exactly the given opacity.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// Starts from the widget's font so family and weight carry over; the pixel size takes the place of
// whatever size that font had.
QFont sized(const QWidget& w, int px, bool italic = false)
{
    QFont f = w.font();
    f.setPixelSize(px);
    f.setItalic(italic);
    return f;
}

} // namespace

// ---- level bar

LevelBar::LevelBar(QWidget* parent)
    : QWidget(parent)
{
}

// The common way in for mouse, wheel and keys, so callers may pass values out of range, such as
// m_value + 10 near the top. The lower bound is applied last and wins if the two ever cross.
// m_value is stored before onChanged runs, so the callback can read value(), and a nested call
// with the same number ends at the comparison.
void LevelBar::setValue(int value)
{
    int v = value > maximum ? maximum : value;
    v = v < minimum ? minimum : v;
    if (v == m_value)
        return;
    m_value = v;
    update();
    if (onChanged)
        onChanged(v);
}

// Maps a widget x to a value over the same half-pixel inset frame that paintEvent draws. With a
// width of 202 and the range 1..127, x = 101 gives (101 - 0.5) / 201 = 0.5, then 1 + 63 = 64.
// Positions outside the frame clamp to the ends, which lets a drag run past the edge; the width
// floor of 1 avoids dividing by zero.
int LevelBar::valueAt(double x) const
{
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double w = r.width() <= 1 ? 1 : r.width();
    const double f = std::clamp((x - r.left()) / w, 0.0, 1.0);
    return minimum + int(std::lround(f * (maximum - minimum)));
}

void LevelBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    setValue(valueAt(event->position().x()));
    // Needed although setValue repaints: a press on the current value returns early there, yet the
    // frame has to turn to its active colour.
    update();
}

void LevelBar::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        setValue(valueAt(event->position().x()));
}

void LevelBar::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
    update();
}

// Qt delivers the first click as a normal press, so the value has already jumped to the pointer
// before this sets it to 100. The second press arrives here instead of in mousePressEvent, so
// dragging stays false and moving with the button still held changes nothing.
void LevelBar::mouseDoubleClickEvent(QMouseEvent*)
{
    setValue(100);
}

void LevelBar::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units: a delta of 240 is 2 steps, or 20 with Shift held. The division
    // truncates, so a delta smaller than a notch gives 0 steps.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        setValue(m_value + steps * ((event->modifiers() & Qt::ShiftModifier) ? 10 : 1));
    // Accepted even when the value did not move, so a parent that scrolls does not take over at
    // the ends of the range.
    event->accept();
}

void LevelBar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Home: setValue(minimum); break;
    case Qt::Key_End: setValue(maximum); break;
    case Qt::Key_Left:
    case Qt::Key_Down: setValue(m_value - 1); break;
    case Qt::Key_Right:
    case Qt::Key_Up: setValue(m_value + 1); break;
    case Qt::Key_PageUp: setValue(m_value + 10); break;
    case Qt::Key_PageDown: setValue(m_value - 10); break;
    // The base class ignores the key, which lets it travel up to the dialog; Enter and Escape keep
    // working while the bar has focus.
    default: QWidget::keyPressEvent(event); break;
    }
}

void LevelBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool lit = testAttribute(Qt::WA_UnderMouse) || hasFocus() || dragging;
    p.setPen(QPen(role(lit ? PaletteRole::borderActive : PaletteRole::border), 1));
    p.setBrush(role(PaletteRole::trayBg));
    p.drawRoundedRect(frame, 7, 7);

    const int range = maximum - minimum;
    // Value 100 in 1..127 gives 99 / 126, about 0.79 of the width. The divisor falls back to 1
    // when both limits are equal.
    const double f = double(m_value - minimum) / (range < 2 ? 1 : range);
    const bool enabled = isEnabled();
    if (f > 0) {
        QRectF fillRect = frame.adjusted(2, 2, -2, -2);
        // At the minimum no fill is drawn at all; just above it the width is held at 10 px, room
        // for the two 5 px corner radii and the handle at the right end. Value 2 would otherwise
        // be under 2 px wide on a 200 px bar.
        fillRect.setWidth(std::max(fillRect.width() * f, 10.0));
        const QColor base = colour.isValid() ? colour : role(PaletteRole::accent);
        QLinearGradient gradient(fillRect.topLeft(), fillRect.topRight());
        gradient.setColorAt(0, withAlpha(base, enabled ? 0.35 : 0.15));
        gradient.setColorAt(1, withAlpha(base, enabled ? 0.95 : 0.3));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(fillRect, 5, 5);
        p.setBrush(withAlpha(role(PaletteRole::textBright), enabled ? 0.9 : 0.35));
        p.drawRoundedRect(QRectF(fillRect.right() - 2.5, fillRect.top() + 4, 2.5, fillRect.height() - 8), 1.2, 1.2);
    }
    p.setFont(sized(*this, 13));
    p.setPen(role(enabled ? PaletteRole::textBright : PaletteRole::textMuted));
    p.drawText(frame.adjusted(10, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(m_value));
}

// ---- dynamic chip

DynamicChip::DynamicChip(const QString& text, int v, QWidget* parent)
    : QWidget(parent), label(text), velocity(v)
{
}

// Reports the velocity but leaves `selected` alone; the owner sets that flag from the resulting
// value, so a chip also lights when the bar reaches its velocity by other means.
void DynamicChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onPicked)
        onPicked(velocity);
}

void DynamicChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor pen, fill = Qt::transparent, text;
    // Selection is tested before hover, so a selected chip looks the same under the pointer. The
    // accent fill is thinned to 50 of 255 to keep the label readable.
    if (selected) {
        pen = role(PaletteRole::accent);
        fill = role(PaletteRole::accent);
        fill.setAlpha(50);
        text = role(PaletteRole::textBright);
    } else if (testAttribute(Qt::WA_UnderMouse)) {
        pen = role(PaletteRole::border);
        fill = role(PaletteRole::hoverBg);
        text = role(PaletteRole::textStandard);
    } else {
        pen = role(PaletteRole::borderSubtle);
        text = role(PaletteRole::textSecondary);
    }
    p.setPen(QPen(pen, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setFont(sized(*this, 12, true));
    p.setPen(text);
    p.drawText(rect(), Qt::AlignCenter, label);
}

// ---- switch row

SwitchRow::SwitchRow(const QString& t, const QString& d, bool checked, QWidget* parent)
    : QWidget(parent), title(t), description(d), position(checked ? 1.0 : 0.0), m_checked(checked)
{
    setFixedHeight(50);
    setMinimumWidth(300);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    m_timer.setInterval(15);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { stepAnimation(); });
}

// m_checked flips at once and the knob follows, so isChecked() is already right during the
// animation. A second change in mid-travel just turns the knob round from where it is, because
// each step reads the target afresh.
void SwitchRow::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    if (uiprefs::current().animatePanels) {
        m_timer.start();
    } else {
        position = checked ? 1.0 : 0.0;
        update();
    }
}

void SwitchRow::stepAnimation()
{
    const double target = m_checked ? 1.0 : 0.0;
    const double gap = target - position;
    // Snaps to the target once less than a step remains, which makes the exact comparison below
    // reliable and prevents overshoot. From 0 the knob passes 0.14, 0.28 and so on to 0.98 in
    // seven ticks and lands on 1.0 in the eighth, about 120 ms in all.
    position = std::abs(gap) < 0.14 ? target : position + (gap > 0 ? 0.14 : -0.14);
    update();
    if (position == target)
        m_timer.stop();
}

void SwitchRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        setChecked(!m_checked);
}

void SwitchRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space)
        setChecked(!m_checked);
    else
        QWidget::keyPressEvent(event);
}

void SwitchRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool enabled = isEnabled();
    if (enabled && (testAttribute(Qt::WA_UnderMouse) || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::hoverBg));
        p.drawRoundedRect(r, 8, 8);
    }
    const QRectF track(r.right() - 10 - 36, r.center().y() - 10, 36, 20);
    // Eases the linear position (3p² - 2p³): 0.28 becomes about 0.19, while 0, 0.5 and 1 stay put.
    // Colours and knob share this value, so they move together; outline and knob colour switch
    // past the halfway point.
    const double s = position * position * (3 - 2 * position);
    const QColor base = role(PaletteRole::trayBg);
    const QColor accent = role(PaletteRole::accent);
    auto mix = [s](int a, int b) { return int(std::lround(a + (b - a) * s)); };
    QColor trackFill(mix(base.red(), accent.red()), mix(base.green(), accent.green()), mix(base.blue(), accent.blue()),
                     enabled ? 255 : 90);
    p.setPen(QPen(s > 0.5 ? accent : role(PaletteRole::border), 1));
    p.setBrush(trackFill);
    p.drawRoundedRect(track, 10, 10);
    p.setPen(Qt::NoPen);
    p.setBrush(!enabled ? role(PaletteRole::textMuted)
                        : s > 0.5 ? role(PaletteRole::textOnAccent) : role(PaletteRole::textSecondary));
    // The centre travels 16 px, from 10 to 26 in the 36 px track, leaving the same margin at both
    // ends.
    p.drawEllipse(QPointF(track.left() + 10 + s * 16, track.center().y()), 7, 7);

    const double left = r.left() + 12;
    const double columnWidth = track.left() - 12 - left;
    p.setFont(sized(*this, 13));
    p.setPen(role(enabled ? PaletteRole::textBright : PaletteRole::textMuted));
    p.drawText(QRectF(left, r.top() + 7, columnWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, title);
    const QFont small = sized(*this, 11);
    p.setFont(small);
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRectF(left, r.top() + 26, columnWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(small).elidedText(description, Qt::ElideRight, columnWidth));
}

// ---- strip scroll bar

StripScrollBar::StripScrollBar(QWidget* parent)
    : ScrollExtendBar(parent)
{
}

// Syncs right away so the bar takes on the new canvas's view without waiting for a scroll. The
// canvas is not owned; the QPointer turns null when it is destroyed, which is why the methods
// below test it before use.
void StripScrollBar::setCanvas(ClipWaveformCanvas* canvas)
{
    m_canvas = canvas;
    syncFromView();
}

bool StripScrollBar::hasView() const
{
    return m_canvas && m_canvas->length > 0;
}

double StripScrollBar::contentLength() const
{
    return m_canvas ? m_canvas->length : 0.0;
}

double StripScrollBar::visibleSpan() const
{
    return m_canvas ? m_canvas->visibleSpan() : 0.0;
}

double StripScrollBar::scrollPosition() const
{
    return m_canvas ? m_canvas->viewStart : 0.0;
}

void StripScrollBar::applyScroll(double start)
{
    if (m_canvas)
        m_canvas->setViewStart(start);
}

// Zoom is the ratio of length to span: length 12 with span 3 gives zoom 4. The span test keeps the
// division away from zero, and the start is set after the zoom so that it applies to the new span.
void StripScrollBar::applyView(double span, double start)
{
    if (!m_canvas || span <= 1e-9)
        return;
    m_canvas->setZoom(m_canvas->length / span);
    m_canvas->setViewStart(start);
}

// Limits zooming in to 1/4000 of the content, but not below 0.002: length 12 gives 0.003, length 4
// gives 0.002. Without a canvas, 0.01 here and 1.0 in maxVisibleSpan still form a valid range.
double StripScrollBar::minVisibleSpan() const
{
    return m_canvas ? std::max(m_canvas->length / 4000, 0.002) : 0.01;
}

double StripScrollBar::maxVisibleSpan() const
{
    return m_canvas ? m_canvas->length : 1.0;
}

} // namespace noteattrs
