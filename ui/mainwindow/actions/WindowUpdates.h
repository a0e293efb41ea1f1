#pragma once
// What the main window knows of the update controller: the update layer
// attaches one to each new window and leaves the window its calls; the window
// answers the controller's questions (may it close for the installer, is it
// busy). Without an attached controller the calls do nothing. [[ gui_thread ]]

#include <QObject>
#include <QPointer>

#include <functional>

class MainWindow;

namespace windowupdates {

/** The attached controller's calls, kept on the window. */
struct Link {
    QPointer<QObject> controller;             // the controller; null once it is gone
    std::function<void()> checkNow;           // "Check for Updates..."
    std::function<void(int stage)> showForShot; // the update window with a sample release
    std::function<void(const QString& display)> notice; // what a found update announces
};

/** Set by the update layer: attaches a controller to a new window. */
std::function<void(MainWindow&)>& attacher();

/** Runs the attacher for the window (the window's constructor calls it). */
void attach(MainWindow& window);

/** The window's link; a fresh empty one when nothing was attached. */
Link& linkOf(MainWindow& window);

/** The check the action "help.checkUpdates" runs; false without a controller. */
bool checkNow(MainWindow& window);

/** True while a recording runs or MIDI recording is armed: no update prompt now. */
bool isBusy(const MainWindow& window);

/** Not while recording; otherwise the user settles unsaved changes and media. */
bool mayCloseForInstall(MainWindow& window);

/** Marks the window as closing for an install and closes it. */
void closeForInstall(MainWindow& window);

} // namespace windowupdates
