/*
 * Finds the media paths of a project that lead to no existing file, looks for replacements and
 * writes them back into the state. A list of items passes through the steps: collectMissing fills
 * it, the searches set found where it is still empty, relinkMap turns it into a table and apply
 * walks the state again to replace paths. report runs that chain. Searches skip items that already
 * have a found path, so their order decides which match wins.
 */
#include "model/MissingMedia.h"

#include "model/MediaWalker.h"
#include "model/ProjectState.h"
#include "model/WinPath.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

using morvellan::ProjectState;

namespace {

// Bounds the time a search can take in a very large folder tree; files after the limit are not
// looked at.
constexpr int kMaxSearchEntries = 60000;

// apply must build its keys exactly as collectMissing does, with the same project folder, or its
// look-ups in the relink map miss.
QString keyOf(const QString& projectFolder, const QString& stored)
{
    return winpath::identityKey(winpath::resolve(projectFolder, stored));
}

// Number of equal trailing components, letter case ignored.
int sharedTail(const QStringList& a, const QStringList& b)
{
    int n = 0;
    for (qsizetype i = a.size() - 1, j = b.size() - 1; i >= 0 && j >= 0; --i, --j) {
        if (a[i].compare(b[j], Qt::CaseInsensitive) != 0)
            break;
        ++n;
    }
    return n;
}

// Candidates are tried in the order given, so the preferred place goes first. An empty result
// means that none of them is a file.
QString firstExisting(std::initializer_list<QString> candidates)
{
    for (const QString& c : candidates)
        if (winpath::isFile(c))
            return QDir::cleanPath(c);
    return QString();
}

} // namespace

QList<missingmedia::Item> missingmedia::collectMissing(const ProjectState& state, const QString& projectFolder)
{
    // Both tables use the identity key, so two spellings of one file share one disk test and one
    // item. index holds list positions, which stay valid while items grows; references into the
    // list might not.
    QHash<QString, bool> exists;
    QHash<QString, qsizetype> index;
    QList<Item> items;
    forEachMediaPath(state, [&](const QString& stored, const QString& label) {
        if (stored.isEmpty())
            return;
        const QString resolved = winpath::resolve(projectFolder, stored);
        const QString key = winpath::identityKey(resolved);
        auto known = exists.constFind(key);
        if (known == exists.constEnd())
            known = exists.insert(key, winpath::exists(resolved));
        if (*known)
            return;
        auto at = index.constFind(key);
        if (at == index.constEnd()) {
            items.append(Item{key, resolved, winpath::fileName(resolved), {}, {}});
            at = index.insert(key, items.size() - 1);
        }
        QStringList& usedBy = items[*at].usedBy;
        if (!usedBy.contains(label))
            usedBy.append(label);
    });
    return items;
}

int missingmedia::apply(ProjectState& state, const QString& projectFolder, const RelinkMap& relink)
{
    int replaced = 0;
    if (relink.isEmpty())
        return 0;
    forEachMediaPath(state, [&](QString& path, const QString&) {
        if (path.isEmpty())
            return;
        const auto it = relink.constFind(keyOf(projectFolder, path));
        if (it == relink.constEnd())
            return;
        path = *it;
        ++replaced;
    });
    return replaced;
}

bool missingmedia::hasUnresolved(const QList<Item>& items)
{
    return std::any_of(items.cbegin(), items.cend(), [](const Item& i) { return i.found.isEmpty(); });
}

QString missingmedia::movedKey(const QString& path)
{
    return path.isEmpty() ? QString() : winpath::identityKey(winpath::clean(path));
}

int missingmedia::applyAbsolute(ProjectState& state, const RelinkMap& moved)
{
    int replaced = 0;
    if (moved.isEmpty())
        return 0;
    forEachMediaPath(state, [&](QString& path, const QString&) {
        // Moved keys are made without a project folder, so a relative path could not be told apart
        // from the same text under another folder.
        if (path.isEmpty() || !winpath::isAbsoluteAnyPlatform(path))
            return;
        const auto it = moved.constFind(movedKey(path));
        if (it == moved.constEnd() || *it == path)
            return;
        path = *it;
        ++replaced;
    });
    return replaced;
}

missingmedia::RelinkMap missingmedia::relinkMap(const QList<Item>& items)
{
    RelinkMap map;
    for (const Item& item : items)
        if (!item.found.isEmpty())
            map.insert(item.key, item.found);
    return map;
}

QString findByTrailingComponents(const QString& folder, const QStringList& components)
{
    const QDir dir(folder);
    // Longer tails come first because they are less likely to hit a different file of the same
    // name. For an old path ending in Audio/Drums/kick.wav the last two tries are that tail and
    // Drums/kick.wav. The bare name is left to the caller.
    for (qsizetype n = std::min<qsizetype>(6, components.size()); n >= 2; --n) {
        const QString candidate = dir.filePath(components.mid(components.size() - n).join(u'/'));
        if (winpath::isFile(candidate))
            return QDir::cleanPath(candidate);
    }
    return QString();
}

void missingmedia::searchProjectFolder(QList<Item>& items, const QString& projectFolder)
{
    if (projectFolder.isEmpty())
        return;
    const QDir dir(projectFolder);
    for (Item& item : items) {
        if (!item.found.isEmpty())
            continue;
        QString found = findByTrailingComponents(projectFolder, winpath::components(item.path));
        if (found.isEmpty())
            found = firstExisting({dir.filePath(QStringLiteral("Audio/") + item.fileName), dir.filePath(item.fileName)});
        item.found = found;
    }
    // The tree walk comes last as it is the costly step. It takes just the items that the direct
    // look-ups left open.
    searchFolder(items, projectFolder, true);
}

int missingmedia::searchFolder(QList<Item>& items, const QString& folder, bool includeSubfolders)
{
    if (folder.isEmpty())
        return 0;
    // best counts the trailing components shared with the candidate kept so far: 0 for no
    // candidate, 1 for the file name alone, 2 or more when the folder matches too.
    struct Wanted {
        qsizetype item;
        QStringList parts;
        int best = 0;
    };
    // Lower-cased file name -> the missing items of that name, in list order.
    QList<Wanted> wanted;
    QHash<QString, QList<qsizetype>> byName;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].found.isEmpty() || items[i].fileName.isEmpty())
            continue;
        byName[items[i].fileName.toLower()].append(wanted.size());
        wanted.append({i, winpath::components(items[i].path), 0});
    }
    if (wanted.isEmpty())
        return 0;

    // Stops once every wanted file has a match that shares at least its folder.
    qsizetype remaining = wanted.size();
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot,
                    includeSubfolders ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    int entries = 0;
    while (entries < kMaxSearchEntries && remaining > 0 && it.hasNext()) {
        const QString candidate = it.next();
        ++entries;
        const auto hit = byName.constFind(it.fileName().toLower());
        if (hit == byName.constEnd())
            continue;
        const QStringList candidateParts = winpath::components(candidate);
        for (const qsizetype at : *hit) {
            Wanted& w = wanted[at];
            const int shared = sharedTail(candidateParts, w.parts);
            if (shared <= w.best)
                continue;
            // An item leaves the count once, when its score first passes 1. For an old path ending
            // in Drums/kick.wav, Samples/kick.wav scores 1 and the search goes on;
            // Backup/Drums/kick.wav then scores 2, replaces it and lowers remaining. On a tie the
            // earlier candidate stays.
            if (w.best <= 1 && shared > 1)
                --remaining;
            w.best = shared;
            items[w.item].found = QDir::cleanPath(candidate);
        }
    }
    return int(std::count_if(wanted.cbegin(), wanted.cend(), [](const Wanted& w) { return w.best > 0; }));
}

void pointMissingMediaAt(ProjectState& state, const QString& searchFolder, const QString& baseFolder)
{
    if (searchFolder.isEmpty())
        return;
    const QDir search(searchFolder);
    missingmedia::forEachMediaPath(state, [&](QString& path, const QString&) {
        if (path.isEmpty())
            return;
        const bool absolute = winpath::isAbsoluteAnyPlatform(path);
        const QString local = winpath::toSlashes(path);
        const QString resolved = absolute ? path : QDir(baseFolder).filePath(local);
        if (winpath::exists(resolved))
            return;
        // The old folders of an absolute path mean nothing under the search folder, so just its
        // file name is used, while a relative path keeps its subfolders. Without a match the
        // stored path stays as it was.
        const QString candidate = absolute ? search.filePath(QStringLiteral("Audio/") + winpath::fileName(path))
                                           : search.filePath(local);
        if (winpath::exists(candidate))
            path = QFileInfo(candidate).absoluteFilePath();
    });
}

int missingmedia::report(ProjectState& state, const QString& projectFolder, const QString& projectName,
                         const ReportHooks& hooks)
{
    if (!projectFolder.isEmpty()) {
        // Done before collecting, so a player path is rewritten even when no file is missing.
        // Without a project folder there is nothing to join it to.
        forEachSoundFontPlayerPath(state, [&](QString& path) {
            if (!path.isEmpty() && !winpath::isAbsoluteAnyPlatform(path))
                path = winpath::clean(QDir(projectFolder).filePath(winpath::toSlashes(path)));
        });
    }

    QList<Item> items = collectMissing(state, projectFolder);
    if (items.isEmpty())
        return 0;

    // Matches from this hook take priority, since searchProjectFolder leaves items with a found
    // path alone.
    if (hooks.findInLocalInstall) {
        for (Item& item : items)
            if (item.found.isEmpty())
                item.found = hooks.findInLocalInstall(item);
    }
    searchProjectFolder(items, projectFolder);
    RelinkMap relink = relinkMap(items);

    // relink is captured by reference: the dialog branch rebuilds it before the call, so files the
    // user located are not reported.
    const auto reportStillMissing = [&] {
        for (const Item& item : items) {
            if (relink.contains(item.key))
                continue;
            if (hooks.headless && hooks.addRunNote)
                hooks.addRunNote(QStringLiteral("missing media: %1").arg(item.path));
            if (hooks.addReportedFailure)
                hooks.addReportedFailure(winpath::clean(item.path));
        }
    };

    const bool allFound = std::all_of(items.cbegin(), items.cend(), [](const Item& i) { return !i.found.isEmpty(); });
    if (!allFound) {
        if (hooks.headless) {
            reportStillMissing();
        } else {
            // A dialog hook that is not set counts as a cancel. The return comes before apply, so
            // no found path is written to the state.
            if (!hooks.runDialog || !hooks.runDialog(items, projectName))
                return -1;
            relink = relinkMap(items);
            reportStillMissing();
        }
    }
    if (!relink.isEmpty())
        apply(state, projectFolder, relink);
    // Counts files, not places changed: one sample named in three places adds 1 here, while apply
    // counts 3.
    return int(relink.size());
}
