#pragma once
// Starting a downloaded installer, and telling an installed copy from a
// development copy. GUI thread.

#include <QString>
#include <QStringList>

namespace upd {

/** The folder the program runs from (tests may point it elsewhere). */
QString programFolder();
/** Non-empty: programFolder() answers this instead of the program's own folder. */
QString& programFolderOverride();

/** The file an install step puts beside the program. */
inline constexpr char kInstalledMarker[] = "morvellan-installed";

/** True when "unins000.exe" or the install marker lies beside the program, or
    when the program's folder is not writable and lies in no build tree (no
    folder from it upwards holds a "CMakeCache.txt"). */
bool isInstalledCopy();

/** A folder from `folder` upwards holds a "CMakeCache.txt". */
bool insideBuildTree(const QString& folder);

/** "install-build%1.log" in the updates folder. */
QString installerLogPath(int build);

/** The installer's arguments, one switch each; "/CURRENTUSER" when the program
    runs from inside the per-user data folder (letter case ignored). */
QStringList installerArguments(int build);

/** Marks the installer executable and starts it detached, without a shell, in
    its own folder. False with the reason in *error when the system refused. */
bool launchInstaller(const QString& installerPath, int build, QString* error);

} // namespace upd
