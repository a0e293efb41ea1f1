/*
 * Maps a start time in seconds to a box over the waveform and maps pointer drags back to seconds.
 * Press and move handlers go through moveTo to setPosition, which clamps the value and reports
 * real changes. onScrub is separate: it runs on the press and on each drag move, even when the
 * clamped position stays the same.
 */
#include "ui/noteattrs/RegionOverlay.h"

#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace noteattrs {

RegionOverlay::RegionOverlay(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::OpenHandCursor);
}

void RegionOverlay::bind(ClipWaveformCanvas* waveform, double noteSeconds)
{
    m_canvas = waveform;
    m_noteLength = std::max(noteSeconds, 0.0);
    update();
}

// A live canvas takes precedence over the strip. The QPointers turn null when their widgets are
// destroyed, so this falls back instead of dangling.
double RegionOverlay::length() const
{
    if (m_canvas)
        return m_canvas->length;
    return strip ? strip->length : 0.0;
}

double RegionOverlay::span() const
{
    return m_canvas ? m_canvas->visibleSpan() : 0.0;
}

double RegionOverlay::viewStart() const
{
    return m_canvas ? m_canvas->viewStart : 0.0;
}

// The length must be known first: while it is 0, any value is clamped to 0. With a length of 2, a
// request for 5 gives 1.9999.
void RegionOverlay::setPosition(double seconds)
{
    const double upper = length() - 0.0001 > 0 ? length() - 0.0001 : 0.0;
    const double p = std::clamp(seconds, 0.0, upper);
    // qFuzzyCompare is relative and does not work against 0, hence the added 1.0.
    if (qFuzzyCompare(p + 1.0, m_position + 1.0))
        return;
    m_position = p;
    update();
    if (onMoved)
        onMoved(p);
    if (positionChanged)
        positionChanged(p);
}

QRectF RegionOverlay::boxRect() const
{
    const double s = span();
    if (s <= 0.0)
        return QRectF();
    // With 400 pixels showing 2 s this is 200 pixels per second, so a 0.5 s note at 1.0 in a view
    // starting at 0.5 is drawn at x 100, 100 wide.
    const double px = width() / s;
    return QRectF((m_position - viewStart()) * px, 1, std::max(m_noteLength * px, 3.0), height() - 2);
}

void RegionOverlay::moveTo(double x)
{
    const double s = span();
    if (s <= 0.0)
        return;
    const double px = width() / s;
    setPosition((x - m_grabOffset) / px + viewStart());
}

void RegionOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_canvas || length() <= 0.0)
        return;
    m_dragging = true;
    setCursor(Qt::ClosedHandCursor);
    const QRectF box = boxRect();
    const double x = event->position().x();
    // A press inside the box keeps the grabbed point under the pointer, so the box does not jump;
    // a press outside centres it there.
    m_grabOffset = box.contains(event->position()) ? x - box.left() : box.width() / 2;
    moveTo(x);
    if (onScrub)
        onScrub(m_position);
    event->accept();
}

void RegionOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    moveTo(event->position().x());
    if (onScrub)
        onScrub(m_position);
    event->accept();
}

void RegionOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    if (onRelease)
        onRelease();
    // The position has not changed here, so the box needs its own repaint to lose the heavier drag
    // look.
    update();
    event->accept();
}

void RegionOverlay::paintEvent(QPaintEvent*)
{
    if (!m_canvas || length() <= 0.0)
        return;
    const QRectF box = boxRect();
    if (box.width() <= 0.0)
        return;
    const QColor accent = currentPalette()[PaletteRole::accent];
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = accent;
    fill.setAlpha(m_dragging ? 70 : 46);
    p.fillRect(box, fill);
    p.setPen(QPen(accent, m_dragging ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace noteattrs
