// The plug-in controller the window makes at construction and what its
// signals do to the window's status, toasts, overlay, tracks and dirty flag.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/Overlays.h"
#include "ui/mainwindow/PluginController.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>

TEST(PluginControllerSignals, TheWindowOwnsTheControllerFromTheStart)
{
    MainWindow window;
    // Made by the constructor, before anything asks for it.
    PluginController* controller = window.findChild<PluginController*>();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(window.pluginController(), controller);
    EXPECT_EQ(controller->host, static_cast<PluginControllerHost*>(&window));
    EXPECT_EQ(controller->parent(), &window);
}

TEST(PluginControllerSignals, StatusToastsRenamesAndDirtyReachTheWindow)
{
    MainWindow window;
    window.resize(900, 600);
    PluginController* controller = window.pluginController();

    emit controller->statusMessage(QStringLiteral("Scanning plugins"));
    EXPECT_EQ(window.statusText, QStringLiteral("Scanning plugins"));
    ASSERT_NE(window.toastLabel, nullptr);
    EXPECT_EQ(window.toastLabel->text(), QStringLiteral("Scanning plugins"));
    EXPECT_EQ(window.toastHideTimer->interval(), 4500);

    emit controller->toastRequested(QStringLiteral("Plugin crashed"), 7000);
    EXPECT_EQ(window.toastLabel->text(), QStringLiteral("Plugin crashed"));
    EXPECT_EQ(window.toastHideTimer->interval(), 7000);
    EXPECT_EQ(window.statusText, QStringLiteral("Scanning plugins")); // a toast is not the status

    ASSERT_FALSE(window.trackHeaders.isEmpty());
    window.projectModified = false;
    emit controller->trackRenameRequested(0, QStringLiteral("  Bass  "));
    EXPECT_EQ(window.trackHeaders[0]->modelName, QStringLiteral("Bass"));
    EXPECT_TRUE(window.projectModified);
    window.projectModified = false;
    emit controller->trackRenameRequested(0, QStringLiteral("   ")); // blank names are refused
    EXPECT_EQ(window.trackHeaders[0]->modelName, QStringLiteral("Bass"));
    EXPECT_FALSE(window.projectModified);

    window.dirty = false;
    emit controller->projectDirty();
    EXPECT_TRUE(window.dirty);
    emit controller->pluginsButtonStateChanged(); // nothing to do yet, and nothing breaks
}

TEST(PluginControllerSignals, TheLoadingOverlayStaysWhileAProjectLoads)
{
    struct Case {
        bool loadingProject;
        bool visibleAfterDismiss;
    };
    for (const Case c : { Case{false, false}, Case{true, true} }) {
        MainWindow window;
        window.resize(900, 600);
        window.show();
        PluginController* controller = window.pluginController();
        emit controller->loadingOverlayRequested(QStringLiteral("Loading Surge XT"));
        ASSERT_NE(window.loadingOverlay, nullptr);
        EXPECT_TRUE(window.loadingOverlay->isVisible());
        EXPECT_EQ(window.loadingOverlay->message, QStringLiteral("Loading Surge XT"));
        window.loadingProject = c.loadingProject;
        emit controller->loadingOverlayDismissed();
        EXPECT_EQ(window.loadingOverlay->isVisible(), c.visibleAfterDismiss) << c.loadingProject;
        window.loadingProject = false;
        window.hideLoadingOverlay();
    }
}
