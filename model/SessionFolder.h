#pragma once
// The session folder of a main window: "<recovery root>/<uuid>/" holding
// "session.lock" for as long as the session lives, and the autosave's
// "session.json", "snapshot.morvellan" and "snapshot.png". After a crash the
// folder stays behind with its lock no longer held, and the recovery scan
// offers it.
//
// Threads: the folder, the lock and the live list belong to the GUI thread.
// Snapshot writes run on the global thread pool and reach the folder only
// through the shared WriteGuard: each takes its mutex, checks its generation,
// writes, clears busy and unlocks.

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QLockFile>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace recovery {

namespace detail {
struct WriteGuard {
    QString folder;
    std::atomic<int64_t> generation{0}; // raised by SessionSnapshot::clear; older writes write nothing
    std::atomic<bool> busy{false};      // one write queued at a time
    std::atomic<bool> failureLogged{false}; // a failed write is logged once per session
    std::mutex mutex;                   // serialises writes and the clearing of the files
};
/** Test hook: called on the writing thread between the snapshot and the summary. */
extern void (*betweenWrites)();
} // namespace detail

/** A session folder left behind by a process that ended without dropping it. */
struct Candidate {
    QString folder;
    QString snapshotPath;
    QString projectPath;
    QString projectName;
    QDateTime savedAt;
    QStringList mediaFiles;
    QList<int32_t> mediaKinds; // asset-bin kind of each media file, where the summary kept it
    QString appVersion;
    int64_t snapshotBytes = 0;
    QString previewPath; // "snapshot.png" when present
    double tempo = 0.0;
    int tracks = 0;
    QString thumb; // song sketch text of the arrangement
};

/** File names inside a session folder. */
inline constexpr char kLockFile[] = "session.lock";
inline constexpr char kSummaryFile[] = "session.json";
inline constexpr char kSnapshotFile[] = "snapshot.morvellan";
inline constexpr char kScreenshotFile[] = "snapshot.png";

} // namespace recovery

/** Writes the bytes through a temporary file that replaces `path` only when
    every byte was written; false otherwise (the old file stays). */
bool saveBytesAtomically(const QString& path, const QByteArray& bytes);

/** The "session.json" bytes of a summary: compact, its keys in the fixed order
    schema, appVersion, savedAt, projectPath, projectName, tempo, tracks, thumb,
    mediaFiles, mediaKinds, then any others by name. */
QByteArray sessionSummaryJson(const QJsonObject& summary);

/** Session folders held by this process; the recovery scan never offers them. [[ gui_thread ]] */
QStringList& liveSessionFolders();

/** One queued snapshot write: under the guard's mutex and only while its generation
    is current, writes the project bytes (when not empty), then the summary, then
    the screenshot (when not null), each through a temporary file that is synced
    before it replaces the old one; then clears busy. */
void writeSessionSnapshot(const std::shared_ptr<recovery::detail::WriteGuard>& guard, int64_t generation,
                          const std::function<QByteArray()>& projectBytes, const QJsonObject& summary,
                          const QImage& screenshot);

class SessionSnapshot
{
public:
    /** `recoveryRoot` holds the session folders: the main window passes the
        recovery folder override of the start-up; when it is empty, the recovery
        folder is used (worked out once per process, on first need). */
    explicit SessionSnapshot(QString recoveryRoot = {});
    ~SessionSnapshot();
    SessionSnapshot(const SessionSnapshot&) = delete;
    SessionSnapshot& operator=(const SessionSnapshot&) = delete;

    /** True when the session folder exists and its lock is held; makes both on
        first need (a new UUID folder per attempt). */
    bool ensureFolder();

    /** Queues one snapshot write on the global thread pool. False when there is
        nothing to write, no folder or a write already queued. */
    bool submit(std::function<QByteArray()> projectBytes, const QJsonObject& summary, const QImage& screenshot);

    /** Removes the snapshot files; queued writes of before find their generation old. */
    void clear();

    /** At a normal end: clears, releases the lock, removes the folder and delists it. */
    void drop();

    const QString& folder() const { return m_folder; }
    bool pending() const { return m_pending; }
    const std::shared_ptr<recovery::detail::WriteGuard>& guard() const { return m_guard; }

private:
    QString m_root;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    std::shared_ptr<recovery::detail::WriteGuard> m_guard;
    bool m_pending = false;
};

namespace readycopy {
/** The session age mark's clock: due once, at 300,000 ms after the first call,
    never in a developer session. */
class SessionAge
{
public:
    explicit SessionAge(bool developerSession) : m_developer(developerSession) {}
    /** True exactly once: when the mark is due at `nowMs` (ms since the epoch). */
    bool due(int64_t nowMs);
    bool written() const { return m_written; }

private:
    bool m_developer = false;
    bool m_started = false;
    bool m_written = false;
    int64_t m_startMs = 0;
};

/** Whether the process is a developer session: any of the developer variables
    set, or an argument beginning with "--". */
bool isDeveloperSession(const QStringList& arguments);

/** On every idle pass of a visible main window: once the session has lived five
    minutes, runs `settlePreviousSession` and sets plugins/readySessionCounts in
    `store` (the application's settings store). [[ gui_thread ]] */
void noteSessionAge(QSettings& store, const std::function<void()>& settlePreviousSession);
} // namespace readycopy
