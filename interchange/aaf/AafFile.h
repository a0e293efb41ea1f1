#pragma once
// Which paths name an AAF file.

#include <QString>

namespace aafimport {

/** True when the path ends with ".aaf", letter case ignored. */
bool isAafFile(const QString& path);

} // namespace aafimport
