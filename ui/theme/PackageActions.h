#pragma once

// What the settings pages ask of the package services: installing, linking,
// removing, exporting, switching packages on and off and starting their
// scripts. The packages layer fills the table at start-up; a missing entry
// answers with a failure or an empty value. GUI thread only.

#include "ui/theme/PackageServices.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class QWidget;

namespace packageactions {

struct Result
{
    bool ok = false;
    QString id;
    QString name;
    QString message;
    bool cancelled = false;
};

struct Origin
{
    QString kind;   // "reviewed", "community", "link" or empty
    QString source;
};

/** Asked before a package with code is installed or linked; false declines. */
using Confirm = std::function<bool(const Packages::Package&)>;

struct Hooks
{
    std::function<Result(const QString& archive, const Confirm& confirm)> installFromArchive;
    std::function<Result(const Packages::Package& package, const QString& target)> exportToArchive;
    std::function<Result(const QString& folder, const Confirm& confirm)> linkFolder;
    std::function<Result(const Packages::Package& package)> unlinkFolder;
    std::function<Result(const QString& id)> removePackage;
    std::function<Origin(const QString& id)> originOf;
    std::function<bool(const QString& id)> isDisabled;
    /** Switches the package off (`disabled` true) or on. */
    std::function<void(const QString& id, bool disabled)> setDisabled;
    /** Starts the package's scripts: ok (with an empty message) when there is nothing to start. */
    std::function<std::pair<bool, QString>(const QString& id)> startScriptsById;
    std::function<void(const QString& id)> unloadExtension;
    /** The script failure recorded for the id this run, empty when none. */
    std::function<QString(const QString& id)> scriptError;
    std::function<QString(const Packages::Package& package)> describePermissions;
    std::function<Packages::Package(const QString& folder, bool bundled)> readPackageFolder;
    std::function<bool(const QString& id)> isValidId;
    std::function<void(const QString& id)> setActiveThemeId;
    std::function<QString(const QString& author, const QString& name)> proposePackageId;
    /** The install question for a package with code (`fromFolder`: a folder load). */
    std::function<bool(QWidget* parent, const Packages::Package& package, bool fromFolder)> confirmInstall;
};
Hooks& hooks();

/** "com.<author>.<name>": the author's word without dashes ("example" when
    empty) and the name's word ("my-extension" when empty). */
QString proposePackageId(const QString& author, const QString& name);

/** The permission numbers of the package's list ("files.read" 0, "files.write" 1,
    "network" 2, "midi.out" 3, "process.spawn" 4); others are ignored. */
bool declaresPermission(const Packages::Package& package, int permission);

/** The provides list joined with ", ", or "provides nothing". */
QString providesText(const Packages::Package& package);

/** True when `path` is `folder` or lies under it (cleaned paths, case counts). */
bool isInsideFolder(const QString& folder, const QString& path);

/** "packages/activeLayout", empty when absent. */
QString activeLayoutId();
/** Stores the id under "packages/activeLayout"; an empty id removes the key. */
void setActiveLayoutId(const QString& id);
/** Stores the name under "layout/builtIn"; an empty name removes the key. */
void setActiveBuiltInLayout(const QString& name);

} // namespace packageactions
