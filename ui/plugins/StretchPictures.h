#pragma once
// Pictures of editor windows and the window probes of the stretch checks: a
// page's plug-in window, what the screen shows over a window, native pointer
// input at a window point, whether a window lies on top at a point and
// keeping a window above the others. X11 through Qt's xcb connection; without
// it the pictures are null and the probes do nothing. [[ gui_thread ]]

#include <QImage>
#include <QPixmap>

#include <cstdint>

class QWidget;

namespace pluginui {

/** The first visible child window of `window` (topmost first), null when none,
    larger than 8192 pixels or entirely black. */
QImage pageWindowPicture(std::uint32_t window);
/** What the screen shows inside the rectangle of the widget's top-level window. */
QImage rootWindowScreenGrab(const QWidget* widget);
/** True when an image holds at least one non-black sample of a grid of 16 x 16 steps. */
bool pictureHasContent(const QImage& image);
/** Pointer to a point of the widget's top-level window (client coordinates,
    logical pixels), then a left press (kind 0) or release (kind 2); other kinds
    only move. True when every input was sent. */
bool sendSyntheticMouse(const QWidget* widget, double x, double y, int kind);
/** True when the window on top at that point is the widget's top-level window
    or another window of this program. */
bool windowOnTopAt(const QWidget* widget, double x, double y);
/** A picture of a visible top-level widget's window; null when it draws nothing but black. */
QPixmap captureWindowPicture(QWidget* widget);
/** Hides a window leaving its picture to fade where it was (200 ms); the picture is kept
    under the window with `key` (its current plug-in) for its way back. */
void hideWithFlyAway(QWidget* widget, int key);
/** Asks the window manager to keep the widget's window above the others (or not). */
void setWindowTopmost(QWidget* widget, bool on);

} // namespace pluginui
