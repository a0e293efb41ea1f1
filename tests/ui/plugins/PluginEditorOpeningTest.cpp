// Opening editors through the plug-in controller (offscreen: no native editor attaches).
#include "ui/mainwindow/PluginController.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QtTest/QTest>

TEST(PluginEditorOpening, AnEditorThatCannotAttachShowsTheNoWindowPage)
{
    PluginController controller;
    QStringList statuses;
    int buttonUpdates = 0;
    QObject::connect(&controller, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
    QObject::connect(&controller, &PluginController::pluginsButtonStateChanged, [&] { ++buttonUpdates; });
    controller.openPluginEditor(42, QStringLiteral("/p/Odd Comp.vst3"));
    PluginContainerWindow* w = controller.containerWindowFor(42);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Global Plugins"));
    QTRY_COMPARE_WITH_TIMEOUT(statuses.size(), 2, 5000);
    EXPECT_EQ(statuses, (QStringList {"Opened Odd Comp's window", "Odd Comp has no window of its own"}));
    EXPECT_NE(dynamic_cast<PluginNoEditorPage*>(w->tabList()[0].page), nullptr);
    EXPECT_EQ(pluginui::editorSettingsKey(42), QStringLiteral("/p/odd comp.vst3"));

    // Reopening only selects the tab; the named instance is titled by its name.
    controller.openPluginEditor(42, QString());
    EXPECT_EQ(statuses.size(), 2);
    EXPECT_EQ(buttonUpdates, 2);
    pluginui::instanceNames()[43] = QStringLiteral("Glue");
    controller.openPluginEditor(43, QString());
    controller.openPluginEditor(44, QString());
    EXPECT_EQ(w->tabBar()->tabText(1), QStringLiteral("2 - Glue"));
    EXPECT_EQ(w->tabBar()->tabText(2), QStringLiteral("3 - Plugin 44"));

    // An unloaded id's editor is closed and its file forgotten.
    controller.forgetPluginEditor(42);
    EXPECT_EQ(controller.containerWindowFor(42), nullptr);
    EXPECT_TRUE(pluginui::editorSettingsKey(42).isEmpty());
    pluginui::instanceNames().remove(43);
}

TEST(PluginEditorOpening, TrackWindowsFollowRenames)
{
    PluginController controller;
    PluginContainerWindow* w = controller.containerWindowForTrack(2);
    EXPECT_EQ(controller.containerWindowForTrack(2), w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Track 3"));
    controller.renameTrackWindows(2, QStringLiteral("Bass"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Track 3: Bass"));
    controller.renameTrackWindows(5, QStringLiteral("Nobody"));
    EXPECT_NE(controller.containerWindowForTrack(-1), w);
    EXPECT_EQ(controller.containerWindowForTrack(-1000), controller.containerWindowForTrack(-1));
}
