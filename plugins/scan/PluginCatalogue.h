#pragma once
// The plug-in catalogue: the program's one list of installed plug-ins (VST2 and
// VST3 files from the scan, CLAP, in-house plug-ins and Audio Units), kept
// across runs in "plugin-catalog.json" under a key tied to the search folders,
// and the instruments and effects lists derived from it (a VST3 module with
// several classes gives one entry per class there).
//
// The catalogue, its lists and flags have no lock: they are changed and read on
// the user interface's thread only, never while a scan has not returned.

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>

struct PluginDescriptor {
    QString name;
    QString path;           // module file; for a bundle the module inside it; empty for fallback entries
    std::uint32_t kind = 1; // 0 instrument, 1 effect
    QString inHouseId;
    QString clapId;
    QString auId;
    QString vst3ClassId;    // expanded entries only (never stored)
    QString subCategories;  // expanded entries only
    QString vendor;         // expanded entries only
    bool operator==(const PluginDescriptor&) const = default;

    /** A VST2 or VST3 file found by the scan. */
    bool isFileEntry() const { return !path.isEmpty() && inHouseId.isEmpty() && clapId.isEmpty() && auId.isEmpty(); }
};
Q_DECLARE_METATYPE(PluginDescriptor)

/** A VST2 file entry (".dll" or ".so", not a bundle's module) whose file the
    scan opened and found no entry point in; no facts, or v not known, is usable. */
bool isUnusableVst2Entry(const PluginDescriptor& entry);

/** Reads the cache file on the first call of the process. */
void loadPluginCatalogOnce();
/** Merges the in-house and Audio Unit entries into the loaded catalogue once. */
void addLazyCatalogEntries();
int pluginCatalogCount();
const QList<PluginDescriptor>& pluginCatalogInstruments();
const QList<PluginDescriptor>& pluginCatalogEffects();
/** No cache file was accepted at load; false after a scan. */
bool pluginCatalogNeedsScan();
QString pluginCatalogCachePath();
/** The version label, "|folders:" and the fingerprint of the search folders. */
QString pluginCatalogCacheKey();

namespace pluginscan {

/** The catalogue itself, in catalogue order. */
QList<PluginDescriptor>& catalogue();

/** Catalogue state flags. */
struct CatalogueFlags {
    bool loaded = false;
    bool lazyAdded = false;
    bool needsScan = false;
};
CatalogueFlags& catalogueFlags();

void rebuildInstrumentAndEffectLists();
/** Removes every unusable VST2 entry, keeping the order of the rest; how many went. */
int pruneUnusableEntries();
/** The same pruning. */
int dropNonVstDlls();
/** The same pruning: the rows that are not plug-ins go, the lists are split again and saved; how many went. */
int dropNonPluginRows();
QList<PluginDescriptor> inHouseEntries();
QList<PluginDescriptor> audioUnitEntries();
void addStockFallbackEntries();
bool loadCatalogCache();
void saveCatalogCache();
QString folderFingerprint(const QStringList& folders);
QJsonObject catalogEntryToJson(const PluginDescriptor& descriptor);
PluginDescriptor catalogEntryFromJson(const QJsonObject& object);
/** Sorts by name case-insensitively, keeping leading in-house entries in place. */
void sortPluginListTail(QList<PluginDescriptor>& list);
/** Sorts the whole list by name, case-insensitively. */
void sortByName(QList<PluginDescriptor>& list);

} // namespace pluginscan
