/*
 * Drives the main window as a user would and lets the event loop run between steps so that the
 * results can settle. Mouse events are built in one helper and delivered synchronously to a
 * widget, while key presses go directly to the window's shortcut handler. The clip drivers look
 * the clip up in the timeline first and give up with false when it is missing.
 */
#include "ui/workflow/SelfCheckInput.h"

#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipMenuKit.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QThread>

#include <functional>

qint64 pumpEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // The call returns early when no events are pending, so the short sleep keeps the loop
        // from spinning. Both can overrun the deadline, hence the measured time is returned.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return clock.elapsed();
}

namespace selfcheck {

namespace {

void send(QWidget* widget, QEvent::Type type, const QPointF& localPos, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    if (!widget)
        return;
    const QPointF global = widget->mapToGlobal(localPos);
    QMouseEvent event(type, localPos, global, button, buttons, modifiers, QPointingDevice::primaryPointingDevice());
    // sendEvent returns after the widget has handled the event, so an event on the stack is
    // enough.
    QCoreApplication::sendEvent(widget, &event);
}

void activate(MainWindow& window)
{
    if (!window.isActiveWindow())
        window.activateWindow();
}

} // namespace

void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& localPos, Qt::MouseButtons buttons)
{
    // Qt reports no button for a move; the held ones travel in `buttons`.
    send(widget, type, localPos, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
}

void sendAltMouse(QWidget* widget, QEvent::Type type, const QPointF& localPos, Qt::MouseButtons buttons)
{
    send(widget, type, localPos, Qt::LeftButton, buttons, Qt::AltModifier);
}

bool pressKey(MainWindow& window, int key, Qt::KeyboardModifiers modifiers)
{
    activate(window);
    if (window.timeline)
        window.timeline->setFocus(Qt::OtherFocusReason);
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), false, 1);
    return window.handleGlobalShortcut(&event);
}

bool altDragClip(MainWindow& window, int clipId)
{
    TimelineView* view = window.timeline.data();
    ClipItem* item = view ? view->clipItemForId(clipId) : nullptr;
    if (!item)
        return false;
    view->centerOn(item);
    // Lets the scrolling finish before the clip's position is mapped to the viewport.
    pumpEventsFor(80);
    QWidget* port = view->viewport();
    const QPointF p = QPointF(view->mapFromScene(item->sceneBoundingRect().center()));
    activate(window);
    sendAltMouse(port, QEvent::MouseButtonPress, p, Qt::LeftButton);
    // Twelve moves of 12 pixels end at 144, where the release follows. The result true means the
    // gesture was sent, not that the clip changed.
    for (int i = 1; i <= 12; ++i) {
        sendAltMouse(port, QEvent::MouseMove, p + QPointF(12.0 * i, 0.0), Qt::LeftButton);
        pumpEventsFor(10);
    }
    sendAltMouse(port, QEvent::MouseButtonRelease, p + QPointF(144.0, 0.0), Qt::NoButton);
    pumpEventsFor(80);
    return true;
}

bool clickClipMenuItem(MainWindow& window, int clipId, const QString& label, bool quickButton)
{
    TimelineView* view = window.timeline.data();
    ClipItem* item = view ? view->clipItemForId(clipId) : nullptr;
    if (!item)
        return false;
    QPointer<QMenu> menu = view->showClipMenu(item, window.mapToGlobal(QPoint(200, 200)));
    if (!menu)
        return false;
    pumpEventsFor(50);
    // Holds a copy of the handler, so it can run even if the menu is deleted meanwhile. If labels
    // repeat, the last match wins.
    std::function<void()> action;
    if (menu) {
        if (quickButton) {
            for (clipmenu::QuickButton* b : menu->findChildren<clipmenu::QuickButton*>())
                if (b->label == label)
                    action = b->onClick;
        } else {
            for (clipmenu::Row* r : menu->findChildren<clipmenu::Row*>())
                if (r->label == label)
                    action = r->onClick;
        }
    }
    if (action) {
        action();
        if (menu)
            menu->close();
        pumpEventsFor(80);
        return true;
    }
    if (menu)
        menu->close();
    pumpEventsFor(30);
    return false;
}

bool placePatternByAction(const QString& patternId, int track, double& start, double secondsPerBeat)
{
    const QVariantMap args { { QStringLiteral("patternId"), patternId },
                             { QStringLiteral("track"), track },
                             { QStringLiteral("startSeconds"), start } };
    // The arguments already hold the old start: with 0.5 seconds per beat, a pattern placed at 0.0
    // moves `start` to 2.0, even if the trigger fails.
    start += 4.0 * secondsPerBeat;
    return Actions::trigger(QStringLiteral("clip.placePattern"), args);
}

} // namespace selfcheck
