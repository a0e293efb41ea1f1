#pragma once
/*
 * The editor kit every in-house plug-in compiles in. It makes a Qt editor a
 * good guest in the host's window: its repaint timer follows the host's frame
 * pulse, it honours the host's zoom and the animation switch, and a search
 * field lets Space through to the host's transport when it is empty.
 * Talks to the host only through the application and widget properties.
 * Everything here runs on the GUI thread.
 */

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWidget;

namespace mvpui {

/** The application's mvpHostFramePulse as a QTimer; null when absent or not a timer. */
QTimer* readHostFramePulse();

/** Links an editor's repaint timer to the host pulse and (re)starts it at the
    right interval. Calling it again is harmless. */
void linkRepaintToHostPulse(QTimer* timer, QWidget* editor);

/** The editor's zoom (nearest mvpEditorZoom, 0 or below counting as 1) times
    the widget's device pixel ratio. */
double readEditorZoom(QWidget* widget);

/** False only when the host switched interface animation off. */
bool readAnimateInterface();

/** Event filter for a search field: Space in an empty field goes on to the
    host (play/stop), Escape clears the field and drops the focus. */
class SpaceToHostWhenEmpty : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

namespace detail {

/** Frame interval in ms: the host pulse period clamped to 4..33 when there is
    one (pulseMs > 0), else from the screen's refresh rate clamped to 8..20. */
int chooseFrameInterval(int pulseMs, double refreshRate);

/** Drops an editor timer's own ticks for 100 ms after each host pulse. */
class PulseGate : public QObject {
public:
    explicit PulseGate(QObject* timer);
    bool eventFilter(QObject* watched, QEvent* event) override;
    /** The host pulse fired: deliver one tick of the timer now. */
    void onPulse();

    bool inPulse = false;
    QElapsedTimer sincePulse; // invalid until the first pulse
};

} // namespace detail
} // namespace mvpui
