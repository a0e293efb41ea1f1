/*
 * Deletes a recovered session's folder in two passes. The first pass only looks and refuses on a
 * subfolder or a missing snapshot, so the second starts removing once the whole folder has passed.
 */
#include "model/SessionCleanup.h"

#include "model/SessionFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace recovery {

bool removeSessionFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir())
        return false;
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool snapshot = false;
    for (const QFileInfo& e : entries) {
        if (e.isDir() && !e.isSymLink())
            return false; // a session folder holds files only
        if (e.fileName() == QLatin1String(kSnapshotFile) && !e.isSymLink())
            snapshot = true;
    }
    if (!snapshot)
        return false;
    for (const QFileInfo& e : entries)
        QFile::remove(e.filePath()); // a link goes, its target stays
    // rmdir takes only an empty folder, so a file that could not be removed makes this false.
    return QDir().rmdir(info.absoluteFilePath());
}

} // namespace recovery
