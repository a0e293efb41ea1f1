/*
 * Keeps a per-file process choice in one settings map. Lookup and store both clean the path first,
 * so they meet at the same key, and a lookup without an entry falls back to the built-in default.
 * Each store reads the whole map, changes one entry and writes it back.
 */
#include "plugins/load/IsolatedHosts.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString kKey = QStringLiteral("plugins/isolatedHosts");

bool isDecentSampler(const QString& path)
{
    return QFileInfo(path).fileName().compare(QStringLiteral("DecentSampler.vst3"), Qt::CaseInsensitive) == 0;
}

} // namespace

QVariantMap loadIsolatedHosts()
{
    return QSettings().value(kKey).toMap();
}

int isolatedHostModeFor(const QString& path)
{
    if (path.isEmpty())
        return -1;
    const QVariantMap map = loadIsolatedHosts();
    // Map keys compare case-sensitively, unlike the file name test for DecentSampler.
    const auto it = map.constFind(QDir::cleanPath(path));
    if (it != map.constEnd())
        return it.value().toBool() ? 1 : 0;
    return isDecentSampler(path) ? 1 : -1;
}

namespace readycopy {

void setIsolatedHost(const QString& path, bool isolate)
{
    if (path.isEmpty())
        return;
    QVariantMap map = loadIsolatedHosts();
    const QString key = QDir::cleanPath(path);
    if (isolate)
        map.insert(key, true);
    else if (isDecentSampler(path))
        map.insert(key, false);
    else
        map.remove(key);
    QSettings().setValue(kKey, map);
}

} // namespace readycopy
