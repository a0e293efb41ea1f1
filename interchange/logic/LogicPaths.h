#pragma once
// Which paths name a Logic Pro or GarageBand project package.

#include <QString>

namespace logicimport {

/** True when the cleaned path, letter case ignored, ends with ".logicx" or
    ".band" or lies inside a package's "Alternatives" folder. */
bool isLogicProjectPath(const QString& path);

/** The package folder of such a path (up to and including ".logicx" or
    ".band"); the cleaned path itself when it names no package. */
QString packageRoot(const QString& path);

/** True for a package path whose package ends with ".band". */
bool isGarageBandPath(const QString& path);

} // namespace logicimport
