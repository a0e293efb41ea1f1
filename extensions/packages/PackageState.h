#pragma once

// What the program remembers about packages: switching them on and off,
// the active theme, origins, removal, and the containment test every
// package operation uses.

#include "extensions/packages/PackageArchive.h"

#include <QString>

#include <utility>

namespace Packages {

/** True when `path` is `folder` itself or lies under it (no links resolved, case counts). */
bool isInsideFolder(const QString& folder, const QString& path);

/** Switches the package off (`disabled` true) or on. */
void setBundledEnabled(const QString& id, bool disabled);

/** Stores the active theme package; an empty id removes the setting. */
void setActiveThemeId(const QString& id);

/** Where an installed package came from; an empty kind stands for none. */
struct Origin
{
    QString kind;
    QString source;
    QString sha256;
    QString version;
};

/** Records (or, for an empty kind, drops) the origin of an installed package. */
void rememberOrigin(const QString& id, const Origin& origin);

/** The origin recorded for an installed package; empty fields when none. */
Origin originOf(const QString& id);

/** -1, 0 or 1 comparing the first three numeric parts of two dotted versions. */
int compareVersions(const QString& a, const QString& b);

/** rememberOrigin with no origin. */
void forgetOrigin(const QString& id);

/** Deletes the package's stored script state and, for a usable id, the
    ".state" file in its folder of the packages home; missing files are fine. */
void removeScriptState(const QString& id);

/** Removes an installed package from the packages home. */
PackageInstall::Result removePackage(const QString& id);

/** Removes a folder with everything in it; true when it is gone or never was. */
bool removeFolder(const QString& folder);

/** Starts the scripts of the package with this id (the MIDI outputs it may use
    opened first): ok with an empty message when there is nothing to start,
    false with "'%1' is not installed" or the script host's message. */
std::pair<bool, QString> findInstalled(const QString& id);

} // namespace Packages
