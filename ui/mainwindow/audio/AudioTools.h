#pragma once
// The window's side of the audio tools: a file the window has just rendered,
// taken in at once. [[ gui_thread ]]

#include <QString>

class MainWindow;

namespace audiotools {

/** Decodes a file the window has just written and hands it to the window, so that it
    places at once; false when it cannot be read. */
bool takeRenderedFile(MainWindow& window, const QString& path);

} // namespace audiotools
