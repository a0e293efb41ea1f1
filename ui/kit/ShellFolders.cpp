/*
 * Hands a cleaned local path to the desktop as a file URL; empty paths stop early.
 */
#include "ui/kit/ShellFolders.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace shell {

bool openFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::cleanPath(path)));
}

} // namespace shell
