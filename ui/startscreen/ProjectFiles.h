#pragma once
// Recent projects as the start screen sees them, and the file work of its
// project menu: renaming and duplicating a project without opening it, the
// folder copy and the name written into the project file, and the scan of
// the usual project folders that fills the list on the very first start.
// Every refusal or failure leaves the disk as it was (a failed folder rename
// undoes the file rename) and says why in `message`. [[ gui_thread ]]

#include "model/RecentProjects.h"

#include <QFileInfo>
#include <QString>

#include <functional>

/** One recent project on the start screen: `thumbnailPath`/`coverPath` set
    only when the files exist, `exists` from the disk at load time. */
using RecentProject = RecentProjects::Entry;

namespace RecentProjects {

/** The stored list (seeded from the project folders once, when it was never
    stored), with presence and pictures filled in, pins first, newest first. */
List loadForStartScreen();
/** Up to 20 project files of the usual folders, newest first, each once. */
List seedFromProjectFolders();
/** Entries of `oldPath` get the new path and name; the pictures move along. */
void followRename(const QString& oldPath, const QString& newPath, const QString& newName);

} // namespace RecentProjects

/** Both non-empty and one project after cleaning (letter case ignored where the paths do). */
bool samePath(const QString& a, const QString& b);
/** The holding folder is named as the file without its last extension (any case). */
bool isInOwnFolder(const QFileInfo& file);
/** Not blank, no outer white space, no final ".", none of \ / : * ? " < > | or control characters. */
bool isValidProjectName(const QString& name);
/** Copies every entry of `source` (hidden ones too) into `target`, skipping
    `skip` and what lies under it; an existing target file is a failure. */
bool copyFolderTree(const QString& source, const QString& target, const QString& skip);
/** Writes metadata.projectName through a save file; false leaves the file alone. */
bool setProjectNameInFile(const QString& projectPath, const QString& name);
/** Opens a local path with the desktop's handler; false for an empty path. */
bool openLocalPath(const QString& path);
/** "%1 BPM" (one decimal below 100), "1 track"/"%1 tracks", joined by `separator`. */
QString recentMetaLine(double tempo, int tracks, const QString& separator);

namespace projectfiles {

struct Outcome
{
    enum Kind { Done, Nothing, Refused, Failed };
    Kind kind = Nothing;
    QString message;  // the warning or information to show, empty for Done and Nothing
    QString path;     // the project file afterwards (renamed or copied)
    QString name;
};

/** Renames a folder (old, new) → success; empty means QDir::rename. Tests put
    a failing one here. */
std::function<bool(const QString&, const QString&)>& folderRename();

/** The whole rename of project `path` to `newName` (already asked), with the
    open project `openPath` refused. */
Outcome renameProject(const QString& path, const QString& newName, const QString& openPath);
/** The whole duplicate of project `path` beside it as "%1 copy", "%1 copy %2". */
Outcome duplicateProject(const QString& path);

} // namespace projectfiles
