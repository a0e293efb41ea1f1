/*
 * Runs the start-up window controller under a live Qt event loop: one case checks when the window
 * appears and which paths and links it keeps, the other reads the timing log written along the
 * way. Both construct a controller, call presentCentred and then wait with qWaitFor, since the
 * results arrive only while events are processed. The second case steers its run through
 * environment variables, set before the timing is connected and the controller is built.
 */
#include "app/StartupFlowTiming.h"
#include "app/core/SettingsStore.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/mainwindow/startup/StartupFlowController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

TEST(StartupWindow, showsTheStartScreenOnceTheLoopRunsAndKeepsTheLatestPath)
{
    QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
    QCoreApplication::setApplicationVersion(app::versionString());
    StartupFlowController controller;
    controller.presentCentred();
    // presentCentred only arranges the showing; the window stays hidden until the wait below lets
    // the loop run.
    EXPECT_FALSE(controller.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.isVisible(); }, 5000));
    EXPECT_EQ(controller.windowTitle(), QStringLiteral("Morvellan"));
    ASSERT_NE(controller.dashboard, nullptr);
    EXPECT_EQ(controller.pages->currentWidget(), controller.dashboard);

    controller.openProject(QStringLiteral("/songs/a.morvellan"));
    // An empty path must not erase the one already waiting.
    controller.openProject(QString());
    EXPECT_EQ(controller.pendingPath, QStringLiteral("/songs/a.morvellan"));
    // The surrounding blanks are cut off before the link is kept. The link with the other scheme
    // lands in neither list.
    controller.openLink(QStringLiteral("  morvellan://project/abcdefghjkmnpqrs "));
    controller.openLink(QStringLiteral("https://example.com/elsewhere"));
    EXPECT_EQ(controller.projectLinks, QStringList { QStringLiteral("morvellan://project/abcdefghjkmnpqrs") });
    EXPECT_TRUE(controller.packLinks.isEmpty());
}

TEST(StartupWindow, writesTheLoadTimingMarksOfTheStartScreenAndTheDevelopmentOpen)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("load.txt"));
    qputenv("MORVELLAN_LOAD_TIMING", log.toLocal8Bit());
    qputenv("MORVELLAN_DEV_OPEN_PROJECT", dir.filePath(QStringLiteral("missing.morvellan")).toLocal8Bit());
    qputenv("MORVELLAN_NO_PREWARM", "1");
    app::connectStartupFlowTiming();
    StartupFlowController controller;
    controller.presentCentred();
    // Reopens the log on each poll, so lines added meanwhile are seen. A file that cannot be
    // opened reads as empty text, which lets the waits go on until it exists.
    auto read = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return read().contains(QStringLiteral("dev: Main Menu on screen")); }, 5000));
    // The pick comes later than the menu mark, which leaves room to clear handOverReady before it
    // happens.
    EXPECT_FALSE(read().contains(QStringLiteral("dev: project picked on the Main Menu")));
    controller.handOverReady = false; // the picked path waits instead of opening
    EXPECT_TRUE(QTest::qWaitFor([&] { return read().contains(QStringLiteral("dev: project picked on the Main Menu")); },
                                5000));
    EXPECT_EQ(controller.pendingPath, dir.filePath(QStringLiteral("missing.morvellan")));

    // A path waiting for a modal window names it once, however often it retries.
    controller.handOverReady = true;
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.setWindowTitle(QStringLiteral("Busy"));
    modal.show();
    // The newer path replaces missing.morvellan, still pending from above.
    controller.openProject(dir.filePath(QStringLiteral("later.morvellan")));
    // Keeps the loop running for 600 ms, so that repeated log lines would have appeared before the
    // count.
    QTest::qWait(600);
    EXPECT_EQ(read().count(QStringLiteral("dev: opening the project waits for QDialog \"Busy\"")), 1);
    EXPECT_EQ(controller.pendingPath, dir.filePath(QStringLiteral("later.morvellan")));
    modal.hide();
}
