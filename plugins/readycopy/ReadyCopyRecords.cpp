/*
 * Keeps what is known about each plug-in's load time, memory cost, safety and list membership in
 * QSettings, and answers the planner's questions from it. Paths are compared through pluginPathKey
 * without regard to case, so different spellings of one file share a record. A small static state
 * without a lock caches the memory budget and the located built-in plug-ins, and makes the
 * settings clean-up and the handover guard run once per process. The guard links two sessions: a
 * mark written when a copy is handed over, and still there at the next start, becomes a failed
 * safety verdict.
 */
#include "plugins/readycopy/ReadyCopyRecords.h"

#include "engine/devices/EngineMeasurements.h"
#include "plugins/readycopy/ReadyCopyHooks.h"
#include "plugins/scan/SearchFolders.h"
#include "plugins/scan/Vst3Bundles.h"
#include "plugins/vst3/ReadyCopies.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QTimer>

namespace {

constexpr std::uint64_t kTwoGiB = 2147483648ull;

struct ProcessState
{
    QHash<QString, QString> locations; // relative path of a row to the found path ("" not found)
    bool budgetKnown = false;
    std::uint64_t budget = 0;
    bool normalized = false;
    bool guardApplied = false;
};

ProcessState& state()
{
    static ProcessState s;
    return s;
}

bool sameKey(const QString& a, const QString& b)
{
    return pluginPathKey(a).compare(pluginPathKey(b), Qt::CaseInsensitive) == 0;
}

QStringList readList(const QString& key)
{
    return QSettings().value(key).toStringList();
}

} // namespace

// Cleans dots and doubled separators and uses the platform's separator, so on Windows
// C:/VST3//M1.vst3 becomes C:\VST3\M1.vst3. Case is kept; comparing without case is left to the
// callers. An empty path stays empty.
QString pluginPathKey(const QString& path)
{
    if (path.isEmpty())
        return QString();
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

// Tries the normalised key first and scans the whole map just when that fails, for entries stored
// in another spelling. A missing entry gives an invalid QVariant, which the numeric readers turn
// into 0.
QVariant pluginSetting(const QVariantMap& map, const QString& path)
{
    const QString key = pluginPathKey(path);
    const auto exact = map.constFind(key);
    if (exact != map.constEnd())
        return exact.value();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (pluginPathKey(it.key()).compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QVariant();
}

// A measured size wins over the built-in row, and 2 GiB is assumed when neither exists. A row of
// 100 MB gives 104857600 bytes.
std::uint64_t readyCopyCostBytes(const QString& path)
{
    const qint64 bytes = pluginSetting(QSettings().value(QStringLiteral("plugins/slowLoadBytes")).toMap(), path)
                             .toLongLong();
    if (bytes > 0)
        return std::uint64_t(bytes);
    if (const auto row = readycopy::findSlowLoadEntry(path))
        return std::uint64_t(row->memoryMb) * 1048576ull;
    return kTwoGiB;
}

bool effectiveKeepSlowReady()
{
    return QSettings().value(QStringLiteral("plugins/keepSlowReady"), true).toBool();
}

namespace readycopy {

const std::vector<BuiltInSlowLoader>& builtInSlowLoaders()
{
    static const std::vector<BuiltInSlowLoader> rows = {
        {"Roland/ZENOLOGY/ZENOLOGY.vst3", 23100, 1192},
        {"KORG/WAVESTATION.vst3", 4700, 180},
        {"KORG/M1.vst3", 4100, 365},
    };
    return rows;
}

bool listHasPath(const QStringList& list, const QString& path)
{
    for (const QString& e : list) {
        if (sameKey(e, path))
            return true;
    }
    return false;
}

bool settingListHasPath(const QString& key, const QString& path)
{
    return listHasPath(readList(key), path);
}

bool isReadyAlways(const QString& path) { return settingListHasPath(QStringLiteral("plugins/readyAlways"), path); }
bool isReadyPinned(const QString& path) { return settingListHasPath(QStringLiteral("plugins/readyPinned"), path); }
bool isReadyRemoved(const QString& path) { return settingListHasPath(QStringLiteral("plugins/readyRemoved"), path); }

bool hasSlowLoadRecord(const QString& path)
{
    return pluginSetting(QSettings().value(QStringLiteral("plugins/slowLoads")).toMap(), path).isValid();
}

std::int64_t slowLoadMs(const QString& path)
{
    const qint64 ms = pluginSetting(QSettings().value(QStringLiteral("plugins/slowLoadMs")).toMap(), path).toLongLong();
    if (ms > 0)
        return ms;
    if (const auto row = findSlowLoadEntry(path))
        return row->loadMs;
    return 0;
}

std::int64_t unusedCount(const QString& path)
{
    return pluginSetting(QSettings().value(QStringLiteral("plugins/readyUnused")).toMap(), path).toLongLong();
}

// Compares file names alone, so a copy of M1.vst3 in any folder finds the KORG row. A path without
// a file name finds none.
std::optional<BuiltInSlowLoader> findSlowLoadEntry(const QString& path)
{
    const QString file = QFileInfo(QDir::fromNativeSeparators(path)).fileName();
    for (const BuiltInSlowLoader& row : builtInSlowLoaders()) {
        const QString rowFile = QFileInfo(QString::fromUtf8(row.relativePath)).fileName();
        if (!file.isEmpty() && rowFile.compare(file, Qt::CaseInsensitive) == 0)
            return row;
    }
    return std::nullopt;
}

QString locateBuiltInSlowLoader(const BuiltInSlowLoader& row)
{
    const QString relative = QString::fromUtf8(row.relativePath);
    const auto cached = state().locations.constFind(relative);
    // A failed search is cached as an empty string too, so a plug-in installed while the program
    // runs is not found before the next start.
    if (cached != state().locations.constEnd())
        return cached.value();
    QStringList folders = pluginSearchFolders();
    folders << QStringLiteral("C:/Program Files/Common Files/VST3");
    const QString maker = relative.section(QLatin1Char('/'), 0, 0);
    const QString file = relative.section(QLatin1Char('/'), -1);
    QString found;
    for (const QString& folder : folders) {
        // For the first row this tries Roland/ZENOLOGY/ZENOLOGY.vst3, then Roland/ZENOLOGY.vst3,
        // then ZENOLOGY.vst3 in each folder. The first hit wins, so the search folders go before
        // the fixed common folder.
        const QStringList candidates = {folder + QLatin1Char('/') + relative,
                                        folder + QLatin1Char('/') + maker + QLatin1Char('/') + file,
                                        folder + QLatin1Char('/') + file};
        for (const QString& c : candidates) {
            if (QFileInfo::exists(c)) {
                found = pluginPathKey(c);
                break;
            }
        }
        // The inner break leaves just the candidate loop; without this test a later folder could
        // replace the hit.
        if (!found.isEmpty())
            break;
    }
    state().locations.insert(relative, found);
    return found;
}

QStringList builtInSlowLoadersPresent()
{
    QStringList out;
    const QVariantMap slow = QSettings().value(QStringLiteral("plugins/slowLoads")).toMap();
    for (const BuiltInSlowLoader& row : builtInSlowLoaders()) {
        const QString found = locateBuiltInSlowLoader(row);
        if (found.isEmpty())
            continue;
        const QString file = QFileInfo(QDir::fromNativeSeparators(found)).fileName();
        // A plug-in with a slow-load record, matched by file name in any folder, is left to the
        // planner's recent list. Once that record is older than the planner's limit, neither
        // source offers the plug-in automatically.
        bool recorded = false;
        for (auto it = slow.constBegin(); it != slow.constEnd(); ++it) {
            if (QFileInfo(QDir::fromNativeSeparators(it.key())).fileName().compare(file, Qt::CaseInsensitive) == 0) {
                recorded = true;
                break;
            }
        }
        if (recorded || isReadyRemoved(found))
            continue;
        out << found;
    }
    return out;
}

bool fitsRamBudget(const QString& path)
{
    ProcessState& s = state();
    if (!s.budgetKnown) {
        s.budgetKnown = true;
        bool ok = false;
        const qulonglong mb = qEnvironmentVariable("MORVELLAN_READY_COPIES_TOTAL_RAM_MB").trimmed().toULongLong(&ok);
        // Unreadable or missing text falls back to the machine's physical memory.
        s.budget = ok ? std::uint64_t(mb) * 1048576ull : engine::totalPhysicalMemory();
    }
    // A budget of 0 means unknown or set to 0, and then every copy fits.
    if (s.budget == 0)
        return true;
    // The copy must leave 2 GiB of the budget over: an unmeasured plug-in, counted as 2 GiB, needs
    // a budget of at least 4 GiB.
    return s.budget >= readyCopyCostBytes(path) + kTwoGiB;
}

// Returns 0 for no valid verdict, 1 for passed and 2 for failed; reason is written just for 2. The
// stored text is the verdict, the fingerprint and, for a failure, the reason, separated by bars.
int safetyVerdict(const QString& path, QString* reason)
{
    const QString text =
        pluginSetting(QSettings().value(QStringLiteral("plugins/readySafety")).toMap(), path).toString();
    const QStringList parts = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    // A verdict holds for one fingerprint. When the plug-in's current fingerprint differs, the old
    // result, good or bad, counts as none.
    if (parts.size() < 2 || parts[1] != pluginFingerprint(path))
        return 0;
    if (parts[0] == QLatin1String("pass"))
        return 1;
    if (reason)
        *reason = parts.size() > 2 ? parts[2] : QString();
    return 2;
}

bool mayUse(const QString& path)
{
    // Runs first so that a mark from the last session has already become a verdict when it is read
    // below.
    applyHandoverGuard();
    if (safetyVerdict(path) == 2)
        return false;
    // A built-in row is enough without any verdict; other plug-ins need a recorded pass.
    return findSlowLoadEntry(path).has_value() || safetyVerdict(path) == 1;
}

// Erases the entry in every spelling before inserting the normalised one, so one path keeps one
// value. An invalid value removes the entry.
void storeMapValue(const QString& key, const QString& path, const QVariant& value)
{
    QSettings settings;
    QVariantMap map = settings.value(key).toMap();
    for (auto it = map.begin(); it != map.end();) {
        if (sameKey(it.key(), path))
            it = map.erase(it);
        else
            ++it;
    }
    if (value.isValid())
        map.insert(pluginPathKey(path), value);
    settings.setValue(key, map);
}

// n is the new total, not an increment. Zero or less deletes the entry, which unusedCount then
// reads as 0.
void recordUnusedCopy(const QString& path, std::int64_t n)
{
    storeMapValue(QStringLiteral("plugins/readyUnused"), path, n > 0 ? QVariant(qulonglong(n)) : QVariant());
}

void recordSafetyVerdict(const QString& path, bool passed, const QString& reason)
{
    const QString fingerprint = pluginFingerprint(path);
    const QString text = passed ? QStringLiteral("pass|%1").arg(fingerprint)
                                : QStringLiteral("fail|%1|%2").arg(fingerprint, reason);
    storeMapValue(QStringLiteral("plugins/readySafety"), path, text);
}

// Removes all spellings first, so adding a path that is already listed moves it to the end. The
// order counts, because the planner takes list entries from the front until its cap is reached.
void editList(const QString& key, const QString& path, bool add)
{
    QSettings settings;
    QStringList list = settings.value(key).toStringList();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const QString& e) { return sameKey(e, path); }),
               list.end());
    if (add)
        list << pluginPathKey(path);
    settings.setValue(key, list);
}

void normalizeSettings()
{
    if (state().normalized)
        return;
    state().normalized = true;
    QSettings settings;
    // The flag picks the value that survives when two spellings merge: the larger for times and
    // sizes, the smaller for unused counts. Counts of 2 and 3 for one path become 2, which stays
    // below the planner's limit of 3.
    const std::pair<const char*, bool> maps[] = {{"plugins/slowLoads", true},
                                                 {"plugins/slowLoadBytes", true},
                                                 {"plugins/slowLoadMs", true},
                                                 {"plugins/readyUnused", false}};
    for (const auto& [key, larger] : maps) {
        const QVariantMap stored = settings.value(QString::fromUtf8(key)).toMap();
        QVariantMap merged;
        for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
            qint64 value = it.value().toLongLong();
            const QVariant existing = pluginSetting(merged, it.key());
            if (existing.isValid()) {
                const qint64 other = existing.toLongLong();
                value = larger ? std::max(value, other) : std::min(value, other);
            }
            // The old spelling has to go before the insert, since a key that differs just in case
            // would otherwise stay as a second entry.
            for (auto m = merged.begin(); m != merged.end();) {
                if (sameKey(m.key(), it.key()))
                    m = merged.erase(m);
                else
                    ++m;
            }
            merged.insert(pluginPathKey(it.key()), value);
        }
        // Writes back just when something changed: fewer entries after merging, a respelled key or
        // another value.
        bool differs = merged.size() != stored.size();
        for (auto it = merged.constBegin(); !differs && it != merged.constEnd(); ++it) {
            const auto s = stored.constFind(it.key());
            differs = s == stored.constEnd() || s.value().toLongLong() != it.value().toLongLong();
        }
        if (differs)
            settings.setValue(QString::fromUtf8(key), merged);
    }
    for (const char* key : {"plugins/readyPinned", "plugins/readyExcluded", "plugins/readyAnnounced",
                            "plugins/readyPending", "plugins/readyRemoved", "plugins/readyAlways"}) {
        const QStringList stored = settings.value(QString::fromUtf8(key)).toStringList();
        if (stored.isEmpty())
            continue;
        QStringList kept;
        for (const QString& e : stored) {
            // The first entry of a path keeps its place and later duplicates are dropped.
            if (!listHasPath(kept, e))
                kept << pluginPathKey(e);
        }
        if (kept != stored)
            settings.setValue(QString::fromUtf8(key), kept);
    }
}

void clearHandoverMark(const QString& stamp)
{
    QSettings settings;
    const QStringList mark = settings.value(QStringLiteral("plugins/readyHandover")).toStringList();
    // The stamp ties a timer to its own handover. With handovers at 0 and 20 seconds, the timer at
    // 30 finds the second stamp and leaves the mark, and the one at 50 removes it.
    if (mark.size() >= 2 && mark[1] == stamp)
        settings.remove(QStringLiteral("plugins/readyHandover"));
}

void onReadyCopyHandedOver(const char* pathUtf8)
{
    const QString path = pathUtf8 ? QString::fromUtf8(pathUtf8) : QString();
    if (path.isEmpty())
        return;
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    {
        QSettings settings;
        settings.setValue(QStringLiteral("plugins/readyHandover"), QStringList{path, stamp});
        // Writes the mark out at once, so that it is still there if the process ends abruptly.
        settings.sync();
    }
    note(QStringLiteral("ready copy handed over: %1").arg(QFileInfo(path).fileName()));
    // Thirty seconds without the process ending count as a good handover. Without an application
    // object no timer runs and the mark stays.
    if (QCoreApplication* app = QCoreApplication::instance())
        QTimer::singleShot(30000, app, [stamp] { clearHandoverMark(stamp); });
}

void applyHandoverGuard()
{
    if (state().guardApplied)
        return;
    state().guardApplied = true;
    QSettings settings;
    const QStringList mark = settings.value(QStringLiteral("plugins/readyHandover")).toStringList();
    // The old mark is taken out before it is judged, so it counts once, and before the hook is
    // installed, so a new mark is not lost here.
    settings.remove(QStringLiteral("plugins/readyHandover"));
    // If the marked file no longer exists, no verdict is recorded.
    if (!mark.isEmpty() && !mark[0].isEmpty() && QFileInfo::exists(mark[0])) {
        recordSafetyVerdict(mark[0], false, QStringLiteral("handover"));
        note(QStringLiteral("ready copies off for %1: last session ended right after its copy was opened")
                 .arg(QFileInfo(mark[0]).fileName()));
    }
    vst3host::setReadyCopyHandoverHook(&onReadyCopyHandedOver);
    // An orderly quit within the thirty seconds removes the mark, so it is not taken for a failure
    // at the next start.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                         [] { QSettings().remove(QStringLiteral("plugins/readyHandover")); });
}

// Clears the caches and the once-only flags, so the clean-up and the guard run again; the stored
// settings stay as they are.
void resetProcessStateForTests()
{
    state() = ProcessState();
}

} // namespace readycopy
