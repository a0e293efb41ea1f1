#pragma once

// The packages layer as the start-up and the picture modes use it: where the
// program's own packages lie, and turning a theme argument into a palette.

#include "extensions/packages/PackageScan.h"

#include <QString>

struct ThemePalette;

namespace Packages {

/** Resolves a "--theme" or "--theme-boot" value: "builtin:" and a name, a
    usable theme package's id or name or theme name, a package folder, a
    built-in theme's name or a theme file, and records the run's choice in
    sessionThemeId(). On failure returns false with one sentence in *error
    (when given) and leaves name and palette untouched. */
bool resolveThemeArgument(const QString& argument, QString& name, ThemePalette& palette, QString* error);

} // namespace Packages

namespace skinparts {

/** Why no skin would be worn over these packages, as one fixed phrase. */
QString skinOffReason(const Packages::PackageList& packages);

} // namespace skinparts
