#pragma once

// The main window. The developer runs below live with the developer hooks
// (devtools/hooks); each ends the event loop with its result.

#include "model/AutomationState.h"
#include "model/PatternInfo.h"
#include "model/ProjectState.h"
#include "ui/mainwindow/PluginControllerHost.h"
#include "ui/mainwindow/TrackMonitoring.h"
#include "ui/theme/HeaderLayout.h"
#include "ui/theme/LayoutIO.h"

#include <QHash>
#include <QMap>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <memory>

class PluginController;
class PluginRestore;
class ProjectLoadOverlay;
namespace CrashGuard { struct Suspect; }
namespace readysafety { class Runner; struct Result; }
class QVBoxLayout;
class TimelineView;
class TopHeaderBar;
class SettingsDialog;
class TrackHeaderWidget;
namespace recovery { struct Candidate; }

class MainWindow : public QMainWindow, public PluginControllerHost
{
public:
    /** Builds the main window completely. */
    MainWindow();
    ~MainWindow() override;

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
    /** Registers the built-in actions with this window as their host (MainWindow_Actions.cpp). */
    void registerBuiltInActions();
    /** Offers a key press to the built-in key routing; true when it was handled. */
    bool handleGlobalShortcut(QKeyEvent* event);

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

    // Plug-in controller host operations (MainWindow_PluginHost.cpp).

    midifx::Chain midiFxFor(std::int32_t id) const override;
    artic::Map articulationMapFor(std::int32_t id) const override;
    int mixerChannelOfPlugin(std::int32_t id) const override;
    int inputMonitorStateFor(std::int32_t id) const override;
    QWidget* hostWidget() override;
    MixerView* mixerView() const override;
    QString trackName(int row) const override;
    int trackCount() const override;
    bool canTakeInstrument(int row) const override;
    QColor trackColorAt(int index) const override;
    QList<morvellan::ClipData*>* timelineClips() override;
    void markProjectModified() override;
    bool isStockSampler(std::int32_t id) const override;
    void showDockedPluginEditor(std::int32_t id) override;
    bool isHeadlessRender() const override;

    QHash<std::int32_t, midifx::Chain> midiFxChains;
    QHash<std::int32_t, artic::Map> articulationMaps;
    QSet<int> armedTracks;
    QHash<int, TrackMonitoring> trackMonitoring;
    QPointer<MixerView> mixerViewWidget;
    QPointer<TimelineView> timeline;
    QList<QPointer<TrackHeaderWidget>> trackHeaders; // one per track row
    QList<QColor> trackColors;                      // one per track
    bool projectModified = false;
    bool headlessRender = false;

    /** An instance's state and when it was taken: what its next settings step starts from. */
    struct StateBaseline {
        QByteArray bytes;
        qint64 takenAtMs = 0;
    };
    std::int32_t dockedPluginId = 0;                // 0 when none
    QPointer<QWidget> dockedEditor;
    QWidget* dockedEditorContainer = nullptr;       // "DockedPluginEditor", made on first use
    bool dockedEditorShown = false;
    QHash<std::int32_t, StateBaseline> stateBaselines;
    std::int32_t frontPluginId = 0;                 // the instance whose editor is in front

    // The bottom editor pane and its pages (MainWindow_BottomPane.cpp).

    /** Shows the bottom pane around the widget. */
    void openBottomPane(QWidget* widget);
    /** Hides the bottom pane and goes back to the page in front before. */
    void hideBottomPane();
    /** Hides the floating track-chain page. */
    void hideTrackChain();
    /** Re-attaches the timeline's scroll-extend bar. */
    void attachExtendBar();
    /** Shows the editing toolbar only while a timeline page is in front. */
    void updateEditingToolbar();
    /** Recolours clip waveforms with the tint an in-house instrument publishes. */
    void refreshClipWaveTint(std::int32_t id);

    QPointer<QWidget> bottomPaneHost;
    QVBoxLayout* bottomPaneLayout = nullptr;
    QPointer<QStackedWidget> bottomPaneStack;
    QWidget* bottomEditorPage = nullptr;            // the stack's page for editors
    QPointer<QWidget> pianoRollPage, clipEditorPage, automationEditorPage, effectRackPage, trackChainPage;
    bool pianoRollInBottomPane = false;
    bool clipEditorShown = false;
    bool automationEditorShown = false;
    bool effectRackShown = false;
    bool trackChainShown = false;
    bool pianoRollWorkspaceInFront = false;

    // Plug-in settings steps and project automation (MainWindow_Edits.cpp,
    // MainWindow_ProjectAutomation.cpp).

    /** Pushes "Change %1 Settings" from the instance's baseline to its state now
        (nothing when they are equal). */
    void commitPluginStateChange(std::int32_t id);

    /** An automatable parameter of an instance. */
    struct PluginParameter {
        std::uint32_t id = 0;
        QString name;
        double minimum = 0.0;
        double maximum = 1.0;
        double value = 0.0;
    };
    /** The instance's automatable parameters. */
    QList<PluginParameter> pluginParameterList(std::int32_t id) const;
    /** Adds an automation lane through an undo step; false for a duplicate. */
    bool createAutomationLane(const Automation::Target& target, int owner, int clipUid);
    /** Opens the automation picker at the position. */
    void openPickerPopup(const QPoint& globalPos, const QList<AutomationChoice>& choices, const QString& title,
                         std::function<void(const Automation::Target&)> chosen,
                         std::function<bool(const Automation::Target&)> present);
    /** The automation picker of the project-level lane. */
    void openGlobalAutomationPicker(const QPoint& globalPos);
    QPointer<QWidget> automationPicker;             // the picker last opened

    // Appearance (MainWindow_Theme.cpp).

    /** Re-themes the parts that keep theme data of their own, one lap each;
        a part that does not exist is skipped, its lap still recorded. */
    void refreshTheme();

    // The kit's parts of the window (MainWindow_Kit.cpp).

    /** A settings dialog of this window: its theme changes re-theme the
        window, its layout requests reach the layout handlers. */
    SettingsDialog* makeSettingsDialog();
    /** Opens the settings dialog modally, on the page path when one is given. */
    void openSettings(const QString& page = QString());

    // Header status cluster (MainWindow_Header.cpp).

    /** One relayout of the header status cluster on the next event-loop turn. */
    void scheduleHeaderRelayout();
    /** Relays out the header status cluster on every resize or layout request of the widget. */
    void watchHeaderWidget(QWidget* widget);
    /** Places the header status cluster again. */
    void relayoutHeaderStatus();
    int headerRelayouts = 0;

    // Window layout and header layout (MainWindow_Layout.cpp).

    /** Reads a layout file and applies it, reporting "Applied layout '<name>'"; false when unreadable. */
    bool applyLayoutFile(const QString& path);
    /** The arrangement as it is now, with the header lists; hasHeaderLayout is set. */
    LayoutIO::State captureLayout() const;
    /** Applies a state; its header when it carries one (and saves it), else the saved header. */
    void applyLayout(const LayoutIO::State& state);
    /** Makes `text` the status text and shows it as a toast for 4500 ms. */
    void flashStatus(const QString& text);
    /** Lays out the header from the state's zones and bare list, normalised. */
    void applyHeaderLayout(const LayoutIO::State& state, const QStringList& clipLauncherPair);
    /** Lays out the header again from the window's own lists. */
    void reapplyHeaderLayout();

    HeaderZones headerZones;       // the seven zones as laid out
    QStringList headerBareButtons; // drawn without their tray
    LayoutIO::State appliedLayout; // the rest of the arrangement last applied

    // A project's plug-ins: crash guard, stepped restore, loads, progress, the
    // load overlay, id remapping and ready copies (MainWindow_PluginRestore.cpp,
    // MainWindow_ReadyCopies.cpp).

    /** A plug-in of the project that did not load, as the report lists it. */
    struct NotLoadedPlugin {
        QString name;
        QString tag;       // "Morvellan", "VST3", "VST2", "CLAP", "AU" or empty
        QString why;
        QString path;
        bool searchable = true;
        bool locatable = false;
    };

    void beginAsyncPluginRestore(const morvellan::ProjectState& state);
    void continueAsyncPluginRestore(qint64 jobId);
    void finishAsyncPluginRestore();
    /** Restores one record: its load, or a placeholder and a not-loaded entry. */
    void restoreProjectPlugin(const morvellan::PluginState& record, QList<int>& outOfProcessIds);
    /** The VST3 file to set up in the background before the record loads, or empty. */
    QString backgroundSetupPath(const morvellan::PluginState& record);
    /** The new plug-in id, or -1. */
    int loadProjectPlugin(const morvellan::PluginState& record, QList<int>* outOfProcessIds = nullptr);
    void showPluginLoadProgress(int index, int total, const QString& name);
    void tickProjectLoadOverlay();
    /** After the load pass: waits, with the overlay up, for out-of-process plug-ins and queued states. */
    void beginProjectLoadWait(const QList<int>& outOfProcessIds);
    /** Rewrites the plug-in ids of clips and patterns through the id map. */
    void remapPluginIds(bool pendingOnly);
    /** Attaches the project's automation, then reports the plug-ins not loaded. */
    void finishProjectAutomation();
    void reportNotLoadedPlugins();
    /** Copies a pattern clip's pattern into the project's pattern library. */
    void syncPatternToLibrary(const morvellan::ClipData& clip);
    void publishSequencerSnapshot();
    PluginController* pluginController();
    /** Adds a positive id once to the window's adopted plug-ins. */
    void adoptPlugin(std::int32_t id);
    QList<std::int32_t> adoptedPluginIds;
    ProjectLoadOverlay* projectLoadOverlay();

    void warmReadyCopiesWhenIdle();
    bool startReadySafetyTestIfDue();
    void onReadySafetyTestDone(const readysafety::Result& result);
    /** Stops a running safety test without a result. */
    void stopReadySafetyTest();

    QSet<QString> leftOutKeys;                      // crash keys left out for this opening
    std::shared_ptr<QMap<std::int32_t, std::int32_t>> pluginIdMap; // refId to live or placeholder id
    QHash<std::int32_t, morvellan::PluginState> missingPlugins;   // placeholder id to the record
    std::int32_t placeholderCounter = 1900000000;
    QList<NotLoadedPlugin> notLoadedPlugins;
    bool restoringPlugin = false;
    QStringList harnessNotes;                       // headless harness lines instead of dialogs
    QStringList loadNotes;                          // for the import report
    bool renderProgressMode = false;                // runs as a render child process
    qint64 restoreCounter = 0;
    morvellan::PatternTable patterns;
    std::map<QString, morvellan::PatternState> patternLibrary;
    int sequencerSnapshots = 0;
    QSet<QString> decodingAudioFiles;               // project audio still being decoded
    bool overlayWaiting = false;                    // the final waiting phase of a load
    QList<std::int32_t> overlayPendingIds;
    int presetsAtStart = 0;
    qint64 overlayDeadlineMs = 0;
    qint64 idleSinceMs = 0;
    std::shared_ptr<readysafety::Runner> readySafetyRunner;
    QSet<QString> readySafetyTested;                // lower-case path keys
    bool recordingAudio = false;
    bool midiRecording = false;
    bool midiArmed = false;

    // Seams the tests replace: the crash guard's question, the restore clock
    // (monotonic ms), the scheduling of restore steps, the project loads and
    // the time since the last user input (-1 when the system does not say).
    std::function<int(const CrashGuard::Suspect&, const QString&, bool)> crashGuardAsker;
    std::function<qint64()> restoreClock;
    std::function<void(int delayMs, qint64 jobId)> scheduleRestoreStep;
    std::function<int(const morvellan::PluginState&, QList<int>*)> projectPluginLoader;
    std::function<qint64()> inputIdleMs;

private:
    void buildBottomPane();
    void closeDockedEditor();
    void dockedEditorDestroyed(std::int32_t id);

    TopHeaderBar* m_topHeaderBar = nullptr;
    bool m_headerRelayoutPending = false;
    QObject* m_headerWatcher = nullptr;
    PluginController* m_pluginController = nullptr;
    ProjectLoadOverlay* m_loadOverlay = nullptr;
};

/** The master volume entry of the automation picker for the master gain. */
AutomationChoice masterVolumeTarget(double masterGain);
