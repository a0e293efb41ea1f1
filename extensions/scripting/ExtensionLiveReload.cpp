// Live reload of linked package folders.

#include "extensions/scripting/ExtensionLiveReload.h"

#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageScan.h"
#include "extensions/packages/PackageState.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ui/skin/SkinScriptSide.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace ExtensionLiveReload {

namespace {

// Polls the linked package folders, notices edits by comparing file sizes and modification times
// with the previous poll, and acts on the owning package once a folder has settled. A timer drives
// poll(), which keeps one FolderState per folder; walk() builds the snapshots and changedFiles()
// compares them. A folder with pending paths and an unchanged new snapshot goes to reloadFolder(),
// which matches it to a scanned package, writes to the script console and calls onReloaded if it
// is set. The first snapshot of a folder is a baseline and triggers nothing.
bool skipped(const QString& name)
{
    return name.startsWith(QLatin1Char('.')) || name == QLatin1String("node_modules");
}

// Depth-first in name order, so a truncated snapshot is the same every time.
bool walk(const QString& root, const QString& relative, Snapshot& out)
{
    const QDir dir(relative.isEmpty() ? root : root + QLatin1Char('/') + relative);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (skipped(entry.fileName()))
            continue;
        const QString path = relative.isEmpty() ? entry.fileName() : relative + QLatin1Char('/') + entry.fileName();
        // A link to a directory is neither entered nor recorded, since it also fails isFile()
        // below; this keeps a link back to a parent from recursing without end. A link to a
        // regular file is still recorded.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!walk(root, path, out))
                return false;
            continue;
        }
        if (!entry.isFile())
            continue;
        // Tested before the insert, so exactly 2000 files still make a complete snapshot and the
        // 2001st ends the walk.
        if (out.size() >= kSnapshotLimit)
            return false;
        out.insert(path, { entry.size(), entry.lastModified().toMSecsSinceEpoch() });
    }
    return true;
}

} // namespace

Snapshot snapshotFolder(const QString& folder, bool* truncated)
{
    Snapshot out;
    const bool complete = walk(folder, QString(), out);
    if (truncated)
        *truncated = !complete;
    return out;
}

// Compares size and time, not contents, so touching a file without editing it counts as a change.
QStringList changedFiles(const Snapshot& before, const Snapshot& now)
{
    QStringList out;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it) {
        const auto old = before.constFind(it.key());
        if (old == before.constEnd() || old.value() != it.value())
            out.append(it.key());
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!now.contains(it.key()))
            out.append(it.key());
    std::sort(out.begin(), out.end());
    return out;
}

QString summary(const QStringList& files)
{
    // Three names are listed in full; four become "a, b and 2 more", so the count is never 1.
    if (files.size() > 3)
        return QStringLiteral("%1 and %2 more").arg(files.mid(0, 2).join(QStringLiteral(", "))).arg(files.size() - 2);
    return files.join(QStringLiteral(", "));
}

Watcher::Watcher(QObject* parent)
    : QObject(parent)
{
    timer.setInterval(kPollMs);
    QObject::connect(&timer, &QTimer::timeout, this, [this] { poll(); });
}

void Watcher::poll()
{
    // Snapshots and pending lists stay as they are, so edits made in safe mode show up against the
    // old snapshot if polling resumes.
    if (Packages::inSafeMode())
        return;
    const QStringList linked = Packages::linkedFolders().keys();
    // Forgets folders that are no longer linked; one that is linked again starts with a new
    // baseline. erase() returns the next iterator, so only the other branch advances.
    for (auto it = folders.begin(); it != folders.end();)
        it = linked.contains(it.key()) ? std::next(it) : folders.erase(it);
    for (const QString& folder : linked) {
        // This reference points into the hash, where an insert or erase can invalidate it. Code
        // called from this loop, onReloaded included, must not add or remove entries in folders.
        FolderState& state = folders[folder];
        bool truncated = false;
        Snapshot now = snapshotFolder(folder, &truncated);
        if (truncated) {
            // The flag gives one console message each time the limit is crossed instead of one per
            // poll. The old snapshot stays, so once the folder shrinks the next comparison covers
            // what happened in between.
            if (!state.overLimit) {
                state.overLimit = true;
                Scripts::Host::instance().appendConsole(
                    Packages::readPackageFolder(folder, false).id, 1,
                    QStringLiteral("live reload is off for %1: it holds more than %2 files (use Reload Scripts in "
                                   "Settings > Packages)")
                        .arg(QDir::toNativeSeparators(folder))
                        .arg(kSnapshotLimit));
            }
            continue;
        }
        state.overLimit = false;
        if (!state.hasSnapshot) {
            state.snapshot = std::move(now);
            state.hasSnapshot = true;
            // The id is kept so that a package that later turns unreadable or changes its id can
            // still be unloaded under the old one.
            const Packages::Package p = Packages::readPackageFolder(folder, false);
            if (p.valid)
                state.packageId = p.id;
            continue;
        }
        const QStringList changed = changedFiles(state.snapshot, now);
        if (!changed.isEmpty()) {
            // A path can change in several polls before the folder settles but is listed once. If
            // a.lua changes in polls 1 and 2 and b.lua in poll 2, a quiet poll 3 hands over a.lua
            // and b.lua.
            for (const QString& path : changed)
                if (!state.pending.contains(path))
                    state.pending.append(path);
            state.snapshot = std::move(now);
            state.hasPending = true;
        } else if (state.hasPending) {
            state.hasPending = false;
            QStringList files = std::exchange(state.pending, {});
            std::sort(files.begin(), files.end());
            reloadFolder(folder, files, state);
        }
    }
}

void Watcher::reloadFolder(const QString& folder, const QStringList& files, FolderState& state)
{
    ++reloads;
    Scripts::Host& host = Scripts::Host::instance();
    const QString changed = summary(files);
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* found = nullptr;
    // The folder key is compared as it stands, so it must already be a clean absolute path; only
    // the package's path is normalized here.
    for (const Packages::Package& p : packages)
        if (p.linked && QDir::cleanPath(QFileInfo(p.folder).absoluteFilePath()) == folder) {
            found = &p;
            break;
        }
    if (found && found->valid) {
        const QString id = found->id;
        // The folder may now declare another id. What is loaded under the old one must go first,
        // because packageId is overwritten next and nothing here would remember it.
        if (!state.packageId.isEmpty() && state.packageId != id && host.isLoaded(state.packageId))
            host.unloadExtension(state.packageId);
        state.packageId = id;
        if (found->compatible && found->enabled && !Packages::inSafeMode()) {
            bool ok = true;
            QString message;
            const bool scripts = found->payloads.contains(QStringLiteral("scripts"));
            const bool scripting = skinparts::scriptingEnabled();
            if (scripts && scripting) {
                host.unloadExtension(id);
                std::tie(ok, message) = Packages::findInstalled(id);
            } else if (scripts) {
                host.appendConsole(id, 0,
                                   QStringLiteral("%1 changed; scripts are not reloaded while scripting is off").arg(changed));
            }
            if (!ok)
                host.appendConsole(id, 2, QStringLiteral("did not reload after %1 changed: %2").arg(changed, message));
            else if (!scripts || scripting)
                host.appendConsole(id, 0, QStringLiteral("reloaded (%1 changed)").arg(changed));
            if (onReloaded)
                onReloaded(id, ok, files);
            return;
        }
        const QString problem = found->problem.isEmpty() ? QStringLiteral("it is disabled in Settings > Packages")
                                                         : found->problem;
        host.appendConsole(id, 1, QStringLiteral("not reloaded after %1 changed: %2").arg(changed, problem));
        if (onReloaded)
            onReloaded(id, false, files);
        return;
    }
    // The id last seen valid comes first, since scripts may still be loaded under it. With no id
    // from either source nothing is unloaded, but the message and the callback still go out.
    const QString id = !state.packageId.isEmpty() ? state.packageId : found ? found->id : QString();
    if (!id.isEmpty() && host.isLoaded(id))
        host.unloadExtension(id);
    const QString problem = found && !found->problem.isEmpty() ? found->problem
                                                               : QStringLiteral("the folder could not be read as a package");
    host.appendConsole(id, 2, QStringLiteral("did not reload after %1 changed: %2").arg(changed, problem));
    if (onReloaded)
        onReloaded(id, false, files);
}

} // namespace ExtensionLiveReload
