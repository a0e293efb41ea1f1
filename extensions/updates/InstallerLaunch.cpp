/*
 * Tells an installed copy from a development copy and starts a downloaded installer. Both the
 * installed-copy test and the choice of installer switches ask programFolder(), so the override
 * changes the two together. launchInstaller() gets its switches from installerArguments(), which
 * also names the log file for the build.
 */
#include "extensions/updates/InstallerLaunch.h"

#include "extensions/updates/UpdateManifest.h"
#include "platform/DetachedProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <string>
#include <vector>

namespace upd {

// The reference leads to one static string, so an assignment lasts until it is set back to empty.
QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

QString programFolder()
{
    const QString& override = programFolderOverride();
    return override.isEmpty() ? QCoreApplication::applicationDirPath() : override;
}

bool insideBuildTree(const QString& folder)
{
    // Checks the folder itself, then each parent; cdUp() fails at the root and ends the loop.
    for (QDir dir(folder);;) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("CMakeCache.txt"))))
            return true;
        if (!dir.cdUp())
            return false;
    }
}

bool isInstalledCopy()
{
    const QString folder = programFolder();
    // Either file settles the question before writability counts, so an installed copy in a
    // writable folder is still recognised.
    if (QFileInfo::exists(folder + QStringLiteral("/unins000.exe")) ||
        QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kInstalledMarker)))
        return true;
    return !QFileInfo(folder).isWritable() && !insideBuildTree(folder);
}

QString installerLogPath(int build)
{
    return updatesFolder() + QStringLiteral("/install-build%1.log").arg(build);
}

QStringList installerArguments(int build)
{
    QStringList args{QStringLiteral("/SILENT"),        QStringLiteral("/SUPPRESSMSGBOXES"),
                     QStringLiteral("/NORESTART"),     QStringLiteral("/CLOSEAPPLICATIONS"),
                     QStringLiteral("/NORESTARTAPPLICATIONS"), QStringLiteral("/RELAUNCH")};
    const QString data = QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    const QString program = QDir::fromNativeSeparators(programFolder());
    // The empty test is needed because every path starts with an empty string, which would add the
    // switch everywhere. Both paths use "/" by now, so separators cannot spoil the comparison.
    if (!data.isEmpty() && program.startsWith(data, Qt::CaseInsensitive))
        args << QStringLiteral("/CURRENTUSER");
    // One argument: no shell splits it, so the path needs no quotes.
    args << QStringLiteral("/LOG=") + QDir::toNativeSeparators(installerLogPath(build));
    return args;
}

bool launchInstaller(const QString& installerPath, int build, QString* error)
{
    const QFileInfo info(installerPath);
    QFile file(installerPath);
    // A missing file skips this step and still goes to spawnDetached(), whose code decides the
    // result.
    if (info.exists())
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    std::vector<std::string> args;
    for (const QString& a : installerArguments(build))
        args.push_back(a.toStdString());
    // The path is absolute because the installer is given its own folder as working folder, which
    // a relative path might not resolve from.
    const int code = platform::spawnDetached(QFile::encodeName(info.absoluteFilePath()).toStdString(), args,
                                             QFile::encodeName(info.absolutePath()).toStdString());
    if (code == 0)
        return true;
    if (error)
        *error = QStringLiteral("the system would not start the installer (code %1)").arg(code);
    return false;
}

} // namespace upd
