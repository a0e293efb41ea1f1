#pragma once
// Ready-copy records in the settings (plugins/...): path keys and tolerant
// lookups, the built-in slow loaders, the memory budget, safety verdicts, the
// handover guard and the one question every loader asks. [[ gui_thread ]]

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <optional>
#include <vector>

/** Cleaned, native separators; empty stays empty. */
QString pluginPathKey(const QString& path);

/** The value under pluginPathKey(path), else the first key naming the same
    plug-in (any case), else invalid. */
QVariant pluginSetting(const QVariantMap& map, const QString& path);

/** Memory a copy is expected to take: recorded bytes, else the built-in row's, else 2 GiB. */
std::uint64_t readyCopyCostBytes(const QString& path);

/** The master switch plugins/keepSlowReady, true when absent. */
bool effectiveKeepSlowReady();

namespace readycopy {

struct BuiltInSlowLoader
{
    const char* relativePath;
    std::int64_t loadMs;
    std::int64_t memoryMb;
};

const std::vector<BuiltInSlowLoader>& builtInSlowLoaders();

bool listHasPath(const QStringList& list, const QString& path);
bool settingListHasPath(const QString& key, const QString& path);
bool isReadyAlways(const QString& path);
bool isReadyPinned(const QString& path);
bool isReadyRemoved(const QString& path);
bool hasSlowLoadRecord(const QString& path);
std::int64_t slowLoadMs(const QString& path);
std::int64_t unusedCount(const QString& path);
std::optional<BuiltInSlowLoader> findSlowLoadEntry(const QString& path);
QString locateBuiltInSlowLoader(const BuiltInSlowLoader& row);
QStringList builtInSlowLoadersPresent();
bool fitsRamBudget(const QString& path);
/** 0 none, 1 passed, 2 failed (reason receives the third part). */
int safetyVerdict(const QString& path, QString* reason = nullptr);
bool mayUse(const QString& path);

// Writers: every key naming the same plug-in goes, the value lands under the path key.
void recordUnusedCopy(const QString& path, std::int64_t n);
void recordSafetyVerdict(const QString& path, bool passed, const QString& reason);
void editList(const QString& key, const QString& path, bool add);
/** Stores a map entry by the writers' rule. */
void storeMapValue(const QString& key, const QString& path, const QVariant& value);

/** Merges spellings of one plug-in in the stored maps and lists; once per process. */
void normalizeSettings();
/** Turns ready copies off for a plug-in whose handover ended the last session;
    installs the handover hook; once per process. */
void applyHandoverGuard();
/** The handover hook: marks plugins/readyHandover for 30 s. */
void onReadyCopyHandedOver(const char* pathUtf8);
void clearHandoverMark(const QString& stamp);

/** Tests: forget the once-per-process flags, the location cache and the budget. */
void resetProcessStateForTests();

} // namespace readycopy
