/*
 * Shows hover tips in one shared bubble window that fades, glides and cross-fades between targets.
 * Controller filters the application's events to learn of hovers, presses and cancels, and moves
 * between Idle, Armed (waiting out a delay) and Showing. Outside Idle, a tick first lets step
 * probe under the cursor and choose the tip; animate then eases the current rectangle, arrow and
 * opacity towards their targets, and applyGeometry copies them to Bubble, which only paints. Tips
 * appear only inside marked zones, and live widgets also show theirs at once on a press or wheel
 * turn.
 */
#include "ui/kit/HoverTips.h"

#include "ui/kit/HoverTipWidgets.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace hovertip {

namespace {

// The QPointer empties itself when the application object deletes its child controller, so later
// callers see null rather than a dangling pointer.
QPointer<detail::Controller>& controllerPointer()
{
    static QPointer<detail::Controller> pointer;
    return pointer;
}

// Built once and kept past the application object: a font or metrics object
// destroyed after the font database is gone crashes at exit.
const QFont& tipFont()
{
    static const QFont* font = new QFont(makeUiFont(12, 500, true));
    return *font;
}

const QFontMetricsF& tipMetrics()
{
    static const QFontMetricsF* metrics = new QFontMetricsF(tipFont());
    return *metrics;
}

// Text wraps at 300 px. The width is rounded up because a box narrower than the measured text
// could wrap it differently when it is painted.
double measuredWidth(const QString& text)
{
    const QRectF r = tipMetrics().boundingRect(QRectF(0, 0, 300, 2000), Qt::AlignHCenter | Qt::TextWordWrap, text);
    return std::ceil(std::min(300.0, r.width()));
}

bool animateOn()
{
    return uiprefs::current().animatePanels;
}

QPointF centreOf(const QRectF& r)
{
    return r.center();
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Covers a fraction of the remaining way: from 0 towards 10 with factor 0.25 it gives 2.5, then
// 4.375. Such steps would not quite arrive, so within snap the target itself is returned, which
// lets animate see that nothing moves any more.
double moveTowards(double value, double target, double factor, double snap)
{
    const double next = value + (target - value) * factor;
    return std::abs(target - next) < snap ? target : next;
}

} // namespace

void markLive(QWidget* widget)
{
    if (!widget)
        return;
    detail::Controller::ensure();
    // A live widget is made its own zone as well, since probe drops a tip for which it finds no
    // zone.
    widget->setProperty("morvellanHoverTipZone", true);
    widget->setProperty("morvellanHoverTipLive", true);
}

namespace detail {

bool isLive(const QObject* object)
{
    return object && object->property("morvellanHoverTipLive").toBool();
}

bool inZone(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property("morvellanHoverTipZone").toBool())
            return true;
        // The climb ends at the window, so a dialog does not inherit the zone of the window it is
        // parented to.
        if (w->isWindow())
            break;
    }
    return false;
}

// Handed out by reference, so the source of the cursor position can be replaced.
std::function<QPoint()>& cursorSource()
{
    static std::function<QPoint()> source = [] { return QCursor::pos(); };
    return source;
}

Tip tipForWidget(QWidget* widget)
{
    if (!widget || !widget->isVisible() || widget->toolTip().isEmpty())
        return {};
    return Tip { widget, widget->toolTip(), QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) };
}

// The text is not compared: step relies on this to tell a new text in the same spot from a move to
// another target.
bool sameTarget(const Tip& a, const Tip& b)
{
    return a.widget.data() == b.widget.data() && a.area == b.area;
}

Placement placeFor(const Tip& tip)
{
    const double w = measuredWidth(tip.text);
    const QRectF measured =
        tipMetrics().boundingRect(QRectF(0, 0, 300, 2000), Qt::AlignHCenter | Qt::TextWordWrap, tip.text);
    const double h = std::ceil(std::max(tipMetrics().height(), measured.height()));
    const QRect area = tip.area;
    QScreen* screen = QGuiApplication::screenAt(area.center());
    // Off every screen the limits are made so wide that the clamping below has no effect in
    // practice.
    const QRect avail = screen ? screen->availableGeometry() : QRect(-100000, -100000, 200000, 200000);
    Placement placement;
    placement.arrowX = area.center().x() + 0.5;
    // QRect::bottom() is the last row inside, hence the + 1; then come a 4 px gap and the 5 px
    // arrow. A widget with top 100 and height 20 puts the tip at 129; if that does not fit, a tip
    // 26 px high goes above, at 100 - 9 - 26 = 65.
    double y = area.bottom() + 1 + 4 + 5;
    if (y + (h + 10) > avail.bottom() - 2) {
        placement.below = false;
        y = area.top() - 4 - 5 - (h + 10);
    }
    // The extra 20 and 10 are the text margins that paintEvent takes off again with adjusted(10,
    // 5, -10, -5); change them together.
    const double W = w + 20;
    double x = placement.arrowX - W / 2;
    // Only the box is pushed back from the screen edge; arrowX stays at the widget's centre, so
    // the arrow keeps pointing at it.
    if (x + W > avail.right() - 4)
        x = avail.right() - 4 - W;
    else if (x < avail.left() + 4)
        x = avail.left() + 4;
    placement.rect = QRectF(x, y, W, h + 10);
    return placement;
}

// Bubble

Bubble::Bubble()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                           | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The bubble must not take activation: probe finds nothing unless the hovered window is the
    // active one, so the tip would dismiss itself.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

Bubble::~Bubble() = default;

void Bubble::paintEvent(QPaintEvent*)
{
    if (opacity <= 0.001 || rect.width() < 1)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setOpacity(opacity);
    const ThemePalette& palette = currentPalette();
    const int radiusIndex = shapeTokenIndex(u"radius.popup");
    // A theme without this token gives -1, which selects the fallback radius of 6 below.
    const double token = radiusIndex >= 0 ? palette.shape[radiusIndex] : -1.0;
    const double r = std::min(rect.height() / 2, token >= 0 ? token : 6.0);

    QPainterPath body;
    body.addRoundedRect(rect, r, r);
    // Keeps the 12 px wide arrow base on the straight part of the edge: a body from 10 to 110 with
    // radius 6 allows 22 to 98. A body too narrow for that gets the arrow in its middle.
    double lo = rect.left() + r + 6, hi = rect.right() - r - 6;
    const double x = lo <= hi ? std::clamp(arrowX, lo, hi) : rect.center().x();
    QPainterPath arrow;
    if (arrowOnTop) {
        arrow.moveTo(x - 6, rect.top() + 0.5);
        arrow.lineTo(x, rect.top() - 5);
        arrow.lineTo(x + 6, rect.top() + 0.5);
    } else {
        arrow.moveTo(x - 6, rect.bottom() - 0.5);
        arrow.lineTo(x, rect.bottom() + 5);
        arrow.lineTo(x + 6, rect.bottom() - 0.5);
    }
    arrow.closeSubpath();
    // Uniting the shapes, which overlap by half a pixel, leaves no border line between the arrow
    // and the body.
    const QPainterPath outline = body.united(arrow);

    p.setPen(Qt::NoPen);
    // Three faint layers, each smaller than the last and shifted down by 2 px, add up to a soft
    // shadow that is darkest near the body.
    for (int n = 3; n >= 1; --n) {
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(rect.adjusted(-n, 2 - n, n, n + 2), n + r, n + r);
    }
    p.setBrush(palette[PaletteRole::popupBg]);
    p.setPen(QPen(palette[PaletteRole::popupEdge], 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawPath(outline);
    // Text sliding during a cross-fade is cut at the body's edge instead of showing outside it.
    p.setClipPath(body);

    p.setFont(tipFont());
    p.setPen(palette[PaletteRole::textBright]);
    const QRectF area = rect.adjusted(10, 5, -10, -5);
    const double m = morph;
    // Eases in and out: morph 0.25 gives about 0.16, and 0.5 gives exactly 0.5, where both texts
    // are equally strong.
    const double e = m * m * (3 - 2 * m);
    auto drawText = [&](const QString& t, double textOpacity, double dx, double dy) {
        if (t.isEmpty() || textOpacity <= 0.01)
            return;
        p.setOpacity(textOpacity * opacity);
        const double w = measuredWidth(t);
        const QRectF shifted = area.translated(dx, dy);
        // The box uses the text's own width, not the bubble's, so the line breaks stay put while
        // the bubble changes size. The 200 px added above and below keep the text centred and
        // leave room for many lines.
        const QRectF box(shifted.center().x() - w / 2, shifted.top() - 200, w, shifted.height() + 400);
        p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, t);
    };
    // When the bubble moves right, the old text leaves to the left and the new one comes in from
    // the right. With direction 0 both drift up by 3 px instead.
    drawText(outgoingText, 1 - e, -8 * morphDirection * e, morphDirection == 0 ? -3 * e : 0);
    drawText(text, e, (1 - e) * 8 * morphDirection, morphDirection == 0 ? (1 - e) * 3 : 0);
}

// Controller

Controller::Controller(QObject* parent)
    : QObject(parent)
{
    clock.start();
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    registerChangeListener(this, [this] { tick(); });
    bubble = std::make_unique<Bubble>();
    // Asking for the window id creates the native window now, and the next line builds the font
    // metrics, so the first tip does not have to wait for either.
    bubble->winId();
    (void)tipMetrics();
}

Controller::~Controller()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // Deleted with the application object, the widget machinery is already
    // gone: the window goes with the process.
    if (QCoreApplication::closingDown())
        (void)bubble.release();
}

Controller* Controller::ensure()
{
    QPointer<Controller>& pointer = controllerPointer();
    // Without an application object there is nothing to own the controller or to filter, and the
    // result is null.
    if (!pointer && QCoreApplication::instance())
        pointer = new Controller(QCoreApplication::instance());
    return pointer.data();
}

Controller* Controller::instance()
{
    return controllerPointer().data();
}

void Controller::ensureBubble()
{
    if (!bubble)
        bubble = std::make_unique<Bubble>();
}

bool Controller::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool names = uiprefs::current().hoverNames;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Using a live widget shows its tip at once, without the hover delay, and lifts an earlier
        // cancel. A press or wheel turn elsewhere falls through and dismisses the tip like a key
        // press.
        if (widget && names && isLive(widget)) {
            if (type == QEvent::MouseButtonPress)
                pressed = widget;
            window = widget->window();
            cancelled = Tip();
            if (state == Idle)
                state = Armed;
            const Tip tip = tipForWidget(widget);
            if (tip.isValid() && state != Showing)
                showTip(tip);
            break;
        }
        [[fallthrough]];
    }
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
        if (type == QEvent::MouseButtonDblClick || type == QEvent::KeyPress || type == QEvent::MouseButtonPress
            || type == QEvent::Wheel) {
            if (state == Armed || state == Showing) {
                // Comes before hideTip because that call clears both pending and shown.
                rememberCancelled();
                hideTip(false);
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        pressed = nullptr;
        break;
    case QEvent::Enter: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && inZone(widget)) {
            window = widget->window();
            if (state == Idle) {
                // tick skips step while Idle, so entering a zone is what starts the probing. A
                // start of -1 means that the delay has not begun.
                state = Armed;
                hoverStartMs = -1;
            }
        }
        break;
    }
    case QEvent::ToolTip: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Swallowing the event keeps Qt's own tool tip from appearing next to the bubble.
        if (names && widget && inZone(widget))
            return true;
        break;
    }
    case QEvent::ApplicationStateChange:
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            hideTip(false);
        break;
    default:
        break;
    }
    return false;
}

void Controller::tick()
{
    const qint64 now = clock.elapsed();
    // A long gap between ticks counts as 50 ms at most, so after a stall the animation goes on
    // from where it was instead of leaping to its end.
    const double dt = std::clamp<double>(now - lastTickMs, 0.0, 50.0);
    lastTickMs = now;
    if (state != Idle)
        step(now);
    animate(dt);
}

Tip Controller::probe(const QPoint& cursor, bool& zone)
{
    zone = false;
    // While a live widget is held, its tip is used wherever the pointer goes, so dragging off it
    // keeps the tip up. The button check ends this even if no release event was seen.
    if (pressed && QGuiApplication::mouseButtons() != Qt::NoButton) {
        zone = true;
        return tipForWidget(pressed);
    }
    if (!window || !window->isVisible() || QApplication::activeWindow() != window
        || QApplication::activePopupWidget())
        return {};
    const QPoint local = window->mapFromGlobal(cursor);
    if (!window->rect().contains(local))
        return {};
    // childAt gives null over the bare window, which can itself carry a tip or a zone mark.
    QWidget* w = window->childAt(local);
    if (!w)
        w = window;
    Tip found;
    // The innermost widget with a tip wins, and its provider goes before its plain tool tip. The
    // climb goes on after a find because the zone mark may sit on a parent further up.
    for (; w; w = w->parentWidget()) {
        if (!found.isValid()) {
            auto& providers = tooltipProviders();
            auto it = providers.constFind(w);
            bool provided = false;
            if (it != providers.constEnd() && *it) {
                QRect area;
                const QString text = (*it)(w->mapFromGlobal(cursor), area);
                if (!text.isEmpty()) {
                    found = Tip { w, text, area.translated(w->mapToGlobal(QPoint(0, 0))) };
                    provided = true;
                }
            }
            if (!provided && w->isVisible() && !w->toolTip().isEmpty())
                found = tipForWidget(w);
        }
        if (w->property("morvellanHoverTipZone").toBool()) {
            zone = true;
            break;
        }
        if (w->isWindow())
            break;
    }
    return zone ? found : Tip();
}

void Controller::step(qint64 now)
{
    if (!uiprefs::current().hoverNames) {
        hideTip(false);
        state = Idle;
        return;
    }
    bool zone = false;
    Tip target = probe(cursorSource()(), zone);
    // A dismissed tip stays away while the pointer rests on the same target; finding another
    // target or leaving the zone lifts the ban.
    if (cancelled.widget) {
        if (target.isValid() && sameTarget(target, cancelled))
            target = Tip();
        else if (target.isValid() || !zone)
            cancelled = Tip();
    }
    if (target.isValid())
        lastSeenMs = now;

    if (state == Armed) {
        if (zone && target.isValid()) {
            if (hoverStartMs == -1)
                hoverStartMs = now;
            pending = target;
            // Within 500 ms of a remembered hide the next tip appears without a delay, so moving
            // along a row of buttons does not wait at each one.
            const bool warm = hiddenAtMs >= 0 && now - hiddenAtMs < 500;
            const qint64 delay = isLive(target.widget) ? 250 : 500;
            if (warm || now - hoverStartMs >= delay)
                showTip(target);
        } else if (zone) {
            pending = Tip();
            // A gap of up to 150 ms between targets does not restart the delay that is already
            // running.
            if (now - lastSeenMs > 150)
                hoverStartMs = -1;
        } else {
            hoverStartMs = -1;
            state = Idle;
        }
        return;
    }
    if (state != Showing)
        return;
    if (target.isValid()) {
        // A new text on the same live target is swapped in without a cross-fade; otherwise a
        // quickly changing value would restart the fade each time.
        if (sameTarget(target, shown) && target.text != shown.text && isLive(target.widget)) {
            const Placement placement = placeFor(target);
            bubble->outgoingText.clear();
            bubble->morph = 1.0;
            bubble->text = target.text;
            targetRect = placement.rect;
            targetArrowX = placement.arrowX;
            targetBelow = placement.below;
            shown = target;
            applyGeometry();
        } else if (!sameTarget(target, shown) || target.text != shown.text) {
            const Placement placement = placeFor(target);
            if (animateOn()) {
                // Beyond 260 px the bubble jumps and fades in again from at most 0.35 instead of
                // gliding across the window.
                if (distance(centreOf(currentRect), centreOf(placement.rect)) > 260) {
                    bubble->outgoingText.clear();
                    currentRect = placement.rect;
                    currentArrowX = placement.arrowX;
                    bubble->morph = 0.0;
                    bubble->morphDirection = 0;
                    opacity = std::min(opacity, 0.35);
                } else {
                    // Must run before bubble->text is replaced below, since morphTo takes the old
                    // text from there.
                    morphTo(target, placement.rect);
                }
            } else {
                currentRect = placement.rect;
                currentArrowX = placement.arrowX;
                bubble->outgoingText.clear();
                bubble->morph = 1.0;
            }
            bubble->text = target.text;
            bubble->arrowOnTop = placement.below;
            targetRect = placement.rect;
            targetArrowX = placement.arrowX;
            targetBelow = placement.below;
            shown = target;
        }
        return;
    }
    // The tip survives 180 ms without a target, which bridges small gaps between widgets. The hide
    // is remembered, so the next tip can come at once.
    if (now - lastSeenMs > 180) {
        hideTip(true);
        state = zone ? Armed : Idle;
    }
}

void Controller::showTip(const Tip& tip)
{
    ensureBubble();
    const Placement placement = placeFor(tip);
    // A bubble that is still fading out nearby is reused and glides to the new place; otherwise it
    // starts there directly.
    if (bubble->isVisible() && opacity > 0.02 && animateOn()
        && distance(centreOf(currentRect), centreOf(placement.rect)) <= 260) {
        morphTo(tip, placement.rect);
    } else {
        currentRect = placement.rect;
        currentArrowX = placement.arrowX;
        // The bubble starts 4 px further from the widget than its final place, below or above, and
        // slides towards it.
        slideOffset = animateOn() ? (placement.below ? 4.0 : -4.0) : 0.0;
        bubble->outgoingText.clear();
        bubble->morph = 1.0;
        bubble->morphDirection = 0;
    }
    bubble->text = tip.text;
    targetRect = placement.rect;
    targetArrowX = placement.arrowX;
    targetBelow = placement.below;
    bubble->arrowOnTop = placement.below;
    targetOpacity = 1.0;
    shown = tip;
    state = Showing;
    lastSeenMs = clock.elapsed();
}

void Controller::morphTo(const Tip& tip, const QRectF& newRect)
{
    if (bubble->text == tip.text)
        return;
    // Interrupted before its midpoint, a cross-fade still shows mostly the older text, so that one
    // goes on as the outgoing text.
    bubble->outgoingText = bubble->morph >= 0.5 ? bubble->text : bubble->outgoingText;
    bubble->morph = 0.0;
    const double dx = newRect.center().x() - currentRect.center().x();
    bubble->morphDirection = std::abs(dx) < 2 ? 0 : dx > 0 ? 1 : -1;
}

void Controller::hideTip(bool remember)
{
    if (state == Showing || targetOpacity > 0) {
        targetOpacity = 0.0;
        // The -1 rules out the quick reopening in step, so after a dismissal the next hover waits
        // its full delay.
        hiddenAtMs = remember ? clock.elapsed() : -1;
    }
    pending = Tip();
    shown = Tip();
    hoverStartMs = -1;
    if (state == Showing)
        state = Armed;
    // With animation on, the bubble stays visible here and animate fades and hides it.
    if (!animateOn() && bubble) {
        opacity = 0.0;
        bubble->opacity = 0.0;
        bubble->hide();
        windowSize = QSize();
    }
}

void Controller::animate(double dt)
{
    if (!bubble)
        return;
    const bool on = animateOn();
    // The exponential form makes the speed independent of the tick rate: 16 ms covers about 25
    // percent of the remaining way, and two such ticks cover as much as one of 32 ms. Without
    // animation the factor 1 arrives at once.
    const double g = on ? 1 - std::exp(-dt / 55.0) : 1.0;
    const double f = on ? 1 - std::exp(-dt / 45.0) : 1.0;
    if (targetOpacity <= 0 && opacity <= 0.001) {
        if (bubble->isVisible())
            bubble->hide();
        return;
    }
    const QRectF oldRect = currentRect;
    const double oldArrow = currentArrowX, oldOpacity = opacity, oldMorph = bubble->morph, oldSlide = slideOffset;
    currentRect = QRectF(moveTowards(currentRect.left(), targetRect.left(), g, 0.05),
                         moveTowards(currentRect.top(), targetRect.top(), g, 0.05),
                         moveTowards(currentRect.width(), targetRect.width(), g, 0.05),
                         moveTowards(currentRect.height(), targetRect.height(), g, 0.05));
    currentArrowX = moveTowards(currentArrowX, targetArrowX, g, 0.05);
    opacity = moveTowards(opacity, targetOpacity, f, 0.004);
    slideOffset = moveTowards(slideOffset, 0.0, f, 0.05);
    if (bubble->morph < 1.0) {
        bubble->morph = on ? std::min(1.0, bubble->morph + dt / 170.0) : 1.0;
        if (bubble->morph >= 1.0)
            bubble->outgoingText.clear();
    }
    if (opacity <= 0.001 && targetOpacity <= 0) {
        opacity = 0.0;
        bubble->opacity = 0.0;
        bubble->hide();
        windowSize = QSize();
        return;
    }
    // Once each value has snapped to its target, the window is neither moved nor repainted.
    if (bubble->isVisible() && currentRect == oldRect && currentArrowX == oldArrow && opacity == oldOpacity
        && bubble->morph == oldMorph && slideOffset == oldSlide)
        return;
    applyGeometry();
}

void Controller::applyGeometry()
{
    if (!bubble)
        return;
    const QRectF body = currentRect.translated(0, slideOffset);
    QSize size(int(std::ceil(std::max(targetRect.width(), body.width()) + 20)),
               int(std::ceil(std::max(targetRect.height(), body.height()) + 30)));
    // The window does not shrink while a tip is up, which avoids a native resize at each step of a
    // glide; hiding resets windowSize.
    if (windowSize.isValid())
        size = size.expandedTo(windowSize);
    windowSize = size;
    // Leaves 15 px above the body for arrow and shadow: a 100 by 26 body gets a 120 by 56 window.
    // The fraction lost to rounding stays in bubble->rect, so slow motion remains smooth.
    const QPoint topLeft(int(std::floor(body.center().x() - size.width() / 2.0)), int(std::floor(body.top() - 10 - 5)));
    bubble->rect = body.translated(-topLeft);
    bubble->arrowX = currentArrowX - topLeft.x();
    bubble->opacity = opacity;
    const QRect geometry(topLeft, size);
    if (bubble->geometry() != geometry)
        bubble->setGeometry(geometry);
    if (!bubble->isVisible())
        bubble->show();
    bubble->update();
}

} // namespace detail
} // namespace hovertip
