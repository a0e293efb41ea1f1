#pragma once
// The plug-in controller as a project's plug-in loads use it: the queue of saved
// states waiting for their instance, the class-id and data-missing tables, and
// the tick that drives the project-load overlay. [[ gui_thread ]]

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

/** Records a fault caught in a guarded plug-in call as a crash-guard suspect
    (kind "caught", no hash), first in the list. */
void recordCaughtPluginFault(const QString& path, const QString& operation, const QString& displayName);

class MainWindow;
class PluginContainerWindow;
class PluginControllerHost;

class PluginController;
/** The controller's signals to the window's status, toasts, overlays, tracks and dirty flag. */
void connectPluginControllerSignals(MainWindow* window, PluginController* controller);

class PluginController : public QObject
{
    Q_OBJECT
public:
    explicit PluginController(QObject* parent = nullptr);

    /** Applies the state once the instance has loaded, until the deadline (ms since 1970). */
    void queuePendingState(std::int32_t id, const QByteArray& state, qint64 deadlineMs);
    int pendingStateCount() const { return int(m_pending.size()); }
    bool hasNoPendingStates() const { return m_pending.isEmpty(); }
    /** One pass over the queue: applies the states whose instance is ready, drops the expired. */
    void applyPendingStates();
    /** The list of active plug-ins comes with the plug-in manager; nothing to refresh yet. */
    void refreshActivePluginsAccordion() {}
    /** The track's editor window takes its new name (PluginControllerEditors.cpp). */
    void renameTrackWindows(int track, const QString& name);

    // Editor windows (PluginControllerEditors.cpp).

    /** The window that has a tab for the plug-in, or null. */
    PluginContainerWindow* containerWindowFor(std::int32_t id) const;
    /** The track's editor window (a negative track: the global one), made on demand. */
    PluginContainerWindow* containerWindowForTrack(int track);
    /** Sets the window's callbacks. */
    void wirePluginContainer(PluginContainerWindow* window);
    /** Opens the plug-in's own editor in the surface put in its tab; falls back to a page saying why. */
    void attachNativeEditor(std::int32_t id, std::uintptr_t parentWindow, QPointer<QWidget> surface, const QString& name);
    /** The editor windows that exist, the global one first. */
    QList<PluginContainerWindow*> containerWindows() const;
    QSet<std::int32_t> openNativeEditors;      // plug-ins whose native editor is open
    /** Closes the plug-in's tab and forgets what its editor was opened with. */
    void forgetPluginEditor(std::int32_t id);
    /** Takes the instance out of the engine after forgetting its editor; false when there was none. */
    bool unloadPlugin(std::int32_t id);

    // Loads, editors and rescans the window's plug-in signals reach (PluginControllerLoads.cpp).

    /** Rescans the plug-in folders; the pictures mark is read and cleared after the scan. */
    void rescanPluginFolders();
    /** Opens the instance's editor: nothing in a headless render; the stock Sampler's docks. */
    void openPluginEditor(std::int32_t id, const QString& path);
    /** Loads a plug-in file (or the in-house plug-in of the uid) onto the track; the id or negative. */
    int loadPlugin(const QString& path, int track, const QString& uid);

    PluginControllerHost* host = nullptr;      // the window, once it made the controller
    bool askAboutPicturesAfterScan = false;    // offer pictures of new plug-ins after the scan
    int rescans = 0;
    // Tests replace the scan, the editor window and the file load.
    std::function<void()> scanFolders;
    std::function<void(std::int32_t, const QString&)> editorOpener;
    std::function<int(const QString&, int, const QString&)> pluginLoader;

    QHash<std::int32_t, QString> classIds;     // plug-in id to vst3ClassId
    QHash<std::int32_t, QString> dataMissing;  // plug-in id to its missing data

    /** Tests: what "ready" and "apply" mean (default: the engine's instance and state entries). */
    std::function<bool(std::int32_t)> instanceReady;
    std::function<bool(std::int32_t, const QByteArray&)> applyState;

signals:
    /** A line for the window's status. */
    void statusMessage(const QString& text);
    void toastRequested(const QString& text, int milliseconds);
    /** Effects that take sound in and let none out. */
    void pluginsSwallowAudio(const QList<std::int32_t>& ids);
    void trackRenameRequested(int track, const QString& name);
    void loadingOverlayRequested(const QString& text);
    void loadingOverlayDismissed();
    void projectLoadOverlayTick();
    /** The project changed outside the undo stack. */
    void projectDirty();
    void pluginsButtonStateChanged();

private:
    void openInContainer(std::int32_t id, const QString& path);
    QPointer<PluginContainerWindow> m_globalWindow;
    QHash<int, QPointer<PluginContainerWindow>> m_trackWindows;

    struct Pending
    {
        std::int32_t id = 0;
        QByteArray state;
        qint64 deadlineMs = 0;
    };
    QList<Pending> m_pending;
    QTimer m_timer;
};
