#pragma once
// What is expensive to learn about a plug-in file, kept across runs in three
// JSON files keyed by path, each record with the file's size and modification
// time (a record whose file changed counts as absent):
//  - the facts cache "plugin-facts.json": x (32-bit module), i (VST3 module
//    information says instrument), v (exports a VST2 entry point); the only one
//    shared between threads, so every operation holds its mutex;
//  - the class listing cache "plugin-shells.json": the classes of VST3 modules;
//  - the probe result cache "plugin-scan.json": instrument-or-effect answers of probes.
// All three are written through a save file, so a crash while saving keeps the old file.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <mutex>

namespace pluginscan {

/** A file as the folder listing found it. */
struct FileRecord {
    QString path;
    std::int64_t size = 0;
    std::int64_t modifiedMs = 0;
};

/** Separators to "/", cleaned, lower case: the key of the facts and class listing caches. */
QString normalisedPath(const QString& path);

enum class Fact { X, I, V };

struct FactRecord {
    std::int64_t size = -1;
    std::int64_t modified = -1; // ms
    int x = -2;                 // -2: not found yet
    int i = -2;
    int v = -2;
};

struct FactsCache {
    std::mutex mutex;
    bool loaded = false;
    bool dirty = false;
    QHash<QString, FactRecord> records; // by normalised path
};

FactsCache& factsCache();
QString pluginFactsCachePath();
/** Reads the file once per process; the caller holds the mutex. */
void loadFactsCache(FactsCache& cache);
/** The fact when the record matches the file's size and time; -2 otherwise. [[ any_thread ]] */
int fileFact(const FileRecord& file, Fact which);
/** Stores a fact; a record of another size or time is reset first. [[ any_thread ]] */
void setFileFact(const FileRecord& file, Fact which, int value);
/** The record under the normalised path without comparing size or time; false when none. [[ any_thread ]] */
bool factRecordFor(const QString& path, FactRecord& out);
/** Removes every record whose path is not in the set. [[ any_thread ]] */
void pruneFileFacts(const QSet<QString>& keep);
/** Writes the cache when it changed. [[ any_thread ]] */
void saveFactsCache();

/** One class of a VST3 module as the class listing gives it. */
struct ShellClass {
    QString classId; // 32 upper-case hexadecimal digits
    QString name;
    QString subCategories;
    QString vendor;
    bool operator==(const ShellClass&) const = default;
};

struct ShellRecord {
    std::int64_t modifiedSeconds = 0;
    std::int64_t size = -1;
    QList<ShellClass> classes;
};

struct ShellsCache {
    bool loaded = false;
    QHash<QString, ShellRecord> records; // by normalised path
};

ShellsCache& shellsCache();
QString pluginShellsCachePath();
void loadShellsCache();
/** The stored classes of a VST3 module file whose size and modification second still match. */
QList<ShellClass> shellClassesForFile(const QString& path);
/** Stores a class listing for the module, with the file's size and modification second now. */
void storeShellClasses(const QString& path, const QList<ShellClass>& classes);
void saveShellsCache();

struct ProbeRecord {
    int t = -1;                 // 1 instrument, 0 effect, -1 no answer
    std::int64_t m = 0;         // modification second
    std::int64_t s = 0;         // size (0 for a folder)
    int w = 0;                  // 1 no answer; -1 an old record without the key whose t is -1
    int g = 0;                  // time limit (ms) under which the probe was killed
};

struct ScanCache {
    bool loaded = false;
    QHash<QString, ProbeRecord> records; // by path as written
};

ScanCache& scanCache();
QString pluginScanCachePath();
void loadScanCache();
/** Records a probe's answer for the path as written. */
void recordProbeResult(const QString& path, int type, int killedLimitMs);
/** The probe answer when the file on disk still matches the record; -1 otherwise. */
int cachedKind(const QString& path);
/** The probe answer when the record matches the listed file; no file is opened. */
int probedKindFor(const FileRecord& file);
void saveScanCache();

} // namespace pluginscan
