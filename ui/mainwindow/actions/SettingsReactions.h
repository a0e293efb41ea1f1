#pragma once
// The window's reactions to the settings dialog's change signals that the
// dialog's own wiring leaves out; each connection ends with the dialog.
// [[ gui_thread ]]

class MainWindow;
class SettingsDialog;

namespace settingsreactions {

/** Connects shortcuts, conventions, badges, wallpaper and the built-in workspace name. */
void connect(MainWindow& window, SettingsDialog* dialog);

} // namespace settingsreactions
