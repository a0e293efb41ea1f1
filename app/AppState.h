#pragma once

// Process-wide start-up state that main sets and other parts read.

#include <QString>

#include <atomic>

namespace app {

/** True when Shift was held at start: no packages load. [[ gui_thread ]] */
bool safeMode();
void setSafeMode(bool on);

/** Set on every regular way out of main once the application object exists;
    the crash handling's exit hook reads it. [[ any_thread ]] */
std::atomic<bool>& quitMarked();
void markQuit();

/** The recovery folder that replaces the default one when not empty. [[ gui_thread ]] */
QString& recoveryFolderOverride();

} // namespace app
