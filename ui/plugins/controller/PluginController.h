#pragma once
// The plug-in manager of the main window: loads plug-ins onto tracks through
// the back end their file names, places them on the mixer and says where they
// went, queues and applies saved states, captures instance states, watches the
// live instances for faults and unreadable states, asks before a plug-in that
// crashed last time is added again, and runs the editor windows. [[ gui_thread ]]

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

#include "ui/plugins/controller/PluginMixerAccess.h"

/** Records a fault caught in a guarded plug-in call as a crash-guard suspect
    (kind "caught", no hash), first in the list. */
void recordCaughtPluginFault(const QString& path, const QString& operation, const QString& displayName);

class MainWindow;
class PluginController;
class PluginContainerWindow;
class PluginControllerHost;
class PluginsTab;
class QJsonObject;
class QVBoxLayout;
class QWidget;
namespace morvellan { struct PluginState; }
namespace CrashGuard { struct Suspect; }
namespace pluginshot { class Harvester; struct Target; }
namespace vst3shell { class Lister; }
namespace pluginscan { class ProbeRunner; }

/** The controller's signals to the window's status, toasts, overlays, tracks and dirty flag. */
void connectPluginControllerSignals(MainWindow* window, PluginController* controller);

/** True for "vst3:" followed by 32 characters. */
bool isVst3ClassUid(const QString& uid);
/** "id:"+uid, else "path:"+cleaned lower-case path; empty for neither. */
QString recentPluginKey(const QString& path, const QString& uid);
/** The process-wide recent keys, most recent first ("plugins/recent"). */
QStringList& recentPluginIds();
/** Puts the key first, without duplicates, at most 24, and stores the list. */
void rememberRecentPlugin(const QString& key);
/** The class name of a fresh shell listing of the file; empty when unknown. */
QString vst3ClassName(const QString& path, const QString& classId);
/** Drops the cached plug-in module facts. */
void clearModuleInfoCache();

class QMenu;
/** "Not on a track (global)" and one entry per track that takes an instrument; choosing assigns (undoable first). */
void fillAssignToTrackMenu(PluginController* controller, QMenu* menu, std::int32_t pluginId);

namespace pluginui {
/** "Morvellan", "CLAP", "AU", "VST3" or "VST2" by id range and bridged file. */
QString formatLabelForInstance(std::int32_t id);
}

// Crash guard and advisories (PluginControllerCrashGuard.cpp).
/** False when the user (or MORVELLAN_CRASH_GUARD_ANSWER) says not to load a plug-in that failed last time. */
bool crashGuardAllowsAdd(QWidget* parent, const QString& path, const QString& uid, const QString& auId);
/** 0 load as usual, 1 cancel, 2 separate process. */
int askAboutLastCrash(QWidget* parent, const CrashGuard::Suspect& entry, const QString& name, bool canIsolate);
/** The "Plugin Problem Last Time" box, not shown yet. */
class QMessageBox;
QMessageBox* makeLastCrashBox(QWidget* parent, const CrashGuard::Suspect& entry, const QString& name, bool canIsolate);
/** Removes every suspect that matches the entry. */
void clearCrashSuspect(const CrashGuard::Suspect& entry);
/** Writes a caught fault as a suspect: no hash, kind "caught", newest first, at most 8. */
void recordCaughtCrash(const QString& path, const QString& op, const QString& name);
/** "Access violation", ..., "Exception" for any other non-zero code. */
QString exceptionNameForCode(std::uint32_t code);

struct PluginAdvisory
{
    const char* pattern;
    const char* issue;
    bool interface;  // else stability
    bool wholeName;
};
/** The advisory row matching the file's base name, or null. */
const PluginAdvisory* findPluginAdvisory(const QString& path);
/** Asks once per file before a plug-in known to crash in process loads. */
void offerStabilityAdvisory(QWidget* parent, const QString& path);
/** The data-file check of a plug-in, cached while nothing is missing. [[ any_thread ]] */
QString checkPluginDataCached(const QString& path, const QString& name);

class PluginController : public QObject
{
    Q_OBJECT
public:
    explicit PluginController(QObject* parent = nullptr);
    ~PluginController() override;

    // Queued saved states (PluginController.cpp, PluginControllerUpdate.cpp).

    /** Applies the state once the instance has loaded, until the deadline (ms since 1970).
        A later state of the same id replaces an earlier one; the state keeps the module it came from. */
    void queuePendingState(std::int32_t id, const QByteArray& state, qint64 deadlineMs);
    int pendingStateCount() const { return int(pendingStates.size()); }
    bool hasNoPendingStates() const { return pendingStates.isEmpty(); }
    void clearPendingStates() { pendingStates.clear(); }
    /** Applies at most one queued state: the newest whose instance is ready. */
    void applyNextPendingState();
    /** Applies every ready state now (one per pass until none is ready). */
    void applyPendingStates();
    /** Every UI tick: states, editor reveal, overlay tick, pending loads, advisories, throttled checks. */
    void periodicUpdate();

    /** Brings the browser's list of active plug-ins in step with the live instances. */
    void refreshActivePluginsAccordion();
    /** Builds the browser's plug-ins tab into the page (ui/browser/PluginsTab.cpp). */
    void setupPluginsBrowserTab(QWidget* page, QVBoxLayout* pageLayout);
    QPointer<PluginsTab> pluginsTab;
    /** The track's editor window takes its new name (PluginControllerEditors.cpp). */
    void renameTrackWindows(int track, const QString& name);

    // Editor windows (PluginControllerEditors.cpp).

    PluginContainerWindow* containerWindowFor(std::int32_t id) const;
    PluginContainerWindow* containerWindowForTrack(int track);
    void wirePluginContainer(PluginContainerWindow* window);
    void attachNativeEditor(std::int32_t id, std::uintptr_t parentWindow, QPointer<QWidget> surface, const QString& name);
    QList<PluginContainerWindow*> containerWindows() const;
    /** Fits the plug-in's window to its editor: at the editor's own size, or while stretching is
        on with its stretchability and remembered scale. Only the current tab of a window is fitted. */
    void fitEditorWindow(std::int32_t id);
    /** The in-house editor's natural size, asked through its invokable methods. */
    void fitStockEditor(PluginContainerWindow* window, std::int32_t id, bool stretching);
    /** Fits every visible window whose current plug-in asked for a new editor size. */
    void takeEditorResizeRequests();
    /** The periodic tick's part: stops stretching when the switch went off, fits current tabs while on. */
    void refitStretchedEditors();
    void wireEditorStretching(PluginContainerWindow* window);
    /** The runner's stretch check: each entry loaded, its editor stretched the way a user would and
        measured; the report also goes to stretch_check.json in the folder (PluginControllerStretchCheck.cpp). */
    QJsonObject runStretchCheck(const QString& folder, const QStringList& entries, const std::function<void(int)>& wait);
    /** The runner's play check: a stretched editor still sounds when pressed and dragged at 100, 110 and
        125%; the report also goes to stretch_play_check.json in the folder. */
    QJsonObject runStretchPlayCheck(const QString& folder, const QStringList& entries,
                                    const std::function<void(int)>& wait);
    /** Swaps the loading page of tabs whose instance came up (or whose deadline passed) for the editor. */
    void revealReadyEditors();
    QSet<std::int32_t> openNativeEditors;      // plug-ins whose native editor is open
    /** Closes the plug-in's tab and forgets what its editor was opened with. */
    void forgetPluginEditor(std::int32_t id);

    // Floating editors and attaching (PluginControllerFloating.cpp).

    /** In-house instances whose uid is on the floating list ("morvellan.meter"). */
    bool opensFloating(std::int32_t id) const;
    /** Shows and raises the open floating window, else makes one where the last one was. */
    void openFloatingEditor(std::int32_t id, const QString& title);
    void forgetFloatingEditor(std::int32_t id);
    /** Faulted instances (their crashed page), else not while the host has not made it or a state waits. */
    bool editorCanAttach(std::int32_t id) const;
    /** The last geometry of each floating editor since the start; never saved. */
    QHash<std::int32_t, QRect> floatingGeometry;

    // Loads (PluginControllerLoads.cpp).

    void rescanPluginFolders();
    /** Opens the instance's editor: nothing in a headless render; the stock Sampler's docks. */
    void openPluginEditor(std::int32_t id, const QString& path);
    /** Loads a plug-in file (path, or "path\nuid") onto the track (-1: none) after the crash guard. */
    void loadPlugin(const QString& path, int trackIndex, const QString& uid);
    /** Creates the instance through the back end the suffix selects. */
    void instantiatePlugin(const QString& path, int trackIndex, const QString& uid, int placeholderId);
    /** A placeholder tab in the track's window; its (negative) id, 0 without a host. */
    int openLoadingPlaceholder(const QString& path, int trackIndex, const QString& name);
    void resolveLoadingPlaceholder(int placeholderId, std::int32_t pluginId, const QString& name);

    // Placement (PluginControllerPlacement.cpp).

    void announcePlacement(std::int32_t pluginId, int trackIndex, const QString& name, const QString& path);
    void assignInstanceToTrack(std::int32_t pluginId, int track);
    /** The host's undoable assignment, else the direct one. */
    void assignPluginToTrack(std::int32_t pluginId, int track);
    void recordInstanceTrack(std::int32_t pluginId, int track) { instanceTracks.insert(pluginId, track); }
    void renameInstance(std::int32_t pluginId, const QString& name);
    /** A loaded project's editor tab alias of an instance (its user name). */
    void setTabAlias(std::int32_t pluginId, const QString& alias) { renameInstance(pluginId, alias); }
    /** A loaded project's track of an instance, which the editor opener consults first. */
    void setMixerChannel(std::int32_t pluginId, int track) { recordInstanceTrack(pluginId, track); }
    void loadPluginForPattern(const QString& path, int trackIndex, const QString& name);
    void describePlacement(std::int32_t pluginId, QString* text, QColor* colour);
    /** Removes the instance from mixer and engine and forgets it; false when the engine had none. */
    bool unloadPlugin(std::int32_t id);
    /** Forgets an instance removed elsewhere. */
    void dropForgottenInstance(std::int32_t id);
    bool isEditorVisible(std::int32_t id);
    void toggleEditor(std::int32_t id);
    void closeAllEditors();

    // Instance facts and capture (PluginControllerCapture.cpp).

    bool capturePluginState(std::int32_t pluginId, const QString& name, morvellan::PluginState& out);
    void captureAllPluginStates(QList<morvellan::PluginState>& out);
    bool computeIsInstrument(std::int32_t pluginId);
    bool isInstrumentPlugin(std::int32_t pluginId);
    int instrumentKind(std::int32_t pluginId, const QString& path);

    // Crash handling (PluginControllerCrashes.cpp).

    void pollPluginCrashes();
    void showCaughtLoadCrash(const QString& path, int placeholderId, int trackIndex);
    void noteInterfaceAdvisory(const QString& path);
    void scheduleInterfaceAdvisory();
    /** The display name in messages: given name, else listed name, else "Plugin %1". */
    QString crashDisplayName(std::int32_t id, const QString& listed) const;
    void reloadCrashedInstances(const QList<std::int32_t>& ids, const QStringList& names);
    void reportMissingPluginData(std::int32_t id, const QString& path, const QString& message);
    /** The clock, the mixer (null without one), module paths and live instances, through the test hooks when set. */
    qint64 now() const;
    PluginMixerAccess* mixer();
    QString modulePath(std::int32_t id) const;
    QList<QPair<std::int32_t, QString>> live() const;
    /** Waits (bounded) for the data checks still queued; the destructor drains them. */
    bool waitForDataChecks(int milliseconds);

    // Plug-in pictures (PluginControllerPictures.cpp).

    void queuePreviewHarvest(bool force);
    void runHarvester();
    void onHarvestFinished(int captured, int attempted);
    /** The dialog's answer: the offered targets at the chosen rows are pictured again. */
    void retakePictures(const QList<pluginshot::Target>& offered, const QList<int>& chosen);
    void askAboutMissingPictures(const QList<pluginshot::Target>& targets);
    QString previewHarvestStats() const;
    /** Runs the list refresh 500 ms from now unless one is due. */
    void scheduleTypesRefresh();
    /** Shots running plus targets not yet started. */
    int picturesPending() const;
    /** Lists the classes of VST3 modules without module information in the background, unless a listing runs. */
    void startShellListing();
    vst3shell::Lister* shellLister = nullptr;
    bool pendingTypeChanges = false;

    // Background probes (PluginControllerProbes.cpp).

    /** Probes the candidates in the background; launch only changes texts (after start-up, not a rescan). */
    void startProbePass(const QStringList& candidates, bool launch);
    void finishProbePass();
    /** Lists classes and probes new or changed plug-in files; after a running pass when one runs. */
    void rescanPlugins(bool force);
    /** The footer line from the probes and pictures still to do. */
    void refreshScanFooter();
    /** Loads every plug-in whose load failed again, each after the crash guard. */
    void deepRescanErrored();
    /** Once per controller: finds the candidates off the GUI thread, then lists classes and probes. */
    void startBackgroundProbe();
    /** The GUI thread's half of the background start, with the candidates found. */
    void continueBackgroundProbe(const QStringList& candidates);
    bool backgroundStartDone = false;
    pluginscan::ProbeRunner* probeRunner = nullptr;
    bool probePassActive = false;
    bool rescanPending = false;
    bool rescanForce = false;
    int probeInstruments = 0;
    int probeEffects = 0;
    int probeUnknown = 0;
    int probesLaunched = 0;
    int probesFromSiblings = 0;
    pluginshot::Harvester* harvester = nullptr;
    bool harvesting = false;
    bool pendingPreviewChanges = false;
    bool typesRefreshScheduled = false;
    /** Tests: the command line the harvest checks for test modes (then the platform is not looked at), and the processor count. */
    std::function<QStringList()> launchArguments;
    std::function<int()> idealThreads;

    PluginControllerHost* host = nullptr;      // the window, once it made the controller
    bool askAboutPicturesAfterScan = false;    // offer pictures of new plug-ins after the scan
    int rescans = 0;
    int listRefreshes = 0;
    // Tests replace the scan, the editor window and the file load.
    std::function<void()> scanFolders;
    std::function<void(std::int32_t, const QString&)> editorOpener;
    std::function<int(const QString&, int, const QString&)> pluginLoader;   // the whole request
    std::function<int(const QString&, int, const QString&)> backEndLoader;  // only the back end's call
    /** Tests: what "ready" and "apply" mean (default: the engine's instance and state entries). */
    std::function<bool(std::int32_t)> instanceReady;
    std::function<bool(std::int32_t, const QByteArray&)> applyState;
    /** Tests: the live instances (default: the engine's list), the clock (ms since 1970) and the mixer. */
    std::function<QList<QPair<std::int32_t, QString>>()> livePlugins;
    std::function<qint64()> clock;
    std::function<PluginMixerAccess*()> mixerAccess;
    /** Tests: the back-end fault query (default engine::pluginFaulted). */
    std::function<bool(std::int32_t)> faultQuery;
    /** Tests: the module path of an instance (default the engine's). */
    std::function<QString(std::int32_t)> modulePathOf;

    // Bookkeeping, by the Part of the subsystem that uses it.
    QStringList interfaceAdvisoryPending;
    bool interfaceAdvisoryArmed = false;
    qint64 lastListRefreshMs = 0;
    qint64 lastCrashPollMs = 0;
    qint64 autoExpandUntilMs = 0;
    QSet<QString> failedPluginPaths;
    QSet<std::int32_t> crashedIds;
    QSet<std::int32_t> seenIds;
    QHash<std::int32_t, QString> dataMissingById;
    QHash<std::int32_t, QString>& dataMissing = dataMissingById;  // the window's name for it
    QSet<QString> dataMissingShown;
    bool decentNoticeShown = false;
    QSet<std::int32_t> swallowReported;
    QSet<std::int32_t> stateFailReported;
    QSet<std::int32_t> refusedReported;
    QSet<std::int32_t> faultReported;
    QStringList inProcessCrashNames;
    qint64 lastInProcessCrashMs = 0;
    QList<std::int32_t> oopCrashIds;
    QStringList oopCrashNames;
    qint64 lastOopCrashMs = 0;
    QMap<std::int32_t, int> instanceTracks;
    QHash<std::int32_t, QPointer<QWidget>> floatingEditors;
    QSet<int> pendingPatternTracks;
    struct KnownState
    {
        QString identity;
        QByteArray state;
    };
    QHash<std::int32_t, KnownState> lastKnownPluginStates;
    QHash<std::int32_t, bool> instrumentFlags;
    QHash<std::int32_t, QString> vst3ClassIds;
    QHash<std::int32_t, QString>& classIds = vst3ClassIds;  // the window's name for it
    QString activeSignature;
    struct PendingLoad
    {
        QString path;
        qint64 deadlineMs = 0;
    };
    QMap<std::int32_t, PendingLoad> pendingLoads;
    QMap<std::int32_t, QString> lateLoads;  // timed out but still starting: finished when they come up
    struct PendingState
    {
        std::int32_t pluginId = 0;
        QByteArray state;
        qint64 deadlineMs = 0;
        QString identity;  // module path when queued; empty when not known yet
    };
    QList<PendingState> pendingStates;
    int nextPlaceholderId = 0;
    QHash<QString, qint64> lastRescanTimings;
    /** F13: the longest wait for the VST2 hosts' fresh states when capturing all. */
    int freshStateWaitMs = 3000;

signals:
    void statusMessage(const QString& text);
    void toastRequested(const QString& text, int milliseconds);
    void pluginsSwallowAudio(const QList<int>& pluginIds);
    void trackRenameRequested(int trackIndex, const QString& name);
    void instrumentRoutedToTrack(int trackIndex, int pluginId);
    void instrumentInstantiated(int pluginId, const QString& pluginPath);
    void loadingOverlayRequested(const QString& message);
    void loadingOverlayDismissed();
    void projectLoadOverlayTick();
    void projectDirty();
    void pluginTransposeChanged(int pluginId);
    void pluginsButtonStateChanged();
    void pluginTrackAssignmentChanged(int pluginId, int track);
    void pluginTypesChanged();
    void pluginPreviewsChanged();
    void previewHarvestDone(int captured, int attempted);
    void pluginScanActivityChanged();

private:
    friend struct PluginControllerDataChecks;
    void openInContainer(std::int32_t id, const QString& path);
    bool faulted(std::int32_t id) const;
    void startDataCheck(std::int32_t id, const QString& path, const QString& listed);
    void finishPendingLoad(std::int32_t id, const QString& path);
    /** Drops the loads, faults, crashes and queued states kept for an instance that is gone. */
    void forgetInstanceRecords(std::int32_t id);

    QPointer<PluginContainerWindow> m_globalWindow;
    bool stretchWasOn = false;
    QHash<QObject*, std::int32_t> stretchFittedTab; // per window: the tab last fitted
    QMap<int, QPointer<PluginContainerWindow>> m_trackWindows;
    MixerViewAccess m_mixerAccess;
    QTimer m_timer;
    std::shared_ptr<struct PluginDataCheckQueue> m_checks;
    std::shared_ptr<bool> m_alive;
};
