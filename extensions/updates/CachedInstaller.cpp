#include "extensions/updates/CachedInstaller.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace upd {

QString cachedInstallerPath(const Manifest& manifest)
{
    const QString path = updatesFolder() + QLatin1Char('/') + installerFileName(manifest);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {};
    QFile file(path);
    if (info.size() != manifest.size || !file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const bool read = hash.addData(&file) && file.atEnd();
    file.close();
    if (read && hash.result() == manifest.sha256)
        return path;
    // Damaged or foreign: the updater downloads it again. A failed removal is not reported.
    QFile::remove(path);
    return {};
}

} // namespace upd
