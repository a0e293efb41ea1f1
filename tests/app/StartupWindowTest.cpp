#include "app/core/SettingsStore.h"
#include "ui/startscreen/StartupFlowController.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

TEST(StartupWindow, showsTheProgramsNameAndVersionOnceTheLoopRuns)
{
    QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
    QCoreApplication::setApplicationVersion(app::versionString());
    StartupFlowController controller;
    StartupFlowController::centreAndShow(&controller);
    EXPECT_FALSE(controller.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.isVisible(); }, 5000));
    EXPECT_EQ(controller.windowTitle(), QStringLiteral("Morvellan"));
    auto* title = controller.findChild<QLabel*>(QStringLiteral("dashboardTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Morvellan 2027.0.0"));

    controller.openFileWhenReady(QStringLiteral("/songs/a.morvellan"));
    controller.openFileWhenReady(QString());
    EXPECT_EQ(controller.pendingFile(), QStringLiteral("/songs/a.morvellan"));
}
