/*
 * Turns the subfolders of the recovery area into a list of sessions to offer, deleting unusable
 * and outdated ones on the way. A subfolder has to pass the tests for live sessions, lock,
 * snapshot and age, in that order, before it is listed. Its details come first from the snapshot
 * file itself and are then refined from the summary beside it. The lock test precedes the snapshot
 * and age tests because those delete the folder when they fail.
 */
#include "ui/startscreen/RecoveryScan.h"

#include "model/locations/RecoveryFolder.h"

#include <QDir>
#include <QSysInfo>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>

#include <algorithm>

namespace recovery {

namespace {

QString inFolder(const QString& folder, const char* name)
{
    return folder + QLatin1Char('/') + QLatin1String(name);
}

// Removes a folder's contents without following links out of it.
void removeFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // If the folder is itself a link, only the link goes; listing it would reach into its target.
    if (info.isSymLink()) {
        QFile::remove(folder);
        return;
    }
    QDir dir(folder);
    // Hidden and system entries are listed too, because the rmdir at the end only succeeds on an
    // empty folder.
    for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // isDir() is also true for a link to a folder, so the link test keeps the recursion
        // inside.
        if (e.isDir() && !e.isSymLink())
            removeFolder(e.absoluteFilePath());
        else
            QFile::remove(e.absoluteFilePath());
    }
    dir.rmdir(folder);
}

// Fills `c` in place. If the file cannot be opened or is rejected as too new, `c` keeps what the
// caller set; malformed JSON reads as an empty object and leaves empty texts and zeros.
void readSummary(Candidate& c, const QString& path, const QDateTime& snapshotTime)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject summary = QJsonDocument::fromJson(file.readAll()).object();
    // The summary is written after its snapshot: one saved later than the
    // snapshot describes a state the snapshot does not hold (two seconds allow
    // for coarse file times).
    const QDateTime described = QDateTime::fromString(summary.value(QLatin1String("savedAt")).toString(), Qt::ISODate);
    // With a snapshot from 12:00:00, a summary saved at 12:00:02 is still used and one from
    // 12:00:03 is dropped.
    if (described.isValid() && snapshotTime.isValid() && snapshotTime.addSecs(2) < described) {
        qInfo("recovery: %s is newer than its snapshot and is ignored", qPrintable(QDir::toNativeSeparators(path)));
        return;
    }
    c.projectPath = summary.value(QLatin1String("projectPath")).toString();
    c.projectName = summary.value(QLatin1String("projectName")).toString();
    c.appVersion = summary.value(QLatin1String("appVersion")).toString();
    c.tempo = summary.value(QLatin1String("tempo")).toDouble();
    c.tracks = summary.value(QLatin1String("tracks")).toInt();
    c.thumb = summary.value(QLatin1String("thumb")).toString();
    const QDateTime saved = QDateTime::fromString(summary.value(QLatin1String("savedAt")).toString(), Qt::ISODate);
    // Without a readable time the snapshot's file time, set by the caller, stands.
    if (saved.isValid())
        c.savedAt = saved;
    for (const QJsonValue& v : summary.value(QLatin1String("mediaFiles")).toArray())
        c.mediaFiles.append(v.toVariant().toString());
    for (const QJsonValue& v : summary.value(QLatin1String("mediaKinds")).toArray())
        c.mediaKinds.append(v.toInt());
}

} // namespace

QString sessionsRoot()
{
    static const QString root = [] {
        const QByteArray dev = qgetenv("MORVELLAN_DEV_RECOVERY_DIR");
        return dev.isEmpty() ? recoveryFolder() : QString::fromLocal8Bit(dev);
    }();
    return root;
}

bool lockHeldElsewhere(const QString& folder)
{
    QLockFile lock(inFolder(folder, kLockFile));
    // Zero turns off expiry by age, so a session that has been open for hours keeps its lock.
    lock.setStaleLockTime(0);
    // A lock whose process is gone is stale and taken over here.
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    // Other errors, such as missing write permission, do not count as held.
    return lock.error() == QLockFile::LockFailedError;
}

void sweepLockedSession(const QString& folder, const QDateTime& cutoff)
{
    QLockFile lock(inFolder(folder, kLockFile));
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app))
        return;
    // On this machine a refused lock means its process still runs. The process of another host
    // cannot be checked, so there the age decides.
    if (host.isEmpty() || host == QSysInfo::machineHostName())
        return;
    const QFileInfo snapshot(inFolder(folder, kSnapshotFile));
    const QDateTime when = snapshot.exists() ? snapshot.lastModified()
                                             : QFileInfo(inFolder(folder, kLockFile)).lastModified();
    if (when.isValid() && when < cutoff)
        removeFolder(folder);
}

QList<Candidate> loadCandidates(const QString& root, const QDateTime& now)
{
    QList<Candidate> out;
    // This guard matters because the loop deletes: to QDir an empty path means the working
    // directory.
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return out;
    const QDateTime cutoff = now.addDays(-30);
    const QDir dir(root);
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden)) {
        const QString folder = QDir::cleanPath(sub.absoluteFilePath());
        if (liveSessionFolders().contains(folder, Qt::CaseSensitive))
            continue;
        // Tested first because tryLock() would create a lock file in a folder that has none.
        if (QFileInfo::exists(inFolder(folder, kLockFile))) {
            QLockFile lock(inFolder(folder, kLockFile));
            lock.setStaleLockTime(0);
            if (!lock.tryLock(0)) {
                if (lock.error() == QLockFile::LockFailedError)
                    sweepLockedSession(folder, cutoff);
                // A folder whose lock cannot be taken is not offered, whatever the error was.
                continue;
            }
            lock.unlock();
        }
        const QFileInfo snapshot(inFolder(folder, kSnapshotFile));
        if (!snapshot.isFile() || snapshot.isSymLink() || snapshot.size() <= 0) {
            removeFolder(folder);
            continue;
        }
        Candidate c;
        c.folder = folder;
        c.snapshotPath = snapshot.absoluteFilePath();
        c.snapshotBytes = snapshot.size();
        c.savedAt = snapshot.lastModified();
        const QString preview = inFolder(folder, kScreenshotFile);
        if (QFileInfo::exists(preview))
            c.previewPath = preview;
        readSummary(c, inFolder(folder, kSummaryFile), snapshot.lastModified());
        if (c.projectName.isEmpty())
            c.projectName = QStringLiteral("Untitled");
        // This has to follow readSummary(), which may replace the file time with the summary's
        // own.
        if (c.savedAt.isValid() && c.savedAt < cutoff) {
            removeFolder(folder);
            continue;
        }
        out.append(c);
    }
    std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.savedAt > b.savedAt; });
    return out;
}

QList<Candidate> loadCandidates()
{
    return loadCandidates(sessionsRoot(), QDateTime::currentDateTime());
}

QList<Candidate> findCandidates(const QString& root)
{
    return loadCandidates(root, QDateTime::currentDateTime());
}

} // namespace recovery
