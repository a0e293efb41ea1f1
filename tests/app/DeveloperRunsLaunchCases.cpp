/*
 * Runs the developer modes for real and judges them by their exit codes, printed lines and the
 * files they leave in the sandbox. The icon sheet cases start a helper program once per scale and
 * steer it through environment variables it inherits. The dispatch cases go from an argument list
 * to an optional exit code, which is empty when the arguments name no complete mode. The parent
 * watcher is tested across processes: one test starts this same binary again with a filter that
 * selects the other.
 */
#include "app/CommandLineModesRun.h"
#include "app/DeveloperRuns.h"

#include "support/TestSandbox.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// The build supplies this path, and the macro must expand to a string literal because
// QStringLiteral takes nothing else.
const QString kChild = QStringLiteral(MORVELLAN_ICONSHEET_CHILD);

QString sandboxPath(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
}

QStringList argv(const QStringList& rest)
{
    return QStringList { QStringLiteral("Morvellan") } + rest;
}

} // namespace

TEST(IconSheet, fourScalesSideBySideWithThemeArgumentsPassedOn)
{
    QDir().mkpath(sandboxPath(QStringLiteral("icons")));
    const QString picture = sandboxPath(QStringLiteral("icons/sheet.png"));
    // The child joins its pass-through arguments with spaces and exits with 3 if they differ from
    // this text. --theme is expected first although the call below gives --theme-boot first, and
    // the trailing --theme-then has no value and is dropped.
    qputenv("ICONSHEET_EXPECT", "--theme Night --theme-boot Dawn");
    const int code = cli::combineIconSheet(
        picture,
        argv({ QStringLiteral("--icon-sheet"), picture, QStringLiteral("--theme-boot"), QStringLiteral("Dawn"),
               QStringLiteral("--theme"), QStringLiteral("Night"), QStringLiteral("--theme-then") }),
        kChild);
    EXPECT_EQ(code, 0);
    for (const char* scale : { "1", "1.25", "1.5", "2" })
        EXPECT_TRUE(QFile::exists(sandboxPath(QStringLiteral("icons/sheet@%1x.png").arg(QLatin1String(scale)))));
    const QImage sheet(picture);
    ASSERT_FALSE(sheet.isNull());
    // The child draws 100x50 times its scale, and a 24 pixel gap follows each picture, the last
    // included: 575 + 96 = 671. The height is that of the tallest, 50 * 2 = 100.
    EXPECT_EQ(sheet.width(), 100 + 125 + 150 + 200 + 4 * 24);
    EXPECT_EQ(sheet.height(), 100);
    // The first gap covers x 100 to 123, so the second picture starts at 124. Pictures are aligned
    // at the top, which leaves background below row 50 under the first.
    EXPECT_EQ(sheet.pixelColor(101, 0), currentPalette()[PaletteRole::workspaceBg]);  // the gap
    EXPECT_EQ(sheet.pixelColor(124 + 1, 0), QColor(Qt::white));                       // the second picture
    EXPECT_EQ(sheet.pixelColor(0, 60), currentPalette()[PaletteRole::workspaceBg]);   // below the first
}

TEST(IconSheet, aHungOrEmptyRunLeavesItsPictureOutAndFails)
{
    QDir().mkpath(sandboxPath(QStringLiteral("icons")));
    const QString picture = sandboxPath(QStringLiteral("icons/sheet.png"));
    // An earlier test in the same process may have left its own expectation in the environment,
    // and the child would then exit with 3.
    qputenv("ICONSHEET_EXPECT", "");
    // This run sleeps for 60 seconds, far beyond the 2000 ms limit passed below.
    qputenv("ICONSHEET_HANG", "1.5");
    // This run exits with 0 but writes nothing, so a good exit code alone must not count as a
    // picture.
    qputenv("ICONSHEET_NOPIC", "1.25");
    testing::internal::CaptureStderr();
    const int code = cli::combineIconSheet(picture, argv({}), kChild, 2000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("icon-sheet: the 1.5x run did not finish\n"), std::string::npos) << err;
    EXPECT_NE(err.find("icon-sheet: no picture from the 1.25x run\n"), std::string::npos) << err;
    const QImage sheet(picture);
    // Only scales 1 and 2 are left, and a missing picture takes its gap with it: 300 + 48 = 348.
    EXPECT_EQ(sheet.width(), 100 + 200 + 2 * 24);
}

TEST(DeveloperRuns, textFitCheckWritesBothReports)
{
    // The test does not create this nested folder, so the run has to.
    const QString folder = sandboxPath(QStringLiteral("textfit/out"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(cli::runTextFitCheck(folder), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "text-fit-check: 0 problem(s), language en\n");
    QFile json(folder + QStringLiteral("/textfit.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(o.value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    // The default of -1 keeps a missing or non-numeric count from passing as 0 problems.
    EXPECT_EQ(o.value(QStringLiteral("problems")).toInt(-1), 0);
    EXPECT_TRUE(o.value(QStringLiteral("list")).isArray());
    QFile text(folder + QStringLiteral("/textfit.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(), QByteArray("language en, 0 problem(s)\n"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/main_1440x900.png")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/main_1280x800.png")));
}

TEST(DeveloperRuns, aboutPicturesAreCounted)
{
    const QString folder = sandboxPath(QStringLiteral("about"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(cli::runAboutShot(folder), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "about-shot: 7 pictures in " + folder.toStdString() + "\n");
    for (const char* name : { "about_rest", "about_lean_topleft", "about_hover_letter", "about_lean_bottom",
                              "about_game_streak3", "about_game_fullstack", "licences" })
        EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"))) << name;
}

TEST(ModeDispatch, padShotBuildsItsHostAndEndsWithTheRunnersResult)
{
    const QString folder = sandboxPath(QStringLiteral("pads/deep"));
    const auto code = cli::runDispatchedMode(argv({ QStringLiteral("--pad-shot"), folder, QStringLiteral("--size"),
                                                    QStringLiteral("1300x800") }));
    // Reading an empty optional is undefined, so the test must stop here if no mode ran.
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    // Above the panel's minimum size, the picture has the size asked for.
    EXPECT_EQ(QImage(folder + QStringLiteral("/pad.png")).size(), QSize(1300, 800));

    // --export-rpp needs two values; with one the row is absent and nothing is dispatched.
    EXPECT_FALSE(cli::runDispatchedMode(argv({ QStringLiteral("--export-rpp"), QStringLiteral("only-one") })).has_value());
}

TEST(ModeDispatch, sendPendingWithNothingPendingPrintsTheSummaryAndEnds)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    testing::internal::CaptureStdout();
    const auto code = cli::runCrashTestOption(argv({ QStringLiteral("--crash-test"), QStringLiteral("send-pending") }),
                                              *application);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    // rfind with position 0 matches only at the start, so this is a prefix test that leaves the
    // endpoint text open.
    EXPECT_EQ(out.rfind("collected 0 new report(s); 0 pending; endpoint ", 0), 0u) << out;
    EXPECT_FALSE(cli::runCrashTestOption(argv({ QStringLiteral("--crash-test") }), *application).has_value());
}

TEST(ModeDispatch, childParentWatcher)
{
    // In a normal run the variable is unset and the test skips; it does its work only when the
    // next test starts it.
    if (qEnvironmentVariable("MORVELLAN_WATCH_PID").isEmpty())
        GTEST_SKIP() << "runs only as the child of readyCopySafetyEndsWithItsParent";
    cli::startParentWatcher(qEnvironmentVariable("MORVELLAN_WATCH_PID"));
    // The wait outlasts the 5 seconds the other test allows, so a watcher that fails to act shows
    // up there as a time-out.
    QTest::qWait(20000);
}

TEST(ModeDispatch, readyCopySafetyEndsWithItsParent)
{
    QProcess parent;
    // The watched process is this sleep, not the child's real parent, so it can be killed while
    // the test goes on.
    parent.start(QStringLiteral("sleep"), { QStringLiteral("30") });
    ASSERT_TRUE(parent.waitForStarted());
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MORVELLAN_WATCH_PID"), QString::number(parent.processId()));
    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=ModeDispatch.childParentWatcher") });
    ASSERT_TRUE(child.waitForStarted());
    QTest::qWait(300);
    // Still running after 300 ms shows that the child does not end while the watched process
    // lives.
    EXPECT_EQ(child.state(), QProcess::Running);
    parent.kill();
    ASSERT_TRUE(child.waitForFinished(5000));
    // A child that simply finished its test would exit with 0, so 9 shows that the watcher ended
    // it.
    EXPECT_EQ(child.exitCode(), 9);
    // Destroying a QProcess whose process still runs makes Qt warn and kill it, so the end is
    // awaited first.
    parent.waitForFinished();
}
