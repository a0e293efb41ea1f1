// The real program, started offscreen in the test's sandbox.
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

// The texts are simply joined, so sub has to begin with a slash.
QString sandboxPath(const char* sub)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1String(sub);
}

struct ProgramRun
{
    // Stays -1 when the program did not finish or could not be started; a crash is reported as -2.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and collects its result. The values in extraEnv are inserted last,
// so a test can override the defaults set here as well as the inherited environment.
ProgramRun runProgram(const QStringList& args, const QList<QPair<QString, QString>>& extraEnv = {})
{
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Makes a normal start quit by itself after 100 ms; without it such a run would last until the
    // 30 s limit.
    env.insert(QStringLiteral("MORVELLAN_DEV_QUIT_AFTER_MS"), QStringLiteral("100"));
    env.insert(QStringLiteral("MORVELLAN_HANGWATCH"), QStringLiteral("0"));
    for (const auto& [name, value] : extraEnv)
        env.insert(name, value);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MORVELLAN_BIN_DIR "/Morvellan"), args);
    ProgramRun run;
    if (!p.waitForFinished(30000)) {
        p.kill();
        // Waits again after the kill so that the process has ended before p is destroyed.
        p.waitForFinished();
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

} // namespace

TEST(StartupRun, theHangDumpWriterRunsAloneWithFourValues)
{
    // Serves as a marker: a normal start creates this folder, so its absence shows that the dump
    // writer ended the run before that step.
    const QString settings = sandboxPath("/settings-hang");
    const QList<QPair<QString, QString>> env { { QStringLiteral("MORVELLAN_SETTINGS_DIR"), settings } };

    // No such process: exit code 2, and the settings folder was never made.
    ProgramRun run = runProgram({ QStringLiteral("--write-hang-dump"), QStringLiteral("4000000000"), QStringLiteral("0"),
                           sandboxPath("/dump.dmp") }, env);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(settings));

    // The file cannot be created: 3.
    run = runProgram({ QStringLiteral("--write-hang-dump"), QString::number(QCoreApplication::applicationPid()),
                       QStringLiteral("0"), sandboxPath("/missing/dump.dmp") }, env);
    // The process id is that of this test and therefore exists, which leaves the missing folder as
    // the cause.
    EXPECT_EQ(run.exitCode, 3);

    // Written: 0.
    run = runProgram({ QStringLiteral("--write-hang-dump"), QString::number(QCoreApplication::applicationPid()),
                       QStringLiteral("0"), sandboxPath("/dump.dmp") }, env);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(QFileInfo(sandboxPath("/dump.dmp")).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(settings));

    // Three values: not the writer; a normal start that quits on request.
    run = runProgram({ QStringLiteral("--write-hang-dump"), QStringLiteral("4000000000"), QStringLiteral("0") }, env);
    EXPECT_EQ(run.exitCode, 0);
    // The folder now exists, which proves that the incomplete request went through the ordinary
    // start.
    EXPECT_TRUE(QFileInfo(settings).isDir());
}

TEST(StartupRun, aNormalRunMakesTheSettingsFolderAndMarksTheLoadTimingLog)
{
    // The parent folder is missing as well, so the start has to create both levels.
    const QString settings = sandboxPath("/fresh/settings");
    const QString loadLog = sandboxPath("/load.log");
    const ProgramRun run = runProgram({ QStringLiteral("--language"), QStringLiteral("pseudo"), QStringLiteral("--workflow"),
                                 QStringLiteral(" Simple ") },
                               { { QStringLiteral("MORVELLAN_SETTINGS_DIR"), settings },
                                 { QStringLiteral("MORVELLAN_LOAD_TIMING"), loadLog } });
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(QFileInfo(settings).isDir());
    QFile log(loadLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Looks only for the padding and the label, because the time in front of them differs from run
    // to run.
    EXPECT_TRUE(log.readAll().contains("              dev: process start\n"));
}

TEST(StartupRun, malformedEnvironmentValuesDoNotStopTheStart)
{
    // Sets bad values side by side: text where a number belongs, control characters, an unknown
    // language, a log in a missing folder and an empty variable. The settings folder lies under
    // /proc, where even root cannot create one. The run must still exit with 0.
    const ProgramRun run = runProgram({}, { { QStringLiteral("MORVELLAN_MIX_SPIN_US"), QStringLiteral("lots") },
                                     { QStringLiteral("MORVELLAN_PERFLOG"), QStringLiteral("1") },
                                     { QStringLiteral("MORVELLAN_IPDBG"), QStringLiteral("10000000") },
                                     { QStringLiteral("MORVELLAN_WORKFLOW"), QStringLiteral("\x01\x02") },
                                     { QStringLiteral("MORVELLAN_LANGUAGE"), QStringLiteral("zz_ZZ") },
                                     { QStringLiteral("MORVELLAN_LOAD_TIMING"), sandboxPath("/no/dir/x.log") },
                                     { QStringLiteral("MORVELLAN_USE_OOP_VST3"), QString() },
                                     { QStringLiteral("MORVELLAN_SETTINGS_DIR"), QStringLiteral("/proc/forbidden") } });
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
}

TEST(StartupRun, malformedStoredValuesDoNotStopTheStart)
{
    QDir().mkpath(sandboxPath("/config/Morvellan"));
    QFile conf(sandboxPath("/config/Morvellan/Morvellan.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    // Mixes broken values with broken syntax: a damaged @Variant, a word for a switch, invalid
    // UTF-8 bytes, a list where one value belongs, and a section header without its closing
    // bracket. The doubled backslashes reach the file as single ones, as INI escapes.
    conf.write("[interface]\nscalePercent=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x1fgarbage)\nshowTooltips=maybe\n"
               "[ui]\nlanguage=@ByteArray(\\xff\\xfe)\n[plugins]\nvst3OutOfProcess=1,2,3\n\x01[broken\n");
    // Flushes the text to disk before the program is started; buffered data would not be visible
    // to it.
    conf.close();
    const ProgramRun run = runProgram({});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
}

TEST(StartupRun, theExtensionTestModeEndsTheRunWithItsResult)
{
    const ProgramRun run = runProgram({ QStringLiteral("--test-extension") });
    // An ordinary run that quits on request gives 0, so 2 can only come from the test mode itself.
    EXPECT_EQ(run.exitCode, 2);
}
