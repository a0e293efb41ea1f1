#pragma once
// The library tab of the right sidebar comes from a later layer: it sets the
// factory, the main window calls it when it builds the sidebar.

#include <functional>

class QWidget;

namespace librarytab {

/** Makes the library panel under the parent; empty: no library tab. */
std::function<QWidget*(QWidget* parent)>& factory();

/** Draws the library panel made by the factory again; empty: nothing to draw. */
std::function<void(QWidget* panel)>& redrawer();

} // namespace librarytab
