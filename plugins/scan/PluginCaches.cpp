#include "plugins/scan/PluginCaches.h"

#include "plugins/scan/ProgramFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace pluginscan {

namespace {

QString dataFile(const char* variable, const char* name)
{
    const QString env = qEnvironmentVariable(variable);
    if (!env.isEmpty())
        return env;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/Morvellan/") + QLatin1String(name);
}

QJsonObject readObject(const QString& path)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

/** Writes the document compact through a save file: the old file stays until the new one is complete. */
bool writeObject(const QString& path, const QJsonObject& object)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

std::int64_t modifiedSecondOf(const QFileInfo& info)
{
    return info.lastModified().toMSecsSinceEpoch() / 1000;
}

} // namespace

QString normalisedPath(const QString& path)
{
    return QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).toLower();
}

// Facts cache.

FactsCache& factsCache()
{
    static FactsCache cache;
    return cache;
}

QString pluginFactsCachePath()
{
    return dataFile("MORVELLAN_PLUGIN_FACTS_CACHE", "plugin-facts.json");
}

void loadFactsCache(FactsCache& cache)
{
    if (cache.loaded)
        return;
    cache.loaded = true;
    const QJsonObject root = readObject(pluginFactsCachePath());
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        FactRecord r;
        r.size = o.value(QStringLiteral("s")).toInteger(-1);
        r.modified = o.value(QStringLiteral("m")).toInteger(-1);
        r.x = o.value(QStringLiteral("x")).toInt(-2);
        r.i = o.value(QStringLiteral("i")).toInt(-2);
        r.v = o.value(QStringLiteral("v")).toInt(-2);
        cache.records.insert(it.key(), r);
    }
}

namespace {

int& factOf(FactRecord& r, Fact which)
{
    return which == Fact::X ? r.x : which == Fact::I ? r.i : r.v;
}

} // namespace

int fileFact(const FileRecord& file, Fact which)
{
    FactsCache& cache = factsCache();
    std::lock_guard lock(cache.mutex);
    loadFactsCache(cache);
    const auto it = cache.records.find(normalisedPath(file.path));
    if (it == cache.records.end() || it->size != file.size || it->modified != file.modifiedMs)
        return -2;
    return factOf(*it, which);
}

void setFileFact(const FileRecord& file, Fact which, int value)
{
    FactsCache& cache = factsCache();
    std::lock_guard lock(cache.mutex);
    loadFactsCache(cache);
    FactRecord& r = cache.records[normalisedPath(file.path)];
    if (r.size != file.size || r.modified != file.modifiedMs) {
        r.size = file.size;
        r.modified = file.modifiedMs;
        r.x = r.i = r.v = -2;
    }
    factOf(r, which) = value;
    cache.dirty = true;
}

bool factRecordFor(const QString& path, FactRecord& out)
{
    FactsCache& cache = factsCache();
    std::lock_guard lock(cache.mutex);
    loadFactsCache(cache);
    const auto it = cache.records.constFind(normalisedPath(path));
    if (it == cache.records.constEnd())
        return false;
    out = *it;
    return true;
}

void pruneFileFacts(const QSet<QString>& keep)
{
    FactsCache& cache = factsCache();
    std::lock_guard lock(cache.mutex);
    loadFactsCache(cache);
    for (auto it = cache.records.begin(); it != cache.records.end();) {
        if (!keep.contains(it.key())) {
            it = cache.records.erase(it);
            cache.dirty = true;
        } else {
            ++it;
        }
    }
}

void saveFactsCache()
{
    FactsCache& cache = factsCache();
    std::lock_guard lock(cache.mutex);
    if (!cache.dirty)
        return;
    QJsonObject root;
    for (auto it = cache.records.constBegin(); it != cache.records.constEnd(); ++it) {
        QJsonObject o { { QStringLiteral("s"), qint64(it->size) }, { QStringLiteral("m"), qint64(it->modified) } };
        if (it->x != -2)
            o.insert(QStringLiteral("x"), it->x);
        if (it->i != -2)
            o.insert(QStringLiteral("i"), it->i);
        if (it->v != -2)
            o.insert(QStringLiteral("v"), it->v);
        root.insert(it.key(), o);
    }
    const QString path = pluginFactsCachePath();
    if (path.isEmpty())
        return;
    if (writeObject(path, root))
        cache.dirty = false;
}

// Class listing cache.

ShellsCache& shellsCache()
{
    static ShellsCache cache;
    return cache;
}

QString pluginShellsCachePath()
{
    const QString env = qEnvironmentVariable("MORVELLAN_PLUGIN_SHELL_CACHE");
    if (!env.isEmpty())
        return env;
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                           + QStringLiteral("/Morvellan/plugin-shells.json"));
}

void loadShellsCache()
{
    ShellsCache& cache = shellsCache();
    if (cache.loaded)
        return;
    cache.loaded = true;
    const QJsonObject root = readObject(pluginShellsCachePath());
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        ShellRecord r;
        r.modifiedSeconds = o.value(QStringLiteral("m")).toInteger(0);
        r.size = o.value(QStringLiteral("s")).toInteger(-1);
        for (const QJsonValue& c : o.value(QStringLiteral("c")).toArray()) {
            const QJsonArray a = c.toArray();
            if (a.size() < 4)
                continue;
            r.classes.append({ a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString() });
        }
        cache.records.insert(it.key(), r);
    }
}

QList<ShellClass> shellClassesForFile(const QString& path)
{
    if (path.isEmpty()
        || !(path.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive)
             || path.contains(QLatin1String("/Contents/"), Qt::CaseInsensitive)))
        return {};
    loadShellsCache();
    const auto it = shellsCache().records.constFind(normalisedPath(path));
    if (it == shellsCache().records.constEnd())
        return {};
    const QFileInfo info(path);
    if (!info.exists() || (info.isDir() ? 0 : info.size()) != it->size || modifiedSecondOf(info) != it->modifiedSeconds)
        return {};
    return it->classes;
}

void storeShellClasses(const QString& path, const QList<ShellClass>& classes)
{
    loadShellsCache();
    const QFileInfo info(path);
    ShellRecord r;
    r.modifiedSeconds = modifiedSecondOf(info);
    r.size = !info.exists() ? -1 : info.isDir() ? 0 : info.size(); // a bundle folder counts as 0
    r.classes = classes;
    shellsCache().records.insert(normalisedPath(path), r);
}

void saveShellsCache()
{
    QJsonObject root;
    for (auto it = shellsCache().records.constBegin(); it != shellsCache().records.constEnd(); ++it) {
        QJsonArray classes;
        for (const ShellClass& c : it->classes)
            classes.append(QJsonArray { c.classId, c.name, c.subCategories, c.vendor });
        root.insert(it.key(), QJsonObject { { QStringLiteral("m"), qint64(it->modifiedSeconds) },
                                            { QStringLiteral("s"), qint64(it->size) },
                                            { QStringLiteral("c"), classes } });
    }
    writeObject(pluginShellsCachePath(), root);
}

// Probe result cache.

ScanCache& scanCache()
{
    static ScanCache cache;
    return cache;
}

QString pluginScanCachePath()
{
    const QString env = qEnvironmentVariable("MORVELLAN_PLUGIN_SCAN_CACHE");
    return QDir::cleanPath(env.isEmpty() ? packagesHome() + QStringLiteral("/../plugin-scan.json") : env);
}

void loadScanCache()
{
    ScanCache& cache = scanCache();
    if (cache.loaded)
        return;
    cache.loaded = true;
    const QJsonObject root = readObject(pluginScanCachePath());
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        ProbeRecord r;
        r.t = o.value(QStringLiteral("t")).toInt(-1);
        r.m = o.value(QStringLiteral("m")).toInteger(0);
        r.s = o.value(QStringLiteral("s")).toInteger(0);
        r.w = o.contains(QStringLiteral("w")) ? o.value(QStringLiteral("w")).toInt() : (r.t == -1 ? -1 : 0);
        r.g = o.value(QStringLiteral("g")).toInt(0);
        cache.records.insert(it.key(), r);
    }
}

void recordProbeResult(const QString& path, int type, int killedLimitMs)
{
    loadScanCache();
    const QFileInfo info(path);
    ProbeRecord r;
    r.t = type;
    r.m = modifiedSecondOf(info);
    r.s = info.isDir() ? 0 : info.size();
    r.w = type == -1 ? 1 : 0;
    r.g = type == -1 ? killedLimitMs : 0;
    scanCache().records.insert(path, r);
}

int cachedKind(const QString& path)
{
    loadScanCache();
    const auto it = scanCache().records.constFind(path);
    if (it == scanCache().records.constEnd())
        return -1;
    const QFileInfo info(path);
    if (!info.exists() || modifiedSecondOf(info) != it->m || (info.isDir() ? 0 : info.size()) != it->s)
        return -1;
    return it->t;
}

int probedKindFor(const FileRecord& file)
{
    loadScanCache();
    const auto it = scanCache().records.constFind(file.path);
    if (it == scanCache().records.constEnd() || it->m != file.modifiedMs / 1000 || it->s != file.size)
        return -1;
    return it->t;
}

void saveScanCache()
{
    QJsonObject root;
    for (auto it = scanCache().records.constBegin(); it != scanCache().records.constEnd(); ++it) {
        QJsonObject o { { QStringLiteral("t"), it->t }, { QStringLiteral("m"), qint64(it->m) },
                        { QStringLiteral("s"), qint64(it->s) } };
        if (it->w != 0)
            o.insert(QStringLiteral("w"), it->w);
        if (it->t == -1 && it->g != 0)
            o.insert(QStringLiteral("g"), it->g);
        root.insert(it.key(), o);
    }
    writeObject(pluginScanCachePath(), root);
}

} // namespace pluginscan
