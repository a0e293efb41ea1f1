#pragma once

// The sheet-shot steps: a picture of a window with the program's other
// top-level windows (pop-ups, menus, sheets) painted over it, and the delayed
// step that takes it and closes what the opening step opened.

#include <QString>

#include <functional>

class QWidget;

namespace sheetshots {

/** Grabs `window`, paints every other visible top-level window of the
    program (opacity at least 0.02) over it at its place and saves the
    picture to `path`. False when it could not be saved. [[ gui_thread ]] */
bool captureWithPopups(QWidget* window, const QString& path);

/** Takes the picture, then closes the active modal widget: a dialog is
    rejected, anything else closed. [[ gui_thread ]] */
void captureAndClose(QWidget* window, const QString& path);

/** Schedules captureAndClose for 450 ms later in the window's context, runs
    `opening` and waits 250 ms. [[ gui_thread ]] */
void shotAfterDelay(QWidget* window, const QString& path, const std::function<void()>& opening);

} // namespace sheetshots
