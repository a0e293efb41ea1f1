/*
 * Draws a narrow column of bars, one per byte of bypassFlags, with a frame from viewStart to
 * viewEnd, and turns a mouse position back into an item index. The setters store new state and ask
 * for a repaint only when it differs. Painting and hit testing both divide contentRect() by the
 * item count, so a bar and the clicks on it stay matched. Presses, drags and wheel turns go out
 * through jump and wheel, which may be left unset.
 */
#include "ui/mixer/InsertChainMap.h"

#include "ui/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

InsertChainMap::InsertChainMap(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("InsertChainMap"));
    setStyleSheet(QStringLiteral("#InsertChainMap { background: transparent; }"));
    setFixedWidth(16);
    setCursor(Qt::PointingHandCursor);
    // Without tracking, moves arrive only while a button is down, and the hover tooltip would not
    // show.
    setAttribute(Qt::WA_MouseTracking);
}

QRectF InsertChainMap::contentRect() const
{
    return QRectF(rect()).adjusted(4, 8, -5, -8);
}

double InsertChainMap::step() const
{
    const int n = int(bypassFlags.size());
    return n > 0 ? contentRect().height() / n : 0.0;
}

int InsertChainMap::barHeight() const
{
    // 100 pixels of content and 20 inserts give a step of 5 and a bar of int(3.1) = 3; the lower
    // bound keeps bars visible in a very long chain.
    return std::clamp(int(step() * 0.62), 1, 6);
}

int InsertChainMap::indexAt(double y) const
{
    const int n = int(bypassFlags.size());
    const QRectF content = contentRect();
    if (n <= 0 || content.height() <= 0)
        return -1;
    return std::clamp(int((y - content.top()) * n / content.height()), 0, n - 1);
}

bool InsertChainMap::setItems(const QByteArray& bypassed, const QColor& c)
{
    if (bypassed == bypassFlags && c == colour)
        return false;
    bypassFlags = bypassed;
    colour = c;
    update();
    return true;
}

bool InsertChainMap::setViewRange(double start, double end)
{
    if (start == viewStart && end == viewEnd)
        return false;
    viewStart = start;
    viewEnd = end;
    update();
    return true;
}

void InsertChainMap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed = true;
    const int i = indexAt(event->position().y());
    if (i >= 0 && jump)
        jump(i);
}

void InsertChainMap::mouseReleaseEvent(QMouseEvent*)
{
    pressed = false;
}

void InsertChainMap::mouseMoveEvent(QMouseEvent* event)
{
    const int i = indexAt(event->position().y());
    if (pressed && i >= 0 && jump)
        jump(i);
    // The tooltip is set again only when the pointer reaches another item.
    if (i >= 0 && i != hoverIndex && nameOf) {
        hoverIndex = i;
        QToolTip::showText(event->globalPosition().toPoint(), QStringLiteral("%1   %2").arg(i + 1).arg(nameOf(i)), this);
    }
}

void InsertChainMap::wheelEvent(QWheelEvent* event)
{
    if (wheel)
        wheel(event);
}

void InsertChainMap::leaveEvent(QEvent*)
{
    // Forgetting the item lets the same bar show its tooltip again when the pointer returns.
    hoverIndex = -1;
    QToolTip::hideText();
}

void InsertChainMap::paintEvent(QPaintEvent*)
{
    const int n = int(bypassFlags.size());
    if (n <= 0)
        return;
    QPainter p(this);
    const QRectF content = contentRect();
    const double s = step();
    const int bar = barHeight();
    const ThemePalette& pal = currentPalette();
    const QColor off = pal[PaletteRole::border];
    for (int i = 0; i < n; ++i)
        p.fillRect(QRectF(content.left(), content.top() + int(i * s), content.width(), bar),
                   bypassFlags[i] ? off : colour);
    p.setPen(pal[PaletteRole::textSecondary]);
    p.setBrush(Qt::NoBrush);
    const double y0 = content.top() + int(s * viewStart);
    const double y1 = content.top() + int(s * viewEnd);
    // The frame stays at least 3 pixels high, even when the range in view is empty.
    p.drawRect(QRectF(content.left() - 3, y0 - 1, content.width() + 5, std::max(y1 - y0 + 1, 3.0)));
}
