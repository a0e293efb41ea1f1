// The overlay that shows a playhead head cut at the ruler's left edge.

#include "ui/pianoroll/PianoRollChildren.h"

#include "ui/kit/PlayheadHead.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace playheadptr {

// A set now hook replaces the timer as the clock. Without either a hook or a started timer the
// answer is 0, which keeps the reveal waiting.
qint64 EdgeReveal::elapsed() const
{
    if (now)
        return now() - startedAt;
    return timer.isValid() ? timer.elapsed() : 0;
}

void EdgeReveal::report(const QRectF& head, double playheadX)
{
    // The playhead is visible, as a negative position means hidden, but its head sticks out past
    // the left edge.
    const bool active = playheadX >= 0 && head.left() < 0;
    // The clock starts only on the crossing, so reports that follow do not restart the delay.
    if (active && !pastEdge) {
        timer.restart();
        startedAt = now ? now() : 0;
    }
    pastEdge = active;
    lastHead = head;
    if (!active) {
        hideOverlay();
        return;
    }
    // One listener is enough; 0 means none is registered. It drives sync until sync finds nothing
    // left to show and removes it.
    if (!listener && owner)
        listener = registerChangeListener(owner, [this] { sync(); });
}

void EdgeReveal::sync()
{
    QWidget* host = owner.data();
    QWidget* window = host ? host->window() : nullptr;
    if (!pastEdge || !host || !window || window == host || !host->isVisible()) {
        hideOverlay();
        if (listener)
            unregisterChangeListener(listener);
        listener = 0;
        return;
    }
    const qint64 ms = elapsed();
    // The head must stay cut for half a second before the overlay appears.
    if (ms < 500)
        return;
    double opacity = 1.0;
    if (uiprefs::current().animatePanels) {
        // Cubic ease-out over 180 ms: at 590 ms t is 0.5 and the opacity 0.875, and from 680 ms on
        // it is 1.
        const double t = 1.0 - std::min((ms - 500) / 180.0, 1.0);
        opacity = 1.0 - t * t * t;
    }
    auto* o = static_cast<EdgeOverlay*>(overlay.data());
    if (!o) {
        // The overlay is a child of the top-level window, because a child of the host would be
        // clipped at the very edge it has to cross.
        o = new EdgeOverlay(window);
        overlay = o;
    }
    // The host may have moved to another window. Reparenting hides the overlay, so the show branch
    // below runs again.
    if (o->parentWidget() != window)
        o->setParent(window);
    o->host = host;
    const QPointF topLeft = host->mapTo(window, QPointF(0, 0)) + lastHead.topLeft();
    const QPoint corner(int(std::floor(topLeft.x())), int(std::floor(topLeft.y())));
    // The corner is rounded down and the size up plus one, so a fractional head still fits. With
    // left 10.6 and width 12.2 the overlay starts at 10, is 14 wide, and the head spans 0.6 to
    // 12.8.
    const QRect geometry(corner, QSize(int(std::ceil(lastHead.width())) + 1, int(std::ceil(lastHead.height())) + 1));
    const QRectF inside(topLeft - QPointF(corner), lastHead.size());
    bool changed = false;
    if (o->geometry() != geometry) {
        o->setGeometry(geometry);
        changed = true;
    }
    if (o->head != inside || o->colour != colour) {
        o->head = inside;
        o->colour = colour;
        changed = true;
    }
    if (std::abs((o->opacity + 1) - (opacity + 1)) > 1e-9) {
        o->opacity = opacity;
        changed = true;
    }
    if (o->isVisible()) {
        if (changed)
            o->update();
    } else {
        o->setCursor(host->cursor());
        o->show();
        o->raise();
        o->update();
    }
}

void EdgeReveal::hideOverlay()
{
    auto* o = static_cast<EdgeOverlay*>(overlay.data());
    if (!o || !o->isVisible())
        return;
    o->opacity = 0.0;
    // During a press the overlay stays shown but paints nothing, so that it still receives the
    // release, which then hides it.
    if (o->pressed)
        o->update();
    else
        o->hide();
}

EdgeReveal::~EdgeReveal()
{
    // The listener's callback captures this object, so it must go before the object does.
    if (listener)
        unregisterChangeListener(listener);
    delete overlay.data();
}

EdgeOverlay::EdgeOverlay(QWidget* window) : QWidget(window)
{
    setAttribute(Qt::WA_NoSystemBackground, true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void EdgeOverlay::paintEvent(QPaintEvent*)
{
    if (opacity <= 0)
        return;
    QPainter p(this);
    p.setOpacity(opacity);
    paintHead(p, head, colour, "arrangement");
}

void EdgeOverlay::forward(QMouseEvent* event)
{
    QWidget* target = host.data();
    if (!target) {
        event->ignore();
        return;
    }
    const QPointF global = event->globalPosition();
    // The position is translated through global coordinates, so the host sees the event as if it
    // had been hit itself, possibly left of its own edge.
    QMouseEvent copy(event->type(), target->mapFromGlobal(global), global, event->button(), event->buttons(),
                     event->modifiers());
    QApplication::sendEvent(target, &copy);
    event->accept();
}

void EdgeOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed = true;
    forward(event);
}

void EdgeOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed = false;
        if (opacity <= 0)
            hide();
    }
    forward(event);
}

void EdgeOverlay::mouseMoveEvent(QMouseEvent* event)
{
    forward(event);
}

void EdgeOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    forward(event);
}

} // namespace playheadptr
