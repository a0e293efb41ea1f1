/*
 * Shows a speech bubble with an arrow under an anchor widget and takes it through three phases: 0
 * pops it up in 320 ms, 1 holds it for 6 s, 2 shrinks it away in 220 ms. One clock serves the
 * phases and is restarted at each change. tick(), called by a change listener, moves the phases
 * on, and currentScale() turns phase and time into the scale paintEvent() uses. The picture is
 * cached and scaled, so an animation frame needs no new text drawing.
 */
#include "extensions/updates/UpdateBubble.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace updnotice {
namespace {

QFont firstFont()
{
    return makeUiFont(13, 500, true);
}

QFont secondFont()
{
    return makeUiFont(12, 400, true);
}

std::int64_t steadyMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

Bubble::Bubble(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UpdateBubble"));
    setAttribute(Qt::WA_TranslucentBackground, true);
    setStyleSheet(QStringLiteral("background: transparent;"));
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    hide();
}

// The listener's callback captures this, so it must not outlive the bubble.
Bubble::~Bubble()
{
    if (m_listener != -1)
        unregisterChangeListener(m_listener);
}

QString Bubble::firstLine()
{
    return QStringLiteral("Morvellan has an update");
}

QString Bubble::secondLine() const
{
    return m_text + QStringLiteral("  \u00b7  Help \u203a Update Morvellan");
}

std::int64_t Bubble::now() const
{
    return clock ? clock() : steadyMs();
}

void Bubble::restartClock()
{
    m_phaseStart = now();
    m_clockRunning = true;
}

std::int64_t Bubble::elapsed() const
{
    return m_clockRunning ? now() - m_phaseStart : 0;
}

void Bubble::popFrom(QWidget* anchor, const QString& text)
{
    if (!parentWidget())
        return;
    m_anchor = anchor;
    // The text has to be set before place(), which measures it, and the old picture is dropped
    // because it shows the old text. The bubble starts over at phase 0 even if one is already
    // showing.
    m_text = text;
    m_picture = QPixmap();
    m_phase = 0;
    restartClock();
    place();
    show();
    raise();
    if (m_listener == -1)
        m_listener = registerChangeListener(this, [this] { tick(); });
    update();
}

void Bubble::fadeOut()
{
    if (!isVisible() || m_phase == 2)
        return;
    // Read before the phase changes. A pop cut short at 80 ms has scale 0.775, and the shrink
    // starts there without a jump.
    m_shrinkStart = currentScale();
    m_phase = 2;
    restartClock();
}

void Bubble::tick()
{
    if (isVisible()) {
        const std::int64_t e = elapsed();
        if (m_phase == 0) {
            if (e >= 320) {
                m_phase = 1;
                restartClock();
            }
            update();
        } else if (m_phase == 1) {
            if (m_hovered) {
                // Hovering keeps restarting the hold, so the 6 s count from the last tick under
                // the mouse.
                restartClock();
                place();
            } else if (e < 6000) {
                place();
            } else {
                m_phase = 2;
                m_shrinkStart = 1.0;
                restartClock();
                place();
            }
        } else if (e < 220) {
            update();
        } else {
            hide();
        }
    }
    // Also covers a bubble hidden from outside: the next tick drops the listener. The -1 lets
    // popFrom() register again.
    if (!isVisible() && m_listener != -1) {
        unregisterChangeListener(m_listener);
        m_listener = -1;
    }
}

double Bubble::currentScale() const
{
    const double e = double(elapsed());
    if (m_phase == 0) {
        const double t = std::clamp(e / 320.0, 0.0, 1.0);
        const double d = t - 1.0;
        // Starts at 0, overshoots to about 1.07 near 196 ms and settles at 1.
        return std::max(0.0, 1.0 + 2.4 * d * d * d + 1.4 * d * d);
    }
    if (m_phase == 2) {
        const double t = std::clamp(e / 220.0, 0.0, 1.0);
        return (1.0 - t * t * t) * m_shrinkStart;
    }
    return 1.0;
}

QSize Bubble::contentSize() const
{
    const QFontMetricsF first(firstFont());
    const QFontMetricsF second(secondFont());
    const double width = std::max(second.horizontalAdvance(secondLine()), first.horizontalAdvance(firstLine()));
    // 32 is 16 px of padding on both sides; 26 is 11 above, 3 between the lines and 12 below,
    // matching the offsets in render().
    return {int(std::ceil(width)) + 32, int(std::ceil(second.height() + first.height() + 26))};
}

void Bubble::place()
{
    QWidget* parent = parentWidget();
    if (!m_anchor || !parent)
        return;
    const QSize size = contentSize() + QSize(20, 29);
    const QPoint anchor = m_anchor->mapTo(parent, QPoint(m_anchor->width() / 2, m_anchor->height()));
    // Puts the arrow 36 px from the left edge where there is room. Parent width 800, size 300 and
    // anchor x 700 give 496, with the pivot at 204. The inner max() keeps the clamp bounds in
    // order in a narrow parent.
    const int x = std::clamp(anchor.x() - 36, 4, std::max(4, parent->width() - size.width() - 4));
    const int y = anchor.y() - 9;
    m_pivot = QPointF(anchor.x() - x, 10);
    const QRect geometry(QPoint(x, y), size);
    // tick() calls this throughout the hold, so an unchanged geometry keeps the cached picture.
    if (geometry != this->geometry()) {
        setGeometry(geometry);
        m_picture = QPixmap();
    }
}

QPixmap Bubble::render(double ratio) const
{
    if (ratio <= 0)
        ratio = devicePixelRatioF();
    QPixmap picture(QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))));
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemePalette& palette = currentPalette();
    const QRectF body(10, 19, width() - 20, height() - 29);
    const double arrowX = std::clamp(m_pivot.x(), body.left() + 14, std::max(body.left() + 14, body.right() - 14));
    QPainterPath outline;
    outline.addRoundedRect(body, 10, 10);
    QPainterPath arrow;
    // The base lies 1 px inside the body, so united() merges the two into one outline.
    arrow.moveTo(arrowX - 8, body.top() + 1);
    arrow.lineTo(arrowX, 10);
    arrow.lineTo(arrowX + 8, body.top() + 1);
    arrow.closeSubpath();
    outline = outline.united(arrow);

    p.setBrush(Qt::NoBrush);
    const QPainterPath shadow = outline.translated(0, 2);
    // Four faint strokes overlap, so the shadow is darkest near the outline and fades outwards.
    for (const double w : {8.0, 6.0, 4.0, 2.0}) {
        p.setPen(QPen(QColor(0, 0, 0, 14), w));
        p.drawPath(shadow);
    }
    p.setPen(QPen(palette[PaletteRole::accent], 1.2));
    p.setBrush(palette[PaletteRole::panelBgAlt]);
    p.drawPath(outline);

    const QFont first = firstFont();
    const QFont second = secondFont();
    const QFontMetricsF fm1(first);
    const QFontMetricsF fm2(second);
    p.setFont(first);
    p.setPen(palette[PaletteRole::textBright]);
    p.drawText(QPointF(body.left() + 16, body.top() + 11 + fm1.ascent()), firstLine());
    p.setFont(second);
    p.setPen(palette[PaletteRole::textSecondary]);
    p.drawText(QPointF(body.left() + 16, body.top() + 11 + fm1.height() + 3 + fm2.ascent()), secondLine());
    return picture;
}

void Bubble::paintEvent(QPaintEvent*)
{
    if (m_picture.isNull() || !qFuzzyCompare(m_picture.devicePixelRatio(), devicePixelRatioF()))
        m_picture = render();
    const double s = currentScale();
    if (s <= 0.001)
        return;
    QPainter p(this);
    // Fully opaque from a scale of 0.625 up.
    p.setOpacity(std::clamp(1.6 * s, 0.0, 1.0));
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales around the arrow tip, which stays in place.
    p.translate(m_pivot);
    p.scale(s, s);
    p.translate(-m_pivot);
    p.drawPixmap(QPointF(0, 0), m_picture);
}

void Bubble::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        fadeOut();
        if (auto action = clickAction)
            action();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Bubble::enterEvent(QEnterEvent*)
{
    m_hovered = true;
    update();
}

void Bubble::leaveEvent(QEvent*)
{
    m_hovered = false;
    // Leaving late in the hold would end it within 1.2 s, so it gets a full 6 s again.
    if (m_phase == 1 && elapsed() > 4800)
        restartClock();
    update();
}

} // namespace updnotice
