#include "ui/startscreen/RecoveryScan.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>

namespace recovery {

bool lockHeldElsewhere(const QString& folder)
{
    QLockFile lock(folder + QLatin1Char('/') + QLatin1String(kLockFile));
    lock.setStaleLockTime(0);
    // A lock whose process is gone is stale and taken over here.
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    return lock.error() == QLockFile::LockFailedError;
}

QList<Candidate> findCandidates(const QString& root)
{
    QList<Candidate> out;
    if (root.isEmpty())
        return out;
    const QDir dir(root);
    for (const QFileInfo& sub : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        const QString folder = QDir::cleanPath(sub.absoluteFilePath());
        if (liveSessionFolders().contains(folder, Qt::CaseSensitive))
            continue;
        if (lockHeldElsewhere(folder))
            continue;
        Candidate c;
        c.folder = folder;
        c.snapshotPath = folder + QLatin1Char('/') + QLatin1String(kSnapshotFile);
        if (QFileInfo(c.snapshotPath).size() <= 0)
            continue;
        QFile summaryFile(folder + QLatin1Char('/') + QLatin1String(kSummaryFile));
        QJsonObject summary;
        if (summaryFile.open(QIODevice::ReadOnly))
            summary = QJsonDocument::fromJson(summaryFile.readAll()).object();
        c.projectPath = summary.value(QLatin1String("projectPath")).toString();
        c.projectName = summary.value(QLatin1String("projectName")).toString();
        if (c.projectName.isEmpty())
            c.projectName = QStringLiteral("Untitled");
        c.savedAt = QDateTime::fromString(summary.value(QLatin1String("savedAt")).toString(), Qt::ISODate);
        if (!c.savedAt.isValid())
            c.savedAt = QFileInfo(c.snapshotPath).lastModified();
        for (const QJsonValue& v : summary.value(QLatin1String("mediaFiles")).toArray())
            c.mediaFiles.append(v.toString());
        for (const QJsonValue& v : summary.value(QLatin1String("mediaKinds")).toArray())
            c.mediaKinds.append(v.toInt());
        if (c.savedAt.daysTo(QDateTime::currentDateTime()) > 30) {
            QDir(folder).removeRecursively();
            continue;
        }
        out.append(c);
    }
    return out;
}

} // namespace recovery
