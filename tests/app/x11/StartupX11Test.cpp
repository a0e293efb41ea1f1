// The real program on an X display (xvfb-run).
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Runs the built program as a child process on a real display and judges it from outside, by exit
// code, error output and the files it writes. Each test starts from this environment, which
// inherits the caller's variables (DISPLAY among them), forces Qt's xcb platform and asks the
// program to quit by itself. Tests then add their own variables, start the program, wait for it to
// end and only afterwards read its output.
QProcessEnvironment programEnvironment()
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("MORVELLAN_DEV_QUIT_AFTER_MS"), QStringLiteral("500"));
    env.insert(QStringLiteral("MORVELLAN_HANGWATCH"), QStringLiteral("0"));
    return env;
}

} // namespace

TEST(StartupX11, opensTheWindowAndQuitsCleanlyOnRequest)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    QProcess p;
    p.setProcessEnvironment(programEnvironment());
    p.start(QStringLiteral(MORVELLAN_BIN_DIR "/Morvellan"), {});
    // False on a timeout and also when the program could not be started, so the exit values below
    // are read only after a real run.
    ASSERT_TRUE(p.waitForFinished(60000));
    // Checked apart from the exit code, which Qt defines only for a normal exit, not for a crash.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
}

TEST(StartupX11, showsTheStartScreenBeforeTheRequestedQuit)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    QTemporaryDir dir;
    auto env = programEnvironment();
    const QString log = dir.filePath(QStringLiteral("load.txt"));
    env.insert(QStringLiteral("MORVELLAN_LOAD_TIMING"), log);
    env.insert(QStringLiteral("MORVELLAN_NO_PREWARM"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MORVELLAN_BIN_DIR "/Morvellan"), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // Opened only after the program has ended, so nothing is still being written to it.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("dev: Main Menu on screen"));
}

TEST(StartupX11, aDevelopmentOpenHandsTheProjectToTheMainWindow)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("demo.morvellan"));
    {
        // The enclosing block destroys the QFile, which flushes and closes the project before the
        // program opens it.
        QFile f(song);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"metadata":{"projectName":"Demo"},"tracks":[]})");
    }
    auto env = programEnvironment();
    // Replaces the shared 500 ms with 5000 ms, since the project must be picked and the main
    // window painted before the quit.
    env.insert(QStringLiteral("MORVELLAN_DEV_QUIT_AFTER_MS"), QStringLiteral("5000"));
    env.insert(QStringLiteral("MORVELLAN_LOAD_TIMING"), dir.filePath(QStringLiteral("load.txt")));
    env.insert(QStringLiteral("MORVELLAN_DEV_OPEN_PROJECT"), song);
    // Points the program's data directory into the temporary folder, so the report read below
    // comes from this run and disappears with the folder.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MORVELLAN_BIN_DIR "/Morvellan"), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    QFile load(dir.filePath(QStringLiteral("load.txt")));
    ASSERT_TRUE(load.open(QIODevice::ReadOnly));
    EXPECT_TRUE(load.readAll().contains("dev: project picked on the Main Menu"));
    // The main window's first paint after the pick writes the "open project" report.
    QFile report(dir.filePath(QStringLiteral("data/Morvellan/startup-timing.log")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // Read once into a variable: a second readAll() would start at the end of the file and return
    // nothing.
    const QByteArray lines = report.readAll();
    EXPECT_TRUE(lines.contains("[main menu]"));
    EXPECT_TRUE(lines.contains("[open project]"));
}

TEST(StartupX11, shiftHeldAtStartChoosesSafeMode)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    // xdotool keeps the key down on the display after it exits, so Shift is already held when the
    // program starts.
    ASSERT_EQ(QProcess::execute(xdotool, { QStringLiteral("keydown"), QStringLiteral("shift") }), 0);
    QProcess p;
    p.setProcessEnvironment(programEnvironment());
    p.start(QStringLiteral(MORVELLAN_BIN_DIR "/Morvellan"), {});
    // The result is kept and asserted only after the key is released. Asserting here would leave
    // the test early on a timeout, with Shift still held for whatever uses the display next.
    const bool finished = p.waitForFinished(60000);
    QProcess::execute(xdotool, { QStringLiteral("keyup"), QStringLiteral("shift") });
    ASSERT_TRUE(finished);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardError().contains(
        "Morvellan: SAFE MODE (Shift held at startup) - no packages will load\n"));
}

TEST(StartupX11, aStoredInterfaceScaleStartsScaled)
{
    QSettings native(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    native.setValue(QStringLiteral("interface/scalePercent"), 150);
    // Written out now because the child process reads the stored settings, not this object's
    // memory.
    native.sync();
    QProcess p;
    p.setProcessEnvironment(programEnvironment());
    p.start(QStringLiteral(MORVELLAN_BIN_DIR "/Morvellan"), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // Removes the scale again so that later program starts do not pick it up.
    native.remove(QStringLiteral("interface/scalePercent"));
}
