/*
 * Maintains the stored list of recently opened projects. Each change loads the list, edits it in
 * memory and hands it to save, which sorts, shortens and rewrites it. Entries are matched by path
 * through entryKey and sameProject, so a path has to pass through entryKey before it is compared.
 */
#include "model/RecentProjects.h"

#include "model/WinPath.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace RecentProjects {

namespace {
// Both names are part of the stored format; changing one would hide lists already saved.
const QString kGroup = QStringLiteral("recentProjects");
const QString kItems = QStringLiteral("items");
} // namespace

QString entryKey(const QString& path)
{
    // Outside Windows, QFileInfo would take "C:/x" for a relative path and put the working
    // directory in front, so such paths take their own route.
    if (winpath::isWindowsAbsolute(path))
        return winpath::clean(path);
    return QDir::cleanPath(QFileInfo(winpath::toSlashes(path)).absoluteFilePath());
}

bool sameProject(const QString& a, const QString& b)
{
    const bool folded = winpath::isCaseInsensitive(a) && winpath::isCaseInsensitive(b);
    return a.compare(b, folded ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

List load(QSettings& store)
{
    List list;
    store.beginGroup(kGroup);
    const int n = store.beginReadArray(kItems);
    for (int i = 0; i < n; ++i) {
        store.setArrayIndex(i);
        Entry e;
        e.path = store.value(QStringLiteral("path")).toString();
        // Skips only this element; the array and the group still have to be closed below, or later
        // keys would land inside them.
        if (e.path.isEmpty())
            continue;
        e.name = store.value(QStringLiteral("name")).toString();
        e.opened = store.value(QStringLiteral("opened")).toDateTime();
        e.tempo = store.value(QStringLiteral("tempo"), 0.0).toDouble();
        e.tracks = store.value(QStringLiteral("tracks"), 0).toInt();
        e.sketch = store.value(QStringLiteral("thumb")).toString();
        e.pinned = store.value(QStringLiteral("pinned"), false).toBool();
        list.append(e);
    }
    store.endArray();
    store.endGroup();
    return list;
}

void save(QSettings& store, List list)
{
    // Partitioning before the cut makes unpinned entries go first: 3 pinned and 19 unpinned lose
    // the last 2 unpinned. Pinned entries are cut only when they alone exceed the limit.
    std::stable_partition(list.begin(), list.end(), [](const Entry& e) { return e.pinned; });
    if (list.size() > kMaxEntries)
        list.resize(kMaxEntries);
    store.beginGroup(kGroup);
    store.setValue(QStringLiteral("schema"), 1);
    // Clears the old elements first. "pinned" is written only when true, so an old flag left at
    // the same index would otherwise pin the wrong project.
    store.remove(kItems);
    store.beginWriteArray(kItems, static_cast<int>(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Entry& e = list[i];
        store.setArrayIndex(static_cast<int>(i));
        store.setValue(QStringLiteral("path"), e.path);
        store.setValue(QStringLiteral("name"), e.name);
        store.setValue(QStringLiteral("opened"), e.opened);
        store.setValue(QStringLiteral("tempo"), e.tempo);
        store.setValue(QStringLiteral("tracks"), e.tracks);
        store.setValue(QStringLiteral("thumb"), e.sketch);
        if (e.pinned)
            store.setValue(QStringLiteral("pinned"), true);
    }
    store.endArray();
    store.endGroup();
}

void add(QSettings& store, const QString& path, const QString& name, double tempo, int32_t tracks,
         const QString& sketch)
{
    if (path.isEmpty())
        return;
    const QString key = entryKey(path);
    List list = load(store);
    // The pin has to be collected before the matching entries are removed below.
    bool pinned = false;
    for (const Entry& e : list)
        pinned = pinned || (e.pinned && sameProject(e.path, key));
    list.removeIf([&](const Entry& e) { return sameProject(e.path, key); });
    Entry e;
    e.path = key;
    e.name = name.trimmed();
    // A blank name falls back to the file name without its last extension: "beat.v2.mrv" gives
    // "beat.v2".
    if (e.name.isEmpty())
        e.name = QFileInfo(winpath::fileName(key)).completeBaseName();
    e.opened = QDateTime::currentDateTime();
    e.tempo = tempo;
    e.tracks = tracks;
    e.sketch = sketch;
    e.pinned = pinned;
    // Goes in at the front, but save then moves it behind the pinned entries unless it is pinned
    // itself.
    list.prepend(e);
    save(store, std::move(list));
}

bool remove(QSettings& store, const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString key = entryKey(path);
    List list = load(store);
    const qsizetype before = list.size();
    list.removeIf([&](const Entry& e) { return sameProject(e.path, key); });
    if (list.size() == before)
        return false;
    save(store, std::move(list));
    return true;
}

bool setPinned(QSettings& store, const QString& path, bool pinned)
{
    if (path.isEmpty())
        return false;
    const QString key = entryKey(path);
    List list = load(store);
    bool changed = false;
    for (Entry& e : list) {
        if (e.pinned != pinned && sameProject(e.path, key)) {
            e.pinned = pinned;
            changed = true;
        }
    }
    // Saving also moves the entry: with A and B pinned before C, unpinning A stores B, A, C.
    if (changed)
        save(store, std::move(list));
    return changed;
}

} // namespace RecentProjects
