/*
 * Keeps the recovery folder of one session and writes autosaves into it from pool threads. submit
 * gets the folder and its lock from ensureFolder, then queues writeSessionSnapshot with a shared
 * WriteGuard. The guard's mutex, generation and busy flag are what the GUI thread and the writer
 * share: clear raises the generation to cancel queued writes, and drop ends the session. The
 * readycopy part is separate and marks once that a session has lasted long enough.
 */
#include "model/SessionFolder.h"

#include "model/locations/RecoveryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThreadPool>
#include <QUuid>

void (*recovery::detail::betweenWrites)() = nullptr;

QStringList& liveSessionFolders()
{
    static QStringList folders;
    return folders;
}

namespace {

QString inFolder(const QString& folder, const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); }

const QString& defaultRecoveryRoot()
{
    static const QString root = recoveryFolder();
    return root;
}

} // namespace

bool saveBytesAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QByteArray sessionSummaryJson(const QJsonObject& summary)
{
    static const char* const order[] = {"schema",   "appVersion", "savedAt", "projectPath", "projectName",
                                        "tempo",    "tracks",     "thumb",   "mediaFiles",  "mediaKinds"};
    QStringList keys;
    for (const char* key : order) {
        if (summary.contains(QLatin1String(key)))
            keys << QLatin1String(key);
    }
    // QJsonObject::keys is sorted, so keys outside the fixed order follow by name.
    for (const QString& key : summary.keys()) {
        if (!keys.contains(key))
            keys << key;
    }
    // QJsonObject sorts its keys; the object is written member by member instead.
    QByteArray out("{");
    for (const QString& key : keys) {
        if (out.size() > 1)
            out += ',';
        // A one-member object lets Qt do the quoting and escaping: {"tempo":120} without its first
        // and last byte is "tempo":120, ready to be joined.
        const QByteArray pair = QJsonDocument(QJsonObject{{key, summary.value(key)}}).toJson(QJsonDocument::Compact);
        out += pair.mid(1, pair.size() - 2);
    }
    out += '}';
    return out;
}

void writeSessionSnapshot(const std::shared_ptr<recovery::detail::WriteGuard>& guard, int64_t generation,
                          const std::function<QByteArray()>& projectBytes, const QJsonObject& summary,
                          const QImage& screenshot)
{
    {
        // The generation is checked under the mutex, so clear cannot remove the files between the
        // check and the writes.
        std::lock_guard<std::mutex> lock(guard->mutex);
        if (guard->generation.load() == generation) {
            // Runs on the pool thread with the mutex held, so whatever the function captured must
            // be usable there. An empty result leaves the files of the previous write as they are.
            const QByteArray bytes = projectBytes ? projectBytes() : QByteArray();
            if (!bytes.isEmpty()) {
                QStringList failed;
                const auto write = [&](const char* name, const QByteArray& data) {
                    if (!saveBytesAtomically(inFolder(guard->folder, name), data))
                        failed << QLatin1String(name);
                };
                // The snapshot goes first and the summary last, each synced before it
                // replaces its file, so a summary never describes more than its snapshot.
                write(recovery::kSnapshotFile, bytes);
                if (recovery::detail::betweenWrites)
                    recovery::detail::betweenWrites();
                if (failed.isEmpty())
                    write(recovery::kSummaryFile, sessionSummaryJson(summary));
                else
                    failed << QLatin1String(recovery::kSummaryFile); // it would describe what is not there
                // The screenshot is written even if the snapshot failed, and its own failure does
                // not undo files already committed.
                if (!screenshot.isNull()) {
                    QSaveFile f(inFolder(guard->folder, recovery::kScreenshotFile));
                    const bool saved = f.open(QIODevice::WriteOnly) && screenshot.save(&f, "PNG") && f.commit();
                    if (!saved) {
                        f.cancelWriting();
                        failed << QLatin1String(recovery::kScreenshotFile);
                    }
                }
                // The exchange stands last so that the flag is set by a real failure and not by a
                // write that went well.
                if (!failed.isEmpty() && !guard->failureLogged.exchange(true))
                    qWarning("autosave: could not write %s in %s", qPrintable(failed.join(QStringLiteral(", "))),
                             qPrintable(QDir::toNativeSeparators(guard->folder)));
            }
        }
        // Cleared for stale and empty writes too; otherwise submit would refuse from then on.
        guard->busy.store(false);
    }
}

SessionSnapshot::SessionSnapshot(QString recoveryRoot) : m_root(std::move(recoveryRoot)) {}

// Does not remove the folder, which is left to drop; the lock is released by QLockFile's own
// destructor.
SessionSnapshot::~SessionSnapshot() = default;

bool SessionSnapshot::ensureFolder()
{
    if (!m_folder.isEmpty())
        return true;
    const QString& root = m_root.isEmpty() ? defaultRecoveryRoot() : m_root;
    if (root.isEmpty())
        return false;
    const QString path = QDir::cleanPath(QDir(root).absoluteFilePath(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    if (!QDir().mkpath(path))
        return false;
    auto lock = std::make_unique<QLockFile>(inFolder(path, recovery::kLockFile));
    // With 0, tryLock does not take a lock for stale because of its age. tryLock(0) then answers
    // at once without waiting.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // No member has been set yet, so a later call starts again with a new folder.
        QDir(path).removeRecursively();
        return false;
    }
    // Set only after every step that can fail: a non-empty m_folder means that the lock, the guard
    // and the live list entry exist as well.
    m_folder = path;
    m_lock = std::move(lock);
    m_guard = std::make_shared<recovery::detail::WriteGuard>();
    m_guard->folder = path;
    liveSessionFolders().append(path);
    return true;
}

bool SessionSnapshot::submit(std::function<QByteArray()> projectBytes, const QJsonObject& summary,
                             const QImage& screenshot)
{
    if (!projectBytes || !ensureFolder())
        return false;
    // The exchange tests and claims the flag in one step. From here it belongs to the queued
    // write, which frees it in writeSessionSnapshot.
    if (m_guard->busy.exchange(true))
        return false;
    std::shared_ptr<recovery::detail::WriteGuard> guard = m_guard;
    // Read now, not in the task: a write queued at generation 3 finds 4 after a clear and writes
    // nothing. The task holds the guard and not `this`, so it may run after this object is gone.
    const int64_t generation = guard->generation.load();
    QThreadPool::globalInstance()->start([guard, generation, bytes = std::move(projectBytes), summary, screenshot] {
        writeSessionSnapshot(guard, generation, bytes, summary, screenshot);
    });
    // Says that a write was queued since the last clear, not that it is still running or that it
    // succeeded.
    m_pending = true;
    return true;
}

void SessionSnapshot::clear()
{
    if (m_guard) {
        // Raised before waiting for the mutex, so queued writes are already stale. A write in
        // progress finishes first, and the files it made are then removed below.
        m_guard->generation.fetch_add(1);
        std::lock_guard<std::mutex> lock(m_guard->mutex);
        for (const char* name : {recovery::kSnapshotFile, recovery::kSummaryFile, recovery::kScreenshotFile})
            QFile::remove(inFolder(m_guard->folder, name));
    }
    m_pending = false;
}

void SessionSnapshot::drop()
{
    if (m_folder.isEmpty())
        return;
    // The order matters: clear needs the guard and waits for a running write, and the lock is
    // released before the removal because Windows does not delete a file that is held open. A
    // later ensureFolder makes a fresh folder.
    clear();
    m_lock.reset();
    QDir(m_folder).removeRecursively();
    liveSessionFolders().removeAll(m_folder);
    m_folder.clear();
    m_guard.reset();
    m_pending = false;
}

namespace readycopy {

bool SessionAge::due(int64_t nowMs)
{
    if (m_written || m_developer)
        return false;
    if (!m_started) {
        m_started = true;
        m_startMs = nowMs;
        return false;
    }
    // Started at 1,000, a call at 300,999 has 299,999 ms behind it and gives false; one at 301,000
    // gives true.
    if (nowMs - m_startMs > 299999) {
        m_written = true;
        return true;
    }
    return false;
}

bool isDeveloperSession(const QStringList& arguments)
{
    // A variable counts as soon as it is set, even to an empty value. The argument loop starts at
    // 1 to pass over the program name.
    for (const char* var : {"MORVELLAN_DEV_OPEN_PROJECT", "MORVELLAN_DEV_ADD_PLUGIN", "MORVELLAN_DEV_RECOVERY_DIR",
                            "MORVELLAN_READY_COPIES", "MORVELLAN_LOAD_TIMING"})
        if (qEnvironmentVariableIsSet(var))
            return true;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].startsWith(QLatin1String("--")))
            return true;
    return false;
}

void noteSessionAge(QSettings& store, const std::function<void()>& settlePreviousSession)
{
    // Built on the first call, so the developer check is made once and the clock starts with that
    // call.
    static SessionAge age(isDeveloperSession(QCoreApplication::arguments()));
    if (!age.due(QDateTime::currentMSecsSinceEpoch()))
        return;
    if (settlePreviousSession)
        settlePreviousSession();
    store.setValue(QStringLiteral("plugins/readySessionCounts"), true);
}

} // namespace readycopy
