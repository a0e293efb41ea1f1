#pragma once
// The message boxes of opening a project, shown through the window's seam
// when a test holds it. [[ gui_thread ]]

#include <QString>

class MainWindow;
class QMessageBox;

namespace projectopen {

/** Runs the box modally, or hands it to the window's modalBoxShown seam; the box's result. */
int runBox(MainWindow& window, QMessageBox& box);

/** The "Open Failed" warning; a headless run keeps it as a run note instead. */
void warnOpenFailed(MainWindow& window, const QString& text);

/** The "Import Failed" warning; a headless run keeps "import failed: %1" with the error instead. */
void warnImportFailed(MainWindow& window, const QString& text, const QString& error);

} // namespace projectopen
