/*
 * Builds paths for temporary audio files below the user's data folder, or below a per-user folder
 * in the temp directory when no data folder is known. An empty path means that private folder
 * could not be had, and bounceFilePath() passes it on. It makes only the path, not the file.
 */
#include "ui/shared/ScratchFiles.h"

#include "platform/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace audioclips {

QString scratchFolder(const QString& sub)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        // Never the shared temp folder itself: a folder only this user can enter.
        const std::string own = QDir(QDir::tempPath()).filePath(QStringLiteral("morvellan-%1").arg(getuid())).toStdString();
        if (!platform::ensurePrivateFolder(own))
            return {};
        base = QString::fromStdString(own);
    }
    const QString path = QDir(base).filePath(QStringLiteral("Morvellan/Temp/") + sub);
    QDir().mkpath(path);
    return QDir::cleanPath(path);
}

QString safeFileName(QString name)
{
    // "Mix 1/2" becomes "Mix 1_2"; left in, the slash would name a subfolder.
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar& c : name)
        if (forbidden.contains(c))
            c = QLatin1Char('_');
    return name;
}

QString bounceFilePath(const QString& baseName)
{
    const QString folder = scratchFolder(QStringLiteral("Bounces"));
    if (folder.isEmpty())
        return {};
    // The stamp is added after the cleaning, so its time uses hyphens: a colon is among the
    // replaced characters.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    return QDir(folder).filePath(safeFileName(baseName) + QLatin1Char(' ') + stamp + QStringLiteral(".wav"));
}

} // namespace audioclips
