#pragma once
// "Import Audio File" over the main window: the shared import flow with the
// window's asset bin, status line and file chooser. [[ gui_thread ]]

class MainWindow;

namespace audioimport {

/** Runs the import; the window's `chooseAudioAssets` answers instead of the dialog when set. */
void importIntoWindow(MainWindow& window);

} // namespace audioimport
