/*
 * Remembers replacements for moved plug-in files in one settings map. Storing and looking up both
 * go through crash::pathKey, so letter case and slash direction do not matter. A replacement is
 * returned only while the old path is missing and the stored file exists.
 */
#include "plugins/load/Relocations.h"

#include "plugins/load/CrashKeys.h"

#include <QFileInfo>
#include <QSettings>
#include <QVariantMap>

namespace {
const QString kKey = QStringLiteral("plugins/relocations");
}

QString relocatedPluginPath(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return QString();
    const QString stored = QSettings().value(kKey).toMap().value(crash::pathKey(path)).toString();
    if (!stored.isEmpty() && QFileInfo::exists(stored))
        return stored;
    return QString();
}

void rememberPluginRelocation(const QString& oldPath, const QString& newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty())
        return;
    QSettings settings;
    QVariantMap map = settings.value(kKey).toMap();
    map.insert(crash::pathKey(oldPath), newPath);
    settings.setValue(kKey, map);
}
