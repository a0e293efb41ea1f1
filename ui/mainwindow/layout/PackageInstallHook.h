#pragma once

// The body of the window's package install. The package layer sits above the
// window, so start-up fills this in; without it an install does nothing.

#include <QString>

#include <functional>

class MainWindow;

namespace packagehook {

/** Installs one archive over the window and reports the outcome. */
using ArchiveInstaller = std::function<void(MainWindow& window, const QString& archivePath)>;

/** The process-wide installer. [[ gui_thread ]] */
ArchiveInstaller& archiveInstaller();

} // namespace packagehook
