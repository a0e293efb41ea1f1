// A project's plug-ins: the crash guard's questions, the stepped restore, the
// load of one record, progress, the load overlay's waiting phase and the id
// remapping afterwards.

// The back ends' headers first: their shared blocks name members "slots".
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/vst3/ReadyCopies.h"

#include "ui/mainwindow/MainWindow.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/graph/PluginBackend.h"
#include "engine/graph/PluginSlots.h"
#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "engine/tuning/Tuning.h"
#include "engine/workers/MixWorkers.h"
#include "model/PatternInfo.h"
#include "model/ProjectOpen.h"
#include "model/TempoLane.h"
#include "plugins/load/CrashKeys.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/load/LoadProgress.h"
#include "plugins/load/Relocations.h"
#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/readycopy/SlowLoads.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/router/EngineListings.h"
#include "plugins/router/ProjectLoads.h"
#include "services/crash/Blackbox.h"
#include "services/crash/PluginScope.h"
#include "ui/browser/library/LinkedPatternSync.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/mainwindow/plugins/PluginOutputTargets.h"
#include "ui/mainwindow/plugins/PluginRestoreJob.h"
#include "ui/mainwindow/project/ProjectLive.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"
#include "ui/mainwindow/project/ProjectWarmUp.h"
#include "ui/plugins/PluginWindowInputBlocker.h"
#include "ui/shared/ProjectOpenIndicator.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/CrashGuard.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>

namespace {

// Ids from 1980000000 to 1989999999 are reserved for plug-ins a stepped restore has not loaded
// yet. beginAsyncPluginRestore numbers them upwards from the first, finishAsyncPluginRestore
// publishes what each one became, and remapPluginIds can be limited to this range. Real plug-in
// ids must stay outside it, or they would be taken for pending ones.
constexpr std::int32_t kPendingFirst = 1980000000;
constexpr std::int32_t kPendingLast = 1989999999;

QString displayNameOf(const morvellan::PluginState& p)
{
    // An unnamed record shows its file name without the last suffix: "/fx/Warm.Tape.vst3" gives
    // "Warm.Tape".
    return !p.name.isEmpty() ? p.name : QFileInfo(p.path).completeBaseName();
}

/** By mixer channel, slot, rack chain and rack slot; equal keys keep their order. */
QList<morvellan::PluginState> sortedForRestore(QList<morvellan::PluginState> plugins)
{
    std::stable_sort(plugins.begin(), plugins.end(), [](const morvellan::PluginState& a, const morvellan::PluginState& b) {
        // The tuples compare field by field, so channel 0 slot 5 comes before channel 1 slot 0,
        // and a record on channel -1000 comes before both.
        return std::tie(a.mixerChannel, a.slotIndex, a.rackChain, a.rackSlot) <
               std::tie(b.mixerChannel, b.slotIndex, b.rackChain, b.rackSlot);
    });
    return plugins;
}

// True when the variable holds a decimal integer other than zero, with spaces around it allowed.
// Unset, empty, "0" and words such as "yes" all count as false, because the parse must succeed as
// well.
bool envNonZero(const char* name)
{
    bool ok = false;
    const long long v = qEnvironmentVariable(name).trimmed().toLongLong(&ok);
    return ok && v != 0;
}

// True for a record that can be found by its path alone. Only such records qualify for background
// setup and for being noted as slow loads.
bool noIdentifiers(const morvellan::PluginState& p)
{
    return p.auId.isEmpty() && p.stockUid.isEmpty() && p.clapPluginId.isEmpty() && p.vst3ClassId.isEmpty();
}

/** Both texts of a VST3 class id: stored order, and the GUID text order. */
QStringList vst3ClassIdForms(const std::uint8_t id[16])
{
    const QByteArray stored(reinterpret_cast<const char*>(id), 16);
    QByteArray guid = stored;
    // A GUID's first three fields are written in the opposite byte order: four bytes are reversed,
    // then two pairs are swapped, and the last eight stay. Stored bytes 00 01 02 03 04 05 06 07
    // become 03 02 01 00 05 04 07 06.
    std::reverse(guid.begin(), guid.begin() + 4);
    std::swap(guid[4], guid[5]);
    std::swap(guid[6], guid[7]);
    return {QString::fromLatin1(stored.toHex().toUpper()), QString::fromLatin1(guid.toHex().toUpper())};
}

} // namespace

// ---- free loaders ------------------------------------------------------------

QString inHousePluginUidForPath(const QString& path)
{
    // Ids and paths come back in flat buffers with one 260-byte slot per entry, so entry i starts
    // at i * 260. The same two sizes go into the call and must match the buffers.
    constexpr int kCount = 64;
    constexpr int kLen = 260;
    std::vector<char> ids(kCount * kLen), paths(kCount * kLen);
    const int n = engine::listInHousePluginDescriptors(ids.data(), nullptr, paths.data(), nullptr, kLen, kCount);
    // Both sides are made absolute and compared without regard to case, so a relative path or
    // another spelling of the case still finds its module. No match returns an empty string, which
    // loadProjectPlugin treats as a failed load.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (int i = 0; i < n; ++i) {
        const QString module = QString::fromUtf8(paths.data() + i * kLen);
        if (QFileInfo(module).absoluteFilePath().compare(wanted, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(ids.data() + i * kLen);
    }
    return QString();
}

// Loads a VST3, aiming at one class of the module when the project names it. A usable class id
// also fixes the host mode argument to 0; without one, or with text that is no class id, the mode
// comes from isolatedHostModeFor.
int loadVst3ByPath(const QString& path, int channel, const QString& classIdText)
{
    const QByteArray utf8 = path.toUtf8();
    if (!classIdText.isEmpty()) {
        // The id comes as 32 hex digits or with the "vst3:" prefix, which makes 5 + 32 = 37
        // characters. Other lengths pass through unchanged and fail the check below.
        const QString hex = classIdText.size() == 37 && classIdText.startsWith(QStringLiteral("vst3:"))
                                ? classIdText.mid(5)
                                : classIdText;
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        // fromHex skips characters that are not hex digits instead of failing, so the text itself
        // is checked too. Without that, a damaged id could be decoded to something else and still
        // be used.
        bool isHex = hex.size() == 32;
        for (const QChar c : hex)
            isHex = isHex && c.isLetterOrNumber() && QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (isHex && bytes.size() == 16) {
            // loadVst3 takes no class argument, so the id is handed to the engine right before the
            // call. Keep the two together, with no other load in between.
            engine::setPendingVst3ClassId(reinterpret_cast<const std::uint8_t*>(bytes.constData()));
            return morvellan::plugins::loadVst3(utf8.constData(), channel, 0);
        }
    }
    return morvellan::plugins::loadVst3(utf8.constData(), channel, isolatedHostModeFor(path));
}

// Chooses the back end by file suffix, ignoring case. Whatever is neither .clap, .so nor .dll goes
// to the VST3 loader, also a path without a suffix. The class id text serves CLAP and VST3; the
// VST2 branch ignores it.
int loadPluginByPath(const QString& path, int channel, const QString& classIdText)
{
    if (path.endsWith(QStringLiteral(".clap"), Qt::CaseInsensitive)) {
        // Held in a local so that the pointer from constData stays valid during the call. An empty
        // id is passed as null instead of as an empty string.
        const QByteArray id = classIdText.toUtf8();
        return morvellan::plugins::loadClap(path.toUtf8().constData(), classIdText.isEmpty() ? nullptr : id.constData(),
                                            channel);
    }
    // VST2 modules: ".so" here, ".dll" from projects made elsewhere.
    if (path.endsWith(QStringLiteral(".so"), Qt::CaseInsensitive) ||
        path.endsWith(QStringLiteral(".dll"), Qt::CaseInsensitive))
        return morvellan::plugins::loadVst2(path.toUtf8().toStdString(), channel);
    return loadVst3ByPath(path, channel, classIdText);
}

void applyPluginRouting(int id, int sidechainSource, const QList<std::int32_t>& outputRoutes)
{
    if (id <= 0)
        return;
    // A negative source means the record has no sidechain, and the engine's setting is left alone.
    if (sidechainSource >= 0)
        engine::setPluginSidechainSource(id, sidechainSource);
    // One route of 0 or more is enough to send the whole list, negative entries included, so
    // positions still match the plug-in's outputs. A list of only negative entries is not sent.
    if (std::any_of(outputRoutes.begin(), outputRoutes.end(), [](std::int32_t r) { return r >= 0; }))
        sendPluginOutputTargets(id, outputRoutes);
}

// Sends just the values that differ from a bend range of 2, a transpose of 0 and MPE off. It
// relies on a freshly loaded plug-in starting with those values; on one already changed, a record
// with these values would reset nothing.
void applyPluginPitchSettings(int id, const morvellan::PluginState& p)
{
    if (id <= 0)
        return;
    if (p.pitchBendRange != 2)
        engine::setPluginBendRange(id, p.pitchBendRange);
    if (p.transposeCents != 0)
        engine::setPluginTuneCents(id, p.transposeCents);
    if (p.mpe)
        engine::setPluginMpe(id, true, p.mpeBendRange);
}

// ---- the window's parts ------------------------------------------------------

PluginController* MainWindow::pluginController()
{
    // Created on first use and owned by the window, with its signals connected exactly once. Code
    // that only counts pending presets reads m_pluginController directly, so asking does not
    // create it.
    if (!m_pluginController) {
        m_pluginController = new PluginController(this);
        connectPluginControllerSignals(this, m_pluginController);
    }
    return m_pluginController;
}

ProjectLoadOverlay* MainWindow::projectLoadOverlay()
{
    if (!m_loadOverlay)
        m_loadOverlay = new ProjectLoadOverlay(this);
    return m_loadOverlay;
}

// Milliseconds for measuring the restore. A clock set on the window replaces the steady clock,
// which has no fixed calendar origin, so only differences between two readings mean anything.
// Changes to the system time do not disturb them.
static qint64 restoreNow(const std::function<qint64()>& clock)
{
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the crash guard's host --------------------------------------------------

bool MainWindow::crashGuardUnattended() const
{
    return headless;
}

int MainWindow::crashGuardAnswer(const CrashGuard::Suspect& suspect, const QString& displayName, bool offerIsolate)
{
    // A crashGuardAsker set on the window answers in place of the dialog.
    return crashGuardAsker ? crashGuardAsker(suspect, displayName, offerIsolate)
                           : askAboutCrashedPlugin(this, suspect, displayName, offerIsolate);
}

// Handed out by reference, so a change the guard makes lands in the very set that
// backgroundSetupPath and restoreProjectPlugin look into.
QSet<QString>& MainWindow::crashGuardLeftOutKeys()
{
    return leftOutKeys;
}

void MainWindow::noteCrashGuardOutcome(const QString& message)
{
    if (headless) {
        harnessNotes << QStringLiteral("crash guard: ") + message;
        return;
    }
    // The message waits for the next event-loop pass, so it appears after the work going on now
    // and is not overwritten by that work's own status text. The window may be gone by then, hence
    // the guarded pointer.
    QPointer<MainWindow> self(this);
    QTimer::singleShot(0, this, [self, message] {
        if (!self)
            return;
        self->statusText = message;
        self->showToast(message, 4500);
    });
}

// ---- applying a project's plug-ins -------------------------------------------

void MainWindow::applyProjectState(const morvellan::ProjectState& given)
{
    // The project's sound files are asked for once it is in; failures are reported after it, together.
    beginProjectAudioApply();
    // Runs on every way out, including the early return for a stepped restore. In that case the
    // sound files are finished before the first plug-in is loaded.
    const auto audioApplied = qScopeGuard([this] { finishProjectAudioApply(); });
    // After the apply, also when it throws: bounces of patterns changed since.
    QTimer::singleShot(0, this, [self = QPointer<MainWindow>(this)] {
        if (self)
            self->markStaleBounces(QString());
    });
    // An old tempo lane becomes tempo markers before anything is applied.
    std::optional<morvellan::ProjectState> converted;
    int tempoMarkers = 0;
    if (morvellan::hasTempoLaneToConvert(given)) {
        // The given state is const, so it is copied for the conversion, and only when there is a
        // lane to convert.
        converted = given;
        tempoMarkers = morvellan::convertTempoLane(*converted);
    }
    // Everything below reads this reference, never the parameter, or a converted project would be
    // applied with its old tempo lane. It may point into the optional, which therefore has to live
    // as long.
    const morvellan::ProjectState& state = converted ? *converted : given;
    appliedState = state;
    // An isolated plug-in's host starts while the rest of the project goes in.
    projectwarmup::warmUpHost(*this, state.plugins);
    // Lanes bound to a clip follow it to the id the timeline gives it.
    const projectlive::Applied applied = projectlive::applyLive(*this, state);
    resetSongPosition();
    if (tempoMarkers > 0) {
        // Said once the project is in: the last notice, a toast, and a line of a headless run.
        const QString notice =
            QStringLiteral("This project's Tempo lane is now %1 tempo marker(s) in the ruler's marker strip")
                .arg(tempoMarkers);
        QTimer::singleShot(0, this, [self = QPointer<MainWindow>(this), notice] {
            if (!self)
                return;
            self->statusText = notice;
            self->showToast(notice, 4500);
            self->showToast(notice, 8000);
            if (self->headless)
                self->harnessNotes << notice;
        });
    }
    // Only the appliedState copy gets the new clip ids; state keeps the saved ones. With clipIds
    // holding 7 to 42, a lane saved for clip 7 now names 42. A clip without an entry gives 0, the
    // value for no clip, so the lane does not attach itself to a stranger.
    for (morvellan::AutomationLaneState& lane : appliedState.automation) {
        if (lane.clipUid != 0)
            lane.clipUid = applied.clipIds.value(lane.clipUid, 0);
        for (morvellan::AutomationClipState& c : lane.clips)
            if (c.sourceClipUid != 0)
                c.sourceClipUid = applied.clipIds.value(c.sourceClipUid, 0);
    }
    // Has to come before any plug-in is loaded or set up in the background, because both steps
    // consult the left-out keys.
    CrashGuard::decide(*this, state);
    projectlive::restoreClipEffects(*this, applied.clipEffects);
    // Emptied before the restore, which appends to it; otherwise the previous project's failures
    // would be listed again.
    notLoadedPlugins.clear();
    applyProjectPads(state);
    // The racks before the plug-ins: their effects go into the racks' chains.
    if (MixerView* mixer = mixerViewWidget.data())
        for (const morvellan::RackState& rack : state.effectRacks)
            mixer->restoreRack(rack);

    // Stepped loading needs at least one plug-in, and either explicit permission or a normal
    // project load in a window. Headless and render-progress runs, and the environment switch,
    // load everything before this method returns, unless backgroundRestoreAllowed is set.
    const bool stepped =
        !state.plugins.isEmpty() &&
        (backgroundRestoreAllowed ||
         (loadingProject && !headless && !renderProgressMode && !envNonZero("MORVELLAN_SYNC_PLUGIN_RESTORE")));
    if (stepped) {
        // The lines after this branch are the synchronous way only. A stepped restore finishes the
        // automation and starts the overlay's wait in finishAsyncPluginRestore.
        beginAsyncPluginRestore(state);
        return;
    }
    // Drops a stepped restore still under way; its queued steps then find no matching job and
    // return.
    pendingRestore.reset();
    pluginIdMap = std::make_shared<QMap<std::int32_t, std::int32_t>>();
    const QList<morvellan::PluginState> plugins = sortedForRestore(state.plugins);
    const int total = int(plugins.size());
    // The earlier value is put back after the loop instead of false, so a restore inside another
    // one does not end the outer one's flag.
    const bool restoringWas = restoringPlugin;
    restoringPlugin = true;
    QList<int> outOfProcessIds;
    for (int i = 0; i < total; ++i) {
        showPluginLoadProgress(i, total, displayNameOf(plugins[i]));
        restoreProjectPlugin(plugins[i], outOfProcessIds);
    }
    restoringPlugin = restoringWas;
    // Comes after the loop, when pluginIdMap has its entries for the loaded and the missing
    // plug-ins.
    finishProjectAutomation();
    if (total > 0)
        beginProjectLoadWait(outOfProcessIds);
}

// Keeps the overlay up until the out-of-process plug-ins are there and the queued presets are
// delivered, for 40 seconds at most. The preset count taken here is the baseline from which
// tickProjectLoadOverlay works out progress.
void MainWindow::beginProjectLoadWait(const QList<int>& outOfProcessIds)
{
    overlayPendingIds.clear();
    for (int id : outOfProcessIds)
        overlayPendingIds.append(id);
    presetsAtStart = m_pluginController ? m_pluginController->pendingStateCount() : 0;
    overlayDeadlineMs = QDateTime::currentMSecsSinceEpoch() + 40000;
    overlayWaiting = true;
    projectLoadOverlay()->show();
    // Checked at once, so with nothing to wait for the overlay is hidden again right here.
    tickProjectLoadOverlay();
}

// Sets up the job and returns before the first plug-in is loaded. Until the end, saved ids map to
// placeholders, so the rest of the project can already refer to plug-ins that are still to come.
void MainWindow::beginAsyncPluginRestore(const morvellan::ProjectState& state)
{
    auto job = std::make_shared<PluginRestoreJob>();
    // Each queued step carries this number. Together with the load generation it lets a late step
    // see that it belongs to an earlier restore.
    job->jobId = ++restoreCounter;
    job->generation = loadGeneration;
    job->state = state;
    job->plugins = sortedForRestore(state.plugins);
    // Shared with pluginIdMap below, so restoreProjectPlugin replaces placeholders here one by
    // one. Saved ids 12, 5, 12 give two entries: 12 to 1980000000 and 5 to 1980000001.
    job->idMap = std::make_shared<QMap<std::int32_t, std::int32_t>>();
    // A placeholder for each distinct saved id, numbered in the state's list order.
    for (const morvellan::PluginState& p : state.plugins)
        if (p.refId > 0 && !job->idMap->contains(p.refId))
            job->idMap->insert(p.refId, kPendingFirst + std::int32_t(job->idMap->size()));
    // A separate copy, since the shared map loses each placeholder as soon as its plug-in has an
    // id. The finish needs both sides to match them up.
    job->placeholders = *job->idMap;
    // The window's folder can change between passes, so the job remembers the one its records
    // belong to.
    job->projectFolder = mediaBaseFolder;
    job->startMs = restoreNow(restoreClock);
    job->pauseMs = job->startMs;
    job->backgroundWaitMs = job->startMs;
    pendingRestore = job;
    pluginIdMap = job->idMap;
    // Plug-in windows take no input until the restore ends.
    PluginWindowInputBlocker::installOnce([window = QPointer<MainWindow>(this)] {
        // Evaluated anew on each question, which is why installing it once is enough. A destroyed
        // window blocks nothing.
        return window && (window->pendingRestore != nullptr || window->windowReopen.reopening);
    });

    blackbox::noteText(
        QStringLiteral("plugin restore: %1 across event-loop passes").arg(job->plugins.size()).toStdString());
    // All suitable modules are requested up front, so they can be prepared while earlier records
    // load. Several instances of one module, also with the path in another case, cause one
    // request.
    QStringList asked;
    for (const morvellan::PluginState& p : job->plugins) {
        const QString path = backgroundSetupPath(p);
        if (path.isEmpty() || asked.contains(path.toCaseFolded()))
            continue;
        asked << path.toCaseFolded();
        vst3host::requestReadyCopyUrgent(path.toUtf8().constData());
    }
    projectLoadOverlay()->begin(std::max(int(job->plugins.size()), 1));
    // A scheduler set on the window takes the place of the timers and gets the delay and job
    // number. Either way the first step is queued, not run from here.
    if (scheduleRestoreStep)
        scheduleRestoreStep(0, job->jobId);
    else
        QTimer::singleShot(0, this, [this, id = job->jobId] { continueAsyncPluginRestore(id); });
}

// One step of the stepped restore: it either waits for the next record's background setup, loads
// exactly one record, or finishes. Each step but the last queues its successor, so the event loop
// runs between loads.
void MainWindow::continueAsyncPluginRestore(qint64 jobId)
{
    // A shared pointer of its own keeps the job alive even if pendingRestore is reset during the
    // load below.
    const std::shared_ptr<PluginRestoreJob> job = pendingRestore;
    if (!job || job->jobId != jobId || job->generation != loadGeneration || job->finished())
        return;
    auto schedule = [this, jobId](int delay) {
        if (scheduleRestoreStep)
            scheduleRestoreStep(delay, jobId);
        else
            QTimer::singleShot(delay, this, [this, jobId] { continueAsyncPluginRestore(jobId); });
    };
    const int total = int(job->plugins.size());
    if (job->nextIndex >= total) {
        finishAsyncPluginRestore();
        return;
    }
    const morvellan::PluginState record = job->plugins[job->nextIndex];
    const QString name = displayNameOf(record);
    const QString background = backgroundSetupPath(record);

    if (!background.isEmpty()) {
        const QByteArray utf8 = background.toUtf8();
        int copy = vst3host::readyCopyState(utf8.constData());
        // Done on the first visit to a record only. Repeating it at each poll would restart the
        // waiting time, and the limit below could not be reached.
        if (job->nextIndex != job->lastAnnouncedIndex) {
            job->lastAnnouncedIndex = job->nextIndex;
            job->backgroundWaitMs = restoreNow(restoreClock);
            if (copy == 0 || copy == 1) {
                const bool accepted = vst3host::requestReadyCopyUrgent(utf8.constData());
                // An accepted request counts as under way, so this very step starts waiting. A
                // refused one falls through to the direct load.
                if (copy == 0 && accepted)
                    copy = 1;
            }
            if (copy == 1 || copy == 2) {
                ++job->backgroundSetups;
                showPluginLoadProgress(job->nextIndex, total,
                                       QStringLiteral("%1 (setting it up in the background)").arg(name));
            }
        }
        // nextIndex has not moved, so the same record is looked at again in 50 ms. After 180000
        // ms, three minutes per record, it is loaded even if the copy is not ready, so one module
        // cannot hold up the project for good.
        if (copy == 1 && restoreNow(restoreClock) - job->backgroundWaitMs < 180000) {
            schedule(50);
            return;
        }
    }

    // Advanced before the load, so whatever step comes next takes the following record, also when
    // this one fails.
    const int index = job->nextIndex++;
    if (index != job->lastAnnouncedIndex)
        showPluginLoadProgress(index, total, name);

    // Taken after the background wait, so the timing and the slow-load test see the load alone.
    const qint64 loadStart = restoreNow(restoreClock);
    QList<int> ids;
    {
        // Restores both members when the block is left, also by an exception, so neither the job's
        // folder nor the flag leaks into what the user does between passes.
        struct PutBack
        {
            MainWindow* w;
            QString folder;
            bool restoring;
            ~PutBack()
            {
                w->mediaBaseFolder = folder;
                w->restoringPlugin = restoring;
            }
        } putBack{this, mediaBaseFolder, restoringPlugin};
        mediaBaseFolder = job->projectFolder;
        restoringPlugin = true;
        restoreProjectPlugin(record, ids);
    }
    // A load can let other work in. If another restore or project has taken over meanwhile, this
    // job's results are dropped and no further step is queued.
    if (pendingRestore != job || job->jobId != jobId || job->generation != loadGeneration)
        return;
    const qint64 now = restoreNow(restoreClock);
    const qint64 elapsed = now - loadStart;
    job->outOfProcessIds += ids;
    job->timings.append({record.name, elapsed});

    // Notes a VST3 that took 3 seconds or more in this process: 3200 ms is recorded, 2999 ms is
    // not. Records that had a background path, name an identifier or use an isolated host are left
    // out, since background setup would not apply to them or was already considered.
    if (background.isEmpty() && noIdentifiers(record) && elapsed >= 3000) {
        const QString relocated = relocatedPluginPath(record.path);
        const QString path = relocated.isEmpty() ? record.path : relocated;
        if (path.endsWith(QStringLiteral(".vst3"), Qt::CaseInsensitive) && isolatedHostModeFor(path) != 1 &&
            !envNonZero("MORVELLAN_USE_OOP_VST3"))
            readycopy::recordSlowLoad(path, elapsed, 0);
    }
    int delay = 0;
    // After 40 ms or more of work the next step waits 20 ms, so input and painting get a turn.
    // With loads of 15 ms, the steps ending at 15 and 30 ms go straight on and the one at 45 ms
    // pauses. The pause counts towards the next 40.
    if (now - job->pauseMs >= 40) {
        job->pauseMs = now;
        delay = 20;
    }
    schedule(delay);
}

void MainWindow::finishAsyncPluginRestore()
{
    const std::shared_ptr<PluginRestoreJob> job = pendingRestore;
    if (!job)
        return;
    // Cleared first, so the input blocker's test no longer sees a restore and a second call
    // returns at once. The local pointer keeps the job for the rest.
    pendingRestore.reset();
    // Each placeholder to the id its plug-in got (a saved id without an entry: itself).
    pluginrestore::PlaceholderTable resolved;
    // If saved id 12 had placeholder 1980000000 and was loaded as 3, this adds 1980000000 to 3. A
    // plug-in that failed leads to the id its record has in missingPlugins.
    for (auto it = job->placeholders.cbegin(); it != job->placeholders.cend(); ++it)
        resolved.insert(it.value(), pluginIdMap ? pluginIdMap->value(it.key(), it.key()) : it.key());
    pluginrestore::publishPlaceholders(resolved);
    // Finishing the restore is no change of the user's.
    const bool modifiedBefore = projectModified || (undoStack && !undoStack->isClean());
    const QString folderWas = mediaBaseFolder;
    mediaBaseFolder = job->projectFolder;
    finishProjectAutomation();
    mediaBaseFolder = folderWas;
    // Clears the flag only if the project was unmodified before the finish, so edits made while
    // plug-ins were still loading stay marked.
    if (!modifiedBefore)
        projectModified = false;

    const qint64 elapsed = restoreNow(restoreClock) - job->startMs;
    blackbox::noteText(QStringLiteral("plugin restore done in %1 ms").arg(elapsed).toStdString());
    if (headless) {
        qint64 longest = 0;
        QString longestName;
        for (const auto& t : job->timings) {
            // The empty-name test lets the first entry in even at 0 ms, so the report names a
            // plug-in when all loads were too quick to measure.
            if (t.second > longest || longestName.isEmpty()) {
                longest = std::max(longest, t.second);
                longestName = t.first;
            }
        }
        harnessNotes << QStringLiteral("plugin restore across passes: %1 plug-ins in %2 ms, longest single load %3 ms "
                                       "(%4), %5 set up on a background thread")
                            .arg(job->plugins.size())
                            .arg(elapsed)
                            .arg(longest)
                            .arg(longestName)
                            .arg(job->backgroundSetups);
    }
    // Marked as finished so that a step still holding this job returns early.
    job->finish();
    beginProjectLoadWait(job->outOfProcessIds);
}

// Gives the path of a VST3 that may be set up in the background, or an empty string when the
// record has to be loaded directly. Asked at the start for all records and again at each step, so
// the answer can change in between.
QString MainWindow::backgroundSetupPath(const morvellan::PluginState& record)
{
    if (leftOutKeys.contains(crash::pluginKey(record.path, record.stockUid, record.auId)))
        return QString();
    if (!noIdentifiers(record))
        return QString();
    const QString relocated = relocatedPluginPath(record.path);
    // The relocated path wins, as in restoreProjectPlugin; otherwise one file would be prepared
    // and another loaded.
    const QString path = relocated.isEmpty() ? record.path : relocated;
    if (!path.endsWith(QStringLiteral(".vst3"), Qt::CaseInsensitive) || !QFileInfo::exists(path))
        return QString();
    if (isolatedHostModeFor(path) == 1)
        return QString();
    if (envNonZero("MORVELLAN_USE_OOP_VST3") || envNonZero("MORVELLAN_RESTORE_NO_BACKGROUND_SETUP"))
        return QString();
    // Applied before the question to mayUse, so the answer takes it into account.
    readycopy::applyHandoverGuard();
    if (!readycopy::mayUse(path))
        return QString();
    return path;
}

// Loads one record and notes under which id the project finds it from now on. On failure the
// record is kept in missingPlugins under an id of its own, and the reason goes to
// notLoadedPlugins, so one bad plug-in does not stop the restore.
void MainWindow::restoreProjectPlugin(const morvellan::PluginState& record, QList<int>& outOfProcessIds)
{
    // The key is built from the saved path, not the relocated one, just as in backgroundSetupPath,
    // so both agree on what is left out.
    const bool leftOut = leftOutKeys.contains(crash::pluginKey(record.path, record.stockUid, record.auId));
    int result = -1;
    if (!leftOut) {
        const QString relocated = relocatedPluginPath(record.path);
        // Only this copy gets the relocated path. The record kept on failure and the message still
        // name the path from the project.
        morvellan::PluginState toLoad = record;
        if (!relocated.isEmpty())
            toLoad.path = relocated;
        result = projectPluginLoader ? projectPluginLoader(toLoad, &outOfProcessIds)
                                     : loadProjectPlugin(toLoad, &outOfProcessIds);
    }
    if (!pluginIdMap)
        pluginIdMap = std::make_shared<QMap<std::int32_t, std::int32_t>>();
    if (result >= 0) {
        pluginIdMap->insert(record.refId, result);
        if (record.role == QLatin1String("patternEffect"))
            adoptPlugin(result);
        return;
    }

    const std::int32_t placeholder = placeholderCounter++;
    morvellan::PluginState kept = record;
    // The whole record, with its sound and settings, stays under the new id, and the map sends the
    // project's references there instead of to nothing.
    kept.refId = placeholder;
    kept.tabOpen = false;
    missingPlugins.insert(placeholder, kept);
    if (record.refId > 0)
        pluginIdMap->insert(record.refId, placeholder);

    QString why;
    // The order matters. A left-out plug-in was not tried, so nothing about its file may be
    // claimed. The second test removes records with neither path nor auId, so an empty path in the
    // third means there is an auId to show.
    if (leftOut)
        why = QStringLiteral("Left out for now, as you chose after it took Morvellan down last time; it will be tried "
                             "again the next time this project opens");
    else if (record.path.isEmpty() && record.auId.isEmpty())
        why = QStringLiteral("The project does not say where it is installed");
    else if (record.path.isEmpty() || !record.auId.isEmpty() || QFileInfo(record.path).isFile())
        why = QStringLiteral("Installed, but it refused to load (%1)")
                  .arg(record.path.isEmpty() ? record.auId : QDir::toNativeSeparators(record.path));
    else
        why = QStringLiteral("Not installed. The project expected it at %1").arg(QDir::toNativeSeparators(record.path));

    const QString format = !record.clapPluginId.isEmpty() ? QStringLiteral("clap")
                                                          : crash::pluginFormat(record.path, record.stockUid, record.auId);
    NotLoadedPlugin entry;
    entry.name = displayNameOf(record);
    entry.tag = format == QLatin1String("stock")    ? QStringLiteral("Morvellan")
                : format == QLatin1String("plugin") ? QString()
                                                    : format.toUpper();
    entry.why = why;
    entry.path = record.path;
    entry.searchable = format != QLatin1String("stock");
    // A left-out plug-in is not offered for locating, since its file was not the problem.
    entry.locatable = !leftOut && record.auId.isEmpty() &&
                      (format == QLatin1String("vst3") || format == QLatin1String("vst2") ||
                       format == QLatin1String("clap"));
    notLoadedPlugins.append(entry);
    blackbox::noteText(QStringLiteral("plugin restore failed: %1").arg(entry.name).toStdString());
}

// Loads the plug-in, places it in the mixer, queues its saved sound and then applies its settings.
// All later steps need the id, so a failed load returns -1 before anything else is touched.
int MainWindow::loadProjectPlugin(const morvellan::PluginState& record, QList<int>* outOfProcessIds)
{
    const QString name = displayNameOf(record);
    // A crash from here until the load returns is charged to this plug-in.
    const blackbox::PluginScope scope(QStringLiteral("load"), record.path, record.stockUid, record.auId, name);

    // Channel -1000 is loaded with -1 and still placed. Any other negative channel is loaded with
    // 0 but not placed, so -1 gives channel 0 and no strip. From 0 up the channel is used as it
    // is.
    const int channel = record.mixerChannel == -1000 ? -1 : record.mixerChannel < 0 ? 0 : record.mixerChannel;
    const bool place = record.mixerChannel == -1000 || record.mixerChannel >= 0;

    int id = -1;
    if (!record.auId.isEmpty() || record.path.isEmpty()) {
        id = -1; // Audio Units never load here; a record without a path cannot
    } else if (!record.stockUid.isEmpty() || record.path.endsWith(QStringLiteral(".mvp"), Qt::CaseInsensitive)) {
        const QString uid = !record.stockUid.isEmpty() ? record.stockUid : inHousePluginUidForPath(record.path);
        if (!uid.isEmpty())
            id = engine::createInHousePlugin(uid.toUtf8().constData(), channel);
    } else {
        // An exception from a back end becomes an ordinary failure; otherwise it would end the
        // restore and the remaining records would not be loaded.
        try {
            // The one text argument carries the CLAP id if there is one, else the VST3 class id.
            id = loadPluginByPath(record.path, channel,
                                  !record.clapPluginId.isEmpty() ? record.clapPluginId : record.vst3ClassId);
        } catch (...) {
            id = -1;
        }
        if (id >= 0 && !record.vst3ClassId.isEmpty())
            pluginController()->classIds.insert(id, record.vst3ClassId);
    }
    if (id < 0)
        return -1;

    // Collected so that the overlay can wait for these hosts, which may still be starting when the
    // load returns.
    if (outOfProcessIds && engine::isOutOfProcessPlugin(id))
        outOfProcessIds->append(id);

    if (MixerView* mixer = mixerViewWidget.data(); mixer && place) {
        // Into the strip's inserts at the slot (or the end), else as the strip's instrument.
        if (record.role == QLatin1String("effect"))
            mixer->placeLoadedPlugin(record.mixerChannel, name, record.path, id, record.bypassed, record.slotIndex,
                                     record.rackChain, record.rackSlot);
        else
            mixer->setStripInstrument(record.mixerChannel, id, record.name, record.path, record.routeChosen);
    }

    QByteArray state = record.stateChunk;
    // The record's sound was saved by a VST2 and the plug-in is now a VST3. The chunk is passed on
    // only if the loaded class is in the record's list, compared in both text forms because the
    // list may use either.
    if (!record.handoverName.isEmpty()) {
        std::uint8_t classId[16] = {};
        bool handed = false;
        if (!state.isEmpty() && vst3host::instanceClassId(id, classId)) {
            const QStringList accepted = record.handoverClassIds.split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString& form : vst3ClassIdForms(classId))
                handed = handed || accepted.contains(form);
        }
        // Bytes meant for another format are dropped, so the plug-in opens with its default sound
        // and the note below says so.
        if (!handed)
            state.clear();
        const QString who = record.name.isEmpty() ? record.handoverName : record.name;
        const QString text =
            handed ? QStringLiteral("%1: the VST3 says it can read the VST2's sound, so the project's sound was handed "
                                    "to it - listen to check it")
                         .arg(who)
                   : QStringLiteral("%1: the VST3 opens with its default sound (it cannot be given the VST2's saved "
                                    "sound) - load the preset again")
                         .arg(who);
        // Several instances of one plug-in give the same text, which is noted once.
        if (!loadNotes.contains(text))
            loadNotes << text;
    }
    // Queued, not applied here, with the same 40 seconds the overlay allows. The pending count
    // this raises is what the overlay shows as "Restoring presets".
    if (!state.isEmpty())
        pluginController()->queuePendingState(id, state, QDateTime::currentMSecsSinceEpoch() + 40000);

    if (id > 0 && record.mainThreadOnly)
        engine::setPluginOnMainAudioThread(id, true);
    applyPluginRouting(id, record.sidechainSource, record.outputRoutes);
    // An id of 0 counts as loaded for the caller but gets none of these settings.
    if (id > 0) {
        // A mix from 0.9995 up counts as fully wet and is not sent: 0.9997 is skipped, 0.5 is set.
        if (record.insertMix < 0.9995)
            engine::setPluginMix(id, float(record.insertMix));
        if (!(record.outputTrim == 1.0))
            engine::setPluginGain(id, float(record.outputTrim));
        if (!record.midiFx.isEmpty())
            midiFxChains.insert(id, record.midiFx);
        if (!record.articulations.items.isEmpty())
            articulationMaps.insert(id, record.articulations);
    }
    applyPluginPitchSettings(id, record);
    return id;
}

// ---- progress and the overlay ------------------------------------------------

void MainWindow::showPluginLoadProgress(int index, int total, const QString& name)
{
    if (total < 1)
        return;
    // The overlay takes over showing progress, so the indicator's card is hidden to avoid two
    // displays at once.
    if (isVisible()) {
        if (projectopen::Indicator* indicator = projectopen::Indicator::current()) {
            indicator->setSuppressed(true);
            if (QWidget* card = indicator->card())
                card->hide();
        }
    }
    // Plug-ins fill the part from 0.35 towards 0.95. With four of them the first starts at 0.35
    // and the last at 0.35 + 0.6 * 3 / 4 = 0.80.
    projectopen::setProgress(QStringLiteral("Loading %1 (%2 of %3)").arg(name).arg(index + 1).arg(total),
                             0.35 + 0.6 * double(index) / double(total));
    if (renderProgressMode) {
        const QByteArray line = renderLoadLine(index, total, name);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        // Flushed per line, because output to a pipe is buffered and a reader would otherwise see
        // the progress late.
        std::fflush(stdout);
    }
    ProjectLoadOverlay* overlay = projectLoadOverlay();
    const int shown = std::max(total, 1);
    if (overlay->isHidden())
        overlay->begin(shown);
    overlay->setText(name);
    overlay->setProgress(index, shown);
    // Painted at once: in the synchronous restore the loads block the event loop, so an ordinary
    // update would not show until the end.
    overlay->repaint();
}

// One look at what is still pending; it closes the overlay when all is done or the deadline has
// passed. Outside a wait it does nothing.
void MainWindow::tickProjectLoadOverlay()
{
    if (!overlayWaiting || !m_loadOverlay)
        return;
    int ready = 0;
    for (std::int32_t id : overlayPendingIds) {
        // A faulted plug-in counts as ready, since it will not appear any more and would hold the
        // overlay until the deadline.
        if (engine::pluginExists(id) || engine::pluginFaulted(id))
            ++ready;
    }
    const int queued = m_pluginController ? m_pluginController->pendingStateCount() : 0;
    // Shows plug-ins while there are ids to wait for, or when no presets were queued at the start.
    // Otherwise it shows presets: 5 at the start and 2 still queued is 3 of 5.
    if (!overlayPendingIds.isEmpty() || presetsAtStart < 1) {
        m_loadOverlay->setText(queued >= 1 ? QStringLiteral("Restoring presets") : QString());
        m_loadOverlay->setProgress(ready, std::max(int(overlayPendingIds.size()), 1));
    } else {
        m_loadOverlay->setText(QStringLiteral("Restoring presets"));
        m_loadOverlay->setProgress(presetsAtStart - queued, std::max(presetsAtStart, 1));
    }
    centerInParent(m_loadOverlay);
    m_loadOverlay->repaint();
    const bool allReady = ready == overlayPendingIds.size() &&
                          (!m_pluginController || m_pluginController->hasNoPendingStates());
    // The deadline ends only the display; presets still queued are not removed here.
    if (allReady || QDateTime::currentMSecsSinceEpoch() > overlayDeadlineMs) {
        overlayWaiting = false;
        presetsAtStart = 0;
        overlayPendingIds.clear();
        m_loadOverlay->hide();
    }
}

// ---- after the restore --------------------------------------------------------

namespace {

/** The library sync of every pattern, each from its first clip, as syncPatternToLibrary
    does it one pattern at a time, in one pass: the clips linked to each pattern are
    found once, and what every sync repaints or re-derives is done once at the end. */
void syncAllPatternsToLibrary(MainWindow& w)
{
    using morvellan::ClipData;
    QHash<QString, QList<ClipData*>> linked;
    // The first clip of each pattern in timeline order. The hash keeps no order, so this list
    // decides both the source clip and the order of the syncs.
    QList<ClipData*> firsts;
    for (ClipData* clip : std::as_const(w.timeline->clips)) {
        if (!clip || clip->kind != QLatin1String("pattern") || clip->patternId.isEmpty())
            continue;
        QList<ClipData*>& list = linked[clip->patternId];
        if (list.isEmpty())
            firsts.append(clip);
        list.append(clip);
    }
    if (firsts.isEmpty())
        return;
    QHash<QString, QList<ClipData*>> detached;
    for (ClipData* clip : w.detachedPatternClipList())
        if (clip && !clip->patternId.isEmpty())
            detached[clip->patternId].append(clip);
    const bool notesHook = (Scripts::switches().hookMask & (1u << Scripts::NotesChanged)) != 0;
    bool lengthChanged = false;
    QList<ClipData*> waking;
    for (ClipData* clip : std::as_const(firsts)) {
        const QString id = clip->patternId;
        ++w.editRevisions[0];
        ++w.editRevisions[1];
        const patternsync::Outcome out = patternsync::syncLinkedPattern(*clip, w.patterns, linked.value(id),
                                                                        detached.value(id));
        diag::patternLog(out.logLine);
        // Stored after the sync, which works on the same pattern entry, so the library receives
        // the synced content.
        w.patternLibrary[id] = morvellan::patternStateFromInfo(id, w.patterns[id]);
        lengthChanged = lengthChanged || out.lengthChanged;
        const QList<ClipData*>& clips = linked[id];
        // One clip still muted until its instrument arrives is enough to note the pattern.
        // Unmuting waits until every pattern is synced and its hashes are renewed.
        if (std::any_of(clips.begin(), clips.end(), [](const ClipData* c) { return c->mutedUntilInstrument; }))
            waking.append(clip);
        w.shareGroupSound(*clip);
        w.updatePatternHashes(id);
        if (notesHook)
            w.extensionHookState.changedPatterns.insert(id);
    }
    w.markStaleBounces(QString());
    if (lengthChanged) {
        w.timeline->refreshPatternClips();
        w.refreshZoomLimits();
    }
    for (ClipItem* item : w.timeline->clipItems())
        if (item && item->clip && item->clip->kind == QLatin1String("pattern") && linked.contains(item->clip->patternId))
            item->update();
    if (w.leftSidebar && w.leftSidebar->patternList)
        w.leftSidebar->patternList->viewport()->update();
    for (ClipData* clip : std::as_const(waking))
        w.unmuteSoundedPlacements(*clip);
    // With the update guard set, the step sequencer and the pattern colours are left alone; data
    // and clips are done by now.
    if (w.updateGuard)
        return;
    const ClipData* active = patternclips::activeClip(w);
    if (active && linked.contains(active->patternId)) {
        stepseqwin::followPattern(w);
        w.refreshPatternColors();
    }
}

} // namespace


// Replaces plug-in ids in clips, patterns, notes and controller points through pluginIdMap, then
// syncs the library and publishes the sequencer's snapshot. Run it once per map: a second run
// would look up ids that are already new.
void MainWindow::remapPluginIds(bool pendingOnly)
{
    if (!pluginIdMap || pluginIdMap->isEmpty() || !timeline)
        return;
    const QMap<std::int32_t, std::int32_t>& map = *pluginIdMap;
    auto inScope = [pendingOnly](std::int32_t x) {
        return x > 0 && (!pendingOnly || (x >= kPendingFirst && x <= kPendingLast));
    };
    // An id in scope without an entry becomes 0, so it cannot hit an unrelated plug-in that now
    // has that number. Ids outside the scope stay as they are.
    auto remap = [&](std::int32_t x) { return inScope(x) ? map.value(x, 0) : x; };

    for (morvellan::ClipData* clip : timeline->clips) {
        if (!clip)
            continue;
        clip->pluginId = remap(clip->pluginId);
        // A clip without a plug-in takes its pattern's. The pattern still has its old id here, so
        // this loop has to run before the one over patterns. With a map of 3 to 7 and 7 to 3, the
        // other order would turn the pattern's 3 into 7 and give the clip 3 again.
        if (clip->pluginId <= 0 && clip->kind == QLatin1String("pattern") && !clip->patternId.isEmpty()) {
            const auto it = patterns.find(clip->patternId);
            if (it != patterns.end())
                clip->pluginId = remap(it->second.pluginId);
        }
        for (morvellan::Note& n : clip->midiNotes)
            n.pluginId = remap(n.pluginId);
        for (morvellan::MidiCcPoint& e : clip->midiEvents)
            e.pluginId = remap(e.pluginId);
    }
    for (auto& [key, pattern] : patterns) {
        pattern.pluginId = remap(pattern.pluginId);
        for (morvellan::Note& n : pattern.notes)
            n.pluginId = remap(n.pluginId);
        for (morvellan::MidiCcPoint& e : pattern.controllerPoints)
            e.pluginId = remap(e.pluginId);
    }
    // Only after both loops, since the sync copies between clips, patterns and library and would
    // spread old ids. The snapshot follows last for the same reason.
    syncAllPatternsToLibrary(*this);
    publishSequencerSnapshot();
}

void MainWindow::adoptPlugin(std::int32_t id)
{
    // Each id is listed once, however often it is adopted, and ids of 0 or less are ignored.
    if (id > 0 && !adoptedPluginIds.contains(id))
        adoptedPluginIds.append(id);
}
