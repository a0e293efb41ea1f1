#pragma once

// The Packages page's helpers: the Source line, the package icon, icon
// conflicts between packages, the Lua string literal of the starter script
// and the new extension folder. GUI thread only.

#include "ui/theme/PackageActions.h"

#include <QMap>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace packagespage {

/** The tree rows' data roles in column 0. */
enum Role {
    IdRole = 256,
    ActiveRole = 257,
    ThemeRole = 258,
    LayoutRole = 259,
    BundledRole = 261,
    EnabledRole = 262,
    ValidRole = 263,
};

/** README and LICENSE are read up to this many bytes. */
inline constexpr qint64 kSheetReadLimit = 262144;

/** The Source line of a package that is neither bundled nor linked. */
QString packageSourceLabel(const Packages::Package& package);

/** folder/icon.png (at most 4 MiB and 4096 x 4096) decoded at size x size; null on any failure. */
QPixmap packageIcon(const Packages::Package& package, int size);

/** Icon file name -> ids of the active icon packages that supply it, only names with more than one. */
QMap<QString, QStringList> iconConflicts(const Packages::PackageList& packages);

/** Valid, compatible, enabled and not in safe mode. */
bool isActive(const Packages::Package& package);

/** A double-quoted Lua string: backslashes, quotes and line feeds escaped, carriage returns dropped. */
QString luaStringLiteral(const QString& text);

/** The manifest of a new extension: keys ascending, four-space indent, final line feed. */
QByteArray extensionManifest(const QString& id, const QString& name, const QString& author);

/** The starter scripts/main.lua of a new extension. */
QByteArray extensionStarterScript(const QString& name);

/** The Lua language server definitions of the extension API; empty when the resource is missing. */
QString extensionApiDefinitions();

/** Writes location/id with manifest, script, README and editor files, then reads it back.
    Removes what it wrote on failure; never links or loads. `folder` gets the new folder. */
packageactions::Result createExtensionSkeleton(const QString& location, const QString& name, const QString& author,
                                               const QString& id, const QString& definitions, QString* folder);

} // namespace packagespage
