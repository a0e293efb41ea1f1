#include "plugins/scan/PluginCatalogue.h"

#include "plugins/router/EngineListings.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PlatformFiles.h"
#include "plugins/scan/ProgramFolders.h"
#include "plugins/scan/SearchFolders.h"
#include "plugins/scan/TimingMarks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace pluginscan {

namespace {

QList<PluginDescriptor>& instruments()
{
    static QList<PluginDescriptor> list;
    return list;
}

QList<PluginDescriptor>& effects()
{
    static QList<PluginDescriptor> list;
    return list;
}

bool lessByName(const PluginDescriptor& a, const PluginDescriptor& b)
{
    return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
}

QString versionLabel()
{
    return buildChannelName();
}

} // namespace

QList<PluginDescriptor>& catalogue()
{
    static QList<PluginDescriptor> list;
    return list;
}

CatalogueFlags& catalogueFlags()
{
    static CatalogueFlags flags;
    return flags;
}

void sortByName(QList<PluginDescriptor>& list)
{
    std::stable_sort(list.begin(), list.end(), lessByName);
}

void sortPluginListTail(QList<PluginDescriptor>& list)
{
    auto tail = std::find_if(list.begin(), list.end(), [](const PluginDescriptor& d) { return d.inHouseId.isEmpty(); });
    std::stable_sort(tail, list.end(), lessByName);
}

void rebuildInstrumentAndEffectLists()
{
    static const QRegularExpression layout(QStringLiteral(
        "\\s(?:\\d+(?:\\.\\d+)+|Quad|LCR|5\\.0|5\\.1|7\\.1|9\\.1)(?:/\\S+)?$|/(?:Quad|\\d+(?:\\.\\d+)+)$"));
    instruments().clear();
    effects().clear();
    bool expanded = false;
    for (const PluginDescriptor& entry : catalogue()) {
        if (entry.isFileEntry()) {
            const QList<ShellClass> classes = shellClassesForFile(entry.path);
            if (classes.size() > 1) {
                expanded = true;
                for (const ShellClass& c : classes) {
                    if (layout.match(c.name).hasMatch())
                        continue;
                    PluginDescriptor d;
                    d.name = c.name;
                    d.path = entry.path;
                    d.kind = c.subCategories.contains(QLatin1String("Instrument"), Qt::CaseInsensitive) ? 0 : 1;
                    d.vst3ClassId = c.classId;
                    d.subCategories = c.subCategories;
                    d.vendor = c.vendor;
                    (d.kind == 1 ? effects() : instruments()).append(d);
                }
                continue;
            }
        }
        (entry.kind != 0 ? effects() : instruments()).append(entry);
    }
    if (expanded) {
        sortPluginListTail(instruments());
        sortPluginListTail(effects());
    }
}

QList<PluginDescriptor> inHouseEntries()
{
    constexpr int kSlots = 64, kLen = 260;
    std::vector<char> ids(kSlots * kLen), names(kSlots * kLen), paths(kSlots * kLen);
    int kinds[kSlots] = {};
    const int n = engine::listInHousePluginDescriptors(ids.data(), names.data(), paths.data(), kinds, kLen, kSlots);
    QList<PluginDescriptor> list;
    for (int i = 0; i < n; ++i) {
        PluginDescriptor d;
        d.inHouseId = QString::fromUtf8(ids.data() + i * kLen);
        d.name = QString::fromUtf8(names.data() + i * kLen);
        d.path = QString::fromUtf8(paths.data() + i * kLen);
        d.kind = kinds[i] == 1 ? 0 : 1;
        if (d.inHouseId.isEmpty() || d.name.isEmpty())
            continue;
        list.append(d);
    }
    sortByName(list);
    return list;
}

QList<PluginDescriptor> audioUnitEntries()
{
    return {}; // this system has no Audio Units
}

void addStockFallbackEntries()
{
    for (const char* name : { "Morvellan Synth", "Grand Piano", "Analog Bass", "Poly Pad" }) {
        PluginDescriptor d;
        d.name = QString::fromLatin1(name);
        d.kind = 0;
        catalogue().append(d);
    }
    for (const char* name : { "Equalizer", "Reverb", "Chorus", "Bitcrusher", "Tape Delay", "Glue Compressor" }) {
        PluginDescriptor d;
        d.name = QString::fromLatin1(name);
        d.kind = 1;
        catalogue().append(d);
    }
}

int pruneUnusableEntries()
{
    loadPluginCatalogOnce();
    const qsizetype before = catalogue().size();
    catalogue().removeIf(isUnusableVst2Entry);
    const int removed = int(before - catalogue().size());
    if (removed > 0) {
        rebuildInstrumentAndEffectLists();
        saveCatalogCache();
    }
    return removed;
}

int dropNonVstDlls()
{
    return pruneUnusableEntries();
}

int dropNonPluginRows()
{
    return pruneUnusableEntries();
}

QString folderFingerprint(const QStringList& folders)
{
    QStringList normal;
    for (const QString& f : folders)
        normal.append(QDir::cleanPath(QString(f).replace(QLatin1Char('\\'), QLatin1Char('/'))).toLower());
    normal.sort(Qt::CaseSensitive);
    normal.removeDuplicates();
    const QByteArray digest =
        QCryptographicHash::hash(normal.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QString::fromLatin1(digest.left(16));
}

QJsonObject catalogEntryToJson(const PluginDescriptor& d)
{
    QJsonObject o { { QStringLiteral("n"), d.name }, { QStringLiteral("t"), d.kind == 0 ? 1 : 0 } };
    if (!d.path.isEmpty())
        o.insert(QStringLiteral("p"), d.path);
    if (!d.inHouseId.isEmpty())
        o.insert(QStringLiteral("s"), d.inHouseId);
    if (!d.clapId.isEmpty())
        o.insert(QStringLiteral("c"), d.clapId);
    if (!d.auId.isEmpty())
        o.insert(QStringLiteral("a"), d.auId);
    return o;
}

PluginDescriptor catalogEntryFromJson(const QJsonObject& o)
{
    PluginDescriptor d;
    d.name = o.value(QStringLiteral("n")).toString();
    d.kind = o.value(QStringLiteral("t")).toInt() == 1 ? 0 : 1;
    d.path = o.value(QStringLiteral("p")).toString();
    d.inHouseId = o.value(QStringLiteral("s")).toString();
    d.clapId = o.value(QStringLiteral("c")).toString();
    d.auId = o.value(QStringLiteral("a")).toString();
    return d;
}

bool loadCatalogCache()
{
    const QString path = pluginCatalogCachePath();
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("version")).toInt() != 1)
        return false;
    const QString key = root.value(QStringLiteral("key")).toString();
    const QStringList folders = pluginSearchFolders();
    const QString fingerprint = folderFingerprint(folders);
    const QLatin1String marker("|folders:");
    const qsizetype at = key.indexOf(marker);
    const bool accepted = key == pluginCatalogCacheKey()
        || (at >= 0 && key.mid(at + marker.size()) == fingerprint)
        || (key == versionLabel() && folderFingerprint(standardFolders()) == fingerprint);
    if (!accepted)
        return false;
    QList<PluginDescriptor> entries;
    for (const QJsonValue& v : root.value(QStringLiteral("plugins")).toArray()) {
        if (!v.isObject())
            continue;
        const PluginDescriptor d = catalogEntryFromJson(v.toObject());
        if (!d.name.isEmpty())
            entries.append(d);
    }
    if (entries.isEmpty())
        return false;
    catalogue() = entries;
    return true;
}

void saveCatalogCache()
{
    const QString path = pluginCatalogCachePath();
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonArray entries;
    for (const PluginDescriptor& d : catalogue()) {
        if (d.name.isEmpty())
            continue;
        if (d.path.isEmpty() && d.inHouseId.isEmpty() && d.clapId.isEmpty() && d.auId.isEmpty())
            continue; // fallback entries are never stored
        entries.append(catalogEntryToJson(d));
    }
    if (entries.isEmpty())
        return;
    const QJsonObject root { { QStringLiteral("version"), 1 }, { QStringLiteral("key"), pluginCatalogCacheKey() },
                             { QStringLiteral("plugins"), entries } };
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() && current.readAll() == bytes)
        return; // unchanged: a rescan of the same plug-ins rewrites nothing
    current.close();
    // A save file: the old catalogue stays whole until the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    file.commit();
}

} // namespace pluginscan

using namespace pluginscan;

void loadPluginCatalogOnce()
{
    CatalogueFlags& flags = catalogueFlags();
    if (flags.loaded)
        return;
    flags.loaded = true;
    perfLogMark mark(QStringLiteral("cat-load"));
    flags.needsScan = !loadCatalogCache();
    rebuildInstrumentAndEffectLists();
}

void addLazyCatalogEntries()
{
    CatalogueFlags& flags = catalogueFlags();
    if (flags.lazyAdded)
        return;
    flags.lazyAdded = true;
    QList<PluginDescriptor> inHouse, units;
    {
        perfLogMark mark(QStringLiteral("cat-mvp-lazy"));
        inHouse = inHouseEntries();
    }
    {
        perfLogMark mark(QStringLiteral("cat-au-lazy"));
        units = audioUnitEntries();
    }
    QList<PluginDescriptor>& list = catalogue();
    list.removeIf([](const PluginDescriptor& d) { return !d.inHouseId.isEmpty() || !d.auId.isEmpty(); });
    list.append(units);
    sortByName(list);
    list = inHouse + list;
    rebuildInstrumentAndEffectLists();
}

int pluginCatalogCount()
{
    loadPluginCatalogOnce();
    return int(catalogue().size());
}

const QList<PluginDescriptor>& pluginCatalogInstruments()
{
    loadPluginCatalogOnce();
    addLazyCatalogEntries();
    return instruments();
}

const QList<PluginDescriptor>& pluginCatalogEffects()
{
    loadPluginCatalogOnce();
    addLazyCatalogEntries();
    return effects();
}

bool pluginCatalogNeedsScan()
{
    loadPluginCatalogOnce();
    return catalogueFlags().needsScan;
}

QString pluginCatalogCachePath()
{
    const QString env = qEnvironmentVariable("MORVELLAN_PLUGIN_CATALOG_CACHE");
    if (!env.isEmpty())
        return env;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/Morvellan/plugin-catalog.json");
}

QString pluginCatalogCacheKey()
{
    return buildChannelName() + QStringLiteral("|folders:") + folderFingerprint(pluginSearchFolders());
}

bool isUnusableVst2Entry(const PluginDescriptor& entry)
{
    // VST2 modules: ".dll" where they come from, ".so" here; a bundle's module is VST3.
    if (!entry.isFileEntry() || !pluginscan::isVst2Candidate(entry.path)
        || entry.path.contains(QLatin1String(".vst3/"), Qt::CaseInsensitive))
        return false;
    pluginscan::FactRecord facts;
    return pluginscan::factRecordFor(QDir::fromNativeSeparators(entry.path), facts) && facts.v == 0;
}
