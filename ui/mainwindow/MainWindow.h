#pragma once

// The main window. The developer runs below live with the developer hooks
// (devtools/hooks); each ends the event loop with its result.

#include "model/ProjectState.h"

#include <QMainWindow>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <memory>

class PluginRestore;
class TopHeaderBar;
namespace recovery { struct Candidate; }

class MainWindow : public QMainWindow
{
public:
    /** Builds the main window completely. */
    MainWindow();

    /** Asked for stems in a headless FL Studio render (set before the run). */
    bool flStemsRequested = false;

    static void runHeadlessFlpRender(MainWindow* window, const QString& project, const QString& output,
                                     const QString& jsonReport, double maxSeconds);
    static void runHeadlessExport(MainWindow* window, const QString& input, const QString& output,
                                  const QString& jsonReport);
    static void runReadyCopySafetyTest(MainWindow* window, const QString& plugin, const QString& result);
    static void runWindowShot(MainWindow* window, const QString& output, const QString& layout, int browserToggles);
    static void runUpdateNoticeShot(MainWindow* window, const QString& folder);
    static void runUpdateWindowShot(MainWindow* window, const QString& folder);
    static void runIconSheet(MainWindow* window, const QString& picture);

    // Project open and recovery (MainWindow_Session.cpp).

    /** Builds the live project from the state; a restore of its plug-ins may
        still be pending when it returns. */
    void applyProjectState(const morvellan::ProjectState& state);
    /** Opens a project file, with its own messages on failure. */
    void loadProjectFromFile(const QString& path);
    /** True when the caller may go on: nothing unsaved, or the user settled it. */
    bool maybeSaveChanges();
    /** Opens the file once unsaved changes are settled; true when the open was started. */
    bool tryOpenProject(const QString& path);
    /** Runs the callback once the project's plug-ins are in (at once when no restore is pending). */
    void whenPluginsLoaded(std::function<void()> callback);
    /** Loads a recovered session; false leaves the window as it was. */
    bool recoverSession(const recovery::Candidate& candidate);
    /** Shows a transient message over the window. */
    void showToast(const QString& message, int milliseconds);
    /** The top bar, made on first use. */
    TopHeaderBar* topHeaderBar();

    bool headless = false;                  // unattended run: no dialogs, no recent list
    bool backgroundRestoreAllowed = false;  // plug-in states may be restored in the background
    bool loadingProject = false;
    QString mediaBaseFolder;                // base of relative media paths
    QString currentProjectPath;
    QString statusText;
    QString lastToast;
    morvellan::ProjectState appliedState;
    std::shared_ptr<PluginRestore> pendingRestore;
    QUndoStack* undoStack = new QUndoStack(this);

private:
    TopHeaderBar* m_topHeaderBar = nullptr;
};
