/*
 * Keeps a stack of pages and plays the change between two of them with still pictures on an
 * overlay. push and popTo update the parallel lists, report the titles and hand the old and new
 * page to runTransition, which grabs both, hides them and lets a TransitionCanvas move the
 * pictures. The canvas ticks through a change listener until finish runs the end callback, which
 * shows the real page. A change that arrives during a run goes through settleTransition first.
 * setRoot has to come before push, and the root has no title, so levels holds one entry more than
 * titles.
 */
#include "ui/browser/NavStack.h"

#include "ui/theme/UiPrefs.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace browsernav {

// Returns the clock by reference, so assigning to the result replaces it for later ticks.
std::function<std::int64_t()>& navClockNs()
{
    static std::function<std::int64_t()> clock = [] {
        static QElapsedTimer timer;
        if (!timer.isValid())
            timer.start();
        return std::int64_t(timer.nsecsElapsed());
    };
    return clock;
}

TransitionCanvas::TransitionCanvas(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TransitionCanvas::~TransitionCanvas()
{
    if (tickId)
        unregisterChangeListener(tickId);
}

void TransitionCanvas::start(int ms, std::function<void(double)> progress, std::function<void()> done)
{
    // At least 1, because tick divides by it.
    durationMs = std::max(ms, 1);
    onProgress = std::move(progress);
    onDone = std::move(done);
    started = false;
    if (onProgress)
        onProgress(0.0);
    if (ms > 0) {
        tickId = registerChangeListener(this, [this] { tick(); });
        // Ends the run 600 ms after its planned end if the ticks stop coming. A tickId of 0 means
        // that the run is already over.
        QTimer::singleShot(durationMs + 600, this, [this] {
            if (tickId)
                finish();
        });
    } else {
        finish();
    }
}

void TransitionCanvas::tick()
{
    const std::int64_t now = navClockNs()();
    // Time counts from the first tick and not from start, so a late first tick does not shorten
    // the motion. With 200 ms, a tick 50 ms after the first gives t = 0.25.
    if (!started) {
        started = true;
        clockStartNs = now;
        return;
    }
    const double t = std::clamp(double(now - clockStartNs) / (double(durationMs) * 1e6), 0.0, 1.0);
    if (onProgress)
        onProgress(t);
    if (t >= 1.0)
        finish();
}

void TransitionCanvas::finish()
{
    if (tickId) {
        unregisterChangeListener(tickId);
        tickId = 0;
    }
    if (onProgress)
        onProgress(1.0);
    // Moved out before the call, so a second finish finds no callback to run.
    std::function<void()> done = std::move(onDone);
    onDone = nullptr;
    if (done)
        done();
}

void TransitionCanvas::paintEvent(QPaintEvent*)
{
    ++paints;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    auto draw = [&p](const QPixmap& picture, double opacity, double offset) {
        if (picture.isNull() || opacity <= 0.001)
            return;
        p.setOpacity(opacity);
        // An offset within 0.01 of a whole pixel is drawn at that pixel, which spares a picture at
        // rest from being resampled: 11.995 is drawn at 12.
        const double whole = std::round(offset);
        if (std::abs(offset - whole) <= 0.01)
            p.drawPixmap(QPoint(int(whole), 0), picture);
        else
            p.drawPixmap(QPointF(offset, 0), picture);
    };
    draw(fromPicture, fromOpacity, fromOffset);
    draw(toPicture, toOpacity, toOffset);
}

NavStack::NavStack(QWidget* parent)
    : QWidget(parent)
{
}

NavStack::~NavStack() = default;

bool NavStack::push(QWidget* widget, bool deleteWhenLeft, const QString& title, bool animate)
{
    if (!widget)
        return false;
    if (levels.isEmpty() || levels.contains(widget))
        return true;
    QWidget* from = levels.last();
    widget->setParent(this);
    levels.append(widget);
    deleteOnLeave.append(deleteWhenLeft);
    titles.append(title);
    if (crumbsChanged)
        crumbsChanged(titles);
    activateAncestorLayouts();
    widget->setGeometry(rect());
    runTransition(from, widget, true, false, animate);
    return true;
}

void NavStack::popTo(int count, bool animate)
{
    // The count is in titles, so the root is not included: with the root and two pages above it,
    // popTo(1) leaves the root and the first page.
    count = std::clamp(count, 0, int(titles.size()));
    if (count == titles.size() || levels.isEmpty())
        return;
    QWidget* from = levels.last();
    const bool fromFlag = deleteOnLeave.last();
    while (titles.size() > count) {
        titles.removeLast();
        QWidget* level = levels.takeLast();
        const bool flag = deleteOnLeave.takeLast();
        // Levels between the old and the new top go at once. The old top stays, because
        // runTransition still needs its picture.
        if (level != from) {
            if (flag)
                level->deleteLater();
            else
                level->hide();
        }
    }
    QWidget* to = levels.last();
    if (crumbsChanged)
        crumbsChanged(titles);
    activateAncestorLayouts();
    to->setGeometry(rect());
    runTransition(from, to, false, fromFlag, animate);
}

void NavStack::setRoot(QWidget* widget)
{
    if (!widget)
        return;
    levels.clear();
    deleteOnLeave.clear();
    titles.clear();
    widget->setParent(this);
    widget->setGeometry(rect());
    widget->show();
    levels.append(widget);
    deleteOnLeave.append(false);
    if (crumbsChanged)
        crumbsChanged(titles);
}

void NavStack::activateAncestorLayouts()
{
    // Delivers waiting layout requests and then activates the layouts up to the window, so that
    // rect() has its final size before the new level takes it over.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (w->layout())
            w->layout()->activate();
        if (w->isWindow())
            break;
    }
}

void NavStack::runTransition(QWidget* from, QWidget* to, bool forward, bool deleteFrom, bool animate)
{
    if (!to)
        return;
    // Only one canvas may run at a time. The lists already describe the new state here, so
    // settling shows the new top level.
    if (canvas)
        settleTransition();
    to->setGeometry(rect());
    if (animate && width() > 0 && height() > 0 && from) {
        to->ensurePolished();
        to->show();
        to->lower();
        from->raise();
        // Activating one layout can post requests for others, so a few rounds let nested layouts
        // settle before the picture is taken.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            if (to->layout())
                to->layout()->activate();
        }
        const QPixmap fromPicture = from->grab(QRect(QPoint(0, 0), QSize(-1, -1)));
        const QPixmap toPicture = to->grab(QRect(QPoint(0, 0), QSize(-1, -1)));
        if (fromPicture.isNull() || toPicture.isNull()) {
            from->hide();
            if (deleteFrom)
                from->deleteLater();
            to->show();
            to->raise();
            return;
        }
        from->hide();
        to->hide();
        auto* c = new TransitionCanvas(this);
        c->fromPicture = fromPicture;
        c->toPicture = toPicture;
        c->setGeometry(rect());
        c->show();
        c->raise();
        canvas = c;
        pendingDelete = deleteFrom ? from : nullptr;
        // Going forward, the new picture starts at +16 and the old one ends at -12; going back,
        // the signs turn round to -16 and +12.
        const double toStart = 32.0 * double(forward) - 16.0;
        const double fromEnd = 12.0 - 24.0 * double(forward);
        QPointer<TransitionCanvas> guard(c);
        auto progress = [guard, toStart, fromEnd](double t) {
            if (!guard)
                return;
            static const QEasingCurve motion(QEasingCurve::OutQuart);
            static const QEasingCurve fade(QEasingCurve::InOutSine);
            const double m = motion.valueForProgress(t);
            const double o = fade.valueForProgress(t);
            // The old picture fades faster than the run: at t = 0.8, which is 160 of 200 ms, fadeT
            // reaches 1 and the picture is gone.
            const double fadeT = std::min(1.0, t * 200.0 / 160.0);
            guard->toOpacity = o;
            guard->fromOpacity = 1.0 - fade.valueForProgress(std::max(fadeT, 0.0));
            guard->fromOffset = fromEnd * m;
            guard->toOffset = toStart * (1.0 - m);
            guard->update();
        };
        QPointer<NavStack> stack(this);
        QPointer<QWidget> toGuard(to);
        QPointer<QWidget> fromGuard(from);
        auto done = [stack, guard, toGuard, fromGuard, deleteFrom] {
            if (toGuard) {
                toGuard->show();
                toGuard->raise();
            }
            if (guard) {
                guard->hide();
                guard->deleteLater();
            }
            if (deleteFrom && fromGuard)
                fromGuard->deleteLater();
            if (stack) {
                stack->canvas = nullptr;
                stack->pendingDelete = nullptr;
            }
        };
        // With panel animation off, start runs the end callback before it returns, so canvas and
        // pendingDelete must be set by now.
        c->start(uiprefs::current().animatePanels ? 200 : 0, progress, done);
        return;
    }
    if (from) {
        from->hide();
        if (deleteFrom)
            from->deleteLater();
    }
    to->show();
    to->raise();
}

void NavStack::settleTransition()
{
    if (canvas) {
        if (canvas->tickId) {
            unregisterChangeListener(canvas->tickId);
            canvas->tickId = 0;
        }
        // The end callback would show the page of the interrupted run, so it is dropped. The
        // deletion it would have done is made up for through pendingDelete.
        canvas->onDone = nullptr;
        canvas->hide();
        canvas->deleteLater();
        canvas = nullptr;
    }
    if (pendingDelete) {
        pendingDelete->deleteLater();
        pendingDelete = nullptr;
    }
    if (levels.isEmpty())
        return;
    QWidget* topLevel = levels.last();
    for (QWidget* w : levels)
        if (w != topLevel)
            w->hide();
    topLevel->setGeometry(rect());
    topLevel->show();
    topLevel->raise();
}

void NavStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!levels.isEmpty())
        levels.last()->setGeometry(rect());
    // Only the canvas area follows the new size; the pictures stay as they were grabbed.
    if (canvas)
        canvas->setGeometry(rect());
}

} // namespace browsernav
