#pragma once

// The native frames of the program's windows follow the theme. On X11 the
// title bar's dark or light variant is the window property
// _GTK_THEME_VARIANT, which GTK-based window managers honour; the corner
// rounding and frame colour have no counterpart here, so only their colours
// are worked out. Each call does nothing before the native window exists or
// off X11. GUI thread only.

#include <QColor>

class QWidget;

namespace windowchrome {

/** Dark unless the theme is light: "dark" or "light" in _GTK_THEME_VARIANT.
    The refresh flag has nothing more to do here. */
void applyTitleBarMode(QWidget* window, bool refresh);

/** Frameless tool windows (not fade covers): small corners and the frame colour. */
void tintToolFrame(QWidget* window);

/** Round (or small round) corners and the palette's border as frame colour. */
void roundCorners(QWidget* window, bool small);

/** The frame colour of a tool window: accent while active, else two fifths
    of the way from border to textSecondary, in integers. */
QColor toolFrameColour(bool active);

/** The variant applyTitleBarMode writes for the current theme: "dark" or "light". */
const char* titleBarVariant();

/** The last frame colour a frame call worked out for the window (invalid when none). */
QColor frameColourOf(const QWidget* window);

} // namespace windowchrome
