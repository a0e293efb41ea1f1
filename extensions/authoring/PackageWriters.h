#pragma once

// Writing a new package folder from what is on screen: a package of one
// part (a layout or a theme). Every file is written whole or the folder is
// removed, and the folder is read back as a package before it counts.

#include "ui/theme/PackageAuthoring.h"

#include <QByteArray>
#include <QString>

namespace packageauthoring {

/** Writes `parent`/`id` with manifest.json, the part file and README.md;
    on success *folder (when given) gets the new folder's path. */
Result createExtensionPackage(const Kind& kind, const QString& parent, const QString& name, const QString& author,
                              const QString& id, const QByteArray& part, const QString& readmeTail,
                              QString* folder = nullptr);

/** Writes a Look: manifest.json, theme.json, skin/skin.json, skin/skin.lua,
    README.md, and the icons folder's files under icons/ (else icons/README.md). */
Result createLookPackage(const QString& parent, const QString& name, const QString& author, const QString& id,
                         const QByteArray& theme, const QString& themeReference, const QString& iconsFolder,
                         QString* folder = nullptr);

/** The README's starter data part for every slot but the LCD's digits. */
QString skinDataPartsGuide();

/** Copies every file below `source` into `target`, keeping the relative
    paths; symbolic links and entries climbing out of the source are left out.
    False at the first file that cannot be read or written. */
bool copyFolderFiles(const QString& source, const QString& target);

/** Fills hooks() with the writer and the folder link, and the settings
    pages' package table (installPackageActionHooks). */
void installHooks();
void installPackageActionHooks();

} // namespace packageauthoring
