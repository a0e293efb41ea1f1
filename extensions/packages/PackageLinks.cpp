/*
 * Lets a package be used straight from a working folder by keeping a settings map from the
 * folder's key to what the user approved. linkFolder runs its checks, then the confirm callback,
 * and writes settings only when both have passed. unlinkFolder drops the entry and also resets the
 * active theme or layout if this package supplied it. Each change reads the stored map, alters one
 * entry and writes the whole map back through writeLinks.
 */
#include "extensions/packages/PackageLinks.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageState.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/skin/SkinScriptSide.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace Packages {
namespace {

PackageInstall::Result failure(const QString& message)
{
    PackageInstall::Result r;
    r.message = message;
    return r;
}

void writeLinks(const QVariantMap& map)
{
    const auto s = app::openSettings();
    // An empty map removes the setting instead of storing an empty value; storedLinkedFolders then
    // reads an empty map again.
    if (map.isEmpty())
        s->remove(settingskey::linkedFolders);
    else
        s->setValue(settingskey::linkedFolders, map);
}

} // namespace

QVariantMap storedLinkedFolders()
{
    return app::openSettings()->value(settingskey::linkedFolders).toMap();
}

void setLinkApproval(const QString& folder, const LinkApproval& approval)
{
    QVariantMap map = storedLinkedFolders();
    // Inserting under an existing key replaces the earlier approval, which is how linking a folder
    // again refreshes it. Lookups go through linkKey too, so the two forms must match.
    map.insert(linkKey(folder), QVariantMap{ { QStringLiteral("code"), approval.code },
                                             { QStringLiteral("permissions"), approval.permissions } });
    writeLinks(map);
}

bool isLinkedFolder(const QString& folder)
{
    return linkedFolders().contains(linkKey(folder));
}

QString linkedFolderProviding(const QString& id)
{
    if (id.isEmpty())
        return QString();
    QStringList keys = linkedFolders().keys();
    std::sort(keys.begin(), keys.end());
    for (const QString& key : keys) {
        Package p;
        // Only the manifest has to read well here. A folder whose payloads fail their check still
        // counts as providing the id.
        if (readPackageManifest(key + QStringLiteral("/manifest.json"), p, nullptr) && p.id == id)
            return key;
    }
    return QString();
}

PackageInstall::Result linkFolder(const QString& folder, const PackageInstall::Confirm& confirm)
{
    const QString key = linkKey(folder);
    if (!QFileInfo(key).isDir())
        return failure(QStringLiteral("That folder does not exist."));
    if (isInsideFolder(linkKey(packagesHome()), key) || isInsideFolder(linkKey(bundledFolder()), key))
        return failure(QStringLiteral("That folder is inside Morvellan's own packages folder, so it is already "
                                      "loaded from there. Press Rescan instead."));
    const Package record = readPackageFolder(key, false);
    if (!record.valid)
        return failure(record.problem.isEmpty() ? QStringLiteral("That folder is not a valid package.") : record.problem);
    // A record can be valid and still incompatible, when "requiresApp" is not met; problem then
    // holds the version message.
    if (!record.compatible)
        return failure(record.problem);
    const bool code = PackageInstall::declaresScripts(record);
    if (code && !skinparts::scriptingEnabled())
        return failure(QStringLiteral("This package contains scripts. Scripting is not enabled in this build of "
                                      "Morvellan, so it was not loaded."));
    if (code && record.apiLevel > PackageInstall::kScriptApiLevel)
        return failure(QStringLiteral("This package needs script API level %1; this build of Morvellan implements "
                                      "level %2.")
                           .arg(record.apiLevel)
                           .arg(PackageInstall::kScriptApiLevel));
    // Looks for another package with the same id. Built-in packages do not block the link, and the
    // folder's own earlier link is passed over so that it can be linked again.
    for (const Package& p : scanPackages()) {
        if (p.id != record.id || p.builtIn)
            continue;
        if (p.linked && linkKey(p.folder) == key)
            continue;
        if (p.linked)
            return failure(QStringLiteral("Another linked folder already provides \"%1\" (%2). Unlink it first.")
                               .arg(p.id, QDir::toNativeSeparators(p.folder)));
        return failure(QStringLiteral("A package with the id \"%1\" is already installed. Remove it first, or give "
                                      "this folder's manifest a different id.")
                           .arg(p.id));
    }
    QString message;
    if (!PackageInstall::checkAssets(key, &message))
        return failure(message);
    PackageInstall::Result r;
    r.id = record.id;
    r.name = record.name;
    // An empty callback counts as consent. The question comes after the checks, so the user is not
    // asked about a folder that would then be refused, and declining leaves settings untouched.
    if (confirm && !confirm(record)) {
        r.cancelled = true;
        return r;
    }
    setLinkApproval(key, LinkApproval{ code, record.permissions });
    setBundledEnabled(record.id, false);
    r.ok = true;
    return r;
}

PackageInstall::Result unlinkFolder(const Package& package)
{
    if (!package.linked)
        return failure(QStringLiteral("That package is not a linked folder."));
    QVariantMap map = storedLinkedFolders();
    map.remove(linkKey(package.folder));
    writeLinks(map);
    // The empty test matters because an empty id would otherwise equal an active id that is itself
    // empty. A theme or layout from another package is left active.
    if (!package.id.isEmpty() && activeThemeId() == package.id)
        setActiveThemeId(QString());
    if (!package.id.isEmpty() && activePackageLayoutId() == package.id)
        setActiveLayoutId(QString());
    setBundledEnabled(package.id, false);
    PackageInstall::Result r;
    r.ok = true;
    r.id = package.id;
    r.name = package.name;
    return r;
}

} // namespace Packages
