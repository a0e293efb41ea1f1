#pragma once
// Gives every new main window its update controller and notice bubble.

class MainWindow;

namespace upd {

/** Makes the window's controller and bubble and wires the header's HELP menu to them. */
void attachToWindow(MainWindow& window);

/** From now on each new main window gets its controller. */
void attachToNewWindows();

} // namespace upd
