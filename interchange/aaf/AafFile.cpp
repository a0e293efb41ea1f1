/*
 * Recognises an AAF path by its suffix alone, whatever the file holds.
 */
#include "interchange/aaf/AafFile.h"

namespace aafimport {

bool isAafFile(const QString& path)
{
    return path.endsWith(QLatin1String(".aaf"), Qt::CaseInsensitive);
}

} // namespace aafimport
