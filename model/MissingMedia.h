#pragma once
// Finding the media files a project names that are not where it says, looking
// for them, and pointing the project at what was found. All paths are reached
// through the media walker. [[ gui_thread ]]
//
// Identity of a file (Item::key, relink maps): the stored path resolved against
// the project folder and cleaned, lower-cased where names are case-insensitive
// (Windows-style paths, or a case-insensitive platform; see winpath::identityKey).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace morvellan {
struct ProjectState;
}

namespace missingmedia {

/** One missing file. */
struct Item {
    QString key;         // identity of the file
    QString path;        // resolved, cleaned path where the project expects it
    QString fileName;    // last component of path
    QStringList usedBy;  // kind labels of the places that name it, each once, first met first
    QString found;       // where it was found; empty while missing

    bool operator==(const Item&) const = default;
};

/** Item key -> found path. */
using RelinkMap = QHash<QString, QString>;

/** Every missing file of the state, in the order the walk first meets it; each file
    is tested once. The state is not changed. */
QList<Item> collectMissing(const morvellan::ProjectState& state, const QString& projectFolder);

/** Replaces every path whose key the map holds by its found path; the count of
    replaced paths. */
int apply(morvellan::ProjectState& state, const QString& projectFolder, const RelinkMap& relink);

/** True when some item has no found path yet. */
bool hasUnresolved(const QList<Item>& items);

/** The key of a path in the moved-file table: cleaned, and lower-cased only where
    names are case-insensitive ("Audio/Kick.wav" and "audio/kick.WAV" are two files
    on Linux). */
QString movedKey(const QString& path);

/** Replaces every absolute path whose moved key the table holds by its new path;
    relative paths are left alone. The count of replaced paths. */
int applyAbsolute(morvellan::ProjectState& state, const RelinkMap& moved);

/** Map of the items with a found path; a later item with the same key wins. */
RelinkMap relinkMap(const QList<Item>& items);

/** Fills the found path of still-missing items from the project folder: trailing
    parts of the old path, then "Audio/<name>", then "<name>", then a search of the
    whole folder tree. Does nothing for an empty folder. */
void searchProjectFolder(QList<Item>& items, const QString& projectFolder);

/** Looks for still-missing items by file name (letter case ignored) among the files
    of a folder (and its subfolders when asked; hidden files not listed; at most
    60,000 entries), keeping for each the candidate sharing the most trailing path
    components with its old path. Returns the number of items that got a path. */
int searchFolder(QList<Item>& items, const QString& folder, bool includeSubfolders);

/** What the report needs of the main window. */
struct ReportHooks {
    bool headless = false;                                      // headless render run: no dialog
    std::function<QString(const Item&)> findInLocalInstall;     // another program's folders; may be empty
    // The "Missing Audio" dialog over the items; true when the user opens the project,
    // with the found paths in the items; false when cancelled. Needed unless headless.
    std::function<bool(QList<Item>& items, const QString& projectName)> runDialog;
    std::function<void(const QString& note)> addRunNote;        // headless run notes
    std::function<void(const QString& cleanPath)> addReportedFailure;
};

/** The whole missing-media report of an open, import, restore or template start:
    makes relative SoundFont player paths absolute, collects the missing files, looks
    for them, asks the user about the rest (or notes them in a headless run) and
    relinks the state. Returns -1 when the user cancelled, else the number of files
    found. The body of MainWindow::reportMissingMedia. */
int report(morvellan::ProjectState& state, const QString& projectFolder, const QString& projectName,
           const ReportHooks& hooks);

} // namespace missingmedia

/** A cleaned existing path: the last n (6 down to 2) components joined to the
    folder, longest first; empty when none exists. */
QString findByTrailingComponents(const QString& folder, const QStringList& components);

/** Points paths of missing files at the same file in a search folder: a relative
    path joined to it, an absolute one as "Audio/<name>" in it. Relative paths are
    checked against the base folder. Does nothing for an empty search folder. */
void pointMissingMediaAt(morvellan::ProjectState& state, const QString& searchFolder, const QString& baseFolder);
