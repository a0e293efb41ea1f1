#pragma once
// The recent-projects list, kept in the settings store under the group
// "recentProjects" (key "schema" 1 and the array "items"). No copy is kept in
// memory: every operation loads the whole list, changes it and saves it back.
// The store is passed in so that this layer stays below the application core,
// which chooses the store (app::openSettings). [[ gui_thread ]]

#include <QDateTime>
#include <QList>
#include <QSettings>
#include <QString>

#include <cstdint>

namespace RecentProjects {

struct Entry {
    QString path;          // "path": clean absolute path; the identity
    QString name;          // "name"
    QDateTime opened;      // "opened"
    double tempo = 0.0;    // "tempo"
    int32_t tracks = 0;    // "tracks"
    QString sketch;        // "thumb": the song sketch text
    QString thumbnailPath; // not stored
    QString coverPath;     // not stored
    bool exists = true;    // not stored
    bool pinned = false;   // "pinned", written only when true
};
using List = QList<Entry>;

inline constexpr int kMaxEntries = 20;

/** The list as stored; elements without a path are skipped. */
List load(QSettings& store);

/** Pinned entries first (stable), at most 20, written anew with "schema" 1. */
void save(QSettings& store, List list);

/** Puts the project at the head: any entry of the same file goes, its pin stays. */
void add(QSettings& store, const QString& path, const QString& name, double tempo, int32_t tracks,
         const QString& sketch);

/** Drops every entry of the project; saves only when one went. True when saved. */
bool remove(QSettings& store, const QString& path);

/** Sets the pin of every entry of the project whose pin differs; saves only
    when one changed. True when saved. */
bool setPinned(QSettings& store, const QString& path, bool pinned);

/** The entry key of a path: absolute and cleaned (Windows paths kept as such). */
QString entryKey(const QString& path);

/** Whether two entry keys name one project: ignoring letter case where the file
    system does (paths written on Windows), exactly otherwise. */
bool sameProject(const QString& a, const QString& b);

} // namespace RecentProjects
