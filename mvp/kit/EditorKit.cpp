/*
 * Helpers that tie editor widgets to settings the host leaves as dynamic properties on the
 * application or on widgets. linkRepaintToHostPulse() picks a timer's interval and, when the host
 * offers a pulse, puts a PulseGate on the timer so that the pulse drives its ticks. The other
 * functions read the zoom and animation settings and steer keys typed in line edits.
 */
#include "mvp/kit/EditorKit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QTimerEvent>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace mvpui {

QTimer* readHostFramePulse()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    const QVariant v = app->property("mvpHostFramePulse");
    if (!v.isValid())
        return nullptr;
    return qobject_cast<QTimer*>(v.value<QObject*>());
}

namespace detail {

int chooseFrameInterval(int pulseMs, double refreshRate)
{
    if (pulseMs > 0)
        return std::clamp(pulseMs, 4, 33);
    const double rate = refreshRate > 1.0 ? refreshRate : 60.0;
    // Rounds to whole milliseconds before clamping: 60 Hz gives 17, while 144 Hz gives 7 and is
    // raised to 8.
    const int ms = int(std::floor(1000.0 / rate + 0.5));
    return std::clamp(ms, 8, 20);
}

PulseGate::PulseGate(QObject* timer)
    : QObject(timer)
{
}

bool PulseGate::eventFilter(QObject* watched, QEvent* event)
{
    // Swallows the timer's own ticks while pulses keep coming, or each frame would run twice.
    // After 100 ms without a pulse they pass again, so a stalled host does not freeze the editor.
    if (event->type() == QEvent::Timer && !inPulse && sincePulse.isValid() && sincePulse.elapsed() < 100)
        return true;
    return QObject::eventFilter(watched, event);
}

void PulseGate::onPulse()
{
    sincePulse.restart();
    auto* timer = qobject_cast<QTimer*>(parent());
    if (!timer || !timer->isActive())
        return;
    // The flag lets this one event through the gate. sendEvent() delivers it before returning, so
    // the flag covers just that delivery.
    inPulse = true;
    QTimerEvent tick(timer->timerId());
    QCoreApplication::sendEvent(timer, &tick);
    inPulse = false;
}

} // namespace detail

void linkRepaintToHostPulse(QTimer* timer, QWidget* editor)
{
    if (!timer)
        return;
    QTimer* pulse = readHostFramePulse();
    // The property makes repeated calls harmless: one gate and one connection per timer. The gate
    // is the timer's child and goes away with it, ending the connection.
    if (pulse && timer->property("mvpPulseLinked").toBool() != true) {
        timer->setProperty("mvpPulseLinked", true);
        auto* gate = new detail::PulseGate(timer);
        timer->installEventFilter(gate);
        QObject::connect(pulse, &QTimer::timeout, gate, [gate] { gate->onPulse(); });
    }

    int pulseMs = 0;
    if (pulse) {
        if (QCoreApplication* app = QCoreApplication::instance())
            pulseMs = app->property("mvpHostFramePulseMs").toInt();
    }
    double rate = 0;
    if (pulseMs <= 0) {
        QScreen* screen = nullptr;
        if (editor) {
            if (QWidget* top = editor->window())
                if (QWindow* handle = top->windowHandle())
                    screen = handle->screen();
        }
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            rate = screen->refreshRate();
    }
    const int interval = detail::chooseFrameInterval(pulseMs, rate);

    const QVariant last = timer->property("mvpFrameMs");
    // Starting a running timer begins its countdown again, so that happens only when the interval
    // changes.
    if (!timer->isActive() || !last.isValid() || last.toInt() != interval) {
        timer->setProperty("mvpFrameMs", interval);
        timer->start(interval);
    }
}

double readEditorZoom(QWidget* widget)
{
    const double ratio = widget ? widget->devicePixelRatioF() : 1.0;
    // The nearest widget with the property decides, starting with the widget itself: zoom 1.5 on a
    // screen of ratio 2 gives 3. A zoom not above 0 counts as 1.
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property("mvpEditorZoom");
        if (v.isValid()) {
            const double zoom = v.toDouble();
            return (zoom > 0 ? zoom : 1.0) * ratio;
        }
    }
    return ratio;
}

bool readAnimateInterface()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return true;
    const QVariant v = app->property("mvpAnimateInterface");
    return !v.isValid() || v.toBool();
}

bool SpaceToHostWhenEmpty::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::ShortcutOverride || type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Space in an empty field is kept from the edit. Stopping ShortcutOverride prevents the
        // field from claiming the key, and ignoring KeyPress lets it travel on to the parent
        // widgets.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && edit->text().isEmpty()) {
            if (type == QEvent::KeyPress)
                key->ignore();
            return true;
        }
        if (type == QEvent::KeyPress && key->key() == Qt::Key_Escape) {
            edit->clear();
            edit->clearFocus();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mvpui
