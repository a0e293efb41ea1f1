/*
 * Clears other builds' installers from the updates folder; the pattern's last wildcard also
 * catches names continuing after ".exe", and only the exact name is kept.
 */
#include "extensions/updates/UpdateManifest.h"

#include <QDir>
#include <QFile>

namespace upd {

void removeOldInstallers(const Manifest& manifest)
{
    const QString keep = installerFileName(manifest);
    QDir folder(updatesFolder());
    const QStringList names =
        folder.entryList({QStringLiteral("Morvellan-build*-Setup.exe*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name != keep)
            QFile::remove(folder.filePath(name));
}

} // namespace upd
