// Background probes of installed plug-ins: which new or changed files are
// instruments and which effects, asked of the host programs a few at a time;
// when a pass ends the catalogue is sorted again and the pictures follow.

#include "ui/plugins/controller/PluginController.h"

#include "plugins/scan/CatalogueQueries.h"
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/scan/PluginProbes.h"
#include "plugins/scan/PluginScan.h"
#include "plugins/scan/ProbeRunner.h"
#include "plugins/scan/SearchFolders.h"
#include "services/crash/Blackbox.h"
#include "ui/browser/PluginsTab.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/plugins/controller/PluginShots.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <thread>

namespace {

QString plural(int n) { return n == 1 ? QString() : QStringLiteral("s"); }

} // namespace

// Shows the open probes and pictures in the footer. This queue is counted whole, unlike the
// harvester's, which keeps entries already begun. The signal goes out only if updateScanFooter
// returns true, and without a tab nothing happens.
void PluginController::refreshScanFooter()
{
    const int probes = probeRunner ? probeRunner->running + int(probeRunner->queue.size()) : 0;
    if (pluginsTab && pluginsTab->updateScanFooter(probes, picturesPending()))
        emit pluginScanActivityChanged();
}

// Runs once per controller. The folders are read on a thread of their own, and
// continueBackgroundProbe takes over on the application's thread with the files found.
void PluginController::startBackgroundProbe()
{
    if (backgroundStartDone)
        return;
    backgroundStartDone = true;
    // The folders and the fill flag are fetched before the thread starts and copied into it, so
    // the thread never reads the controller's members.
    const QStringList folders = pluginSearchFolders();
    const bool fill = pluginscan::notScannedYet();
    const QPointer<PluginController> self(this);
    std::thread([self, folders, fill] {
        const QStringList candidates = pluginscan::collectProbeCandidates(folders, false);
        if (fill) {
            // The catalogue is filled from these files next: their facts are read here, off the GUI thread.
            QList<pluginscan::FileRecord> files;
            for (const QString& folder : folders)
                files += pluginscan::listPluginFiles(folder);
            pluginscan::primeFileFacts(files, false);
        }
        // Posted to the application object because the controller may be gone by then; the pointer
        // is tested only once the call arrives. Without an application the result is dropped.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [self, candidates] {
                    if (self)
                        self->continueBackgroundProbe(candidates);
                },
                Qt::QueuedConnection);
    }).detach();
}

void PluginController::continueBackgroundProbe(const QStringList& candidates)
{
    pluginscan::saveFactsCache();
    const int dropped = pluginscan::dropNonPluginRows();
    if (dropped > 0) {
        blackbox::note("catalogue: %d rows were not plug-ins", dropped);
        pendingTypeChanges = true;
        scheduleTypesRefresh();
    }
    // No catalogue was kept from an earlier run: the files just found fill it, so the
    // lists show them now rather than after the user asks for a scan.
    if (pluginscan::notScannedYet()) {
        if (scanFolders)
            scanFolders();
        else
            scanVstPlugins(false);
        emit pluginTypesChanged();
    }
    startShellListing();
    // A rescan may have begun a pass while the thread was reading. That pass goes on, and these
    // candidates don't start a second one.
    if (probePassActive)
        return;
    startProbePass(pluginscan::probeWorkList(candidates, false, 30000), true);
}

// Probes the candidates and ends in finishProbePass. Callers make sure that no pass is active,
// since the counters and callbacks are shared. With no candidates the pictures are queued straight
// away.
void PluginController::startProbePass(const QStringList& candidates, bool launch)
{
    if (candidates.isEmpty()) {
        queuePreviewHarvest(false);
        return;
    }
    probePassActive = true;
    probeInstruments = probeEffects = probeUnknown = 0;
    if (!probeRunner)
        probeRunner = new pluginscan::ProbeRunner(this);
    probeRunner->resultCallback = [this](const QString&, int answer) {
        // 1 is an instrument, 0 an effect, and other answers count as unknown. An answer of -1
        // brings no news about the type, so it doesn't cause a new sort.
        if (answer == 1)
            ++probeInstruments;
        else if (answer == 0)
            ++probeEffects;
        else
            ++probeUnknown;
        if (answer != -1)
            pendingTypeChanges = true;
        scheduleTypesRefresh();
    };
    // The zero timer puts the end off until control is back in the event loop. Even if the runner
    // finishes inside enqueue(), the count and the "Checking" message below come before the
    // closing message.
    probeRunner->doneCallback = [this] { QTimer::singleShot(0, this, [this] { finishProbePass(); }); };
    QElapsedTimer timer;
    timer.start();
    probeRunner->enqueue(candidates, pluginSearchFolders());
    // Counts what is running or waiting after enqueue(), which can be fewer than the candidates:
    // of 12, with 4 running and 5 waiting, 9 are reported as launched.
    probesLaunched = probeRunner->running + int(probeRunner->queue.size());
    refreshScanFooter();
    blackbox::note("%s probes: %d queued, %d launched, start took %d ms", launch ? "launch" : "rescan",
                   int(candidates.size()), probesLaunched, int(timer.elapsed()));
    if (probesLaunched > 0)
        emit statusMessage(QStringLiteral("Checking %1 %2plug-in%3 in the background (instrument or effect)...")
                               .arg(probesLaunched)
                               .arg(launch ? QString() : QStringLiteral("new "))
                               .arg(plural(probesLaunched)));
}

void PluginController::finishProbePass()
{
    probesFromSiblings = probeRunner ? probeRunner->resolved : 0;
    pluginscan::saveScanCache();
    pluginscan::classifyCatalog();
    instrumentFlags.clear();
    activeSignature.clear();
    emit pluginTypesChanged();
    QString text = QStringLiteral("Plug-in check done: %1 instrument%2, %3 effect%4")
                       .arg(probeInstruments)
                       .arg(plural(probeInstruments))
                       .arg(probeEffects)
                       .arg(plural(probeEffects));
    if (probeUnknown > 0)
        text += QStringLiteral(", %1 could not be checked (filed by name; right-click one in the browser to set it)")
                    .arg(probeUnknown);
    emit statusMessage(text);
    blackbox::note("rescan probes: %d instruments, %d effects, %d unknown", probeInstruments, probeEffects, probeUnknown);
    // Must be false before rescanPlugins is called below, or that call would only note itself as
    // pending again.
    probePassActive = false;
    // The sort above already took in the answers of this pass, so a timer still running needn't
    // repeat it.
    pendingTypeChanges = false;
    refreshScanFooter();
    // A rescan asked for meanwhile goes first, and the pictures follow when its own pass ends. The
    // force flag is copied because both flags are reset before the call.
    if (rescanPending) {
        const bool force = rescanForce;
        rescanPending = rescanForce = false;
        rescanPlugins(force);
    } else {
        queuePreviewHarvest(false);
    }
}

void PluginController::rescanPlugins(bool force)
{
    startShellListing();
    if (probePassActive) {
        // Requests during a pass merge into a single rescan, which is forced if at least one of
        // them was.
        rescanPending = true;
        rescanForce = rescanForce || force;
        return;
    }
    const QStringList candidates = pluginscan::collectProbeCandidates(pluginSearchFolders(), false);
    pluginscan::saveFactsCache();
    startProbePass(pluginscan::probeWorkList(candidates, force, 30000), false);
}

void PluginController::deepRescanErrored()
{
    if (failedPluginPaths.isEmpty()) {
        emit statusMessage(QStringLiteral("No errored plug-ins to rescan."));
        return;
    }
    // Copied before the set is cleared, so a plug-in that fails again can be recorded anew without
    // disturbing the loop.
    const QStringList paths(failedPluginPaths.begin(), failedPluginPaths.end());
    failedPluginPaths.clear();
    emit statusMessage(QStringLiteral("Deep-rescanning %1 errored plug-in(s)...").arg(paths.size()));
    // Each one crashed or failed before: the crash guard is asked before it loads again.
    for (const QString& path : paths)
        if (crashGuardAllowsAdd(host ? host->hostWidget() : nullptr, path, QString(), QString()))
            instantiatePlugin(path, -1, QString(), 0);
}
