/*
 * Hides a theme change behind a fading photograph of each window. fadeAllWindows closes earlier
 * covers, grabs the windows that canFade accepts and puts a FadeWindow over each. A FrameWatch
 * then filters the real window's events and starts the fade at its first paint or at a time limit,
 * whichever comes first. Covers delete themselves on closing, so the shared list and the delayed
 * calls hold guarded pointers. The call must come before the palette changes, or the photograph
 * would already show the new look.
 */
#include "ui/theme/ThemeFade.h"

#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace themeswitch {

namespace detail {

namespace {

constexpr int kLatestStartMs = 150;
constexpr int kFadeMs = 300;
constexpr int kTickMs = 8;
// Counted from the same moment as the latest start. A fade begun at 150 ms ends near 450 ms, so
// this limit only matters when the normal close did not happen.
constexpr int kSafetyCloseMs = 1500;
constexpr double kRestOpacity = 0.998;
constexpr const char* kFadeProperty = "morvellanThemeFade";

void closeCover(FadeWindow* cover)
{
    if (!cover)
        return;
    // The timer is stopped before closing so that no further tick sets the opacity of a closed
    // cover.
    if (cover->fadeTimer)
        cover->fadeTimer->stop();
    cover->close();
}

void setCoverOpacity(FadeWindow* cover, double opacity)
{
    cover->setWindowOpacity(opacity);
    recordedOpacities().append(opacity);
}

} // namespace

QList<QPointer<FadeWindow>>& liveFades()
{
    static QList<QPointer<FadeWindow>> covers;
    return covers;
}

QList<double>& recordedOpacities()
{
    static QList<double> values;
    return values;
}

double fadeOpacity(double t)
{
    // The ease speeds up to the middle and slows down after it: t = 0.25 gives e = 0.125 and
    // opacity 0.873, t = 0.5 gives 0.499.
    const double e = t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    return std::max(0.0, (1 - e) * kRestOpacity);
}

FadeWindow::FadeWindow(QWidget* window, const QPixmap& picture)
    : QWidget(window, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                          | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
    , target(window)
    , snapshot(picture)
{
}

FadeWindow::~FadeWindow() = default;

void FadeWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(0, 0, snapshot);
}

void FadeWindow::placeOverTarget()
{
    // The cover is a tool window of its target, so the window manager keeps
    // it above; raising asks for the top of that stack.
    show();
    raise();
    // Paints now instead of waiting for the event loop, so the photograph is up before the caller
    // goes on to change the theme.
    repaint();
}

FrameWatch::FrameWatch(FadeWindow* c)
    : QObject(c)
    , cover(c)
{
}

FrameWatch::~FrameWatch() = default;

bool FrameWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (!fired && cover && watched == cover->target.data()
        && (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint)) {
        fired = true;
        // A filter runs before the window handles the event. Queuing the start lets that paint
        // finish first, and the false returned below lets the event through.
        QMetaObject::invokeMethod(this, [this] { startFade(); }, Qt::QueuedConnection);
    }
    return false;
}

void FrameWatch::startFade()
{
    if (cover && cover->target)
        cover->target->removeEventFilter(this);
    // The timer doubles as the mark that the fade has begun, because both the first paint and the
    // time limit lead here.
    if (!cover || cover->fadeTimer)
        return;
    FadeWindow* c = cover.data();
    c->clock.start();
    c->fadeTimer = new QTimer(c);
    c->fadeTimer->setTimerType(Qt::PreciseTimer);
    c->fadeTimer->setInterval(kTickMs);
    QObject::connect(c->fadeTimer, &QTimer::timeout, c, [c] {
        // Progress comes from the clock and not from counted ticks, so late ticks make the fade
        // coarser but not longer: 75 ms is t = 0.25.
        const double t = std::min(1.0, double(c->clock.elapsed()) / kFadeMs);
        if (t >= 1.0) {
            c->fadeTimer->stop();
            c->close();
            return;
        }
        setCoverOpacity(c, fadeOpacity(t));
    });
    c->fadeTimer->start();
}

bool canFade(QWidget* w)
{
    if (!w || !w->isWindow() || !w->isVisible() || w->isMinimized())
        return false;
    // Keeps covers from being covered themselves.
    if (w->property(kFadeProperty).toBool())
        return false;
    const Qt::WindowType type = w->windowType();
    if ((type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) || w->testAttribute(Qt::WA_TranslucentBackground))
        return false;
    if (w->windowOpacity() < 1.0 || w->width() <= 1 || w->height() <= 1)
        return false;
    // One visible child with its own native window is enough to leave the whole window out.
    for (const QWidget* child : w->findChildren<QWidget*>())
        if (child->testAttribute(Qt::WA_NativeWindow) && child->isVisible())
            return false;
    return true;
}

} // namespace detail

void fadeAllWindows()
{
    using namespace detail;
    // Old covers go before the settings are checked, so a switch with animation off also ends
    // fades still running.
    for (const QPointer<FadeWindow>& cover : liveFades())
        closeCover(cover.data());
    liveFades().clear();
    if (!uiprefs::current().animatePanels || QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;

    // The windows are gathered before the first cover exists, so new covers cannot enter the list.
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (canFade(w))
            windows.append(w);

    for (QWidget* window : windows) {
        // A size of -1 by -1 asks grab for the whole widget.
        const QPixmap picture = window->grab(QRect(QPoint(0, 0), QSize(-1, -1)));
        if (picture.isNull())
            continue;
        auto* cover = new FadeWindow(window, picture);
        cover->setProperty(kFadeProperty, true);
        // These attributes are set before the cover is shown, so it appears without taking the
        // focus from the window being used.
        cover->setAttribute(Qt::WA_ShowWithoutActivating);
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        cover->setAttribute(Qt::WA_OpaquePaintEvent);
        cover->setAttribute(Qt::WA_NoSystemBackground);
        cover->setAttribute(Qt::WA_DeleteOnClose);
        cover->setFocusPolicy(Qt::NoFocus);
        cover->setGeometry(window->geometry());
        cover->setWindowOpacity(kRestOpacity);
        cover->placeOverTarget();
        auto* watch = new FrameWatch(cover);
        window->installEventFilter(watch);
        QPointer<FrameWatch> guardedWatch(watch);
        // Queued so that both time limits start when the event loop runs again. Time spent
        // changing the theme in this call is not taken from the 150 ms.
        QMetaObject::invokeMethod(
            watch,
            [guardedWatch] {
                if (!guardedWatch)
                    return;
                QTimer::singleShot(kLatestStartMs, guardedWatch.data(), [guardedWatch] {
                    if (guardedWatch)
                        guardedWatch->startFade();
                });
                QPointer<FadeWindow> c = guardedWatch->cover;
                QTimer::singleShot(kSafetyCloseMs, c.data(), [c] {
                    if (c)
                        closeCover(c.data());
                });
            },
            Qt::QueuedConnection);
        liveFades().append(cover);
    }
}

} // namespace themeswitch
