// Starting the installer: its switch list, the installed-copy test, and a
// stand-in installer script that records what it was given.
#include "extensions/updates/InstallerLaunch.h"
#include "extensions/updates/UpdateManifest.h"

#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace updtest {

/** Writes a shell script that records its arguments and working folder, one a line. */
inline QString writeRecordingInstaller(const QString& path, const QString& record)
{
    // The installer's folder may not exist yet, and opening the file would not create it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // The script writes to a ".tmp" file and then renames it, so the record appears under its own
    // name only once it is complete, and a test may wait for the file to exist. The paths stand in
    // single quotes and so must not contain one.
    f.write("#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + record.toUtf8()
            + ".tmp'\nmv '" + record.toUtf8() + ".tmp' '" + record.toUtf8() + "'\n");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner); // the launcher sets the execute bit
    return path;
}

// Gives an empty list when the file cannot be read. Skipping empty parts drops the piece after the
// last line break, but it would also hide an empty argument.
inline QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace updtest

// The order matters as well as the content: the fixed switches come first, then /CURRENTUSER for a
// program folder inside the user's data folder, and the log last.
TEST(InstallerLaunch, SwitchesInOrderWithTheLogAsOneArgument)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QStringList base{QStringLiteral("/SILENT"),     QStringLiteral("/SUPPRESSMSGBOXES"),
                           QStringLiteral("/NORESTART"),  QStringLiteral("/CLOSEAPPLICATIONS"),
                           QStringLiteral("/NORESTARTAPPLICATIONS"), QStringLiteral("/RELAUNCH")};
    // The whole path belongs to the one argument and has no quotes of its own, even if the folder
    // contains spaces.
    const QString log = QStringLiteral("/LOG=") + updatesFolder() + QStringLiteral("/install-build23.log");
    struct Case {
        const char* name;
        QString programFolder;
        bool currentUser;
    };
    QString otherCase = data + QStringLiteral("/Programs/Morvellan");
    // Index 0 is the leading slash, so index 1 is the first letter: "/home/..." becomes
    // "/Home/...". The folder must still count as inside the data folder.
    otherCase[1] = otherCase[1].isUpper() ? otherCase[1].toLower() : otherCase[1].toUpper();
    const Case cases[] = {
        {"inside the data folder", data + QStringLiteral("/Programs/Morvellan"), true},
        {"inside, written in other letter case", otherCase, true},
        {"elsewhere", QStringLiteral("/opt/Morvellan"), false},
    };
    for (const Case& c : cases) {
        // The override is shared by the whole process. It is cleared after the loop so that later
        // tests see the real program folder.
        upd::programFolderOverride() = c.programFolder;
        QStringList expected = base;
        if (c.currentUser)
            expected << QStringLiteral("/CURRENTUSER");
        expected << log;
        EXPECT_EQ(upd::installerArguments(23), expected) << c.name;
    }
    upd::programFolderOverride().clear();
    EXPECT_EQ(upd::installerLogPath(23), updatesFolder() + QStringLiteral("/install-build23.log"));
    // Only the build number is filled in, as the file name depends on nothing else here.
    upd::Manifest m;
    m.build = 23;
    EXPECT_EQ(upd::installerFileName(m), QStringLiteral("Morvellan-build23-Setup.exe"));
}

TEST(InstallerLaunch, TheInstallerRunsDetachedInItsFolderWithTheSwitches)
{
    QTemporaryDir dir;
    // The space shows that the path reaches the system as one piece, both as program and as
    // working folder.
    const QString folder = dir.filePath(QStringLiteral("with space"));
    const QString record = dir.filePath(QStringLiteral("argv.txt"));
    const QString installer =
        updtest::writeRecordingInstaller(folder + QStringLiteral("/Morvellan-build23-Setup.exe"), record);
    QString error;
    ASSERT_TRUE(upd::launchInstaller(installer, 23, &error)) << error.toStdString();
    // The launcher does not wait for the installer, so the script may still be running when the
    // call returns.
    ASSERT_TRUE(updtest::waitFor([&] { return QFileInfo::exists(record); }));
    const QStringList lines = updtest::readLines(record);
    // The script prints its working folder first and its arguments after it.
    EXPECT_EQ(lines.value(0), folder);
    EXPECT_EQ(lines.mid(1), upd::installerArguments(23));
    // The file was written without the execute bit, so launching it must have set the bit.
    EXPECT_TRUE(QFileInfo(installer).isExecutable());
}

TEST(InstallerLaunch, ARefusedStartNamesTheSystemAndTheCode)
{
    QTemporaryDir dir;
    QString error;
    // The code separates two failures: 2 for a file that does not exist, and 8 below for one that
    // exists but is not a program the system can run.
    EXPECT_FALSE(upd::launchInstaller(dir.filePath(QStringLiteral("missing.exe")), 23, &error));
    EXPECT_EQ(error, QStringLiteral("the system would not start the installer (code 2)"));

    QFile notAProgram(dir.filePath(QStringLiteral("Morvellan-build23-Setup.exe")));
    ASSERT_TRUE(notAProgram.open(QIODevice::WriteOnly));
    notAProgram.write("MZ not for this system");
    notAProgram.close();
    EXPECT_FALSE(upd::launchInstaller(notAProgram.fileName(), 23, &error));
    EXPECT_EQ(error, QStringLiteral("the system would not start the installer (code 8)"));
}

TEST(InstallerLaunch, RemovingOldInstallersKeepsOnlyTheOfferedBuild)
{
    QDir().mkpath(updatesFolder());
    // Of these, only the finished installer of build 24 and the log may stay. The other build's
    // installer and both partial downloads go, even the partial one of build 24.
    const QStringList names{QStringLiteral("Morvellan-build21-Setup.exe"), QStringLiteral("Morvellan-build23-Setup.exe.part"),
                            QStringLiteral("Morvellan-build24-Setup.exe"), QStringLiteral("Morvellan-build24-Setup.exe.part"),
                            QStringLiteral("install-build21.log")};
    for (const QString& n : names) {
        QFile f(updatesFolder() + QLatin1Char('/') + n);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    upd::Manifest m;
    m.build = 24;
    upd::removeOldInstallers(m);
    // Lists the whole folder, so a file left there by another test would show up too. Sorting by
    // name puts the capital M before the small i.
    QStringList left = QDir(updatesFolder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(left, (QStringList{QStringLiteral("Morvellan-build24-Setup.exe"), QStringLiteral("install-build21.log")}));
}
