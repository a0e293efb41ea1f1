#pragma once

// Fills the window's extension panel hooks with this layer's views.

namespace ScriptPanelView {

/** Called once at start-up, before the main window is built. */
void installWindowHooks();

} // namespace ScriptPanelView
