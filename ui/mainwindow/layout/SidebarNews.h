#pragma once

// The news panel of the right sidebar comes from a later layer: it sets the
// factory, the main window calls it when it builds the sidebar.

#include <functional>

class QWidget;

namespace sidebarnews {

/** Makes the news panel under the parent; empty: no news tab. */
std::function<QWidget*(QWidget* parent)>& factory();

} // namespace sidebarnews
