// The window's package install command and the hand-over of dropped archives.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/layout/PackageInstallHook.h"

#include <QPointer>

namespace packagehook {

ArchiveInstaller& archiveInstaller()
{
    static ArchiveInstaller installer;
    return installer;
}

} // namespace packagehook

void MainWindow::installPackageArchive(const QString& archivePath)
{
    if (const auto& install = packagehook::archiveInstaller())
        install(*this, archivePath);
}

void MainWindow::handOverDroppedPackages(const QStringList& archivePaths)
{
    // Each install may open modal boxes; the window can go while they are up.
    QPointer<MainWindow> self(this);
    for (const QString& path : archivePaths) {
        if (!self)
            return;
        installPackageArchive(path);
    }
}
