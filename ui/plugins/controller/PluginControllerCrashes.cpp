// The watch over live instances (missing data, silence, unreadable states,
// refusals to switch on, faults in and out of process) and the report of a
// plug-in that crashed while it loaded.

#include "ui/plugins/controller/PluginController.h"

#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "plugins/load/CrashKeys.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/router/InstanceFacts.h"
#include "plugins/scan/CompanionData.h"
#include "plugins/vst3/PluginFaults.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <cstdio>
#include <mutex>

namespace {

/** What the user is told when the plug-in's data files are not where it looks; empty when nothing is missing. */
QString pluginDataProblem(const QString& path, const QString& name)
{
    return pluginscan::missingCompanionDataText(path, name);
}

// Remembers which plug-in files passed the data check. The stored strings are empty; the presence
// of a key is the whole answer.
struct DataCheckCache
{
    std::mutex mutex;
    QHash<QString, QString> results;
};

DataCheckCache& dataCheckCache()
{
    // Never destroyed: a check finishing during shut-down still finds it.
    static DataCheckCache* cache = new DataCheckCache;
    return *cache;
}

// Same rule as the crash guard's matching, but for a plug-in known by path alone, so the hash is
// built with empty uid and auId. An entry hashed with either of those will generally not match
// here.
bool matchesPath(const CrashGuard::Suspect& s, const QString& path)
{
    if (s.hash.isEmpty())
        return !path.isEmpty() && QFileInfo(path).fileName().compare(s.module, Qt::CaseInsensitive) == 0;
    return s.hash == crashHash(crash::pluginKey(path, QString(), QString()));
}

} // namespace

// Returns the text to show, or an empty string when nothing is missing or the path is empty.
// Successes are cached under path, size and modification time, so replacing the plug-in file makes
// a new key and a new check.
QString checkPluginDataCached(const QString& rawPath, const QString& name)
{
    // Anything after the first tab is not part of the file path and would make the lookup miss the
    // file.
    const QString path = rawPath.section(QLatin1Char('\t'), 0, 0);
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                        QString::number(info.lastModified().toMSecsSinceEpoch());
    DataCheckCache& cache = dataCheckCache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.results.contains(key))
            return {};
    }
    // Runs outside the lock so a slow look at the disk does not hold up other checks. Two callers
    // may at worst do the same check twice and insert the same key.
    const QString result = pluginDataProblem(path, name);
    // A problem is not cached, so once the user puts the data in place the next check notices it
    // without a restart.
    if (result.isEmpty()) {
        std::lock_guard<std::mutex> lock(cache.mutex);
        cache.results.insert(key, QString());
    }
    return result;
}

// Names a fault code for the crashed page. Unknown codes share one general word, and
// showCaughtLoadCrash prints the number beside it so they can still be told apart.
QString exceptionNameForCode(std::uint32_t code)
{
    switch (code) {
    case 0xC0000005u: return QStringLiteral("Access violation");
    case 0xC00000FDu: return QStringLiteral("Stack overflow");
    case 0xC0000094u: return QStringLiteral("Integer divide by zero");
    case 0xC000001Du: return QStringLiteral("Illegal instruction");
    case 0xE06D7363u: return QStringLiteral("Unhandled C++ exception");
    case 0x80000003u: return QStringLiteral("Breakpoint");
    case 0xE0AB0001u: return QStringLiteral("abort() called");
    default: return QStringLiteral("Exception");
    }
}

// Records a crash the program survived, so that a later add can be questioned. The entry is given
// a file name and no hash, which is why the matching functions have a file name branch. The
// operation is a short word such as "load" or "audio" that goes into the fault description.
void recordCaughtCrash(const QString& path, const QString& op, const QString& name)
{
    if (path.isEmpty())
        return;
    CrashGuard::Suspect entry;
    entry.module = QFileInfo(path).fileName();
    entry.name = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
    entry.format = crash::pluginFormat(path, QString(), QString());
    entry.operation = op;
    entry.kind = QStringLiteral("caught");
    entry.time = QDateTime::currentMSecsSinceEpoch();
    CrashGuard::addSuspect(entry);
    blackbox::noteText("crash guard: caught " + crash::describePluginFault(entry).toStdString());
}

// Prefers the name given to the instance, then the listed one, and last a number, so id 7 with
// neither reads "Plugin 7".
QString PluginController::crashDisplayName(std::int32_t id, const QString& listed) const
{
    const QString given = pluginui::instanceNames().value(id);
    if (!given.isEmpty())
        return given;
    if (!listed.isEmpty())
        return listed;
    return QStringLiteral("Plugin %1").arg(id);
}

// Meant to be called repeatedly. Each pass compares the engine's current state with the report
// sets and speaks up only on a change, so a condition that lasts is told once and not at every
// poll. Ids that are no longer live are dropped first, then come the checks on new instances,
// silence, failed state reads, refusals and faults.
void PluginController::pollPluginCrashes()
{
    const QList<QPair<std::int32_t, QString>> list = live();
    QSet<std::int32_t> liveIds;
    for (const auto& e : list)
        liveIds.insert(e.first);
    // Every report set follows the live ids: a reused id is reported afresh.
    auto prune = [&liveIds](QSet<std::int32_t>& set) {
        // erase() returns the following iterator, so the loop must not advance by itself after a
        // removal.
        for (auto it = set.begin(); it != set.end();)
            it = liveIds.contains(*it) ? std::next(it) : set.erase(it);
    };
    prune(seenIds);
    prune(swallowReported);
    prune(stateFailReported);
    prune(refusedReported);
    for (auto it = dataMissingById.begin(); it != dataMissingById.end();)
        it = liveIds.contains(it.key()) ? std::next(it) : dataMissingById.erase(it);

    // First-sight work for each instance. An id joins seenIds only at the end, so the early exits
    // leave it to be looked at again on the next poll.
    for (const auto& [id, listed] : list) {
        if (seenIds.contains(id))
            continue;
        const QString path = modulePath(id);
        // No module path yet means nothing to check; the id stays unseen and is retried.
        if (path.isEmpty())
            continue;
        if (!decentNoticeShown && QFileInfo(path).fileName().compare(QLatin1String("DecentSampler.vst3"),
                                                                      Qt::CaseInsensitive) == 0 &&
            engine::isOutOfProcessPlugin(id) && !faulted(id)) {
            // The notice waits until the engine reports the instance as existing. Leaving here
            // without marking it seen postpones the data check along with the notice.
            if (!engine::pluginExists(id))
                continue;
            decentNoticeShown = true;
            emit toastRequested(tr("Decent Sampler VST3 is running in a separate process to keep Morvellan "
                                   "responsive if the plug-in stalls."),
                                8000);
        }
        seenIds.insert(id);
        // In-house plug-ins are skipped, so no data check is started for them.
        if (!engine::isInHousePluginId(id))
            startDataCheck(id, path, listed);
    }

    // Gathered first so that several silent plug-ins found in one pass are sent in a single
    // signal.
    QList<int> swallowing;
    for (const auto& e : list)
        if (engine::pluginSwallowsAudio(e.first) && !swallowReported.contains(e.first)) {
            swallowReported.insert(e.first);
            swallowing.append(e.first);
        }
    if (!swallowing.isEmpty())
        emit pluginsSwallowAudio(swallowing);

    for (const auto& [id, listedName] : list) {
        const QString shown = crashDisplayName(id, listedName);
        // Reported once for as long as the id is live, since this set is cleared by the pruning
        // above and not when the engine's answer changes.
        if (engine::stateCaptureFaulted(id) && !stateFailReported.contains(id)) {
            stateFailReported.insert(id);
            emit statusMessage(QStringLiteral("%1 could not give Morvellan its current sound - the project holds the "
                                              "sound it was loaded with")
                                   .arg(shown));
            emit toastRequested(
                QStringLiteral("%1 failed while Morvellan was reading its current sound, so the project keeps the "
                               "sound it had when it was loaded. Changes made in its window since then are NOT saved "
                               "- save them as a preset from the plugin's own menu. It keeps playing.")
                    .arg(shown),
                15000);
        }
        if (engine::pluginRefusedActivation(id)) {
            if (!refusedReported.contains(id)) {
                refusedReported.insert(id);
                blackbox::note("plugin refused to switch on: %s", shown.toUtf8().constData());
                emit statusMessage(QStringLiteral("%1 loaded but would not switch on, so it makes no sound").arg(shown));
                emit toastRequested(QStringLiteral("%1 loaded but refused to switch on, so it makes no sound. Try "
                                                   "removing it and adding it again, or load it in a separate process "
                                                   "from its right-click menu.")
                                        .arg(shown),
                                    15000);
            }
        } else {
            // Forgets the refusal once the plug-in switches on, so a later refusal of the same
            // instance is reported again.
            refusedReported.remove(id);
        }
        if (!faulted(id)) {
            // A live instance that is no longer faulted, for example after a reload, becomes
            // reportable again. Without this its next crash would pass unnoticed.
            faultReported.remove(id);
            continue;
        }
        if (faultReported.contains(id))
            continue;
        faultReported.insert(id);
        // The listed name goes into the crash record and some status lines, while the shown name,
        // which may be one given to the instance, goes into the notices.
        const QString listed = listedName.isEmpty() ? QStringLiteral("Plugin %1").arg(id) : listedName;
        const qint64 t = now();
        // Quarantined means the fault happened inside this process and the plug-in was disabled;
        // any other fault is treated as a crash of a separate host process, which can be reloaded.
        if (engine::isQuarantined(id)) {
            // Crashes close together share one notice, and each one restarts the 20 second span.
            // Crashes at 0, 15 and 30 seconds are listed together, because every gap is 15
            // seconds; one at 55 seconds comes after 25 and starts a new list.
            if (t - lastInProcessCrashMs > 20000)
                inProcessCrashNames.clear();
            lastInProcessCrashMs = t;
            inProcessCrashNames.append(shown);
            QString phrase;
            QString word;
            // The phrase is for the user and the word is stored as the operation. Phases 1 and 3
            // differ in phrase but share "audio", and any unlisted phase is reported as loading
            // the saved sound.
            switch (engine::faultPhase(id)) {
            case 1: phrase = QStringLiteral("while making sound"); word = QStringLiteral("audio"); break;
            case 2: phrase = QStringLiteral("while opening its window"); word = QStringLiteral("window"); break;
            case 3: phrase = QStringLiteral("while it was running"); word = QStringLiteral("audio"); break;
            default: phrase = QStringLiteral("while loading its saved sound"); word = QStringLiteral("sound"); break;
            }
            // Does nothing when the instance has no module path, yet the messages below still
            // appear.
            recordCaughtCrash(modulePath(id), word, listed);
            emit statusMessage(QStringLiteral("Plugin crashed %1 and was disabled: %2").arg(phrase, shown));
            const bool one = inProcessCrashNames.size() == 1;
            emit toastRequested(
                QStringLiteral("%1 crashed %2, so Morvellan disabled %3 and kept the rest of the project open. %4 saved "
                               "sound is kept and will be written back when you save. Restart Morvellan before using "
                               "%5 again, or load %5 in a separate process.")
                    .arg(inProcessCrashNames.join(QStringLiteral(", ")), phrase,
                         one ? QStringLiteral("it") : QStringLiteral("them"),
                         one ? QStringLiteral("Its") : QStringLiteral("Their"),
                         one ? QStringLiteral("it") : QStringLiteral("them")),
                12000);
        } else {
            emit statusMessage(QStringLiteral("Plugin crashed in its own process, Morvellan is fine: %1").arg(listed));
            // Same 20 second grouping as above, with its own list and clock, so the two kinds of
            // crash never mix. Ids and names are cleared and appended together because the reload
            // pairs them by position.
            if (t - lastOopCrashMs > 20000) {
                oopCrashNames.clear();
                oopCrashIds.clear();
            }
            lastOopCrashMs = t;
            oopCrashNames.append(shown);
            oopCrashIds.append(id);
            // The button gets its own copies, since the member lists change with the next crash or
            // reload while the notice is still up.
            const QList<std::int32_t> ids = oopCrashIds;
            const QStringList names = oopCrashNames;
            // The notice may outlive the controller; the guarded pointer turns a late click into
            // nothing.
            QPointer<PluginController> self(this);
            const QString label = names.size() == 1 ? QStringLiteral("Reload it") : QStringLiteral("Reload them");
            if (host)
                host->showTopStatus(QStringLiteral("%1 crashed in its own process. Morvellan is fine.")
                                        .arg(names.join(QStringLiteral(", "))),
                                    label,
                                    [self, ids, names] {
                                        if (self)
                                            self->reloadCrashedInstances(ids, names);
                                    },
                                    20000);
        }
    }
}

// Runs from the button of the crash notice, possibly well after the crash, so each id is checked
// again before it is touched.
void PluginController::reloadCrashedInstances(const QList<std::int32_t>& ids, const QStringList& names)
{
    for (int i = 0; i < ids.size(); ++i) {
        const std::int32_t id = ids[i];
        // A names list shorter than the ids gives an empty name in the message rather than a read
        // past the end.
        const QString name = i < names.size() ? names[i] : QString();
        // Skips an instance that is no longer faulted, so one that already recovered is not
        // restarted.
        if (!faulted(id))
            continue;
        if (engine::reloadOutOfProcessPlugin(id)) {
            // Lets a new crash of the reloaded instance be reported. On failure the id stays
            // marked, so the polling does not announce the same crash again.
            faultReported.remove(id);
            emit statusMessage(QStringLiteral("Plugin reloaded: %1").arg(name));
        } else {
            emit statusMessage(QStringLiteral("Plugin reload failed: %1").arg(name));
        }
    }
    oopCrashNames.clear();
    oopCrashIds.clear();
}

// Notes the problem for this id every time, but shows the message once per plug-in file, so ten
// instances of one plug-in give ten log lines and one toast.
void PluginController::reportMissingPluginData(std::int32_t id, const QString& path, const QString& message)
{
    dataMissingById.insert(id, message);
    blackbox::note("plugin data missing: %s", path.toUtf8().constData());
    std::fprintf(stderr, "Morvellan: %s\n", message.toUtf8().constData());
    // Brings different spellings of one path to a single key: the part after a tab is dropped,
    // separators and dots are normalised and case is folded, so on Windows "C:\VST\A.vst3" becomes
    // "c:/vst/a.vst3".
    const QString key = QDir::cleanPath(QDir::fromNativeSeparators(path.section(QLatin1Char('\t'), 0, 0))).toLower();
    if (dataMissingShown.contains(key))
        return;
    dataMissingShown.insert(key);
    // The status bar gets the part before the first colon, or the whole message if it has none.
    emit statusMessage(message.section(QLatin1Char(':'), 0, 0));
    emit toastRequested(message, 20000);
}

// Records the crash, then reports it in the plug-in's own tab when possible and as a toast
// otherwise. A negative placeholderId stands for a tab opened before the instance exists; with any
// other id no tab is used or closed here.
void PluginController::showCaughtLoadCrash(const QString& path, int placeholderId, int trackIndex)
{
    emit loadingOverlayDismissed();
    failedPluginPaths.insert(path);
    const QString base = QFileInfo(path).completeBaseName();
    recordCaughtCrash(path, QStringLiteral("load"), base);
    emit statusMessage(QStringLiteral("%1 crashed while loading; Morvellan kept running").arg(base));
    const bool isVst3 = crash::pluginFormat(path, QString(), QString()) == QLatin1String("vst3");
    PluginContainerWindow* window = containerWindowFor(placeholderId);
    const std::uint32_t code = lastLoadFaultCode();
    // A code of 0 means there is nothing to detail. Otherwise the number is padded to eight
    // digits: 0xC0000005 in A.vst3 reads "Access violation (0xC0000005) in A.vst3".
    const QString detail = code == 0 ? QString()
                                     : QStringLiteral("%1 (0x%2) in %3")
                                           .arg(exceptionNameForCode(code),
                                                QString::number(code, 16).rightJustified(8, QLatin1Char('0')).toUpper(),
                                                QFileInfo(path).fileName());
    if (window && placeholderId < 0) {
        QPointer<PluginController> self(this);
        // Finds the window again by id when it runs, because the tab may have been closed or moved
        // between showing the page and the click.
        auto close = [self, placeholderId] {
            if (!self)
                return;
            if (PluginContainerWindow* w = self->containerWindowFor(placeholderId))
                w->closeTabForPlugin(placeholderId);
        };
        // Retries the load in a separate process. The setting has to be stored before loadPlugin
        // runs, or the plug-in would be loaded the same way again.
        auto separate = [self, path, trackIndex, base, close] {
            if (!self)
                return;
            readycopy::setIsolatedHost(path, true);
            // Takes out the record made above, as the user has already chosen what to do about
            // this crash. The list is written back only if something was removed.
            QList<CrashGuard::Suspect> list = CrashGuard::loadSuspects();
            const qsizetype before = list.size();
            list.removeIf([&path](const CrashGuard::Suspect& s) { return matchesPath(s, path); });
            if (list.size() != before)
                CrashGuard::saveSuspects(list);
            close();
            emit self->statusMessage(QStringLiteral("Loading %1 in a separate process").arg(base));
            // Deferred to the event loop so that this callback and the closing of its tab have
            // finished before the new load begins.
            QTimer::singleShot(0, self.data(), [self, path, trackIndex] {
                if (self)
                    self->loadPlugin(path, trackIndex, QString());
            });
        };
        // True means the page now carries the report, so the tab must stay open and the toast is
        // skipped.
        if (window->showCrashedPage(placeholderId, detail, isVst3, separate, close))
            return;
    }
    emit toastRequested(
        QStringLiteral("%1 crashed while it was loading, and Morvellan caught it and kept running.").arg(base), 12000);
    // No page was shown, so the placeholder tab has no further use and would otherwise stay
    // behind.
    if (placeholderId < 0 && window)
        window->closeTabForPlugin(placeholderId);
}
