// The plug-in controller's signals as the window takes them.

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/PluginController.h"

// Gives the plug-in controller its host window and routes its signals to the window's handlers for
// messages, overlays, track names and the dirty mark. The window is receiver or context of each
// connection, so Qt drops them when it is destroyed. Call it once per controller, as a second call
// would connect each signal twice.
void connectPluginControllerSignals(MainWindow* w, PluginController* controller)
{
    controller->host = w;
    QObject::connect(controller, &PluginController::statusMessage, w, &MainWindow::flashStatus);
    QObject::connect(controller, &PluginController::toastRequested, w, &MainWindow::showToast);
    QObject::connect(controller, &PluginController::pluginsSwallowAudio, w, &MainWindow::onPluginsSwallowAudio);
    QObject::connect(controller, &PluginController::trackRenameRequested, w, &MainWindow::renameTrack);
    QObject::connect(controller, &PluginController::loadingOverlayRequested, w, &MainWindow::showLoadingOverlay);
    // A dismissal during a project load is ignored, so the overlay is not hidden before the load
    // is over.
    QObject::connect(controller, &PluginController::loadingOverlayDismissed, w, [w] {
        if (!w->loadingProject)
            w->hideLoadingOverlay();
    });
    QObject::connect(controller, &PluginController::projectLoadOverlayTick, w, [w] { w->tickProjectLoadOverlay(); });
    QObject::connect(controller, &PluginController::projectDirty, w, &MainWindow::markDirty);
    QObject::connect(controller, &PluginController::pluginsButtonStateChanged, w, [] {});
    QObject::connect(controller, &PluginController::pluginTypesChanged, w, &MainWindow::refreshAfterPluginTypesChange);
}
