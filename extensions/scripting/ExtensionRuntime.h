#pragma once

// The extension runtime's start: the scripts of every active package, and the
// hooks through which the window starts it and its live reload.

#include "ui/mainwindow/extensions/ExtensionRuntime.h"

namespace Scripts {

/** Starts the scripts of every active script package (none in safe mode or
    with scripting off); each failure goes to the reporter. */
extruntime::Counts startActiveExtensions(const std::function<void(const QString&, const QString&)>& reportFailure);

/** Fills the window's runtime hooks. */
void installRuntimeHooks();

} // namespace Scripts
