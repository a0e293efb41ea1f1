// Bringing extensions to life once the window runs, and the live reload's
// reports.

#include "ui/mainwindow/extensions/ExtensionRuntime.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/project/MainWindowProjectBridge.h"
#include "ui/mainwindow/extensions/ScriptActions.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/PackageServices.h"

#include <algorithm>
#include <utility>

namespace extruntime {

Hooks& hooks()
{
    static Hooks h;
    return h;
}

bool available()
{
    // Only startActive decides; a host that filled in just the live reload does not count as a
    // runtime.
    return bool(hooks().startActive);
}

} // namespace extruntime

// Starts live reload, connects the project bridge, starts the active packages, and then delivers a
// project load that came too early for them. Safe mode skips the live reload and the packages but
// still sets the bridge when scripting is enabled.
void MainWindow::startExtensionRuntime()
{
    extensionRuntimeStarted = true;
    // Taking the payload out leaves the member empty, so it is delivered at most once. The early
    // returns below let it go.
    const QVariantMap held = std::exchange(pendingProjectLoaded, {});
    const bool safe = Packages::inSafeMode();
    if (!safe)
        startLiveReload();
    // Live reload is started before this test, so turning scripting off does not prevent it.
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
        counts = extruntime::hooks().startActive(
            [this](const QString& id, const QString& message) { reportExtensionFailure(id, message); });
    // With no package started and none failed, no message is shown.
    if (counts.loaded + counts.failed > 0) {
        statusText = QStringLiteral("Extensions: %1 loaded, %2 failed").arg(counts.loaded).arg(counts.failed);
        showToast(statusText, 4500);
    }
    // The host is fetched again in case starting the packages changed it. Its mask is read only
    // now because the hooks of the scripts just started have to be counted.
    host = Scripts::extensions();
    if (!held.isEmpty() && host && (host->hookMask() & (1u << Scripts::ProjectLoaded)))
        host->runHook(Scripts::ProjectLoaded, held);
}

void MainWindow::startLiveReload()
{
    // A watcher already held is kept, so repeated calls do not start a second one.
    if (liveReloadWatcher || !extruntime::hooks().startLiveReload)
        return;
    liveReloadWatcher = extruntime::hooks().startLiveReload(
        this, [this](const QString& id, bool ok, const QStringList& files) { handleLiveReload(id, ok, files); });
}

void MainWindow::reportExtensionFailure(const QString&, const QString& message)
{
    flashStatus(QStringLiteral("Extension failed: %1").arg(message));
}

// Reports a failed reload and stops there; after a good one it looks at the changed files in the
// order skin, theme, layout. A theme or layout is applied live only if this package's is the one
// in use; otherwise the console gets a hint on how to choose it.
void MainWindow::handleLiveReload(const QString& id, bool ok, const QStringList& files)
{
    if (!ok) {
        // The id can be empty on a failure, and the message then speaks of a linked folder.
        flashStatus(QStringLiteral("Extension did not reload: %1 (see Settings > Packages > Console)")
                        .arg(id.isEmpty() ? QStringLiteral("a linked folder") : id));
        return;
    }
    auto console = [&id](int level, const QString& text) { skinparts::appendConsole(id, level, text); };

    // The skin in use, worn again from the package as it now reads.
    const skinparts::WearHooks& skin = skinparts::wearHooks();
    const bool skinChanged = std::any_of(files.begin(), files.end(),
                                         [](const QString& f) { return f.startsWith(QLatin1String("skin/")); });
    if (skinChanged && skin.worn && skin.worn() && skin.wornId && skin.wornId() == id) {
        const Packages::PackageList packages = scanPackages();
        const Packages::Package* fresh = Packages::findById(packages, id);
        // A skin whose package has gone or become unusable, or that safe mode or a no-skin request
        // rules out, is taken off rather than left on with its old contents.
        const bool wearable = fresh && fresh->usable() && fresh->providesTheme() && fresh->providesSkin()
                              && !Packages::inSafeMode() && !skinparts::noSkinRequested();
        if (wearable && skin.wear)
            skin.wear(*fresh);
        else if (!wearable && skin.takeOff)
            skin.takeOff();
        flashStatus(QStringLiteral("Skin updated: %1").arg(id));
    }

    if (files.contains(QStringLiteral("theme.json"))) {
        // The test for an empty id keeps it from matching an empty theme id when no package theme
        // is in effect.
        if (!id.isEmpty() && Packages::effectiveThemeId() == id) {
            const Packages::PackageList packages = scanPackages();
            const Packages::Package* package = Packages::findById(packages, id);
            // A file that holds what was last applied (or written here) is no edit.
            if (package && isOwnWrite(package->themeJsonPath()))
                return;
            QString reason;
            if (applyThemePackageLive(id, &reason)) {
                flashStatus(QStringLiteral("Theme updated: %1").arg(id));
            } else {
                // The reason goes to the package's console too, where it outlasts the brief status
                // message.
                console(2, QStringLiteral("theme not applied: ") + reason);
                flashStatus(QStringLiteral("Theme not applied: %1").arg(reason));
            }
            return;
        }
        // This theme is not in use, so nothing is applied and control goes on to the layout check.
        console(0, QStringLiteral("theme.json changed; pick this theme in Browser > Extensions > Themes to see "
                                  "edits as you save"));
    }

    if (files.contains(QStringLiteral("layout.json"))) {
        if (!id.isEmpty() && activePackageLayoutId() == id) {
            const Packages::PackageList packages = scanPackages();
            const Packages::Package* package = Packages::findById(packages, id);
            // A package missing from the new scan is reported in the same way as a layout file
            // that cannot be applied.
            if (package && applyLayoutFile(package->folder + QStringLiteral("/layout.json"))) {
                flashStatus(QStringLiteral("Layout updated: %1").arg(id));
            } else {
                console(2, QStringLiteral("layout.json could not be applied (is it valid JSON?)"));
                flashStatus(QStringLiteral("Layout not applied: %1").arg(id));
            }
            return;
        }
        console(0, QStringLiteral("layout.json changed; apply this layout from Browser > Extensions > Layouts to "
                                  "see edits as you save"));
    }
    flashStatus(QStringLiteral("Extension reloaded: %1").arg(id));
}

void MainWindow::releaseScriptNotes()
{
    scriptactions::releaseScriptNotes(*this);
}
