#pragma once
// Input drivers of the workflow self-checks: waiting while the event loop
// turns, synthetic mouse and key events sent straight to their widgets, an
// Alt-drag of a clip, a clip-menu item pressed and a pattern placed through
// the action registry. Nothing else uses them. [[ gui_thread ]]
// They run nested event processing: never from inside a paint or a modal loop.

#include <QEvent>
#include <QPointF>
#include <QString>

class MainWindow;
class QWidget;

/** Keeps the event loop turning for at least `ms` milliseconds; the time taken. 0 returns at once. */
qint64 pumpEventsFor(int ms);

namespace selfcheck {

/** One mouse event without modifiers: the left button, none for a move. */
void sendMouse(QWidget* widget, QEvent::Type type, const QPointF& localPos, Qt::MouseButtons buttons);
/** One mouse event with Alt held: the left button. */
void sendAltMouse(QWidget* widget, QEvent::Type type, const QPointF& localPos, Qt::MouseButtons buttons);
/** A key press through the window's shortcut handler, with the timeline focused; whether it was taken. */
bool pressKey(MainWindow& window, int key, Qt::KeyboardModifiers modifiers);
/** An Alt-drag of the clip 144 pixels to the right; false when the timeline has no such clip. */
bool altDragClip(MainWindow& window, int clipId);
/** Presses the clip menu's quick button (or row) of that label; false when none matches. No menu stays open. */
bool clickClipMenuItem(MainWindow& window, int clipId, const QString& label, bool quickButton);
/** Places the pattern through "clip.placePattern" at `start`, then moves `start` one four-beat bar on. */
bool placePatternByAction(const QString& patternId, int track, double& start, double secondsPerBeat);

} // namespace selfcheck
