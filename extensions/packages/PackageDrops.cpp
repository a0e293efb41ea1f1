/*
 * Picks package archives out of dropped data and removes the script state that a package leaves
 * behind.
 */
#include "extensions/packages/PackageDrops.h"

#include "extensions/packages/PackageRecord.h"
#include "extensions/scripting/ScriptHost.h"
#include "plugins/scan/ProgramFolders.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>

namespace Packages {

QStringList packageFilesIn(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // A remote URL is skipped because it has no local path to return.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.endsWith(QLatin1String(".mvpkg"), Qt::CaseInsensitive))
            files.append(path);
    }
    return files;
}

void forgetStoredState(const QString& id)
{
    // A valid id holds no slash and no "..", so the path built from it below stays inside the
    // packages home.
    if (id.isEmpty() || !isValidId(id))
        return;
    QFile::remove(Scripts::stateFilePath(id));
    QFile::remove(packagesHome() + QLatin1Char('/') + id + QStringLiteral("/.state"));
}

} // namespace Packages
