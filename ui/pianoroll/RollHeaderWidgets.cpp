/*
 * Implements the small widgets of the roll's header. The capture button polls two hooks while it
 * is visible and repaints when their answers change. The icon buttons draw themselves with the
 * palette current at each paint, so a repaint is enough to pick up new colours. The event filter
 * and the track chooser hand their decisions to functions set from outside, and an empty function
 * leaves the standard Qt behaviour in place.
 */
#include "ui/pianoroll/RollHeaderWidgets.h"

#include "ui/theme/ThemePalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

FnEventFilter::FnEventFilter(QObject* parent, std::function<bool(QObject*, QEvent*)> f)
    : QObject(parent), fn(std::move(f))
{
}

bool FnEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    // False lets the event travel on to the watched object; true from the function swallows it.
    return fn ? fn(watched, event) : false;
}

// ---- capture button ----

RollCaptureButton::RollCaptureButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(30, 26);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
    setObjectName(QStringLiteral("RollCaptureBtn"));
    setToolTip(QStringLiteral(
        "Capture MIDI: everything you played, armed or not.\nPick a passage to write it into this pattern."));
    pollTimer.setInterval(250);
    QObject::connect(&pollTimer, &QTimer::timeout, this, [this] { poll(); });
}

void RollCaptureButton::poll()
{
    const bool open = windowOpen ? windowOpen() : false;
    const bool fresh = hasNew ? hasNew() : false;
    // Repaints only on a change, since this runs four times a second.
    if (open == isWindowOpen && fresh == isNew)
        return;
    isWindowOpen = open;
    isNew = fresh;
    ++repaints;
    update();
}

void RollCaptureButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    // Polling is tied to visibility, so a hidden button costs nothing, and a change made meanwhile
    // is picked up by the first poll after it is shown.
    pollTimer.start();
}

void RollCaptureButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    pollTimer.stop();
}

void RollCaptureButton::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool hover = underMouse();
    if (isWindowOpen || hover) {
        QColor fill = pal[PaletteRole::accent];
        // An open window gets the stronger tint and an outline, and takes precedence over
        // hovering.
        fill.setAlpha(isWindowOpen ? 70 : 46);
        p.setBrush(fill);
        p.setPen(isWindowOpen ? QPen(pal[PaletteRole::accent], 1) : QPen(Qt::NoPen));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
    const QColor ink = isWindowOpen ? pal[PaletteRole::textActive]
                       : hover      ? pal[PaletteRole::accentBright]
                                    : pal[PaletteRole::textSecondary];
    // A clock face with a turning arrow, drawn in a 200-unit box.
    p.save();
    // Each drawing unit is 0.078125 pixels, so the 15-unit pen below comes out about 1.2 pixels
    // wide.
    p.translate(r.center() - QPointF(7.5, 7.5));
    p.scale(0.078125, 0.078125);
    QPen arc(ink, 15);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at 195
    // and sweeping 300 ends at 135 degrees, the upper left, where the arrow head sits.
    p.drawArc(QRectF(34, 34, 132, 132), 195 * 16, 300 * 16);
    QPen hands(ink, 14);
    hands.setCapStyle(Qt::RoundCap);
    p.setPen(hands);
    p.drawLine(QPointF(100, 100), QPointF(100, 56));
    p.drawLine(QPointF(100, 100), QPointF(134, 114));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const QPointF head[3] = { { 36, 70 }, { 69.6, 61.1 }, { 45.6, 37.1 } };
    p.drawPolygon(head, 3);
    // The scaling has to be undone first, because the dot below is placed in widget pixels.
    p.restore();
    // The dot announces new material only while the window that would show it is closed.
    if (isNew && !isWindowOpen) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::accentBright]);
        p.drawEllipse(QPointF(r.right() - 5, r.top() + 5), 2.6, 2.6);
    }
}

// ---- instrument window and options buttons ----

RollEditorButton::RollEditorButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(26, 26);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
    setToolTip(QStringLiteral("Open this instrument's window"));
}

void RollEditorButton::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A disabled button must not react to hovering; it gets muted, half-transparent ink instead.
    const bool hot = isEnabled() && underMouse();
    if (hot) {
        QColor fill = pal[PaletteRole::accent];
        fill.setAlpha(46);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
    }
    QColor ink = pal[PaletteRole::textSecondary];
    if (!isEnabled()) {
        ink = pal[PaletteRole::textMuted];
        ink.setAlpha(110);
    } else if (hot) {
        ink = pal[PaletteRole::accentBright];
    }
    // A small window with its title bar.
    const QRectF w(QRectF(rect()).center() - QPointF(6.5, 5), QSizeF(13, 10));
    QPen pen(ink, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(w, 1.6, 1.6);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // The title bar is inset by 1.2 on both sides, hence 2.4 narrower than the window, which keeps
    // it inside the outline.
    p.drawRect(QRectF(w.left() + 1.2, w.top() + 1.2, w.width() - 2.4, 2.2));
}

RollOptionsButton::RollOptionsButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("RollViewBtn"));
    setToolTip(QStringLiteral("Piano roll options"));
}

// Aligns the bars to whole device pixels so that they stay sharp at any display scale. Positions
// are scaled up, rounded and divided back.
std::array<QRectF, 3> RollOptionsButton::barRects(const QPointF& centre, qreal ratio)
{
    const qreal d = ratio > 0 ? ratio : 1.0;
    // The thickness is 1.2 logical pixels rounded to device pixels, but at least 1 logical pixel.
    // Ratio 1 gives 1, ratio 1.5 gives 2 device pixels or 1.33 logical, and ratio 2 gives 2 or 1.
    const qreal a = std::round(1.2 * d);
    const qreal b = std::max(a / d, 1.0);
    const qreal x = std::round((centre.x() - 5) * d) / d;
    std::array<QRectF, 3> bars;
    // The bars lie 3 pixels apart around the centre: with centre y 13 and ratio 1 their tops are
    // 10, 13 and 16.
    for (int i = -1; i <= 1; ++i)
        bars[i + 1] = QRectF(x, std::round((centre.y() + 3 * i - b / 2) * d) / d, 10, b);
    return bars;
}

void RollOptionsButton::paintEvent(QPaintEvent* event)
{
    // The base class paints first, since the bars have to lie on top of the button's background.
    QPushButton::paintEvent(event);
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setPen(Qt::NoPen);
    p.setBrush(underMouse() || isDown() ? pal[PaletteRole::textActive] : pal[PaletteRole::textSecondary]);
    for (const QRectF& bar : barRects(QRectF(rect()).center(), devicePixelRatioF()))
        p.drawRect(bar);
}

// ---- instrument delegate ----

RollInstrumentDelegate::RollInstrumentDelegate(QAbstractItemDelegate* in, QObject* combo)
    : QAbstractItemDelegate(combo), inner(in), box(combo)
{
    // The wrapped delegate becomes a child of this one and is deleted with it, while this one
    // belongs to the combo box.
    if (inner)
        inner->setParent(this);
}

// ---- track chooser ----

void TrackBox::showPopup()
{
    // The hook runs before the list opens, so changes it makes to the entries are already visible
    // in the popup.
    if (beforePopup)
        beforePopup();
    QComboBox::showPopup();
}
