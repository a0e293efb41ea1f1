/*
 * Builds the package list by reading the bundled root, then the packages home, then the linked
 * folders in sorted path order. Between the two roots, a later package with the same id takes the
 * earlier one's slot; linked folders have their own rules for clashes. The enable lists are loaded
 * once per scan and published through the thread-local scanLists, which isBundledEnabled consults
 * before falling back to the settings. A linked folder that fails a check stays in the list as
 * invalid, with a problem sentence, so the user can see what to do about it.
 */
#include "extensions/packages/PackageScan.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "extensions/packages/PackageRecord.h"
#include "plugins/scan/ProgramFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace Packages {
namespace {

// PackageState.cpp defines the same key for writing, so the two strings must stay equal.
const QString kEnabledBundled = QStringLiteral("packages/enabledBundled");

// Ids compare with case; -1 tells the callers to append instead of replacing.
int indexOfId(const PackageList& list, const QString& id)
{
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).id == id)
            return i;
    return -1;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The two enable lists, read once per scan instead of once per package.
struct EnableLists
{
    QStringList disabled;
    QStringList enabledBundled;
};
// Null outside a scan. It points at a local object of the scanning function, so whoever sets it
// must put the old value back before that object is destroyed.
thread_local const EnableLists* scanLists = nullptr;

} // namespace

// Gives one folder one key however it is spelled: /a/b/../c and /a/c both become /a/c, and a
// relative path is taken from the current directory. Symbolic links are not resolved, so a link
// and its target keep separate keys.
QString linkKey(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(folder)).absoluteFilePath());
}

const QStringList& optInBundledIds()
{
    static const QStringList ids = { QStringLiteral("com.morvellan.chord-practice"),
                                     QStringLiteral("com.morvellan.clip-launcher"),
                                     QStringLiteral("com.morvellan.panel-fifths") };
    return ids;
}

// True means off. An id is off when the disabled list holds it, or when it is an opt-in id that
// the enabled list lacks. With both lists empty, com.morvellan.clip-launcher is therefore off and
// an id outside the opt-in list is on.
bool isBundledEnabled(const QString& id)
{
    if (id.isEmpty())
        return false;
    // Same test as the one on the stored settings below; change both together, or a scan and a
    // single query will disagree.
    if (scanLists)
        return scanLists->disabled.contains(id)
               || (optInBundledIds().contains(id) && !scanLists->enabledBundled.contains(id));
    const auto settings = app::openSettings();
    if (settings->value(settingskey::disabledPackages).toStringList().contains(id))
        return true;
    return optInBundledIds().contains(id) && !settings->value(kEnabledBundled).toStringList().contains(id);
}

QVariantMap linkedFolders()
{
    QVariantMap map = app::openSettings()->value(settingskey::linkedFolders).toMap();
    const QString extra = qEnvironmentVariable("MORVELLAN_LINKED_FOLDER");
    if (!extra.isEmpty() && QFileInfo(extra).isDir()) {
        const QString key = linkKey(extra);
        QStringList permissions;
        QFile file(key + QStringLiteral("/manifest.json"));
        if (file.open(QIODevice::ReadOnly))
            permissions = jsonStringList(QJsonDocument::fromJson(file.readAll()).object().value(
                QLatin1String("permissions")));
        // The environment's folder counts as approved for code and for the permissions its
        // manifest lists at this moment. The entry goes into the returned map and not into the
        // settings, and it replaces a stored entry with the same key. An unreadable manifest
        // leaves the permission list empty.
        map.insert(key, QVariantMap{ { QStringLiteral("code"), true },
                                     { QStringLiteral("permissions"), permissions } });
    }
    return map;
}

// A folder without an entry yields an empty map, which converts to code = false and no
// permissions, so nothing is approved by default.
LinkApproval linkApproval(const QString& folder)
{
    LinkApproval approval;
    const QVariantMap entry = linkedFolders().value(linkKey(folder)).toMap();
    approval.code = entry.value(QStringLiteral("code")).toBool();
    approval.permissions = entry.value(QStringLiteral("permissions")).toStringList();
    return approval;
}

namespace {

// Below this many folders one thread reads them all.
constexpr int kFoldersPerThread = 16;
// Counts the calling thread too, so at most three helpers are started.
constexpr int kMostReadThreads = 4;

/** Reads the package folders, on a few threads when there are many (the
    reads wait on the disk); the result keeps the order of the paths. */
std::vector<Package> readPackageFolders(const QStringList& paths, bool bundled)
{
    // Sized in advance so that each thread writes its own elements: no lock is needed and the
    // order of the paths is kept.
    std::vector<Package> read(std::size_t(paths.size()));
    if (paths.isEmpty())
        return read;
    EnableLists ownLists;
    const EnableLists* lists = scanLists;
    if (!lists) { // read the enable lists here, not once per package on each thread
        const auto settings = app::openSettings();
        ownLists.disabled = settings->value(settingskey::disabledPackages).toStringList();
        ownLists.enabledBundled = settings->value(kEnabledBundled).toStringList();
        lists = &ownLists;
    }
    // fetch_add hands each index to one thread only; the counter may run past the end, which just
    // stops the loops.
    std::atomic<int> next{ 0 };
    const auto work = [&] {
        // A helper starts with a null scanLists and needs the pointer set. The calling thread runs
        // this too, possibly inside scanAll, so the previous value is restored.
        const EnableLists* outer = scanLists;
        scanLists = lists;
        for (int i; (i = next.fetch_add(1)) < paths.size();)
            read[std::size_t(i)] = readPackageFolder(paths.at(i), bundled);
        scanLists = outer;
    };
    const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    // With 40 folders on 8 cores this is min(4, 8, 2) - 1 = 1 helper beside the calling thread.
    // With 31 folders it is 0 and below 16 it is -1, and the loop then starts none.
    const int helpers = std::min({ kMostReadThreads, hardware, int(paths.size()) / kFoldersPerThread }) - 1;
    std::vector<std::thread> threads;
    try {
        for (int t = 0; t < helpers; ++t)
            threads.emplace_back(work);
    } catch (const std::system_error&) {
        // no thread to spare: this one reads the rest
    }
    work();
    // The helpers use this function's locals by reference, so they must end before it returns.
    for (std::thread& t : threads)
        t.join();
    return read;
}

} // namespace

void scanFolder(PackageList& list, const QString& root, bool bundled)
{
    const QDir dir(root);
    if (!dir.exists())
        return;
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QStringList paths;
    for (const QString& name : names)
        if (!name.startsWith(QLatin1Char('.')))
            paths << QDir::cleanPath(dir.absoluteFilePath(name));
    for (Package& p : readPackageFolders(paths, bundled)) {
        // Replacing in place lets a copy in the packages home override the bundled one without
        // changing its position in the list.
        const int at = indexOfId(list, p.id);
        if (at >= 0)
            list[at] = std::move(p);
        else
            list << std::move(p);
    }
}

PackageList scanAll()
{
    EnableLists lists;
    {
        const auto settings = app::openSettings();
        lists.disabled = settings->value(settingskey::disabledPackages).toStringList();
        lists.enabledBundled = settings->value(kEnabledBundled).toStringList();
    }
    const EnableLists* outer = scanLists;
    scanLists = &lists;
    // Resets scanLists on every way out, exceptions included. It is declared after lists and so is
    // destroyed first, while the pointer's target still exists.
    struct Restore
    {
        const EnableLists* outer;
        ~Restore() { scanLists = outer; }
    } restore{ outer };
    PackageList list;
    scanFolder(list, bundledFolder(), true);
    scanFolder(list, packagesHome(), false);
    const QVariantMap links = linkedFolders();
    QStringList keys = links.keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& path : keys) {
        Package p = readPackageFolder(path, false);
        p.linked = true;
        // Checked before the approvals, and its sentence replaces whatever reading the absent
        // folder reported.
        if (!QFileInfo(path).isDir()) {
            p.valid = false;
            p.problem = QStringLiteral("The linked folder is missing: %1. Put it back, or unlink it.").arg(native(path));
        } else if (p.valid) {
            const LinkApproval approval = linkApproval(path);
            // A skin counts as code only when it brings a script; it then needs the same approval
            // as a scripts payload.
            const bool needsCode = p.payloads.contains(QStringLiteral("scripts"))
                                   || (p.payloads.contains(QStringLiteral("skin")) && p.skinScript);
            QStringList unapproved;
            if (needsCode && !approval.code)
                unapproved << QStringLiteral("scripts");
            // Only additions matter: a manifest that drops a permission stays approved, one that
            // gains a permission does not.
            for (const QString& name : p.permissions)
                if (!approval.permissions.contains(name))
                    unapproved << name;
            if (!unapproved.isEmpty()) {
                p.valid = false;
                p.problem = QStringLiteral("This folder now contains things you have not approved (%1). Choose "
                                           "Load Folder and pick it again to review them.")
                                .arg(unapproved.join(QStringLiteral(", ")));
            }
        }
        const int at = indexOfId(list, p.id);
        if (at < 0) {
            list << std::move(p);
        } else if (list.at(at).linked) {
            // Neither folder wins: the first stays listed but invalid, with both paths in its
            // sentence, and this one is not added.
            Package& earlier = list[at];
            earlier.valid = false;
            earlier.problem = QStringLiteral("Two linked folders use the id \"%1\" (%2 and %3). Unlink one of them.")
                                  .arg(p.id, native(earlier.folder), native(p.folder));
        } else if (!list.at(at).builtIn) {
            // The linked folder takes the installed copy's slot but is invalid, so the clash shows
            // in the list until one of the two is gone.
            p.valid = false;
            p.problem = QStringLiteral("A copy of this package is also installed. Unlink this folder to use the "
                                       "installed copy, or remove that copy first.");
            list[at] = std::move(p);
        } else {
            // A linked folder may replace a built-in package, and it keeps the validity worked out
            // above.
            list[at] = std::move(p);
        }
    }
    return list;
}

void installScanner()
{
    scanHook() = [] { return scanAll(); };
}

} // namespace Packages
