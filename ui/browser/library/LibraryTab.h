#pragma once
// The library panel of the right sidebar comes from a later layer: it sets the
// factory and the calls, the main window uses them when it builds the sidebar.

#include <functional>

class QString;
class QWidget;

namespace librarytab {

/** Makes the library panel under the parent; empty: no library tab. */
std::function<QWidget*(QWidget* parent)>& factory();

/** Draws the library panel made by the factory again; empty: nothing to draw. */
std::function<void(QWidget* panel)>& redrawer();

/** What the window asks of the library panel made by the factory; each may be empty. */
struct Calls
{
    std::function<bool(QWidget* panel, const QString& path, const QString& name)> save;
    std::function<bool(QWidget* panel, const QString& path)> remove;
    std::function<bool(QWidget* panel, const QString& path)> holds;
};
Calls& calls();

} // namespace librarytab
