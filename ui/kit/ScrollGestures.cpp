/*
 * Turns wheel and touchpad events over scroll areas into scroll bar movement. The application-side
 * filter catches wheel events on an area's viewport, has them converted to signed distances, and
 * either applies pixel deltas to the bars at once or hands wheel notches to that area's glide. The
 * glide eases the bar towards a target over successive ticks, from the change listener or from a
 * timer, and gives up when something else moves the bar. A separate small filter just offers wheel
 * events to a callback.
 */
#include "ui/kit/ScrollGestures.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace scrollgesture {

Glide::~Glide()
{
    stop();
}

void Glide::stop()
{
    // A tickId of -1 marks a timer-driven run, so only positive ids belong to the change listener.
    if (tickId > 0)
        unregisterChangeListener(tickId);
    if (timer)
        timer->stop();
    tickId = 0;
}

// Moves the target by delta. During a run on the same bar the delta adds to the old target, not to
// the bar's lagging value, so quick notches add up: from 100, two pushes of 60 aim at 220 even if
// the bar has only reached 110.
void Glide::push(QObject* owner, QScrollBar* bar, double delta)
{
    if (!bar || delta == 0.0 || !(bar->minimum() < bar->maximum()))
        return;
    const bool continuing = tickId != 0 && slider.data() == bar;
    if (!continuing)
        stop();
    slider = bar;
    const double base = continuing ? target : bar->value();
    target = std::clamp(base + delta, double(bar->minimum()), double(bar->maximum()));
    if (continuing)
        return;
    // Already at the end of the range, so there is nothing to animate.
    if (std::lround(target) == bar->value())
        return;
    current = bar->value();
    lastSetValue = bar->value();
    clock.start();
    if (intervalMs < 1) {
        // The callback holds a weak reference so that a registered tick does not keep the glide
        // alive. This needs the glide to be owned by a shared_ptr; otherwise lock() yields null
        // and no tick runs.
        std::weak_ptr<Glide> self = weak_from_this();
        tickId = registerChangeListener(owner, [self] {
            if (auto glide = self.lock())
                glide->tick();
        });
    } else {
        if (!timer) {
            timer = new QTimer(owner);
            timer->setTimerType(Qt::PreciseTimer);
            std::weak_ptr<Glide> self = weak_from_this();
            QObject::connect(timer, &QTimer::timeout, timer, [self] {
                if (auto glide = self.lock())
                    glide->tick();
            });
        }
        timer->start(intervalMs);
        tickId = -1;
    }
}

void Glide::tick()
{
    // A value other than the one last set means the user or other code moved the bar, and the
    // glide yields to it.
    if (!slider || slider->value() != lastSetValue) {
        stop();
        return;
    }
    // The range can change during a run, so the target is clamped again.
    target = std::clamp(target, double(slider->minimum()), double(slider->maximum()));
    const double dt = std::max(clock.nsecsElapsed() / 1e9, 0.0001);
    clock.start();
    // Exponential easing with a 45 ms time constant makes the speed independent of the tick rate:
    // a 16 ms tick covers about 30% of the remaining distance.
    current += (1.0 - std::exp(-dt / 0.045)) * (target - current);
    if (!uiprefs::current().animatePanels || std::abs(target - current) < 0.5) {
        current = target;
        stop();
    }
    const int v = int(std::lround(current));
    if (v != slider->value())
        slider->setValue(v);
    // Read back rather than assumed, because the bar may clamp or a slot may alter the value; a
    // mismatch would end the run at the next tick.
    lastSetValue = slider->value();
}

// Flips Qt's signs so that positive deltas increase the bar value. One notch of 120 angle units
// becomes 60, so an angle of -120 gives +60. Shift turns a notch sideways only if the event has no
// horizontal part of its own.
WheelDeltas wheelDeltas(const QWheelEvent* event, bool shiftSwapsAxes)
{
    WheelDeltas d;
    if (!event)
        return d;
    const QPoint pixel = event->pixelDelta();
    if (!pixel.isNull()) {
        d.pixel = true;
        d.dx = -pixel.x();
        d.dy = -pixel.y();
        return d;
    }
    const QPoint angle = event->angleDelta();
    const double notch = -angle.y() / 120.0 * 60.0;
    if (shiftSwapsAxes && angle.x() == 0 && (event->modifiers() & Qt::ShiftModifier)) {
        d.dx = notch;
        d.dy = 0.0;
    } else {
        d.dy = notch;
        d.dx = -angle.x() / 120.0 * 60.0;
    }
    return d;
}

SmoothWheelFilter::SmoothWheelFilter(QObject* parent, QObject* scopeObject, int interval)
    : QObject(parent)
    , scope(scopeObject)
    , scoped(scopeObject != nullptr)
    , intervalMs(interval)
{
}

SmoothWheelFilter::~SmoothWheelFilter() = default;

namespace {

bool hasRange(const QScrollBar* bar)
{
    return bar && bar->minimum() < bar->maximum();
}

bool within(const QObject* object, const QObject* scope)
{
    for (const QObject* o = object; o; o = o->parent())
        if (o == scope)
            return true;
    return false;
}

} // namespace

bool SmoothWheelFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* area = widget ? qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    // Only the viewport's own wheel events count, not those of other children of the area.
    if (!area || area->viewport() != widget)
        return false;
    if (scope && !within(area, scope))
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (wheel->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
        // In per-item mode the bar counts items, so pixel distances would jump whole rows.
        if (view->verticalScrollMode() == QAbstractItemView::ScrollPerItem)
            view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        if (view->horizontalScrollMode() == QAbstractItemView::ScrollPerItem)
            view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    if (!areas.contains(area)) {
        AreaState fresh;
        fresh.glide = std::make_shared<Glide>();
        fresh.glide->intervalMs = intervalMs;
        areas.insert(area, fresh);
        // State is keyed by address, so it must go with the area, or a later area at the same
        // address would inherit it.
        connect(area, &QObject::destroyed, this, [this, area] { areas.remove(area); });
    }
    AreaState& state = areas[area];
    if (wheel->phase() == Qt::ScrollBegin)
        state.remainderX = state.remainderY = 0.0;
    const WheelDeltas d = wheelDeltas(wheel, true);
    if (d.dx == 0.0 && d.dy == 0.0)
        return false;
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    if (d.pixel) {
        // A running glide would otherwise pull against the direct movement.
        state.glide->stop();
        bool horizontalTook = false;
        if (hasRange(h) && d.dx != 0.0) {
            state.remainderX += d.dx;
            const double n = std::trunc(state.remainderX);
            if (n != 0.0) {
                state.remainderX -= n;
                h->setValue(h->value() + int(n));
            }
            horizontalTook = true;
        }
        if (hasRange(v) && d.dy != 0.0) {
            state.remainderY += d.dy;
            const double n = std::trunc(state.remainderY);
            if (n != 0.0) {
                state.remainderY -= n;
                v->setValue(v->value() + int(n));
            }
            wheel->accept();
            return true;
        }
        if (horizontalTook) {
            wheel->accept();
            return true;
        }
        return false;
    }
    QScrollBar* bar = nullptr;
    double delta = 0.0;
    // Vertical movement goes to the vertical bar first; a plain wheel drives the horizontal bar
    // when only that one has a range.
    if (d.dy != 0.0 && hasRange(v)) {
        bar = v;
        delta = d.dy;
    } else if (d.dx != 0.0 && hasRange(h)) {
        bar = h;
        delta = d.dx;
    } else if (d.dy != 0.0 && hasRange(h)) {
        bar = h;
        delta = d.dy;
    } else {
        return false;
    }
    const int lines = std::max(1, QApplication::wheelScrollLines());
    // Dividing by 60 gives notches again. With 3 lines per notch and a single step below 2, one
    // notch moves 3 * 20 = 60, cut to 40 if the page step is 40. A positive line-height property
    // replaces the step and skips the page limit.
    double amount = delta / 60.0 * lines;
    const double linePx = area->property("morvellanWheelLinePx").toDouble();
    if (linePx > 0) {
        amount *= linePx;
    } else {
        amount *= bar->singleStep() < 2 ? 20 : bar->singleStep();
        const double page = std::max(1, bar->pageStep());
        amount = std::clamp(amount, -page, page);
    }
    state.glide->push(area, bar, amount);
    wheel->accept();
    return true;
}

WheelForwarder::WheelForwarder(QObject* parent, std::function<bool(QWheelEvent*)> h)
    : QObject(parent)
    , handler(std::move(h))
{
}

WheelForwarder::~WheelForwarder() = default;

bool WheelForwarder::eventFilter(QObject* watched, QEvent* event)
{
    // A handler returning true consumes the event; on false the watched object still receives it.
    if (event->type() == QEvent::Wheel && handler && handler(static_cast<QWheelEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace scrollgesture
