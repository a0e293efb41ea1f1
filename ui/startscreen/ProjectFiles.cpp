/*
 * Loads, seeds and re-points the start screen's list of recent projects, and renames or duplicates
 * project files on disk. renameProject and duplicateProject check first, then change the disk,
 * then write the new name into the project's JSON, and touch the recent list and its pictures
 * last, because those are keyed by the final path. The list lives in the settings store, which is
 * opened anew for each piece of work. Pictures are found through the project path, so whatever
 * changes a path also has to carry its thumbnail and cover along.
 */
#include "ui/startscreen/ProjectFiles.h"

#include "app/core/SettingsStore.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/startscreen/StartScreenText.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>

namespace {

using startscreen::ts;

bool isProjectSuffix(const QString& suffix)
{
    const QString s = suffix.toLower();
    return s == QLatin1String("morvellan") || s == QLatin1String("mrv") || s == QLatin1String("morvproj");
}

// Removes the picture at `to` and moves or copies `from` there.
void carryPicture(const QString& from, const QString& to, bool move)
{
    // With no source picture the function stops before the removal below, so whatever lies at `to`
    // stays.
    if (from.isEmpty() || to.isEmpty() || !QFileInfo::exists(from))
        return;
    // QFile::rename and QFile::copy both refuse an existing target, so an old picture has to go
    // first.
    QFile::remove(to);
    if (move)
        QFile::rename(from, to);
    else
        QFile::copy(from, to);
}

} // namespace

bool samePath(const QString& a, const QString& b)
{
    // Two empty paths do not count as equal, so an empty `openPath` in renameProject refuses
    // nothing.
    if (a.isEmpty() || b.isEmpty())
        return false;
    return RecentProjects::sameProject(RecentProjects::entryKey(a), RecentProjects::entryKey(b));
}

bool isInOwnFolder(const QFileInfo& file)
{
    // completeBaseName drops the last extension alone: "Song.v2.mrv" is in its own folder when
    // that folder is called "Song.v2".
    return file.dir().dirName().compare(file.completeBaseName(), Qt::CaseInsensitive) == 0;
}

bool isValidProjectName(const QString& name)
{
    // The name becomes a file name and perhaps a folder name too. Windows drops a final dot from
    // those, which would leave the disk and the stored name different.
    if (name.trimmed().isEmpty() || name.trimmed() != name || name.endsWith(QLatin1Char('.')))
        return false;
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    for (const QChar c : name)
        if (bad.contains(c) || c.unicode() < 0x20)
            return false;
    return true;
}

// Stops at the first failure and leaves what was copied so far; duplicateProject removes that
// remainder itself.
bool copyFolderTree(const QString& source, const QString& target, const QString& skip)
{
    if (!QDir().mkpath(target))
        return false;
    const QDir from(source);
    // Without the FollowSymlinks flag the iterator does not descend into linked folders.
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = from.relativeFilePath(path);
        // `skip` is relative to `source`. The added slash keeps the match to whole folder names:
        // "Versions" leaves out "Versions" and "Versions/a.mrv" but still copies "Versions2".
        if (!skip.isEmpty()
            && (rel.compare(skip, Qt::CaseInsensitive) == 0
                || rel.startsWith(skip + QLatin1Char('/'), Qt::CaseInsensitive)))
            continue;
        const QFileInfo info = it.fileInfo();
        const QString to = target + QLatin1Char('/') + rel;
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(to))
                return false;
        } else {
            // Creating the parent here keeps the copy independent of the order in which the
            // iterator hands out folders and files.
            if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::copy(path, to))
                return false;
        }
    }
    return true;
}

bool setProjectNameInFile(const QString& projectPath, const QString& name)
{
    QFile in(projectPath);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &error);
    in.close();
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    QJsonObject root = doc.object();
    // A missing or non-object "metadata" gives an empty object, so the section is created when the
    // file has none.
    QJsonObject meta = root.value(QStringLiteral("metadata")).toObject();
    meta.insert(QStringLiteral("projectName"), name);
    root.insert(QStringLiteral("metadata"), meta);
    // QSaveFile writes to a temporary file and replaces the project at commit, so a failed write
    // leaves the old content in place. An error in write() makes commit() return false, which is
    // why write() is not checked.
    QSaveFile out(projectPath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    return out.commit();
}

bool openLocalPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::cleanPath(path)));
}

QString recentMetaLine(double tempo, int tracks, const QString& separator)
{
    QStringList parts;
    // An unknown tempo or track count (zero or less) is left out. The format is chosen before
    // rounding: 92.5 gives "92.5", 128.4 gives "128", and 99.96 gives "100.0".
    if (tempo > 0)
        parts << ts("%1 BPM").arg(QString::number(tempo, 'f', tempo < 100.0 ? 1 : 0));
    if (tracks > 0)
        parts << (tracks == 1 ? ts("1 track") : ts("%1 tracks").arg(tracks));
    return parts.join(separator);
}

namespace RecentProjects {

List seedFromProjectFolders()
{
    List found;
    // Adds a project file unless its path is already in the list, since the folders scanned below
    // can overlap. The modification time stands in for the time it was last opened.
    auto take = [&](const QFileInfo& info) {
        if (!isProjectSuffix(info.suffix()))
            return;
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        for (const Entry& e : std::as_const(found))
            if (sameProject(e.path, path))
                return;
        Entry e;
        e.path = path;
        e.name = info.completeBaseName();
        e.opened = info.lastModified();
        found.append(e);
    };
    const QString songs = app::projectsFolder();
    if (!songs.isEmpty() && QFileInfo(songs).isDir()) {
        // The projects folder is searched to any depth, as projects may sit in folders of their
        // own; the folders further down are listed flat.
        QDirIterator it(songs, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            take(it.fileInfo());
        }
    }
    const QString docs = documentsRoot();
    for (const QString& folder : { docs, docs + QStringLiteral("/MorvellanUI/projects"),
                                   QDir::homePath() + QStringLiteral("/Documents/Morvellan") }) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
            take(info);
    }
    std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) { return a.opened > b.opened; });
    // Cutting after the sort drops the oldest entries, not the ones that happened to be found
    // last.
    if (found.size() > kMaxEntries)
        found.resize(kMaxEntries);
    return found;
}

List loadForStartScreen()
{
    auto store = app::openSettings();
    if (!store)
        return {};
    // The missing key starts the scan, not an empty list, so a stored list without entries stays
    // empty.
    if (!store->contains(QStringLiteral("recentProjects/schema")))
        save(*store, seedFromProjectFolders());
    List list = load(*store);
    for (Entry& e : list) {
        e.exists = QFileInfo::exists(e.path);
        const QString thumb = projectThumbPath(e.path);
        const QString cover = projectCoverPath(e.path);
        // A path stays set just when its file exists, so callers can test for an empty string
        // instead of asking the disk again.
        e.thumbnailPath = !thumb.isEmpty() && QFileInfo::exists(thumb) ? thumb : QString();
        e.coverPath = !cover.isEmpty() && QFileInfo::exists(cover) ? cover : QString();
    }
    // Pinned entries come before the others, and within each group the later opening time wins.
    // The stable sort keeps the stored order for equal times.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.opened > b.opened;
    });
    return list;
}

// Call this after the files have moved; it changes the stored list and the pictures but not the
// project itself.
void followRename(const QString& oldPath, const QString& newPath, const QString& newName)
{
    if (oldPath.isEmpty() || newPath.isEmpty())
        return;
    const QString from = entryKey(oldPath);
    const QString to = entryKey(newPath);
    if (auto store = app::openSettings()) {
        List list = load(*store);
        for (Entry& e : list) {
            if (sameProject(e.path, from)) {
                e.path = to;
                e.name = newName;
            }
        }
        save(*store, std::move(list));
    }
    // Picture file names are derived from the project path, so the new path looks for other names
    // and would show no picture without this move. It runs even when the settings could not be
    // opened.
    carryPicture(projectThumbPath(from), projectThumbPath(to), true);
    carryPicture(projectCoverPath(from), projectCoverPath(to), true);
}

} // namespace RecentProjects

namespace projectfiles {

std::function<bool(const QString&, const QString&)>& folderRename()
{
    // One function object for the whole process, returned by reference so that assigning to it
    // swaps the rename used by renameProject.
    static std::function<bool(const QString&, const QString&)> rename;
    return rename;
}

// Renames the file inside its old folder first and the folder second, so a failed second step can
// be undone with one file rename. A missing project or an unchanged name returns Nothing.
Outcome renameProject(const QString& path, const QString& newName, const QString& openPath)
{
    Outcome out;
    const QFileInfo p(path);
    if (!p.exists())
        return out;
    if (samePath(openPath, path)) {
        out.kind = Outcome::Refused;
        out.message = ts("This project is open in the DAW. Use File > Save As there to give it a new name.");
        return out;
    }
    const QString oldName = p.completeBaseName();
    const QString name = newName.trimmed();
    // This comparison respects letter case, so changing "song" to "Song" goes on as a real rename.
    if (name == oldName)
        return out;
    if (!isValidProjectName(name)) {
        out.kind = Outcome::Refused;
        out.message = ts("A project name cannot be empty or contain any of these: \\ / : * ? \" < > |");
        return out;
    }
    const bool own = isInOwnFolder(p);
    const QString folder = p.absolutePath();
    const QString fileName = name + QLatin1Char('.') + p.suffix();
    // For "/Songs/Old/Old.mrv" renamed to "New", `moved` is "/Songs/Old/New.mrv", `newFolder` is
    // "/Songs/New" and `final` is "/Songs/New/New.mrv". Outside an own folder, `moved` and `final`
    // are the same path.
    const QString newFolder = own ? QFileInfo(folder).absolutePath() + QLatin1Char('/') + name : folder;
    const QString moved = folder + QLatin1Char('/') + fileName;
    const QString final = newFolder + QLatin1Char('/') + fileName;
    const QString clash = ts("There is already a project called \"%1\" there.").arg(name);
    // Where paths ignore case, a change of case alone finds the project itself under the new name.
    // The samePath tests keep that from counting as a clash.
    if ((QFileInfo::exists(moved) && !samePath(moved, path))
        || (own && QFileInfo::exists(newFolder) && !samePath(newFolder, folder))) {
        out.kind = Outcome::Refused;
        out.message = clash;
        return out;
    }
    const QString original = p.absoluteFilePath();
    if (!QFile::rename(original, moved)) {
        out.kind = Outcome::Failed;
        out.message = ts("The project could not be renamed. It may be open in another program.");
        return out;
    }
    // A project that shares its folder with others leaves the folder's name alone and counts as
    // moved.
    const bool folderMoved = !own || (folderRename() ? folderRename()(folder, newFolder) : QDir().rename(folder, newFolder));
    if (!folderMoved) {
        // Gives the file its old name back, so that it matches the folder, which kept its own.
        QFile::rename(moved, original);
        out.kind = Outcome::Failed;
        out.message = ts("The project's folder could not be renamed. A file in it may be open in another program.");
        return out;
    }
    // `final` exists only once both renames are through, so the name inside the file is written
    // here and not earlier.
    setProjectNameInFile(final, name);
    RecentProjects::followRename(original, final, name);
    out.kind = Outcome::Done;
    out.path = QDir::cleanPath(final);
    out.name = name;
    return out;
}

// A project in its own folder is copied as a whole folder, any other as a single file. If the
// source is missing or all 999 names are taken, the result is Nothing.
Outcome duplicateProject(const QString& path)
{
    Outcome out;
    const QFileInfo p(path);
    if (!p.exists())
        return out;
    const QString base = p.completeBaseName();
    const bool own = isInOwnFolder(p);
    // The copy of an own folder goes beside that folder, not into it, which also keeps the tree
    // copy from walking into its own target.
    const QString home = own ? QFileInfo(p.absolutePath()).absolutePath() : p.absolutePath();
    QString name;
    QString target;
    // Takes the first free name: "Song copy", then "Song copy 2", "Song copy 3". The name tested
    // is a folder for an own-folder project and a file with its suffix otherwise.
    for (int i = 1; i <= 999; ++i) {
        const QString candidate = i == 1 ? ts("%1 copy").arg(base) : ts("%1 copy %2").arg(base).arg(i);
        const QString t = home + QLatin1Char('/') + candidate + (own ? QString() : QLatin1Char('.') + p.suffix());
        if (!QFileInfo::exists(t)) {
            name = candidate;
            target = t;
            break;
        }
    }
    if (target.isEmpty())
        return out;
    QString copyPath;
    bool ok = false;
    if (!own) {
        ok = QFile::copy(p.absoluteFilePath(), target);
        copyPath = target;
    } else {
        ok = copyFolderTree(p.absolutePath(), target, QStringLiteral("Versions"));
        copyPath = target + QLatin1Char('/') + name + QLatin1Char('.') + p.suffix();
        // The copied project file still has the old name; renaming it to match the new folder
        // makes isInOwnFolder hold for the copy too.
        ok = ok && QFile::rename(target + QLatin1Char('/') + p.fileName(), copyPath);
        // `target` did not exist when its name was picked, so what is removed here is the partial
        // copy.
        if (!ok)
            QDir(target).removeRecursively();
    }
    if (!ok) {
        out.kind = Outcome::Failed;
        out.message = ts("The project could not be copied. Check there is room on the drive.");
        return out;
    }
    setProjectNameInFile(copyPath, name);
    const RecentProjects::List list = RecentProjects::loadForStartScreen();
    // The copy takes over tempo, tracks and sketch from the source's recent entry. If the source
    // is not in the list, the copy gets no entry or pictures here.
    for (const RecentProject& e : list) {
        if (!samePath(e.path, p.absoluteFilePath()))
            continue;
        if (auto store = app::openSettings())
            RecentProjects::add(*store, copyPath, name, e.tempo, e.tracks, e.sketch);
        // Copied, not moved, because the source project goes on using its own pictures.
        carryPicture(projectThumbPath(e.path), projectThumbPath(copyPath), false);
        carryPicture(projectCoverPath(e.path), projectCoverPath(copyPath), false);
    }
    out.kind = Outcome::Done;
    out.path = QDir::cleanPath(copyPath);
    out.name = name;
    return out;
}

} // namespace projectfiles
