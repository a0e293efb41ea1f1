/*
 * Stores what is remembered about packages in the settings and removes installed ones. Two lists
 * hold the on/off state: opt-in ids are recorded when on, other ids when off. removePackage ties
 * the parts together: it checks that the id names a folder strictly below the packages home,
 * deletes the folder, and only then clears the theme, layout, origin and script state, so a failed
 * delete leaves those settings as they were. The functions open the settings anew on each call and
 * keep no copy between calls.
 */
#include "extensions/packages/PackageState.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageScan.h"
#include "extensions/scripting/ScriptHost.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/mainwindow/layout/WindowLayouts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace Packages {
namespace {

const QString kEnabledBundled = QStringLiteral("packages/enabledBundled");

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath());
}

// A missing key reads back as an empty list, so removing it means the same and leaves no empty
// value behind.
void writeList(QSettings& s, const QString& key, const QStringList& list)
{
    if (list.isEmpty())
        s.remove(key);
    else
        s.setValue(key, list);
}

} // namespace

bool isInsideFolder(const QString& folder, const QString& path)
{
    const QString f = absoluteClean(folder);
    const QString p = absoluteClean(path);
    // The slash is part of the comparison so that /a/package does not count as inside /a/pack. A
    // root such as "/" already ends in one and must not get a second.
    return p == f || p.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'));
}

bool removeFolder(const QString& folder)
{
    QDir dir(folder);
    if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink())
        return true;
    dir.removeRecursively();
    // Success is judged by whether the folder still exists, not by the result of
    // removeRecursively.
    return !QFileInfo::exists(folder);
}

void setBundledEnabled(const QString& id, bool disabled)
{
    if (id.isEmpty())
        return;
    const auto s = app::openSettings();
    QStringList off = s->value(settingskey::disabledPackages).toStringList();
    // Opt-in ids are off unless listed, so the enabled list carries their state. Removing the id
    // before adding it keeps it from being listed twice.
    if (optInBundledIds().contains(id)) {
        QStringList on = s->value(kEnabledBundled).toStringList();
        on.removeAll(id);
        if (!disabled)
            on << id;
        s->setValue(kEnabledBundled, on);
        // isBundledEnabled reports off when either list says so, so switching on must clear an
        // entry in the disabled list as well. Switching off needs no entry there.
        if (!disabled && off.removeAll(id) > 0)
            writeList(*s, settingskey::disabledPackages, off);
        return;
    }
    // Avoids a needless write, and also a duplicate when an id that is already off is switched off
    // again.
    if (off.contains(id) == disabled)
        return;
    if (disabled)
        off << id;
    else
        off.removeAll(id);
    writeList(*s, settingskey::disabledPackages, off);
}

void setActiveThemeId(const QString& id)
{
    const auto s = app::openSettings();
    if (id.isEmpty())
        s->remove(settingskey::activeTheme);
    else
        s->setValue(settingskey::activeTheme, id);
}

// Origins live in one map under one setting, so the whole map is read, changed for this id and
// written back. The setting disappears with its last entry.
void rememberOrigin(const QString& id, const Origin& origin)
{
    if (id.isEmpty())
        return;
    const auto s = app::openSettings();
    QVariantMap origins = s->value(settingskey::packageOrigins).toMap();
    if (origin.kind.isEmpty())
        origins.remove(id);
    else
        origins.insert(id, QVariantMap{ { QStringLiteral("kind"), origin.kind },
                                        { QStringLiteral("source"), origin.source },
                                        { QStringLiteral("sha256"), origin.sha256 },
                                        { QStringLiteral("version"), origin.version } });
    if (origins.isEmpty())
        s->remove(settingskey::packageOrigins);
    else
        s->setValue(settingskey::packageOrigins, origins);
}

// Each missing level converts to an empty map or string, so an unknown id ends as an Origin with
// an empty kind, which stands for none.
Origin originOf(const QString& id)
{
    const QVariantMap record = app::openSettings()->value(settingskey::packageOrigins).toMap().value(id).toMap();
    Origin o;
    o.kind = record.value(QStringLiteral("kind")).toString();
    o.source = record.value(QStringLiteral("source")).toString();
    o.sha256 = record.value(QStringLiteral("sha256")).toString();
    o.version = record.value(QStringLiteral("version")).toString();
    return o;
}

// Parts compare as numbers, so 1.10.0 is newer than 1.9.0. The loop indexes without a size check
// and relies on versionParts giving at least three numbers for whatever text it gets.
int compareVersions(const QString& a, const QString& b)
{
    const QList<int> x = versionParts(a), y = versionParts(b);
    for (int i = 0; i < 3; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

void forgetOrigin(const QString& id)
{
    rememberOrigin(id, Origin());
}

void removeScriptState(const QString& id)
{
    if (const QString state = Scripts::stateFilePath(id); !state.isEmpty())
        QFile::remove(state);
    // The id becomes part of a path here, so it must pass the id rules first.
    if (isValidId(id))
        QFile::remove(packagesHome() + QLatin1Char('/') + id + QStringLiteral("/.state"));
}

PackageInstall::Result removePackage(const QString& id)
{
    PackageInstall::Result r;
    if (id.isEmpty()) {
        r.message = QStringLiteral("No package was selected.");
        return r;
    }
    const QString home = packagesHome();
    const QString target = home + QLatin1Char('/') + id;
    // Only a usable id names a folder strictly below the home: "." or ".." would not.
    if (!isValidId(id) || !isInsideFolder(home, target) || absoluteClean(target) == absoluteClean(home)) {
        r.message = QStringLiteral("That package is not inside the packages folder.");
        return r;
    }
    // Only the packages home is searched, so a package that exists solely in the bundled folder
    // ends here.
    if (!QFileInfo::exists(target)) {
        r.message = QStringLiteral("That package is not installed here (bundled packages can only be disabled).");
        return r;
    }
    if (!removeFolder(target)) {
        r.message = QStringLiteral("The package folder could not be removed. Is a file in it open?");
        return r;
    }
    // Otherwise the settings would go on naming a theme or layout whose package is gone.
    if (activeThemeId() == id)
        setActiveThemeId(QString());
    if (app::openSettings()->value(settingskey::activeLayout).toString() == id)
        setActiveLayoutId(QString());
    // Drops the off mark, so the same id is not still switched off if it is installed again.
    setBundledEnabled(id, false);
    forgetOrigin(id);
    removeScriptState(id);
    r.ok = true;
    r.id = id;
    return r;
}

// Looks the package up and also starts its scripts, passing the script host's result on unchanged.
// The found pointer refers into the local list, which has to live until the call is over.
std::pair<bool, QString> findInstalled(const QString& id)
{
    const PackageList packages = scanPackages();
    const Package* package = findById(packages, id);
    if (!package)
        return { false, QStringLiteral("'%1' is not installed").arg(id) };
    const Scripts::LoadResult started = Scripts::activatePackageScripts(*package, true);
    return { started.ok, started.message };
}

} // namespace Packages
