// Background work on installed plug-ins: the class listings of VST3 modules
// and the pictures. After a scan the catalogue's plug-ins that lack a picture
// are pictured in the background, and after a rescan the user is told where
// the pictures stand or asked which to picture again.

#include "ui/plugins/controller/PluginController.h"

#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/scan/PluginProbes.h"
#include "plugins/scan/SearchFolders.h"
#include "plugins/scan/ShellLister.h"
#include "services/crash/Blackbox.h"
#include "ui/browser/PluginsTab.h"
#include "ui/plugins/controller/MissingPicturesDialog.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/shared/PluginPictures.h"
#include "ui/plugins/controller/PluginShots.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

namespace {

/** The developer and test modes; other options leave a normal session. */
bool isTestSwitch(const QString& argument)
{
    static const char* const modes[] = {
        "--write-hang-dump", "--sheet-shots",   "--test-extension",   "--skin-sheet",         "--shot",
        "--flp-render",      "--import-render", "--export-dawproject", "--export-rpp",        "--export-als",
        "--export-flp",      "--bench-scroll",  "--ready-copy-safety", "--text-fit-check",    "--window-shot",
        "--update-notice-shot", "--update-window-shot", "--pad-shot", "--icon-sheet",         "--dashboard-shots",
        "--about-shot",      "--startup-timing",
    };
    // The whole argument must match, case included: "--shot=2" or "--Shot" leaves the session a
    // normal one.
    for (const char* mode : modes)
        if (argument == QLatin1String(mode))
            return true;
    return false;
}

QString plural(int n) { return n == 1 ? QString() : QStringLiteral("s"); }

void noteText(const QString& text) { blackbox::noteText(text.toStdString()); }

} // namespace

// Adds the pictures being taken now to the queue entries not yet begun. Entries already begun stay
// in the queue and next points past them, so with 10 entries, next at 4 and 2 running the answer
// is 2 + 10 - 4 = 8.
int PluginController::picturesPending() const
{
    return harvester ? harvester->running + int(harvester->queue.size()) - harvester->next : 0;
}

// Gathers a burst of results into one refresh. The first call starts a 500 ms timer and later
// calls return until it fires, so callers set pendingTypeChanges or pendingPreviewChanges before
// calling. With neither set, only the footer is brought up to date.
void PluginController::scheduleTypesRefresh()
{
    if (typesRefreshScheduled)
        return;
    typesRefreshScheduled = true;
    QTimer::singleShot(500, this, [this] {
        // Cleared before the work, so a change raised by the slots below can schedule another
        // round.
        typesRefreshScheduled = false;
        // A type change takes precedence: when both flags are set only pluginTypesChanged is
        // emitted, and the preview flag is cleared along with it.
        if (pendingTypeChanges) {
            pendingTypeChanges = false;
            pluginscan::classifyCatalog();
            instrumentFlags.clear();
            activeSignature.clear();
            refreshActivePluginsAccordion();
            emit pluginTypesChanged();
        } else if (pendingPreviewChanges) {
            emit pluginPreviewsChanged();
        }
        pendingPreviewChanges = false;
        refreshScanFooter();
    });
}

// Does nothing while a listing is running. The files still lacking a class list are worked out
// anew on each call, so it can be called at launch and at every rescan without keeping a list of
// its own.
void PluginController::startShellListing()
{
    if (shellLister && shellLister->busy())
        return;
    const QStringList files = pluginscan::modulesNeedingClassList(pluginSearchFolders());
    if (files.isEmpty())
        return;
    if (!shellLister)
        shellLister = new vst3shell::Lister(this);
    // Set before list(), so that a listing that ends at once is still heard. The catalogue is only
    // sorted again when the shells really changed.
    shellLister->doneCallback = [this](int listed, bool changed) {
        blackbox::note("vst3 shells: %d files listed, shells changed %d", listed, changed ? 1 : 0);
        if (changed) {
            pendingTypeChanges = true;
            scheduleTypesRefresh();
        }
    };
    blackbox::note("vst3 shells: listing %d files", int(files.size()));
    shellLister->list(files);
}

QString PluginController::previewHarvestStats() const
{
    return harvester ? harvester->statsText() : QString();
}

// Queues the plug-ins that need a picture, then starts the harvester if it is idle. Without force,
// a session with a test switch or on the offscreen platform takes no pictures.
void PluginController::queuePreviewHarvest(bool force)
{
    if (!force) {
        // launchArguments stands in for the process arguments when it is set, and the offscreen
        // check is then left out as well. The loop starts at 1 because entry 0 is the program
        // itself.
        const QStringList args = launchArguments ? launchArguments() : QCoreApplication::arguments();
        for (int i = 1; i < args.size(); ++i)
            if (isTestSwitch(args[i])) {
                blackbox::note("preview harvest: skipped (test switch)");
                return;
            }
        if (!launchArguments && QGuiApplication::platformName() == QLatin1String("offscreen"))
            return;
    }
    // Read and reset together, so one request leads to one question at most. The early returns
    // above leave the request standing for a later call.
    const bool ask = askAboutPicturesAfterScan;
    askAboutPicturesAfterScan = false;
    loadPluginCatalogOnce();
    QList<pluginshot::Target> all;
    pluginshot::appendTargets(all, pluginCatalogInstruments());
    pluginshot::appendTargets(all, pluginCatalogEffects());
    // The classes of a file with more than 16 of them are not pictured.
    QHash<QString, int> classCounts;
    // Each class of a module is a target of its own with the same path, so the count per path is
    // the number of classes. A file with 16 keeps them all; one with 17 loses all 17, not just the
    // last. Targets without a class id are kept in any case.
    for (const pluginshot::Target& t : all)
        if (!t.vst3ClassId.isEmpty())
            ++classCounts[t.path];
    QList<pluginshot::Target> kept;
    for (const pluginshot::Target& t : all)
        if (t.vst3ClassId.isEmpty() || classCounts.value(t.path) <= 16)
            kept.append(t);
    if (!harvester)
        harvester = new pluginshot::Harvester(this);
    // Counted before and after choosing, so the log shows what this call added: 3 waiting before
    // and 8 after gives 5 queued.
    const int before = int(harvester->queue.size()) - harvester->next;
    sharePicturesAcrossVariants(all);
    harvester->chooseTargets(kept);
    const int now = int(harvester->queue.size()) - harvester->next;
    noteText(QStringLiteral("preview harvest: %1 of %2 queued (%3)").arg(now - before).arg(all.size()).arg(harvester->statsText()));
    // Comes after chooseTargets, because the question leaves out what is already queued. It gets
    // the full list, including classes held back by the limit of 16.
    if (ask)
        askAboutMissingPictures(all);
    // A running harvest needs no second start, as the new entries are in its queue. With nothing
    // to do and no question asked, the done signal still goes out with zeros, so a listener isn't
    // left waiting.
    if (!harvesting) {
        if (harvester->next < harvester->queue.size())
            runHarvester();
        else if (!ask)
            emit previewHarvestDone(0, 0);
    }
}

// Starts a pass over the waiting entries. Both callers first check that no pass is running and
// that something waits.
void PluginController::runHarvester()
{
    if (!harvester)
        harvester = new pluginshot::Harvester(this);
    harvester->step = 0;
    const int threads = idealThreads ? idealThreads() : QThread::idealThreadCount();
    // Seven threads or more allow 3 pictures at a time, five or six allow 2, and four or fewer
    // allow 1.
    harvester->maxParallel = threads > 6 ? 3 : threads >= 5 ? 2 : 1;
    harvesting = true;
    const int queued = int(harvester->queue.size()) - harvester->next;
    blackbox::note("preview harvest: %d queued", queued);
    emit statusMessage(QStringLiteral("Taking pictures of %1 plug-in%2 for the browser, in the background...")
                           .arg(queued)
                           .arg(plural(queued)));
    // The old picture is forgotten before the refresh is scheduled, so the browser doesn't draw it
    // again. The flag turns many pictures within half a second into one signal.
    harvester->pictureCallback = [this](const QString& id, const QString& name) {
        forgetPluginPictures(id, name);
        pendingPreviewChanges = true;
        scheduleTypesRefresh();
    };
    // Progress sets no flag: it only moves the count in the footer.
    harvester->progressCallback = [this](const QString&, bool, int) { scheduleTypesRefresh(); };
    harvester->finishedCallback = [this](int captured, int attempted) { onHarvestFinished(captured, attempted); };
    harvester->start();
    refreshScanFooter();
}

void PluginController::onHarvestFinished(int captured, int attempted)
{
    harvesting = false;
    // The signal below covers pictures still waiting for the timer, which then has no previews
    // left to announce.
    pendingPreviewChanges = false;
    refreshScanFooter();
    if (captured > 0)
        emit pluginPreviewsChanged();
    blackbox::note("preview harvest: %d of %d pictured", captured, attempted);
    // For 7 of 10 the second message names 7 taken and 3 failed. With nothing attempted there is
    // no message, but the done signal is still emitted.
    if (attempted > 0 && captured == attempted)
        emit statusMessage(QStringLiteral("Took pictures of %1 plug-in%2 for the browser").arg(captured).arg(plural(captured)));
    else if (captured > 0)
        emit statusMessage(QStringLiteral("Took pictures of %1 plug-in%2. %3 couldn't be pictured and show their name instead")
                               .arg(captured)
                               .arg(plural(captured))
                               .arg(attempted - captured));
    else if (attempted > 0)
        emit statusMessage(QStringLiteral("Couldn't take pictures of %1 plug-in%2. They show their name instead")
                               .arg(attempted)
                               .arg(plural(attempted)));
    emit previewHarvestDone(captured, attempted);
}

// chosenRows are positions in offered, so the rows shown to the user must have the same order as
// that list. Positions outside it are skipped.
void PluginController::retakePictures(const QList<pluginshot::Target>& offered, const QList<int>& chosenRows)
{
    QList<pluginshot::Target> chosen;
    for (const int row : chosenRows)
        if (row >= 0 && row < offered.size())
            chosen.append(offered[row]);
    if (chosen.isEmpty())
        return;
    forgetShotRecords(chosen);
    if (!harvester)
        harvester = new pluginshot::Harvester(this);
    harvester->allowRetry(chosen);
    for (const pluginshot::Target& t : chosen)
        forgetPluginPictures(t.clapPluginId, t.name);
    harvester->chooseTargets(chosen);
    noteText(QStringLiteral("preview harvest: user chose %1 to picture again (%2)").arg(chosen.size()).arg(harvester->statsText()));
    // A new pass refreshes the footer itself; a running one only needs the larger count shown.
    if (!harvesting && harvester->next < harvester->queue.size())
        runHarvester();
    else if (harvesting)
        refreshScanFooter();
}

// Offers the plug-ins that have no picture and aren't about to get one. If there are none, the
// user only gets a status message.
void PluginController::askAboutMissingPictures(const QList<pluginshot::Target>& targets)
{
    QList<pluginshot::Target> missing;
    for (const pluginshot::Target& t : targetsWithoutPicture(targets)) {
        const QString key = pluginshot::targetKey(t);
        bool pending = false;
        if (harvester) {
            // A target is pending while it waits in the queue or while a process is taking its
            // picture. The process carries the target's key in a property, and the pointer is null
            // once the process is deleted.
            pending = harvester->queuedIndexOf(key) >= 0;
            for (const QPointer<QProcess>& p : harvester->processes)
                if (p && p->property("mvShotTarget").toString() == key)
                    pending = true;
        }
        if (!pending)
            missing.append(t);
    }
    if (!missing.isEmpty()) {
        QList<MissingPictureRow> rows;
        for (const pluginshot::Target& t : missing)
            rows.append({ t.name, missingPictureLabel(t) });
        blackbox::note("preview harvest: asked about %d plug-ins without a picture", int(rows.size()));
        // The answer may come after the controller is gone, hence the guarded pointer. The
        // callback keeps its own copy of missing, in the same order as rows, so the chosen numbers
        // still fit.
        QPointer<PluginController> self(this);
        showMissingPicturesDialog(host ? host->hostWidget() : nullptr, rows, [self, missing](const QList<int>& chosen) {
            if (self)
                self->retakePictures(missing, chosen);
        });
        return;
    }
    const int pending = picturesPending();
    if (pending > 0)
        emit statusMessage(QStringLiteral("All plug-ins are scanned. Taking pictures of %1 new plug-in%2 in the background...")
                               .arg(pending)
                               .arg(plural(pending)));
    else
        emit statusMessage(QStringLiteral("All plug-ins are scanned, and every one has a picture"));
}
