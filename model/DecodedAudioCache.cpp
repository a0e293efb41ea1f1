/*
 * Locates the decoded-audio folder and clears it out on a background thread. The deletion itself
 * is plain synchronous code that blocks whichever thread calls it.
 */
#include "model/DecodedAudioCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <system_error>
#include <thread>

QString decodedAudioCacheFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/Morvellan/Decoded Audio");
}

void removeDecodedAudioCache()
{
    const QString folder = decodedAudioCacheFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    try {
        // Captured by value, because the detached thread can outlive this call and its local
        // string.
        std::thread([folder] { deleteCacheFolderAsync(folder); }).detach();
    } catch (const std::system_error&) {
        // No thread: the old files stay until the next start.
    }
}

void deleteCacheFolderAsync(const QString& folder)
{
    QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (name.contains(QLatin1String(".mvdc"), Qt::CaseInsensitive))
            QFile::remove(dir.filePath(name));
    // Hidden and system entries count too, so a folder holding any other file or a subfolder
    // stays.
    if (dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        QDir().rmdir(folder);
}
