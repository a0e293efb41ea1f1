#pragma once

// The packages layer as the start-up and the picture modes use it: where the
// program's own packages lie, and turning a theme argument into a palette.

#include <QString>

struct ThemePalette;

namespace Packages {

/** The folder of the program's own packages ("Packages" beside the program). */
QString builtInFolder();

/** Resolves a "--theme" or "--theme-boot" value: "builtin:" and a name, a
    built-in theme's name, an own package's id, a folder holding theme.json
    or a theme file. On failure returns false with one sentence in *error
    (when given) and leaves name and palette untouched. */
bool resolveThemeArgument(const QString& argument, QString& name, ThemePalette& palette, QString* error);

} // namespace Packages
