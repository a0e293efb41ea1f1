// Bringing extensions to life once the window runs, and the live reload's
// reports.

#include "ui/mainwindow/ExtensionRuntime.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/MainWindowProjectBridge.h"
#include "ui/mainwindow/ScriptActions.h"
#include "ui/mainwindow/ScriptBridge.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/PackageServices.h"

#include <utility>

namespace extruntime {

// Starts the extensions through callbacks held in one process-wide table; a hook that is not set
// means its step is skipped. Start-up runs in a fixed order: live reload, the project bridge, the
// extensions, then the project-loaded hook with the data held back until now. Safe mode leaves out
// the reload and the extensions. Failures and totals are shown as toasts.
Hooks& hooks()
{
    static Hooks h;
    return h;
}

bool available()
{
    return bool(hooks().startActive);
}

} // namespace extruntime

void MainWindow::startExtensionRuntime()
{
    extensionRuntimeStarted = true;
    // Empties the member at once, so the held data is also dropped when disabled scripting or safe
    // mode returns early below.
    const QVariantMap held = std::exchange(pendingProjectLoaded, {});
    const bool safe = Packages::inSafeMode();
    if (!safe)
        startLiveReload();
    if (!skinparts::scriptingEnabled())
        return;
    Scripts::Extensions* host = Scripts::extensions();
    if (host)
        host->setProjectBridge(&MainWindowProjectBridge::instance());
    if (safe) {
        statusText = QStringLiteral("Safe mode: no extensions loaded");
        showToast(statusText, 4500);
        return;
    }
    extruntime::Counts counts;
    if (extruntime::hooks().startActive)
        counts = extruntime::hooks().startActive([this](const QString&, const QString& message) {
            showToast(QStringLiteral("Extension failed: %1").arg(message), 4500);
        });
    if (counts.loaded + counts.failed > 0) {
        statusText = QStringLiteral("Extensions: %1 loaded, %2 failed").arg(counts.loaded).arg(counts.failed);
        showToast(statusText, 4500);
    }
    host = Scripts::extensions();
    // The mask has one bit per hook; the hook runs only when its bit is set and some project data
    // was held.
    if (!held.isEmpty() && host && (host->hookMask() & (1u << Scripts::ProjectLoaded)))
        host->runHook(Scripts::ProjectLoaded, held);
}

void MainWindow::startLiveReload()
{
    // The watcher is made once: while it exists, a later call changes nothing.
    if (liveReloadWatcher || !extruntime::hooks().startLiveReload)
        return;
    liveReloadWatcher = extruntime::hooks().startLiveReload(
        this, [this](const QString& id, bool ok, const QStringList&) {
            if (ok)
                showToast(QStringLiteral("Extension reloaded: %1").arg(id), 3000);
            else
                showToast(QStringLiteral("Extension did not reload: %1 (see Settings > Packages > Console)").arg(id),
                          4500);
        });
}

void MainWindow::releaseScriptNotes()
{
    scriptactions::releaseScriptNotes(*this);
}
