/*
 * Follows plug-in instances from load to live and keeps the recent list, format labels and
 * data-file checks that go with them. A 50 ms timer drives the work: each tick applies at most one
 * saved state, settles loads that came up, faulted or ran out of time, and refreshes editors and
 * lists. Crashes are polled from the same timer at a slower pace. Data-file checks run on one
 * worker thread, which shares only the mutex-guarded queue and posts its findings back through the
 * event loop. Where a replacement function is set, it is used instead of the engine or the system
 * clock.
 */
#include "ui/plugins/controller/PluginController.h"

#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "engine/tuning/Tuning.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/load/CrashKeys.h"
#include "plugins/router/InstanceFacts.h"
#include "plugins/router/ProjectLoads.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"
#include "services/crash/PluginScope.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

void recordCaughtPluginFault(const QString& path, const QString& operation, const QString& displayName)
{
    CrashGuard::Suspect s;
    s.module = QFileInfo(path).fileName();
    s.name = displayName;
    s.format = crash::pluginFormat(path, QString(), QString());
    s.operation = operation;
    s.kind = QStringLiteral("caught");
    s.time = QDateTime::currentMSecsSinceEpoch();
    CrashGuard::addSuspect(s);
    blackbox::noteText(QStringLiteral("crash guard: caught %1").arg(s.module).toStdString());
}

// The prefix takes 5 characters, which leaves 32 for the class id; whether those are hex digits
// isn't checked.
bool isVst3ClassUid(const QString& uid)
{
    return uid.size() == 37 && uid.startsWith(QLatin1String("vst3:"));
}

// The uid wins over the path, so a plug-in that moves keeps its entry. Paths are normalised: on
// Windows "C:\Plugins\Foo.dll" becomes "path:c:/plugins/foo.dll". With neither, the key is empty
// and rememberRecentPlugin ignores it.
QString recentPluginKey(const QString& path, const QString& uid)
{
    if (!uid.isEmpty())
        return QStringLiteral("id:") + uid;
    if (path.isEmpty())
        return {};
    return QStringLiteral("path:") + QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower();
}

// The settings are read on the first call only; after that this list is the working copy, and
// rememberRecentPlugin writes it back.
QStringList& recentPluginIds()
{
    static QStringList list = [] {
        QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        return settings.value(QStringLiteral("plugins/recent")).toStringList();
    }();
    return list;
}

// Newest first, each key once, at most 24. Using a listed key again moves it to the front.
void rememberRecentPlugin(const QString& key)
{
    if (key.isEmpty())
        return;
    QStringList& list = recentPluginIds();
    list.removeAll(key);
    list.prepend(key);
    while (list.size() > 24)
        list.removeLast();
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    settings.setValue(QStringLiteral("plugins/recent"), list);
}

// The first match wins. The bridged format has to be looked at before the VST2 answer, because an
// id in the VST2 host's range can stand for a bridged VST3 (3).
QString pluginui::formatLabelForInstance(std::int32_t id)
{
    if (engine::isInHousePluginId(id))
        return QStringLiteral("Morvellan");
    if (engine::isClapPluginId(id))
        return QStringLiteral("CLAP");
    if (engine::isReservedPluginId(id))
        return QStringLiteral("AU");
    const int bridged = engine::bridgedPluginFormat(id);
    if (bridged == 4)
        return QStringLiteral("CLAP");
    if (!engine::isVst2HostPluginId(id) || bridged == 3)
        return QStringLiteral("VST3");
    return QStringLiteral("VST2");
}

// One worker for the data-file checks of new instances; the controller's
// destructor stops it after the check under way (queued ones are dropped).
struct PluginDataCheckQueue
{
    struct Job
    {
        std::int32_t id;
        QString path;
        QString name;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool stopping = false;
    bool busy = false;
    std::thread worker;
    QPointer<PluginController> owner;

    // The mutex guards jobs, stopping and busy, and is released during the check so that new jobs
    // can be queued meanwhile. busy is set under the same lock that takes the job out; otherwise
    // waitForDataChecks could find an empty queue while a check is still running.
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !jobs.empty(); });
            if (stopping)
                break;
            Job job = jobs.front();
            jobs.pop_front();
            busy = true;
            lock.unlock();
            const QString message = checkPluginDataCached(job.path, job.name);
            if (!message.isEmpty()) {
                QPointer<PluginController> weak = owner;
                // Runs later on the application's thread, where the controller may be gone by
                // then, hence the guarded pointer.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [weak, job, message] {
                        if (weak)
                            weak->reportMissingPluginData(job.id, job.path, message);
                    },
                    Qt::QueuedConnection);
            }
            lock.lock();
            busy = false;
            if (jobs.empty())
                idle.notify_all();
        }
        busy = false;
        idle.notify_all();
    }
};

PluginController::PluginController(QObject* parent)
    : QObject(parent)
    , m_checks(std::make_shared<PluginDataCheckQueue>())
    , m_alive(std::make_shared<bool>(true))
{
    m_checks->owner = this;
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        periodicUpdate();
        // Polls on the first tick at least 500 ms after the last poll.
        if (now() - lastCrashPollMs >= 500) {
            lastCrashPollMs = now();
            pollPluginCrashes();
        }
    });
    m_timer.start();
}

// stopping is set under the lock so that the worker can't miss it between its test and its wait.
// The join then waits for a check under way, so destruction can take as long as that check.
PluginController::~PluginController()
{
    *m_alive = false;
    pendingStates.clear();
    pendingLoads.clear();
    {
        std::lock_guard<std::mutex> lock(m_checks->mutex);
        m_checks->stopping = true;
        m_checks->jobs.clear();
    }
    m_checks->wake.notify_all();
    if (m_checks->worker.joinable())
        m_checks->worker.join();
}

// The thread starts with the first job. Its raw queue pointer stays valid because the destructor
// joins the thread before m_checks is released.
void PluginController::startDataCheck(std::int32_t id, const QString& path, const QString& listed)
{
    std::lock_guard<std::mutex> lock(m_checks->mutex);
    if (m_checks->stopping)
        return;
    m_checks->jobs.push_back({id, path, listed});
    if (!m_checks->worker.joinable()) {
        PluginDataCheckQueue* q = m_checks.get();
        m_checks->worker = std::thread([q] { q->run(); });
    }
    m_checks->wake.notify_one();
}

// True once no check is queued or running, at once if there was none; false on timeout. The
// findings are posted events, so they may still be undelivered when this returns.
bool PluginController::waitForDataChecks(int milliseconds)
{
    std::unique_lock<std::mutex> lock(m_checks->mutex);
    return m_checks->idle.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                   [this] { return m_checks->jobs.empty() && !m_checks->busy; });
}

// Deadlines passed to queuePendingState must be on this clock's time base, because they are
// compared with it.
qint64 PluginController::now() const
{
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

// The host's view is fetched anew on each call; the result is null without a host or a view.
PluginMixerAccess* PluginController::mixer()
{
    if (mixerAccess)
        return mixerAccess();
    m_mixerAccess.view = host ? host->mixerView() : nullptr;
    return m_mixerAccess.view ? &m_mixerAccess : nullptr;
}

QString PluginController::modulePath(std::int32_t id) const
{
    if (modulePathOf)
        return modulePathOf(id);
    return QString::fromStdString(engine::pluginModulePath(id));
}

bool PluginController::faulted(std::int32_t id) const
{
    return faultQuery ? faultQuery(id) : engine::pluginFaulted(id);
}

QList<QPair<std::int32_t, QString>> PluginController::live() const
{
    return livePlugins ? livePlugins() : listEnginePlugins();
}

// The module path is stored now so that applyNextPendingState can tell whether the id has since
// passed to another plug-in.
void PluginController::queuePendingState(std::int32_t id, const QByteArray& state, qint64 deadlineMs)
{
    if (id <= 0 || state.isEmpty())
        return;
    // Only the newest state of an instance is kept: an older one applied later would win.
    for (qsizetype i = pendingStates.size() - 1; i >= 0; --i)
        if (pendingStates[i].pluginId == id)
            pendingStates.removeAt(i);
    pendingStates.append({id, state, deadlineMs, modulePath(id)});
}

// Applies one state per call at most. The scan goes from newest to oldest and stops at the first
// ready instance; those passed on the way are dropped if faulted or past their deadline. Removing
// them shifts only higher indexes, so `chosen` stays right. Readiness is tested first, so a state
// whose instance is up is applied even after its deadline.
void PluginController::applyNextPendingState()
{
    if (pendingStates.isEmpty())
        return;
    const qint64 t = now();
    qsizetype chosen = -1;
    for (qsizetype i = pendingStates.size() - 1; i >= 0; --i) {
        const PendingState& p = pendingStates[i];
        const bool ready = instanceReady ? instanceReady(p.pluginId) : engine::pluginExists(p.pluginId);
        if (ready) {
            chosen = i;
            break;
        }
        if (faulted(p.pluginId) || p.deadlineMs < t)
            pendingStates.removeAt(i);
    }
    if (chosen < 0)
        return;
    const PendingState entry = pendingStates[chosen];
    const std::int32_t id = entry.pluginId;
    const QString path = modulePath(id);
    // A state belongs to the plug-in it was saved from; a reused id may now hold another.
    if (!entry.identity.isEmpty() && !path.isEmpty() && entry.identity != path) {
        pendingStates.removeAt(chosen);
        return;
    }
    QString name = pluginui::instanceNames().value(id);
    if (name.isEmpty())
        name = QFileInfo(path).completeBaseName();
    bool taken = false;
    {
        blackbox::PluginScope scope(QStringLiteral("sound"), path,
                                    QString::fromStdString(engine::inHouseDescriptorId(id)), QString(), name);
        if (applyState)
            taken = applyState(id, entry.state);
        else
            taken = engine::applyPluginState(id, reinterpret_cast<const std::uint8_t*>(entry.state.constData()),
                                             std::int32_t(entry.state.size()));
    }
    // A fault during the call is reported by polling now instead of at the next 500 ms mark, and
    // the default-patch message is skipped.
    if (!taken && faulted(id)) {
        pendingStates.removeAt(chosen);
        pollPluginCrashes();
        return;
    }
    if (!applyState)
        engine::retunePlugin(id);
    // Until a read succeeds, the state it took is the one it has.
    if (taken)
        lastKnownPluginStates.insert(id, {path + QLatin1Char('|'), entry.state});
    // A refused state isn't retried; the entry goes either way.
    if (!taken) {
        if (name.isEmpty())
            name = QStringLiteral("Plugin %1").arg(id);
        emit statusMessage(QStringLiteral("Saved preset could not be restored: %1 is on its default patch").arg(name));
    }
    pendingStates.removeAt(chosen);
}

// Goes on as long as a pass shortens the list, be it by applying or by dropping. Instances that
// aren't ready are left for later ticks, and the 4096 limit bounds the loop if states keep being
// queued.
void PluginController::applyPendingStates()
{
    for (int guard = 0; guard < 4096 && !pendingStates.isEmpty(); ++guard) {
        const int before = int(pendingStates.size());
        applyNextPendingState();
        if (int(pendingStates.size()) == before)
            break;
    }
}

// The failure marks are cleared before the signal and the editor, so that receivers find the
// instance live. The caller takes the id out of its own list.
void PluginController::finishPendingLoad(std::int32_t id, const QString& path)
{
    // A load that came up after its deadline was reported failed; it is live now.
    crashedIds.remove(id);
    faultReported.remove(id);
    failedPluginPaths.remove(path);
    emit instrumentInstantiated(id, path);
    openPluginEditor(id, path);
}

void PluginController::periodicUpdate()
{
    applyNextPendingState();
    revealReadyEditors();
    refitStretchedEditors();
    emit projectLoadOverlayTick();
    if (!pendingLoads.isEmpty()) {
        const qint64 t = now();
        // Ids are collected and removed after the loop, because removing them inside would
        // invalidate the iterator. A load that is up counts as a success even if its deadline has
        // passed.
        QList<std::int32_t> done;
        for (auto it = pendingLoads.cbegin(); it != pendingLoads.cend(); ++it) {
            const std::int32_t id = it.key();
            const bool up = instanceReady ? instanceReady(id) : engine::pluginExists(id);
            if (up) {
                finishPendingLoad(id, it->path);
                done.append(id);
            } else if (faulted(id) || it->deadlineMs < t) {
                crashedIds.insert(id);
                faultReported.insert(id);
                failedPluginPaths.insert(it->path);
                emit statusMessage(QStringLiteral("Plugin failed to load: %1").arg(QFileInfo(it->path).fileName()));
                done.append(id);
                // A slow host may still bring it up: watched until then, finished as a success.
                if (!faulted(id))
                    lateLoads.insert(id, it->path);
            }
        }
        for (std::int32_t id : done)
            pendingLoads.remove(id);
        // Sent once, in the tick that settles the last load; late loads don't hold the overlay
        // open.
        if (pendingLoads.isEmpty())
            emit loadingOverlayDismissed();
    }
    if (!lateLoads.isEmpty()) {
        for (auto it = lateLoads.begin(); it != lateLoads.end();) {
            const std::int32_t id = it.key();
            if (instanceReady ? instanceReady(id) : engine::pluginExists(id)) {
                // The path is copied and the entry erased before the signals go out. Late loads
                // have no deadline: they stay until they come up or fault.
                const QString path = it.value();
                it = lateLoads.erase(it);
                finishPendingLoad(id, path);
                emit statusMessage(QStringLiteral("%1 finished loading").arg(QFileInfo(path).completeBaseName()));
            } else if (faulted(id)) {
                it = lateLoads.erase(it);
            } else {
                ++it;
            }
        }
    }
    scheduleInterfaceAdvisory();
    // Read again because the work above takes time. With 50 ms ticks the lists refresh on every
    // second tick at most.
    const qint64 t = now();
    if (t - lastListRefreshMs >= 100) {
        lastListRefreshMs = t;
        refreshActivePluginsAccordion();
        takeEditorResizeRequests();
    }
}
