#pragma once

// The main window. The developer runs below live with the developer hooks
// (devtools/hooks); each ends the event loop with its result.

#include "model/AutomationState.h"
#include "model/PatternInfo.h"
#include "model/PatternLibrary.h"
#include "model/ProjectState.h"
#include "model/ProjectVersionKeep.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/editors/clipeditor/ClipEditorHost.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/plugins/CrashGuardHost.h"
#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/mainwindow/tracks/TrackMonitoring.h"
#include "ui/mainwindow/tracks/TrackInputs.h"
#include "ui/mainwindow/transport/LiveAutomation.h"
#include "ui/mainwindow/transport/CaptureHistory.h"
#include "ui/mainwindow/transport/MidiTake.h"
#include "ui/mainwindow/patterns/PadTake.h"
#include "ui/mainwindow/patterns/PatternColors.h"
#include "ui/mainwindow/history/HistoryModel.h"
#include "ui/shared/UndoCommands.h"
#include "ui/mainwindow/transport/UiHeartbeat.h"
#include "ui/mainwindow/header/SongDisplay.h"
#include "ui/mainwindow/tracks/MeterLevels.h"
#include "ui/mainwindow/layout/LeftSidebarNames.h"
#include "ui/theme/HeaderLayout.h"
#include "ui/theme/LayoutIO.h"
#include "app/core/VBlankClock.h"
#include "model/SessionFolder.h"
#include "model/MissingMedia.h"
#include "ui/mainwindow/actions/EditingConventions.h"
#include "ui/mainwindow/extensions/ExtensionPanels.h"
#include "ui/mainwindow/transport/TransportCalls.h"
#include "ui/mainwindow/transport/RecorderController.h"
#include "ui/mainwindow/plugins/FreezeState.h"
#include "ui/mainwindow/plugins/TwinTables.h"
#include "ui/shared/PatternBounce.h"
#include "ui/audiotools/BounceLinks.h"
#include "ui/mainwindow/transport/LiveMidi.h"
#include "ui/mainwindow/extensions/ExtensionHooks.h"
#include "ui/mainwindow/layout/FrameSteps.h"
#include "ui/mainwindow/plugins/PluginWindowReopen.h"
#include "ui/mainwindow/extensions/ScriptActions.h"
#include "ui/mainwindow/layout/Overlays.h"
#include "ui/mainwindow/plugins/PluginRouting.h"
#include "ui/kit/RowSlides.h"
#include "ui/timeline/TrackHeaderList.h"

#include <QHash>
#include <QMap>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QStackedWidget>
#include <QString>
#include <QUndoStack>
#include <QElapsedTimer>
#include <QPropertyAnimation>
#include <QWidget>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <functional>
#include <memory>
#include <optional>

namespace midifxui { struct Hooks; }
namespace articui { class Dialog; }

class PluginController;
class PluginRestoreJob;
class ProjectLoadOverlay;
namespace CrashGuard { struct Suspect; }
namespace genmedia { class UnsavedMediaDialog; }
namespace capturepanel { class Panel; struct Row; }
namespace autoeditor { class Panel; struct Hooks; struct GhostClip; }
namespace noteattrs { class Dialog; }
namespace vst3host { struct PopupMenuItem; }
namespace readysafety { class Runner; struct Result; }
namespace videoconvert { struct Job; struct Worker; }
namespace Scripts { struct PluginRow; }
class QVBoxLayout;
class QDialog;
class QGraphicsOpacityEffect;
class QLabel;
class QListWidget;
class QListView;
class QMimeData;
class QPushButton;
class QScrollArea;
class QShortcut;
class QSplitter;
class QTimer;
class QVariantAnimation;
class AssetBinList;
class AudioLoadPool;
struct AudioFile;
struct PluginDescriptor;
struct PluginEditorRequest;
namespace patternclips { struct ForkedPattern; }
namespace leftsidebar { class Pane; }
class AudioLCDDisplay;
class HeaderStatusCluster;
class HoverButton;
class QFrame;
namespace transportmode { class ModeTrack; }
namespace pagebutton { class PageButton; }
class TimelineView;
class ClipQuickWindow;
class TopHeaderBar;
class SettingsDialog;
class ArrangementPicker;
namespace centernotice { class Notice; }
namespace rackpage { struct Hooks; }
namespace trackchain { class Page; }
namespace simpleface { class AccentButton; class PillButton; class SongButton; }
class TutorialGuide;
class TrackHeaderWidget;
class TrackHeightBox;
class BrowserPanel;
class PianoRollView;
namespace patrow { struct RowInfo; }
class PadSamplerPanel;
class QMenu;
class QAction;
class RecordChoiceDialog;
class QModelIndex;
class QListWidgetItem;
class QScrollBar;
class QTabWidget;
class QToolButton;
class QUrl;
namespace recovery { struct Candidate; }
namespace projectversions { class VersionsOverlay; }
namespace versionab { class ComparePanel; }
namespace missingplugins { struct Relocation; class Dialog; }
namespace audioclips { struct Host; struct TempoFollowResult; class TempoFollowJobs; }
class QJsonObject;
class QMessageBox;

class DawToolWindow;
class HistoryPanel;
namespace projectdiff { struct Change; class ProjectDiffPanel; }
namespace projectinfo { class Strip; }
class MainWindow;

/** Calls a window operation when the watched widget shows or hides (and, when
    asked, resizes); never consumes the event. */
class ViewStateWatcher : public QObject
{
public:
    ViewStateWatcher(QWidget* watched, MainWindow* window, void (MainWindow::*operation)(), bool withResize);
    bool eventFilter(QObject* watched, QEvent* event) override;

    MainWindow* window;
    void (MainWindow::*operation)();
    bool withResize;
};

class MainWindow : public QWidget, public PluginControllerHost, public EditingConventionsHost, public ClipEditorHost,
                   public CrashGuardHost, public PianoRollHost
{
    Q_OBJECT
public:
    /** Builds the main window completely. */
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Construction, the widget tree and the engine start (MainWindow.cpp,
    // MainWindow_Tree.cpp), events, close and shut-down (MainWindow_Events.cpp),
    // frames (MainWindow_Frame.cpp), toasts (MainWindow_Toasts.cpp).

    /** The calls the constructor makes into the device layer; tests replace them.
        The window starts the engine and MIDI only while `startsDevices` is set
        (the program's start-up flow sets it), so windows built by tools and
        tests leave the devices alone. */
    struct DeviceCalls {
        std::function<std::string()> startEngine;
        std::function<std::string(int rate, int blockFrames)> startRenderOnly;
        std::function<bool()> isProcessing;
        std::function<int()> stockPluginCount;
        std::function<void()> startMidi;
    };
    static DeviceCalls& deviceCalls();
    static bool startsDevices;
    /** Records the steps of start-up and shut-down for tests; empty normally. */
    static std::function<void(const QString&)>& lifeTrace();
    /** The process-wide main window, or null. */
    static MainWindow* instance();
    static MainWindow*& instanceSlot();
    /** The arguments the constructor reads; empty: the application's. */
    static QStringList& argumentOverride();
    /** The window size on a screen's available area (no screen: 1920 x 1040). */
    static QSize windowSizeFor(const QRect& available);

    bool ready = false;
    bool deviceless = false;
    int devicelessRate = 0;
    bool closingForInstall = false;
    bool dirty = false;
    /** Marks the project changed beside the undo stack's clean state. */
    void markDirty() { dirty = true; }
    QString audioStartText;                 // the engine start's result text
    bool stockPluginsChecked = false;       // the stock plug-in check ran (3 s after the start)
    bool pluginBackgroundWorkStarted = false;
    /** The plug-in work 4 s after the start: not headless, with a controller, no
        argument after the program's beginning with "--", not offscreen. */
    static bool deferredPluginWorkAllowed(bool headlessRun, bool hasController, const QStringList& arguments,
                                          const QString& platform);
    QPointer<QWidget> audioFailureBanner;
    /** The banner over the window that no audio runs; its retry starts the engine again. */
    void raiseAudioFailureBanner(const QString& message);
    QTimer* uiTickTimer = nullptr;
    QTimer* snapshotTimer = nullptr;
    int uiTickIntervalMs = 16;
    /** Vertical blanks: the clock's counter, the last frame's and the divider. */
    std::unique_ptr<vblank::Clock> vblankClock;
    std::atomic<std::uint64_t> vblankCount { 0 };
    std::atomic<bool> framePending { false };
    std::uint64_t lastFrameCount = 0;
    int frameDivider = 1;
    QElapsedTimer tickClock;
    double averageFrameCostUs = 0.0;
    int framesRun = 0;
    /** The editors' frame pulse, fired from frames every pulseDivider blanks; none until a clock runs. */
    QPointer<EditorFramePulse> framePulseTimer;
    int pulseDivider = 1;
    std::uint64_t lastPulseCount = 0;
    /** True when the pulse exists and something listens to it. */
    bool framePulseWanted() const;
    /** Makes the pulse on first use and publishes it with its period for a blank period in µs. */
    void publishFramePulse(double blankMicros);
    /** Frame and paint costs while a benchmark records; none otherwise. */
    std::unique_ptr<FrameProfiler> frameProfiler;
    std::atomic<std::int64_t> lastVblankNs { 0 }; // steady-clock time of the last blank
    /** Each track row's header shows its row's selection (lane rows are left alone). */
    void syncTrackHeaderSelection();
    /** Raises the keyboard levels with the steps the playing pattern lights in the piano roll. */
    void addStepPlaybackGlow(int* levels);
    /** The piano roll's notice and input block for an unplaced pattern under the linear and
        simple workflows, and its grid's bar phase. */
    void updateRollNotice(PianoRollView* panel, TimelineView* view);
    QPointer<QLabel> rollNotice;
    /** While the piano roll or the step sequencer shows: their instruments' note names asked
        again; a changed list recolours the roll's keys and renames the sound lanes. */
    void refreshPluginNoteNames();
    /** The workflow's hooks on the window: the Patterns tab and a listener that re-applies a new workflow. */
    void installWorkflowHooks();
    /** Re-applies the workflow in force: the Patterns tab, the header, song mode, the roll's controls. */
    void reapplyWorkflow();
    /** Hides the Patterns tab under the linear and simple workflows, shows it otherwise. */
    void updatePatternsTab();
    /** The track chain page shows the selected track, or the track of the first selected clip. */
    void followSelectionInTrackChain();

    // The simple face (MainWindow_SimpleFace.cpp, MainWindow_SimpleHeader.cpp).
    /** Makes the reduced look match the workflow; `force` applies it again while it is on. */
    void applySimpleFace(bool force);
    /** One selection follow on the next turn of the event loop. */
    void scheduleSimpleFollow();
    /** Opens the bottom editor that fits the selection. */
    void followSimpleSelection();
    /** The browser pane is visible and wider than 0. */
    bool simpleBrowserShown() const;
    bool simpleFaceOn = false;
    bool simpleHidLeftSidebar = false;
    bool simpleHidTopBar = false;
    bool simpleBrowserWasShown = false;
    QList<int> simpleSavedSplitterSizes;
    bool simpleFollowBusy = false;
    QTimer* simpleFollowTimer = nullptr;
    /** The mouse buttons held now; tests replace it. */
    std::function<Qt::MouseButtons()> heldMouseButtons;
    void buildSimpleHeader();
    static std::array<QStringList, 3> simpleHeaderLayout();
    QWidget* simpleHeaderItem(const QString& id) const;
    void refreshSimpleHeader();
    void showSimpleMenu();
    QFrame* simpleUndoRedo = nullptr;
    QPushButton* simpleUndoButton = nullptr;
    QPushButton* simpleRedoButton = nullptr;
    simpleface::PillButton* simpleKeyPill = nullptr;
    QPushButton* simpleLoopSwitch = nullptr;
    QPushButton* simpleSoundsSwitch = nullptr;
    simpleface::SongButton* simpleSongButton = nullptr;
    simpleface::AccentButton* simpleExportButton = nullptr;
    simpleface::PillButton* simpleAddTrackPill = nullptr;
    /** The time and path of the last save, for the song button's caption. */
    QDateTime simpleSavedAt;
    QString simpleSavedPath;
    /** The open popup menu's "Settings..." or "Main Menu" entries are triggered and the menu closed. */
    static bool triggerSimpleMenuEntry(const QString& text);

    // The tutorial (MainWindow_Tutorial.cpp).
    void showFirstSoundTutorial();
    QPointer<TutorialGuide> tutorialGuide;

    // The track roll's upkeep (MainWindow_TrackRoll.cpp).
    /** Rebuilds the piano roll's song context when its signature changed; mirrors the loop. */
    void refreshTrackRoll();
    QString trackRollSignature;
    bool trackRollLoopGuard = false;
    /** The clip leads the pattern on its track beside `other`. */
    bool clipLeadsTrackPattern(const morvellan::ClipData* clip, const morvellan::ClipData* other) const;
    /** The page in front in the bottom pane. */
    QWidget* bottomPanePage() const;
    /** The track headers take the look of the style and the workflow. */
    void applyTrackHeaderLook();
    /** True when key or mouse-button input waits; tests replace it. */
    std::function<bool()> inputWaiting;
    std::function<void()> onUpdateUi;       // extra per-frame work (tests)
    /** Track headers' meters from the mixer channels' levels, every frame. */
    void refreshTrackMeters();
    /** The output cell from the master's levels, every frame. */
    void refreshOutputMeter(bool advanceScope);
    /** Animated levels in place of the channels' while the demonstration is 2. */
    void fillDemoMeters();
    /** Takes the frame's channel and master peaks (linear); the engine's by default. */
    std::function<void(float* left, float* right, float* masterLeft, float* masterRight)> readMeterPeaks;
    MeterLevels meterLevels;
    int meterDemoState = 0;        // 0 off, 1 static, 2 animated demonstration levels
    bool metersSawPlaying = false; // playing at the previous update
    /** Takes the device inputs' peaks (at most capacity); the device layer's by default. */
    std::function<int(float* peaks, int capacity)> readInputPeaks;
    QSet<int> clippedInputs;       // monitored tracks whose input clipped

    void onUiTickTimer();
    void onVblankFrame();
    /** The periodic refresh: this window's per-frame steps and one change-listener pass. */
    void updateUi();
    /** Delivers posted layout requests twice, then paints; the layout passes' ns when asked. */
    void flushLayoutAndPaint(qint64* layoutNs = nullptr);
    /** Joins the vertical-blank clock when it can run; the tick timer covers frames otherwise. */
    void refreshTickCadence();
    /** The frame event's type, registered once per process. */
    static int frameEventType();
    static int& averagePaintMicros();
    static int& framesSkippedForInput();
    int paintCount = 0;

    // Parameter edits grouped into undo steps, and plug-in states taken before an autosave.
    struct ParameterTrack {
        qint64 lastEditMs = 0;              // 0 = none
    };
    QHash<std::int32_t, ParameterTrack> parameterEdits;
    std::uint64_t lastParameterEditCount = 0;
    bool parameterTrackingSuspended = false;
    /** Counter and last touched instance of plug-in edits; tests replace it. */
    std::function<std::pair<std::uint64_t, std::int32_t>()> parameterTouchCounter;
    std::function<qint64()> wallClockMs;
    void commitParameterEdits();

    QSet<std::int32_t> stateCollectionPending;
    QHash<std::int32_t, QByteArray> collectedStates;
    bool collectingStates = false;
    qint64 stateCollectionStartMs = 0;
    /** Starts an asynchronous capture; true when the engine took it (tests replace it). */
    std::function<bool(std::int32_t)> beginStateCapture;
    /** Copies a captured state: -2 not ready, another negative failure, else its size. */
    std::function<qint64(std::int32_t, char*, qint64)> fetchCapturedState;
    std::function<QList<std::int32_t>()> engineInstanceIds;
    std::function<void(const QHash<std::int32_t, QByteArray>&)> writeAutosaveSnapshot;
    void beginPluginStateCollection();
    void pollPluginStateCollection();

    /** True for an instance the mixer keeps out of sight. */
    bool isHiddenPluginId(std::int32_t id) const;
    QSet<std::int32_t> hiddenPluginIds;

    /** The keyboard glow of the instrument shown: its sounding notes and the held ones. */
    void refreshKeyboardGlow();
    std::int32_t keyboardInstrument = 0;    // the piano roll's instrument once it has one

    // Device stalls: stop, rebuild the device, release every held note.
    void recoverStalledDevice();
    // The heartbeat's checks (MainWindow_Frame.cpp): the stall watchdogs, the load
    // and clipping warnings and the callback statistics, over a clock that keeps
    // counting through a suspend.
    struct HeartbeatReading {
        bool engineRunning = false;
        bool processing = false;
        std::uint64_t blocks = 0;
        std::uint64_t generation = 0;
        int loadPeak = 0;   // percent since the last read
        int masterPeak = 0; // thousandths of full scale since the last read
        int pluginCount = 0;
        int bufferFrames = 0;
        bool pendingLoads = false;
        int fallbackInputs = 0; // inputs of an interface that opened with only 2
    };
    /** The tick's watchdog and, every 500 ms, the slow pass's checks. */
    void runHeartbeatChecks();
    void runSlowPassChecks(const HeartbeatReading& reading);
    std::function<std::int64_t()> heartbeatClockMs;   // tests replace it
    std::function<HeartbeatReading(bool withPeaks)> readHeartbeat; // tests replace the engine's counters
    heartbeat::Watchdogs watchdogs;
    heartbeat::OverloadWatch overloadWatch;
    heartbeat::CallbackStats callbackStats;
    std::int64_t lastSlowPassMs = -1;
    /** The song display of the tick: the song end, the repeat of a song that ended
        by itself, the smoothed timeline playhead and the notes the window plays
        through the song sampler. */
    void runSongDisplay();
    void updateSongSamplerNotes(double previous, double position, bool playing);
    void stopSongSamplerNotes();
    std::function<double()> displayClockSeconds;       // tests replace the monotonic clock
    std::function<void(double)> setEngineSongEnd;      // tests see the song end
    songdisplay::PlayheadSmoother playheadSmoother;
    songdisplay::SongSamplerNotes songSamplerNotes;
    QHash<quint64, int> songSamplerNoteClips;          // note key -> clip id of the sounding set
    bool songDisplayPlayedLastTick = false;
    double lastPlayheadSeconds = 0.0;
    double lastDisplayClock = -1.0;
    // The display pass's mixer values and waveform frame, and the slow pass's
    // developer slow-down and input-count notice (MainWindow_TickNotices.cpp).
    void showAutomatedMixerValues();
    void updateWaveformFrame();
    /** The mixer mutes the channel (0..127; others never are). */
    bool channelMuted(int channel) const;
    void applySlowPluginSwitch();
    void noticeInputFallback(const HeartbeatReading& reading);
    /** Keys the host programs forwarded from plug-in editors: a space toggles playback. */
    void takeEditorKeys();
    /** Applies the trackpad sums the event filter gathered to the timeline's scroll bars. */
    void applyPendingScroll();
    std::function<bool(std::uint32_t& key)> popEditorKey; // tests replace the host programs' key rings
    std::function<std::optional<double>(int kind, int channel)> automatedMixerValue; // tests replace the engine's
    std::function<std::optional<QString>()> slowPluginSwitch;  // tests replace the environment
    std::function<void(std::int32_t id, int ms)> setDebugSlowPlugin; // tests see the slow-down
    std::optional<std::uint64_t> inputNoticeGeneration;
    std::int64_t lastWaveformFrameMs = -1;
    bool patternPlayedLastTick = false;
    /** The pattern position in seconds when it lies inside the clip's pattern, else 0. */
    double patternPlayheadSeconds(const morvellan::ClipData* clip) const;
    /** After a stop: the engine gets the pattern length and position again, the views' playheads move. */
    void resyncPatternPosition();
    /** Song mode and the transport playing. */
    bool songIsPlaying() const;
    /** Ends held recorded notes, shrinks a pattern a take grew past its notes, stops playback. */
    void stopCaptureAndPlayback();
    /** The pattern display of the tick: the loop length the engine gets, the step
        under the pattern playhead, the step sequencer's running light, the notes under
        the playhead and the beat the transport display shows. */
    void followPatternPlayhead();
    /** The beat (1..n) a pattern position u in seconds falls on in an n/d metre. */
    static int patternBeatAt(double u, double secondsPerBeat, int numerator, int denominator);
    /** The clip that plays a pattern clip's pattern at song time x: the clip itself
        when x lies in it, else the first other clip of the same pattern that holds x;
        `stepPosition` gets the step inside the pattern. Null when none. */
    morvellan::ClipData* patternClipPlayingAt(const morvellan::ClipData* clip, double x, double* stepPosition) const;
    double patternSecondsPerStep = 0.0;
    QString patternShownId;
    bool pianoRollFollows = false;
    bool busyApplying = false;                        // a project is being applied: ticks do nothing
    bool overloadWarningsOn = true;
    bool padWindowVisible = false;
    bool outputCellVisible = false;
    // Live automation of plug-in parameters (MainWindow_Frame.cpp): the lanes played
    // into the plug-ins, then the moves written into the armed lane.
    void sendAutomationToPlugins();
    void recordAutomationMoves();
    liveauto::Playback automationPlayback;
    liveauto::Writer automationWriter;
    std::function<bool(std::int32_t id, std::uint32_t param, double value)> sendPluginParameter; // tests replace it
    std::function<std::optional<double>(const Automation::Target& target)> readAutomationTarget;
    // Arming a lane, the sampling tick and the finished take (MainWindow_LiveAutomation.cpp).
    void armAutomationRecording(int laneId, bool on);
    void finishAutomationRecording();
    void tickAutomationRecording();
    /** The target's present value, normalised 0..1; none when it cannot be read. */
    std::optional<double> automationTargetValue(const Automation::Target& target);
    std::function<double()> songPositionSeconds;      // tests replace the engine's position
    /** Reopens the audio device, telling the reason in the status line. */
    void rebuildAudioDevice(const QString& reason);
    /** A key below 256 is a pitch; a larger one is instance id x 256 + pitch. */
    void releaseHeldNote(int key);
    QSet<int> heldNotes;                    // live notes held, by key
    QSet<int> heldInstrumentNotes;          // the same for notes bound to an instrument
    int heldNoteCount = 0;
    bool playing = false;
    std::function<void()> stopEngineTransport;            // tests replace the engine's calls
    std::function<void(std::int32_t id, int pitch)> releaseNote;

    // Toasts.
    void showTopStatus(const QString& text, const QString& detail, std::function<void()> action, int milliseconds);
    void fadeOutToast();
    void placeToast();
    void flashEditBadge();
    /** Undo (true) or redo on the main stack; the timeline flashes what the step changed. */
    void undoWithFlash(bool undo);
    QLabel* toastLabel = nullptr;
    QGraphicsOpacityEffect* toastOpacity = nullptr;
    QPointer<QPropertyAnimation> toastFade;
    QTimer* toastHideTimer = nullptr;
    std::function<void()> toastAction;
    qint64 toastHoldUntil = 0;
    QString pendingToastText;
    int pendingToastMs = 0;
    bool pendingToastScheduled = false;
    std::function<qint64()> toastClock;     // ms since the epoch; tests replace it
    /** The end of a hold: shows the toast that waited, or waits on for a newer hold. */
    void firePendingToast();
    qint64 toastNow() const;

    // Events and close.
    /** True when the drop may be taken: package archives, a project file or plug-in files. */
    static bool acceptsDrop(const QMimeData* data);
    /** The local files of the drop that are plug-ins, by their suffix. */
    static QStringList pluginFilesOf(const QMimeData* data);
    void startSmoothScroll(int units);
    void scheduleMaxFitCheck(int delayMs);
    void dropSessionTempFolder();
    /** Seam: replaces resolveUnsavedMedia as a whole; true lets the caller go on. */
    std::function<bool()> unsavedMediaCheck;
    /** The close question; tests replace it (returns the button pressed). */
    std::function<int(const QString& title, const QString& text)> askQuestion;
    std::function<void(const QStringList& packages, const QStringList& plugins)> installDropped;
    /** Installs a package archive, prompting when it carries code; every outcome
        is reported with a toast and a message box. */
    void installPackageArchive(const QString& archivePath);
    /** The archives of a drop, in drop order, each through installPackageArchive. */
    void handOverDroppedPackages(const QStringList& archivePaths);
    bool typingKeyboard = false;
    double wheelCarry = 0.0;
    double trackpadDx = 0.0, trackpadDy = 0.0;
    double trackpadCarryX = 0.0, trackpadCarryY = 0.0; // the part below a pixel, kept for the next tick
    std::int64_t lastScrollMs = 0;                     // when the sums were last applied (0 = never)
    bool smoothScrollActive = false;
    int smoothScrollTarget = 0;
    double smoothScrollPos = 0.0;
    QElapsedTimer smoothScrollClock;
    bool fitCheckPending = false;
    int fitChecks = 0;
    std::unique_ptr<SessionSnapshot> sessionRecord;
    std::atomic<bool> shuttingDown { false };
    std::vector<std::thread> audioLoaders;
    std::thread projectStateThread;
    std::thread stemThread;
    std::atomic<bool> stemCancel { false };
    std::thread videoThread;

    // Settings the window applies, the play shortcut and the view-button lights
    // (MainWindow_Settings.cpp).
    void loadFrameRateSettings();
    /** The UI tick interval: one refresh of the window's screen, or one frame of the cap. */
    int uiTickIntervalForScreen() const;
    void applySmartDisableSetting();
    void applyMixThreadSetting();
    void installPlayShortcut();
    /** One refresh of the view-button lights on the next event-loop turn. */
    void scheduleViewButtonRefresh();
    void refreshViewButtonLights();
    bool frameRateUncapped = false;
    int frameRateCapFps = 0;                // 0 = none
    bool warnOnAudioOverload = true;
    bool viewButtonRefreshPending = false;
    int viewButtonRefreshes = 0;
    QSet<QString> viewLights;               // the views whose buttons are lit
    QShortcut* playShortcut = nullptr;

    // The playhead glides (MainWindow_Glide.cpp). The timeline's playhead stands
    // in as `playheadSeconds` until the timeline view draws one.
    void setupPlayheadGlides();
    void startFrameGlide(double from, double to, int durationMs, double seekTarget);
    void stepFrameGlide();
    /** Seeks the engine to a target of 0 or more once, then clears it to -1. */
    void performGlideSeek(double& target);
    QVariantAnimation* playheadGlide = nullptr;
    double glideSeekTarget = -1.0;
    double frameGlideSeekTarget = -1.0;
    QElapsedTimer glideClock;
    bool frameGlideActive = false;
    double frameGlideStart = 0.0, frameGlideEnd = 0.0;
    int frameGlideMs = 0;
    bool rulerScrubbing = false;
    /** A scrub or seek drag stops the transport while the button is held and starts it again after. */
    void pausePlaybackForScrub();
    void resumePlaybackAfterScrub();
    bool scrubMarked = false;
    bool resumeAfterScrub = false;
    /** Clears the piano-roll-in-front flag (the timeline took a press). */
    void clearRollInFront();
    double playheadSeconds = 0.0;
    double lastSoughtSeconds = -1.0;
    std::function<void(double)> seekEngine; // tests replace the engine's seek

    // The widget tree.
    void setupUi();
    QWidget* headerBar = nullptr;
    QWidget* topBar = nullptr;
    QWidget* headerParking = nullptr;
    QWidget* masterKnobColumn = nullptr;
    HeaderStatusCluster* statusCluster = nullptr;
    QLabel* engineStatusLabel = nullptr;
    QSplitter* outerSplitter = nullptr;
    QSplitter* centerSplitter = nullptr;
    QStackedWidget* centreStack = nullptr;
    QSplitter* workspaceSplitter = nullptr;
    QWidget* timelinePage = nullptr;
    QWidget* pianoRoll = nullptr;
    QWidget* pianoRollDock = nullptr;
    QWidget* mixerDock = nullptr;
    QWidget* stepDock = nullptr;
    QWidget* scriptDock = nullptr;
    QScrollArea* timelineScroll = nullptr;
    TrackHeaderList* trackHeaderList = nullptr;   // the track-header column's list
    QPushButton* addTrackButton = nullptr;
    QVariantAnimation* dockAnimation = nullptr;
    LoadingOverlay* loadingOverlay = nullptr;
    void showLoadingOverlay(const QString& message);
    void hideLoadingOverlay();

    /** Sees every event of the application: toast clicks and the timeline's wheel. */
    bool eventFilter(QObject* watched, QEvent* event) override;
    /** Remembers the size asked for before the first show (the header may widen it). */
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

public:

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
    /** The modified flag is set or the undo stack is away from its clean index. */
    bool hasUnsavedChanges() const;
    /** Generated audio no project holds: kept, deleted or asked about by the
        saving/unsavedMediaPolicy setting; true when the caller may go on. */
    bool resolveUnsavedMedia(QWidget* parent = nullptr);
    // Seam: runs the "Unsaved Audio" dialog instead of exec (the test sets its choice).
    std::function<void(genmedia::UnsavedMediaDialog*)> unsavedMediaDialogShown;
    /** Opens the file once unsaved changes are settled; true when the open was started. */
    bool tryOpenProject(const QString& path);
    /** Runs the callback once the project's plug-ins are in (at once when no restore is pending). */
    void whenPluginsLoaded(std::function<void()> callback);
    /** Loads a recovered session; false leaves the window as it was. */
    bool recoverSession(const recovery::Candidate& candidate);

    // Saving a project and a template (MainWindow_Save*.cpp).
    void saveProject();
    void saveProjectAs();
    /** Writes the project to the path; the previous path is the file it came from (empty for a plain save). */
    bool writeProjectToDisk(const QString& path, const QString& previousPath);
    void saveAsTemplate();
    /** True while the project's plug-ins are still coming in. */
    bool projectPluginsLoading() const;
    /** The name sheet of Save As and templates; empty when cancelled. */
    std::optional<QString> askSaveName(const QString& title, const QString& text, const QString& proposed);
    std::function<std::optional<QString>(const QString& title, const QString& text, const QString& proposed)>
        askNameSheet;                           // seam: replaces the sheet
    static QString templatesFolder();
    /** The main view rendered, at most 800 px wide; null when it has no size. */
    QImage previewImage();
    /** Asks a name for the kept version (its number shown) and keeps it for good. */
    void nameProjectVersion(const QString& stateFile, int number);
    std::uint64_t saveCounter = 0;              // raised by every good save
    morvellan::ProjectState lastSavedState;     // as last written
    bool hasLastSavedState = false;
    QHash<QString, QString> relocationMap;      // instrument file -> its copy in "Audio", rebuilt on each save
    /** One autosave step of the UI tick: a round once the interval passed with unsaved changes. */
    void tickAutosave();
    /** Whether a round is due: the interval is held to 15..3600 s. */
    static bool autosaveDue(qint64 elapsedMs, int intervalSeconds);
    /** Hands one snapshot of the project to the session folder's background write;
        the plug-in states collected in the background go into it. */
    bool writeAutosaveRound(const QHash<std::int32_t, QByteArray>& collectedStates = {});
    /** Copies this session's generated audio into the folder and plays the copies. */
    void collectSessionMedia(const QString& audioFolder);
    /** Points the state's media into the folder, copying outside files there; the
        live window is left as it is. Instrument files moved go into the map when given. */
    void gatherProjectMedia(morvellan::ProjectState& state, const QString& audioFolder,
                            QHash<QString, QString>* relocations = nullptr);
    QStringList mediaNotGathered;               // files the last gathering could not copy
    /** The context toolbar row ("ContextToolbarRow", 36 px high) holding the timeline editing toolbar. */
    void setupContextToolbar();
    QWidget* contextToolbarRow = nullptr;
    /** Before a save of a received project: asks once whether saves go back to its sender;
        false when cancelled (nothing is written). */
    bool confirmCollabSave();
    /** After a good save: sends it back to the sender when that was chosen. */
    void sendSaveToCollaborator();
    // Seam: the send-back question (project, other person) -> -1 cancel, 0 no, 1 yes.
    std::function<int(const QString&, const QString&)> askSendBackQuestion;

    // Opening a project file: the importer front ends, the copy question, missing
    // and moved media (MainWindow_Open*.cpp).
    void importFlProject(const QString& path);
    void importDawProject(const QString& path);
    void importRppProject(const QString& path);
    void importAlsProject(const QString& path);
    void importSongProject(const QString& path);
    void importLogicProject(const QString& path);
    void importFlmProject(const QString& path);
    void importAafProject(const QString& path);
    /** True when the open must stop: the user compares with their own project or cancelled. */
    bool offerCopyCompare(const QString& path, const morvellan::ProjectState& state);
    /** Finds moved media of the state and relinks it: the number relinked, negative when cancelled. */
    int reportMissingMedia(morvellan::ProjectState& state, const QString& projectFolder, const QString& projectName);
    /** Points every reference the window holds to the old file at the new one. */
    void relocateAudioPath(const QString& oldPath, const QString& newPath);
    /** A plug-in file of the browser loads as a plug-in; other files are left alone. */
    void onFileBrowserDoubleClicked(const QModelIndex& index);
    /** In the linear and simple workflows a plug-in file loads onto the current pattern's track or a free one
        (true); otherwise nothing happens (false). */
    bool loadInstrumentOnFreeTrack(const QString& path, const QString& classId);
    /** Shows a pattern clip in the piano-roll page: made active, its instruments listed, scrolled to. */
    void openPatternInPianoRoll(morvellan::ClipData* clip);
    /** The bin's pattern opens in the piano roll: its first placement, else its definition clip. */
    void onPatternBinDoubleClicked(QListWidgetItem* item);
    /** The current sounds-bin row arms its file for the pencil and the keyboard and shows its waveform. */
    void onAssetSelectionChanged(QListWidgetItem* current, QListWidgetItem* previous);
    /** Removes every sounds-bin row that stores exactly this path. */
    void removeAssetBinRowsForPath(const QString& normalizedPath);
    /** Marks clips bounced from the pattern (every pattern when empty) whose pattern changed since. */
    void markStaleBounces(const QString& patternId);
    QElapsedTimer projectOpenedClock;
    QVariantMap pendingProjectLoaded;       // {"path", "name"} until the extension host starts
    QString incomingCopyPath;               // a received copy to show beside the user's versions
    QString incomingCopySender;             // who sent it; empty when unknown
    QPointer<projectversions::VersionsOverlay> versionsOverlay; // made on first use (MainWindow_Versions.cpp)
    QPointer<versionab::ComparePanel> versionCompare;
    QHash<QString, QString> movedFiles;     // old clean path (lower case) -> new clean path
    QSet<QString> reportedMediaPaths;       // paths already reported missing or failed
    // Seam the tests replace: the missing-audio dialog (true: open with the found paths).
    std::function<bool(QList<missingmedia::Item>& items, const QString& projectName)> missingMediaDialog;
    /** Sets the project's cover picture from a chosen image file. */
    void chooseCoverArt();
    std::function<QString()> coverArtChooser;  // seam: the chosen file (empty: cancelled)
    /** Gives the first 64 distinct files of the asset bin their sample slots, in row order. */
    void rebuildAssetSlotMap();
    /** Shows a transient message over the window. */
    void showToast(const QString& message, int milliseconds);
    void exportPadSlices(const QString& sourcePath, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges, bool toTimeline); // pad slices onto a new track (one undo step) or into a folder
    // The pad sampler's workspace window (MainWindow_PadSampler.cpp).
    /** Makes the panel and its window on first use, then shows, raises and activates the window. */
    void showPadSamplerWorkspace() override;
    /** Closes the workspace window while it shows, else shows it. */
    void togglePadSampler();
    /** Gives the panel the mixer's track names (strip names, else the default names). */
    void refreshPadTrackNames();
    /** Hands key events to the pads while the workspace window is active; true when used. */
    bool handlePadSamplerKey(QObject* watched, QEvent* e);
    /** A MIDI port's note for the pads (only while the window shows); true when a learning pad took it.
        With learningOnly, nothing reaches the panel unless a pad is learning. */
    bool routeMidiToPadSampler(int status, int note, int velocity, bool fromComputerKeyboard, bool learningOnly);
    // The project's life cycle and the pad kit.
    void padSamplerProjectCleared();
    void applyProjectPads(const morvellan::ProjectState& state);
    void writeProjectPads(morvellan::ProjectState& state) const;
    void relocatePadSamples(const QString& oldPath, const QString& newPath);
    QPointer<PadSamplerPanel> padSamplerPanel;
    QPointer<QWidget> padSamplerWindow;
    // The piano roll's note colour and key labels of the edited pattern (MainWindow_PatternColors.cpp).
    void refreshPatternColors() override;
    /** An instrument's note names, built by noteNamesBuilder on first use and kept; empty below 1. */
    const QList<patterncolors::KeyName>& instrumentNoteNames(int pluginId);
    std::function<QList<patterncolors::KeyName>(int)> noteNamesBuilder; // none until instruments name their keys
    QHash<int, QList<patterncolors::KeyName>> noteNamesCache;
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
    std::shared_ptr<PluginRestoreJob> pendingRestore;
    PluginWindowReopen windowReopen;        // the saved editor windows opening again after a load
    std::uint64_t loadGeneration = 0;       // raised by every clear; posted restore passes of another load drop out
    mutable QHash<std::int32_t, morvellan::PluginState> clipEffectRecords; // clip-effect instance to its last known record
    QHash<int, QList<morvellan::PluginState>> savedClipChains;      // clip id to the effects that did not load
    QUndoStack* undoStack = new QUndoStack(this);
    QUndoStack* windowUndoStack() const override { return undoStack; }

    // Plug-in controller host operations (MainWindow_PluginHost.cpp).

    midifx::Chain midiFxFor(std::int32_t id) const override;
    artic::Map articulationMapFor(std::int32_t id) const override;
    int mixerChannelOfPlugin(std::int32_t id) const override;
    int inputMonitorStateFor(std::int32_t id) const override;
    QWidget* hostWidget() override;
    MixerView* mixerView() const override;
    QString trackName(int row) const override;
    /** The mixer's track strips, else the timeline's rows (at least 1 either way); 16 without both. */
    int trackCount() const override;
    bool canTakeInstrument(int row) const override;
    QColor trackColorAt(int index) const override;
    QList<morvellan::ClipData*>* timelineClips() override;
    void markProjectModified() override;
    bool isStockSampler(std::int32_t id) const override;
    void showDockedPluginEditor(std::int32_t id) override;
    bool isHeadlessRender() const override;

    QHash<std::int32_t, midifx::Chain> midiFxChains;
    QHash<QString, midifx::Chain> midiFxChainsByKey; // patterns' chains, by pattern id
    /** The stored chain (or MORVELLAN_MIDI_FX's) that an instrument's notes in a pattern
        clip get; null when they play as written. [[ gui_thread ]] */
    const midifx::Chain* activeMidiFxChain(std::int32_t id, const morvellan::ClipData* clip) const;
    QHash<std::int32_t, artic::Map> articulationMaps;
    QSet<int> armedTracks;
    QHash<int, TrackMonitoring> trackMonitoring;
    QPointer<MixerView> mixerViewWidget;
    QPointer<TimelineView> timeline;
    TimelineView* timelineView() const override;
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
    /** Slides the bottom pane from its present height to `target` (MainWindow_PaneSwap.cpp). */
    void animateBottomPaneTo(int target);
    /** Hides the track chain page. */
    void hideTrackChain();
    /** Re-attaches the timeline's scroll-extend bar. */
    void attachExtendBar();
    /** Shows the editing toolbar only while a timeline page is in front. */
    void updateEditingToolbar();
    /** Tells the docked editor the tint of the track that plays the instrument (0 or less: the docked one). */
    void refreshClipWaveTint(std::int32_t id);

    QPointer<QWidget> bottomPaneHost;
    QVBoxLayout* bottomPaneLayout = nullptr;
    QPointer<QStackedWidget> bottomPaneStack;
    QWidget* bottomEditorPage = nullptr;            // the stack's page for editors
    QPointer<QWidget> pianoRollPage, clipEditorPage, automationEditorPage, effectRackPage;
    // The track chain page (MainWindow_TrackChain.cpp).
    QPointer<trackchain::Page> trackChainPage;
    /** Rebuilds the chain page's content from the mixer and the plug-ins, at most every 150 ms. */
    void updateTrackChain();
    qint64 trackChainRefreshMs = 0; // 0: the next update rebuilds
    /** The one-time tip beside a track header after its chain page was closed. */
    void armFxChainTip(int track);
    void pollFxChainTip();
    int fxChainTipTrack = -1;
    QTimer* fxChainTipTimer = nullptr;
    bool fxChainFirstRequestHandled = false;
    /** Shows the rack page on a rack slot of a strip (the master: -1000); nothing when the slot holds no rack. */
    void openEffectRack(int track, int slot);
    /** Keeps the shown rack page on a rack of its track after a mixer change. */
    void refreshEffectRack();
    rackpage::Hooks effectRackHooks();
    int effectRackTrack = 0;
    int effectRackSlot = -1;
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
        double value = 0.0;                 // the present value, where the back end tells it
        double defaultValue = 0.0;
    };
    /** The instance's automatable parameters. */
    QList<PluginParameter> pluginParameterList(std::int32_t id) const;
    /** Adds an automation lane through an undo step; false for a duplicate. */
    bool createAutomationLane(const Automation::Target& target, int owner, int clipUid) override;
    /** Opens the automation picker at the position. */
    void openPickerPopup(const QPoint& globalPos, const QList<AutomationChoice>& choices, const QString& title,
                         std::function<void(const Automation::Target&)> chosen,
                         std::function<bool(const Automation::Target&)> present);
    /** The automation picker of the project-level lane. */
    void openGlobalAutomationPicker(const QPoint& globalPos);
    QPointer<QWidget> automationPicker;             // the picker last opened
    // The automation editor in the bottom pane, its hooks and the automation
    // menus of plug-ins, tracks and the master title (MainWindow_AutoEditor.cpp).

    /** Opens the editor on the lane in the bottom pane; nothing without the pane or the lane. */
    void openAutomationEditor(int laneId);
    /** The editor's twenty hooks, each bound to this window. */
    autoeditor::Hooks automationEditorHooks();
    /** Drops a selection beyond the lane's points and repaints, while the editor shows. */
    void refreshAutomationEditor();
    /** The close hook: ends a running recording, disarms, and hides the pane when the editor is in front. */
    void closeAutomationEditor();
    /** The clips of the lane's track drawn behind its curve; empty for project lanes. */
    QList<autoeditor::GhostClip> ghostClipsForLane(int laneId) const;
    /** The track's automation picker (a clip's when clipUid is not 0) at the point. */
    void openAutomationPicker(const QPoint& globalPos, int track, int clipUid, bool pattern);
    /** "Add Automation..." for a track (and clip). */
    void attachAutomationMenu(QMenu* menu, int track, int clipUid, bool pattern);
    void attachPluginAutomationMenu(QMenu* menu, std::int32_t pluginId) override;
    /** A plug-in parameter's menu: automate it, or the whole "Create Automation" list. */
    void showParameterAutomationMenu(std::int32_t pluginId, int parameterIndex, const QString& displayName,
                                     const QPoint& globalPos) override;
    /** A VST3 plug-in's own parameter menu with the host's entries after it: the chosen item or -1. */
    int showPluginParameterContextMenu(std::int32_t pluginId, std::uint32_t parameterId,
                                       const vst3host::PopupMenuItem* items, int count);
    /** The master title's menu: "Add Automation..." and showing or hiding the global lanes. */
    void showMasterHeaderMenu(const QPoint& globalPos);
    /** The track-header row of a lane's header, -1 when none. */
    int headerRowOfLane(int laneId) const;
    /** A tempo target asks for a tempo change at the playhead instead of a lane. */
    void promptTempoChangeAtPlayhead();
    /** The editor panel (the automation editor page), null before the first opening. */
    autoeditor::Panel* automationEditor() const;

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
    /** Flashes "Plug-ins still loading" with the detail in the middle of the
        window, above the project-load overlay while that shows. */
    void showCenterNotice(const QString& detail);
    centernotice::Notice* centerNotice = nullptr; // made on first use

    // Row slides over the timeline and the track header list (MainWindow_Rows.cpp).

    /** Shows or hides a track's automation lanes; the rows below slide. */
    void setTrackLanesVisible(int trackIndex, bool visible);
    /** Opens or closes a folder track (or a track's take-lane group); the rows below slide. */
    void setTrackFolderCollapsed(int trackIndex, bool collapsed);
    /** Hides the header rows of hidden timeline rows and gives every header its folder state. */
    void syncFolderHeaders();
    /** Keeps the automation-lane header rows in step with the timeline's lane rows. */
    void syncAutomationHeaders();
    /** Places the add-track button under the last header when the list holds it. */
    void placeAddTrackButton(QListView* headerList);
    rowanim::Slides rowSlides;

    // Header status cluster (MainWindow_Header.cpp).

    /** One relayout of the header status cluster on the next event-loop turn. */
    void scheduleHeaderRelayout();
    /** Relays out the header status cluster on every resize or layout request of the widget. */
    void watchHeaderWidget(QWidget* widget);
    /** Places the header status cluster again. */
    void relayoutHeaderStatus();
    int headerRelayouts = 0;

    // The transport capsule (MainWindow_Transport.cpp) and the header cells
    // placed from the layout's lists (MainWindow_HeaderCells.cpp).
    void setupTransport();
    /** The header's rows, the panel-header cells and the status cluster. */
    void setupHeaderCells();
    void styleTransportCapsule(QFrame* frame);
    void applySkinToTransport();
    void animatePlayStateChange(bool playing);
    void setPlayButtonState(bool playing);
    /** The mode track follows the transport mode. */
    void syncTransportModeTrack();
    /** The widget a header cell id shows, or null. */
    QWidget* headerCellWidget(const QString& id) const;
    /** Moves the status cluster between its header cell and the title-bar corner. */
    void fitStatusCluster();
    // The transport display of the "lcd" cell (MainWindow_Lcd.cpp).
    void setupLcd();
    /** Tempo, metre, position and monitor, once a UI tick. */
    void refreshLcd();
    /** The display's tempo edit: the song tempo, or the tempo change in force at the playhead. */
    void onLcdTempoChanged(double bpm);
    /** The display's metronome switch: the window's state and the engine's metronome. */
    void onLcdMetronomeToggled(bool enabled);
    bool metronomeOn = false;
    AudioLCDDisplay* lcdDisplay = nullptr;
    QFrame* transportCapsule = nullptr;
    HoverButton* stopButton = nullptr;
    HoverButton* playButton = nullptr;
    HoverButton* recordButton = nullptr;
    transportmode::ModeTrack* modeTrack = nullptr;
    QPushButton* arrangeModeButton = nullptr;
    QPushButton* patternModeButton = nullptr;
    HoverButton* timelineButton = nullptr;
    HoverButton* pianoRollButton = nullptr;
    HoverButton* stepSequencerButton = nullptr;
    HoverButton* mixerButton = nullptr;
    HoverButton* padsButton = nullptr;
    HoverButton* pluginsButton = nullptr;
    HoverButton* browserButton = nullptr;
    HoverButton* customizeButton = nullptr;
    HoverButton* historyButton = nullptr;
    HoverButton* arrangementSwitchButton = nullptr;
    HoverButton* launcherButton = nullptr;
    QList<QFrame*> capsuleFrames;
    QList<QFrame*> separatorFrames;
    bool recessedTrays = false;
    bool playButtonPlaying = false;
    bool songModeChosen = false;                    // the user picked "Arrange"
    QMap<QString, pagebutton::PageButton*> extensionPageButtons;
    std::array<QWidget*, kHeaderZoneCount> headerRows {};
    std::array<QWidget*, 3> headerColumns {};
    QWidget* patternNewButton = nullptr;
    QWidget* sampleSearchField = nullptr;
    QWidget* addFolderButton = nullptr;
    bool statusFitPending = false;
    int statusFits = 0;
    /** The size asked for before the first show, until the first fit check while shown. */
    QSize openedSize;
    bool everShown = false;
    /** The width of the window's screen's available area; tests replace it. */
    std::function<int()> screenAvailableWidth;
    /** The active workflow (0 Morvellan, 1 linear, 2 simple); start-up fills it. */
    std::function<int()> activeWorkflow;
    int currentWorkflow() const override { return activeWorkflow ? activeWorkflow() : 0; }
    /** The transport's history and record-options pop-ups, where they are built. */
    std::function<void(const QRect&)> showHistoryPopup;
    std::function<void(const QPoint&)> showRecordOptionsMenu;

    // Workspaces: built-in layouts, layout packages and the start-up restore
    // (MainWindow_Workspaces.cpp).
    /** Sets each splitter's sizes where the pane count matches the record's list. */
    void applySplitterSizes(const LayoutIO::State& state);
    /** Applies the built-in layout of that name and shows "Workspace: <name>"; false when none. */
    bool applyBuiltInLayout(const QString& name);
    /** A layout package picked in the browser. */
    void applyPackageLayout(const QString& packageId);
    /** Applies the active built-in layout, else the active layout package. */
    void restoreStartupLayout();
    int pianoRollDockRemembered = 360;              // the piano-roll dock's height to come back to
    bool stepDockFloating = false;

    // The browser panel's hosts and host callbacks (MainWindow_BrowserHosts.cpp).
    /** Sets the browser panel's host callbacks and builds it over the files pane, the plug-ins page, the
        library panel and the plug-in controller's active plug-ins header and section. */
    void buildBrowserPanel(QWidget* files, QWidget* pluginsPage);
    /** Wears the theme of an installed package at once; false, with the reason in `error`, when it cannot. */
    bool applyThemePackageLive(const QString& packageId, QString* error = nullptr);

    // The layout offer after an import (LayoutOffer.cpp).
    /** Waits until the window is idle, then offers once to arrange it like `program`. */
    void offerLayoutAfterImport(const QString& program, const QString& layout, const QString& pitch);
    /** A project is being opened or its plug-ins are still loading. */
    bool isBusyLoading() const;
    bool layoutOfferPending = false;

    // Window layout and header layout (MainWindow_Layout.cpp).

    /** Reads a layout file and applies it, reporting "Applied layout '<name>'"; false when unreadable. */
    bool applyLayoutFile(const QString& path);
    /** The arrangement as it is now, with the header lists; hasHeaderLayout is set. */
    LayoutIO::State captureLayout() const;
    /** Applies a state; its header when it carries one (and saves it), else the saved header. */
    void applyLayout(const LayoutIO::State& state);
    /** Makes `text` the status text and shows it as a toast for 4500 ms. */
    void flashStatus(const QString& text) override;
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
    void syncPatternToLibrary(const morvellan::ClipData& clip) override;
    /** Makes a clip rendered from a pattern a plain audio clip; marks the project changed. */
    void unlinkClipFromPattern(morvellan::ClipData* clip);
    void publishSequencerSnapshot() override;
    // What the sequencer snapshots read of the window (MainWindow_Publish*.cpp).
    /** The engine runs and plays the pattern; changes go to the engine's flag. */
    bool isPatternMode();
    /** The clip playback follows: the piano roll's clip, else the first clip; null when none. */
    morvellan::ClipData* resolvePlayClip() const;
    /** The clips that played their own sample in the last publication (clip ids). */
    const QSet<int>& songSamplerClips();
    void syncPatternInstruments();
    // Instruments of tracks and the clips that follow them (MainWindow_ClipInstruments.cpp).
    /** The track's instrument while the engine runs and the instance exists, else 0. */
    std::int32_t liveTrackInstrument(int track) const;
    /** The instrument a pattern clip that follows its track plays through it, else 0. */
    std::int32_t findClipInstrument(const morvellan::ClipData& clip) const;
    /** Under the linear and simple workflows: a newly placed pattern clip follows its track
        unless its notes are layered; an empty track may take the clip's own instrument. */
    void matchClipInstrument(morvellan::ClipData* clip);
    /** A state being saved: the clips that follow their track, their notes and their patterns play the
        track's instrument (a pattern two instruments play keeps its own). */
    static void bindPatternInstrumentsInState(morvellan::ProjectState& state);
    /** The remembered track when it takes clips, else the first one in display order that does; -1. */
    int trackChainTrack() const;
    int chainTrack = -1;
    /** Loads the plug-in as the track's instrument. */
    void loadTrackInstrument(int track, const QString& path, const QString& uid);
    /** The track's notes in the piano roll: its selected, shown or first pattern clip, else a new one. */
    void openTrackNotes(int track);
    // Linked clips (MainWindow_LinkedClips.cpp).
    /** The clips that share their pattern with another clip. */
    int countSharedClips() const;
    /** Redo and undo of "New Pattern for the Copy". */
    void reinstateForkedPattern(patternclips::ForkedPattern& record);
    void withdrawForkedPattern(patternclips::ForkedPattern& record);
    // Recording into a track's pattern clip (MainWindow_RecordTrack.cpp).
    /** The pattern clip a MIDI take goes into on the armed, shown or asked track; null when none. */
    morvellan::ClipData* promptForRecordTrack();
    /** Lengthens the clip being recorded in whole bars ahead of the playhead. */
    void growRecordingClip();
    /** "Make Clip": an empty pattern clip on the track at the bar of `seconds`; null when none. */
    morvellan::ClipData* makeClipAt(int track, double seconds);
    void nameClipAfterTrack(morvellan::ClipData* clip);
    /** The clip newClipAtPlayhead made goes again when it stayed empty. */
    void dropUnusedNewClip();
    /** The clip's step count becomes its pattern's locked length. */
    void lockPatternLength(const morvellan::ClipData* clip);
    // "Apply MIDI FX to Notes" (MainWindow_MidiFxCommands.cpp).
    void applyMidiFxToNotes();
    bool rollHasActiveMidiFx() const;
    /** The instrument whose chain plays the roll's clip; 0 when none. */
    std::int32_t rollMidiFxInstrument() const;
    /** An instrument's chain as an undo step; nothing when it is the stored one. */
    void recordMidiFxChain(std::int32_t id, const midifx::Chain& chain, const QString& text);
    void installMidiFxCommands();
    // The MIDI effects panel's hooks, the articulation maps and their set-up (MainWindow_NoteTools.cpp).
    void installNoteTools();
    midifxui::Hooks midiFxPanelHooks(std::int32_t id);
    /** An instrument's new chain as one undo step (equal non-zero keys merge); nothing when unchanged. */
    void commitMidiFxChain(std::int32_t id, const midifx::Chain& chain, const QString& text, std::uint64_t mergeKey);
    /** The mixer's MIDI effects panel shows its bound chain again. */
    void refreshMidiFxPanel();
    /** The instance an id stands for (the link table's target for that source), else the id. */
    std::int32_t linkedPluginId(std::int32_t id) const;
    artic::Map articulationMapOf(std::int32_t resolvedId) const;
    /** Stores or (for a map without articulations) removes a map without undo. */
    void applyArticulationMap(std::int32_t id, const artic::Map& map);
    /** The undoable change: the step is pushed before the map changes; nothing when equal. */
    void changeArticulationMap(std::int32_t id, const artic::Map& map, const QString& text);
    void openArticulationSetup();
    /** The roll's articulation for new notes when it edits this instrument, else 0. */
    int liveArticulationFor(std::int32_t id) const;
    QHash<QString, std::pair<std::int32_t, std::int32_t>> instanceLinks; // key -> (target, source)
    std::function<int(articui::Dialog&)> runArticulationDialog;        // seam: null runs exec()
    std::function<bool(std::int32_t)> instrumentAlive; // tests replace the engine's instance check
    /** "Import MIDI File": a file into the first empty pattern, else a new one. */
    void runMidiImport();
    std::function<QString(const QString& folder)> midiFileChooser; // seam: the chosen file (empty: cancelled)
    void reconcilePatternFxTwins();
    std::int32_t patternFxTwinFor(const morvellan::ClipData& clip, std::int32_t id) const;
    void placeInstrumentStrips(const std::map<std::int32_t, int>& firstChannels);
    void checkBendRanges(const std::map<std::int32_t, double>& excursions);
    /** The first track with an empty channel and no clips; appends one when asked and none is free; else -1. */
    int firstFreeTrack(bool append);
    bool renderingPattern = false;                  // a pattern is being rendered to audio
    /** Step lanes of the timeline's clips and the library on the channel go back to their clip's channel. */
    bool unrouteStepLanes(int channel);
    PluginController* pluginController() override;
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
    const QMap<std::int32_t, std::int32_t>* pluginIdTable() const override { return pluginIdMap.get(); }
    QHash<std::int32_t, morvellan::PluginState> missingPlugins;   // placeholder id to the record
    std::int32_t placeholderCounter = 1900000000;
    QList<NotLoadedPlugin> notLoadedPlugins;
    bool restoringPlugin = false;
    QStringList harnessNotes;                       // headless harness lines instead of dialogs
    QStringList loadNotes;                          // for the import report
    bool renderProgressMode = false;                // runs as a render child process
    qint64 restoreCounter = 0;
    morvellan::PatternTable patterns;
    // The pattern library's order, counters and edits over `patterns` (MainWindow_Edits.cpp).
    morvellan::PatternLibrary patternBook{patterns};
    std::unique_ptr<PatternLibraryHost> patternHost;
    PatternLibraryHost* patternLibraryHost();
    QString createPattern(const QColor& colour, const QString& afterId);
    QString createAndRecordPattern() override;
    void recordPatternCreation(const QString& id, const QString& text);
    void restorePattern(const morvellan::PatternLibraryEntry& entry);
    void movePattern(const QString& id, int index);
    void setPatternOrder(const QStringList& order);
    bool deletePatternIfUnused(const QString& id);
    void deletePattern(const QString& id);
    void confirmDeletePattern(const QString& id, const QString& name, int placements);
    std::function<bool(const QString& title, const QString& text)> askDeletePattern; // tests answer it
    QString patternDisplayName(const QString& id) const;
    QList<int> clipIdsUsingPattern(const QString& id) const;
    int songMetreNumerator = 4;
    int songMetreDenominator = 4;
    int metreNumerator() const override { return songMetreNumerator; }
    int metreDenominator() const override { return songMetreDenominator; }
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
    // MIDI takes into a pattern clip (MainWindow_RecordMidi.cpp).
    miditake::State midiTake;
    void beginMidiRecording();
    morvellan::ClipData* promptForRecordPattern(const QString& title);
    morvellan::ClipData* recordPlacementAtPlayhead(morvellan::ClipData* clip);
    double recordPlayheadSeconds();
    morvellan::ClipData* ensureRecordTarget();
    void captureMidiTakeBaseline();
    void beginMidiTake();
    bool startArmedMidiTakeIfAny();
    void recordMidiNote(int note, int velocity);
    void finishRecordedMidiNote(int note);
    void finishAllRecordedMidiNotes();
    void growHeldRecordedNotes();
    int extendPatternWhileRecording();
    double recordingLatencySeconds(double eventAge, bool addAge);
    void disarmPadRecording(const QString& message);
    /** Ends a running MIDI take: held notes end, a grown pattern is cut back. */
    void endMidiTake();
    /** Puts the pattern back as the take found it. */
    void restoreMidiTakeBaseline();
    /** The seam of the pattern choice: the names, the current one; the chosen index, -1 for Cancel. */
    std::function<int(const QString& title, const QStringList& names, int current)> askRecordPattern;
    // Pad takes (MainWindow_RecordPads.cpp).
    padtake::State padTake;
    /** The pad sampler's record button: on asks for the mode and starts, off ends the take (and bounces). */
    void onPadRecordArmChanged(bool on);
    void recordPadHit(int note, int velocity);
    double padHitSeconds(double eventAge);
    void bouncePadTake();

    // Seams the tests replace: the crash guard's question, the restore clock
    // (monotonic ms), the scheduling of restore steps, the project loads and
    // the time since the last user input (-1 when the system does not say).
    std::function<int(const CrashGuard::Suspect&, const QString&, bool)> crashGuardAsker;
    // The crash guard's host (MainWindow_PluginRestore.cpp).
    bool crashGuardUnattended() const override;
    int crashGuardAnswer(const CrashGuard::Suspect& suspect, const QString& displayName, bool offerIsolate) override;
    QSet<QString>& crashGuardLeftOutKeys() override;
    void noteCrashGuardOutcome(const QString& message) override;
    std::function<qint64()> restoreClock;
    std::function<void(int delayMs, qint64 jobId)> scheduleRestoreStep;
    std::function<int(const morvellan::PluginState&, QList<int>*)> projectPluginLoader;
    std::function<void(QList<morvellan::PluginState>&)> livePluginCapture; // tests: the live instances' records
    std::function<qint64()> inputIdleMs;

    // Plug-ins that did not load or stay silent, located plug-ins, effect chains
    // beside audio files and the views' plug-in signals (MainWindow_PluginReport.cpp).

    /** Why the stock Sampler did not load: status text, toast and a warning box. */
    void reportSamplerLoadFailure();
    /** Loads an instrument file or a sample onto the track through the stock Sampler. */
    void createSamplerFromFile(int track, const QString& path);

    // Plug-in files, catalogue notices, pattern instruments and the quick chop
    // (MainWindow_PluginFiles*.cpp).

    /** Installs the dropped plug-in files into the per-user folders, then rescans and reports. */
    void addDroppedPlugins(const QStringList& paths);
    /** The end of a drop: CLAP scans, the catalogue rescan and the toast (extra appended). */
    void finishPluginDrop(const QString& extra);
    // The plug-in spotlight and the command palette (MainWindow_Spotlight.cpp).

    /** What the spotlight offers and what becomes of the pick; onPick set = picker mode. */
    struct SpotlightRequest {
        int track = -1;      // >= 0: the chosen destination from the start
        int kind = 0;        // 0 every plug-in, 1 effects only, 2 instruments only
        QString destinationLabel;
        QColor destinationColor;
        std::function<void(const PluginDescriptor&)> onPick;
        QString query;
    };
    /** Queues the opening; nothing while a spotlight is alive or without a plug-in controller. */
    void showPluginSpotlight(SpotlightRequest request);
    void showPluginSpotlight();
    /** The spotlight's rescan: counts, rescans, reports, rebuilds an open spotlight's entries. */
    void finishSpotlightRescan();
    /** Tracks that clips, special lanes or plug-in routing already use. */
    QSet<int> occupiedTracks() const;
    /** "A new track" (-2), the track's name or "Track %1", "Global Plugins" (other negatives). */
    QString destinationName(int destination) const;
    /** Selected track header rows in timeline order. */
    QList<int> selectedTrackIdsInOrder() const;
    /** The engine's live plug-in instance ids. */
    QList<int> livePluginInstances() const;
    /** Opens the command palette modally and runs the chosen action after it is gone. */
    void showCommandPalette();
    QPointer<QWidget> spotlightOverlay;
    int lastSpotlightKind = 0;
    bool spotlightRescanRunning = false;
    bool paletteOpen = false;
    /** The command palette while it is open (tests answer it). */
    std::function<void(QDialog*)> paletteShown;
    /** The controller learnt plug-in kinds: pending bindings and the plug-in lists. */
    void refreshAfterPluginTypesChange();
    void notePluginIsolationChanged(const QString& path, bool separate);
    /** Lets a newly loaded instrument take the notes of the pattern being edited. */
    void bindNotesToNewInstrument(std::int32_t id, const QString& path);
    /** The stock Sampler for the clip editor's quick chop; its id, or 0. */
    std::int32_t openQuickChopSampler(const QString& path, QWidget* parent, double startSeconds, double endSeconds,
                                      QPointer<QWidget>* editorOut = nullptr);
    /** The instrument picked for "This Pattern": onto the followed track, else loaded and selected. */
    void onPatternInstrumentChosen(const PluginDescriptor& descriptor);
    /** The instance's state record under its display name; false without a controller or instance. */
    bool capturePluginState(std::int32_t id, morvellan::PluginState& out);
    QStringList droppedPluginsAdded;                // lines of the drop being handled
    QStringList droppedClapFolders;
    QMap<std::int32_t, QString> pendingInstrumentBindings;
    // Seams the tests replace: the CLAP folder scan, the Sampler's state in the
    // engine, the quick chop's editor and the instrument kind of an instance.
    std::function<void(const QString& folder)> clapFolderScan;
    std::function<QByteArray(std::int32_t)> samplerStateReader;
    std::function<bool(std::int32_t, const QByteArray&)> samplerStateWriter;
    std::function<QWidget*(std::int32_t, QWidget*)> samplerEditorCreator;
    std::function<int(std::int32_t, const QString&)> instrumentKindProbe;
    /** The live project as a state: the applied one, each record under its live or placeholder id. */
    morvellan::ProjectState buildProjectState() const;
    /** Gives every pattern clip without a pattern id a fresh "pattern_%1". */
    void ensurePatternIds();
    /** Stops the transport. */
    void pause();
    /** Remembers the located files and reloads the project's placeholders from them. */
    void applyPluginRelocations(const QList<missingplugins::Relocation>& relocations);
    /** Removes the live instances of the project and their mixer places before it is applied again. */
    void releaseProjectPlugins();
    /** The controller's report of effects that let no sound through: a toast and a box. */
    void onPluginsSwallowAudio(const QList<std::int32_t>& ids);
    /** The no-sound box's answer: empties the reported ids and bypasses the ids given. */
    void bypassSilentPlugins(const QList<std::int32_t>& ids);
    /** Rebuilds the effect chain saved beside the audio file on the strip; the number rebuilt. */
    int restoreEffectChainSidecar(const QString& audioPath, int stripIndex);
    void onPluginRescanRequested();
    void onPluginEditorRequested(std::int32_t id);
    void onTrackHeaderPluginDropped(int track, const QString& path);
    /** ".mvinst" (any case) loads the instrument file; anything else goes to the plug-in loader. */
    void onTimelinePluginDropped(int track, const QString& path);
    /** Wires the views' plug-in signals to the handlers above; null views are skipped. */
    void connectPluginSignals(MixerView* mixer, TimelineView* view, TrackHeaderWidget* header, SettingsDialog* settings);
    /** Hides the visible plug-in windows the panel covers; they come back when it is destroyed. */
    void hidePluginWindowsUnder(QWidget* panel);

    QList<std::int32_t> silentPluginIds;            // reported as silent, until the user answers
    QPointer<QMessageBox> noSoundBox;
    QPointer<missingplugins::Dialog> missingPluginsDialog;
    // Seams the tests replace: the engine's plug-in names, the sidecar's plug-in
    // creation, the Sampler's creation and the showing of a modal box.
    std::function<QList<QPair<std::int32_t, QString>>()> enginePluginNames;
    std::function<int(const QJsonObject&)> sidecarPluginCreator;
    std::function<int(int track, const QString& path)> samplerCreator;
    std::function<void(QMessageBox*)> modalBoxShown;

    // Window utilities (MainWindow_Utilities.cpp).

    /** The insert slots of the channel's mixer strip; empty without a mixer or for a negative index. */
    QList<std::int32_t> stripInsertsAt(int channel) const;
    /** Renames the track's header and plug-in windows with the trimmed name and marks the project
        changed; nothing for a negative index or a blank name. */
    void renameTrack(int index, const QString& name);
    /** Adds the file to the asset bin, or a forced second row of it; true when a row was added. */
    bool addAssetFile(const QString& path, bool force);
    /** Adds the file to the asset bin unless it is there already. */
    bool addAssetFileOnce(const QString& path) override;
    /** The largest bottom edge of the group's rows in the asset list's viewport; -1 when none shows. */
    int assetGroupBottom(const QString& group) const;
    QPointer<AssetBinList> assetList;
    AssetBinList* assetBinList() const override;

    // The small views of the project's history (history/MainWindow_History.cpp).
    /** Binds the history popup, the undo step notes and the info strip at the sidebar's top. */
    void setupHistoryViews(QWidget* sidebar);
    /** The "Project History" window: made once, then shown (centred on "now") and hidden. */
    void toggleHistory();
    /** The "Changes" window, made once; every opening compares again. */
    void toggleProjectDiff();
    void refreshProjectDiff();
    /** Moves the playhead to a change's place in the song, when it has one. */
    void jumpToChange(const projectdiff::Change& change);
    void showRecentVersionsMenu(const QRect& anchor);
    historypopup::Model buildHistoryModel() const;
    /** The blackbox lines of a move of the undo stack to `index`, then the status line. */
    void noteUndoStep(int index);
    void refreshThumbnail();
    void refreshInfoStripStatus();
    QPointer<DawToolWindow> historyWindow;
    QPointer<HistoryPanel> historyPanel;
    QPointer<DawToolWindow> projectDiffWindow;
    QPointer<projectdiff::ProjectDiffPanel> projectDiffPanel;
    QPointer<projectinfo::Strip> infoStrip;
    UndoStepNotes undoStepNotes;
    std::function<QDateTime()> historyClock;    // seam: "now" of the age texts
    QString infoStripPath;                      // the path and save count the version count was read for
    std::uint64_t infoStripSaves = ~std::uint64_t(0);
    QDateTime infoStripFileTime;
    int infoStripVersions = 0;
    // The user library's side of the window: linked pattern sync, saved items,
    // favourite folders, pitch-mode import (MainWindow_Library.cpp).
    /** Pattern clips of the clip's instrument group whose pattern is empty take its instrument or sample. */
    void shareGroupSound(const morvellan::ClipData& clip);
    bool sharingGroupSound = false;
    /** Pins an existing folder to the file tree; false when it is not a folder or pinned already (case aside). */
    bool addFavoriteFolder(const QString& path);
    /** Unpins every entry equal to the path and writes the list back. */
    void removeFavoriteFolder(const QString& path);
    /** The file tree's roots from the favourites. */
    void refreshFavoriteRoots();
    /** "Import Audio (Separate Options)": each chosen file placed at the playhead as a piano-roll clip. */
    void importAudioForPitchMode();
    /** The reference object of a plug-in instance ("path", "name", "stockUid", "clapPluginId", "state"). */
    QJsonObject describePlugin(std::int32_t id) const;
    /** A pattern document at the path: with its instrument, inserts and automation unless notes only. */
    bool savePatternToLibrary(const QString& patternId, const QString& path, bool notesOnly);
    /** What the edited clip of the file plays as a WAV file, its channel's effects beside it (".mvfx"). */
    bool saveAudioToLibrary(const QString& sourcePath, const QString& path);
    /** Asks a name and saves one automation clip as a curve document. */
    void saveCurveToLibrary(int laneId, int clipIndex);
    std::function<bool(QString& name)> askCurveName; // seam: the "Save Curve to Library" sheet
    // What a linked pattern sync reaches besides the clips (MainWindow_PatternSync.cpp).
    std::array<std::uint64_t, 2> editRevisions {}; // raised by every sync; views and caches compare them
    bool updateGuard = false;                      // while set, a sync leaves the step sequencer alone
    /** Placements of the clip's pattern muted until it had a sound play again once it has one. */
    void unmuteSoundedPlacements(const morvellan::ClipData& clip);
    /** The content hash kept for one pattern id, or for every pattern with an empty id. */
    void updatePatternHashes(const QString& patternId);
    QHash<QString, QString> patternHashes;
    /** The pattern's definition clip off the arrangement (track -1), made from its table entry; null for an unknown id. */
    morvellan::ClipData* detachedPatternClip(const QString& patternId);
    QList<morvellan::ClipData*> detachedPatternClipList() const;
    QHash<QString, std::shared_ptr<morvellan::ClipData>> detachedPatternClips;
    /** Renames a pattern and the clips (and definition clip) that still carry its old name. */
    void renamePattern(const QString& patternId, const QString& name);
    // Track colours from the headers and the pattern bin's rename (MainWindow_TrackColours.cpp).
    /** A valid, different colour for a track: stored and shown by the headers, lists, timeline,
        lane stripes and mixer; the project changes. Not an undo step. */
    void setTrackColor(int track, const QColor& colour);
    /** Changes whenever a track's colour does (keys the song map's picture). */
    quint64 trackColourRevision() const;
    /** The "Rename Pattern" sheet; accepted, the rename as one undo step (TrackColourUndo.h). */
    void promptRenamePattern(const QString& patternId, const QString& currentName);
    // Library items applied to the project (MainWindow_LibraryPresets.cpp).
    /** A saved automation lane document onto the current track row, as one undo step. */
    void applyLanePreset(const QString& path);
    /** A pattern document (its instrument, inserts and lanes) or a MIDI file as a new pattern, as one
        undo step; the new pattern's id, empty when nothing was made. */
    QString applyTrackPreset(const QString& path, const QString& name);
    /** A plug-in entry of a saved document loaded with its state; the id, 0 or below when none loaded. */
    int loadSavedPlugin(const QJsonObject& entry);
    void reportPresetRouting(const QString& name, int strip, int effectCount, bool hasEffects);
    // The centre: pages, panel toggles and the layout report (MainWindow_Centre.cpp).
public slots:
    void toggleBrowser();
    void togglePlugins();
    void openCustomizeArea();
    void togglePianoRoll();
    void leavePianoRollWorkspace();
    void toggleTimeline();
    void toggleStepSequencer();
    void openClipLauncher();
    bool clipLauncherShowing() const;
    /** Moves keyboard focus to the timeline when the pane holds it. */
    void takeFocusOutOf(QWidget* pane);
    int markVersionsWidth() const { return 622; }
    // Mixer placement (MainWindow_Mixer.cpp).
    void toggleMixer();
    void openMixer(int viewState);
    void closeMixer();
    void toggleMixerState();
    void applyMixerLayout();
    void applyMixerLayoutNow();
    void syncPageMixer();
    // Timeline scrolling (MainWindow_Scroll.cpp).
    void onTimelineScrollbarChanged(int value);
    void onTimelineZoomChanged(int percent);
    void syncTrackHScrollFromTimeline(int) {}
    void syncTimelineHScrollFromTrack(int) {}
    // Going back to a kept version, a received copy or the last save (MainWindow_Restore.cpp).
    /** Keeps the project as it is now as a version, then makes the entry's state the live project. */
    void restoreProjectVersion(const projectversions::Entry& entry, bool ask);
    /** Goes back to the project file as last saved, through restoreProjectVersion. */
    void revertToLastSave(bool ask);
    // Project Versions and comparing a version by ear (MainWindow_Versions.cpp).
    /** Opens the versions overlay, or lets it fly back to the project while it shows. */
    void toggleProjectVersions();
    /** A popup's see-all request: on the next turn, opens the overlay unless it already shows. */
    void requestProjectVersions();
    /** Renders the project now and the version in the background and compares them in the overlay. */
    void compareVersionByEar(const projectversions::Entry& entry);
    /** Makes the version the base the changes are counted from and says what changed since. */
    void showChangesSinceVersion(const projectversions::Entry& entry);
private slots:
    void syncTrackScrollFromTimeline(int value);
    void syncTimelineScrollFromTrack(int value);
    void resyncVerticalScroll();
signals:
    void homeRequested();
    void transportModeChanged(const QString& mode);
    void metronomeToggled(bool enabled);
public:
    static constexpr const char* kClipLauncherPageId = "com.morvellan.clip-launcher.launcher";
    /** The song workspace: timeline page, transport mode "song". */
    void showSongWorkspace() override;
    /** The workspace-splitter pane with the object name ("browser": the right sidebar); null when none. */
    QWidget* paneIndexInSplitter(const QString& name) const;
    /** Gives the pane the width; the partner takes the difference but keeps at least 200. */
    void setPaneWidth(QSplitter* splitter, QWidget* pane, QWidget* partner, int width);
    void detachExtendBar();
    /** The piano-roll workspace for the active pattern clip (the page in front is remembered). */
    void showPianoRollWorkspace(bool fromPage = true);
    /** Writes the layout report to `path` + ".txt", the window's picture to `path`, then quits. */
    bool writeLayoutReport(const QString& path, bool quit = true);
    /** The extension page with the id in front; false when no such page is registered. */
    bool openExtensionPage(const QString& id);
    /** Registered extension pages by id, and whether each asked for the mixer. */
    struct ExtensionPage {
        QPointer<QWidget> widget;
        bool wantsMixer = false;
    };
    QHash<QString, ExtensionPage> extensionPages;
    /** Adds an extension page to the centre stack (the extension host calls it). */
    void addExtensionPage(const QString& id, QWidget* page, bool wantsMixer);
    void setTransportMode(const QString& mode);
    // Play, pause, restart and the song/pattern switch (MainWindow_TransportPlay.cpp).
    void play();
    void restartPlayback();
    void toggleSpacebarPlayback();
    void toggleUiButtonPlayback();
    void toggleTransportMode();
    /** Starts the followed pattern looping. */
    void startPlayback();
    /** Stops pattern or song playback and releases the followed notes. */
    void stopEnginePlayback();
    void releaseFollowedNotes();
    /** True, with the centre notice, while the project's plug-ins are still loading. */
    bool refuseWhilePluginsLoad();
    /** Gives the song sampler a silent sample once the engine may be used. */
    void warmUpEngine();
    /** The pattern's start offset in seconds from the pattern play-from step. */
    double patternStartOffset(const morvellan::ClipData* clip) const;
    /** Sets the status text and the status label. */
    void setTransportStatus(const QString& text);
    transportcalls::Calls transportCalls = transportcalls::engineCalls();
    bool engineReady = false;                       // set at the end of construction
    bool patternModeOn = false;
    bool patternPlaying = false;
    int patternStepShown = -1;
    double patternPlayFromSteps = 0.0;
    double songPlayFromSeconds = 0.0;
    /** Where playback starts (the ruler sets it); an armed space-bar return goes there too. */
    void setPlayStartSeconds(double seconds);
    /** A project that comes in starts at the song's start: play start, playhead and engine at 0. */
    void resetSongPosition();
    bool userStopped = false;
    bool returnPending = false;
    double stopAtSeconds = 0.0;
    double returnToSeconds = 0.0;
    double resumeMarkSeconds = -1.0;
    QElapsedTimer stopClock;
    bool songPlaying = false;
    QSet<int> followedNotes;                        // instrument id * 256 + pitch; below 256 the song sampler
    QSet<int> followedNoteKeys;
    int followedInstrument = 0;
    int pluginLoadRefusals = 0;
    bool pianoRollNoteEditing = false;              // a note drag in the roll's grid has not ended
    bool padRecording = false;
    bool playPatternFlag = false;                   // the pattern-mode answer at the last play
    // The count-in before recording (MainWindow_CountIn.cpp).
    /** Counts "record/countInBars" bars up to the next bar line, then runs the action. */
    void startCountInThen(std::function<void()> beginCapture);
    void cancelCountIn();
    int countInBarsLeft = 0;
    bool countInForcedClick = false;
    QTimer* countInTimer = nullptr;
    std::function<void()> countInAction;
    std::function<void(bool)> setCountInClick;      // seam: the engine's metronome switch
    // Audio takes: the record button, loop and punch passes, landing and placing takes,
    // following the audio devices (MainWindow_Record*.cpp).
    QPointer<RecorderController> recorder;
    RecordFlowState recordFlow;
    void wireRecorder();
    void onRecordButtonClicked();
    QList<int> armedAudioTracks();
    void startAudioRecordingOnTrack(int track);
    void engageAudioCapture(int paDeviceIndex, int track);
    bool startTakeCapture(int paDeviceIndex, const QList<int>& rows, double startSeconds);
    void stopRecordingKeepTake();
    void stopRecordingDiscardTake();
    void disarmAfterTake(const QList<int>& owners);
    bool isRecordingAnything() const;
    int chooseRecordInputDevice();
    /** Playback stopping ends a take; the device checks (from the UI update). */
    void tickRecording();
    void beginLoopRecording(int paDeviceIndex, int track);
    bool openNextTakePass();
    void cancelLoopRecording();
    QSet<int> sessionTakeLanes() const;
    /** A free take lane of the owner (an empty one not excluded, else a new row); -1 when none. */
    int takeLaneFor(int owner, const QSet<int>& excluded);
    void beginPunchWatch(int paDeviceIndex, int track);
    void cancelPunchWatch();
    void applyPunchReplace(int track);
    void onRecordedClipReady(const RecordedClipInfo& clip);
    void collectTakeFile(const RecordedClipInfo& clip);
    void landReadyTakeGroups();
    RecordedClipInfo nameTakeFile(const RecordedClipInfo& clip);
    /** Has the window's loader decode a take off the GUI thread; what waits for it is placed on its answer. */
    void ensureTakeAudioLoaded(const QString& path);
    morvellan::ClipData* placeAudioClip(const QString& path, int row, double startSeconds, bool relayout,
                                        bool pianoRoll, double sourceOffsetSeconds);
    QString createAssetGroup(const QString& name, const QStringList& paths);
    void runRecordOptionsMenu(const QPoint& globalPosition);
    void checkSystemAudioDeviceChange();
    void reconnectPreferredAudioDevice();
    bool switchAudioOutput(const QString& name, bool followDefault);
    QString describeOverload();
    QPointer<QWidget> devicePrompt;
    // Seams the tests replace: the discard question (true = Yes), the input devices, the
    // menu run, the device layer's output label and the default-device change.
    std::function<bool()> askDiscardTake;
    std::function<int(RecordChoiceDialog&)> runRecordChoice;   // the dialog's kind: 0 none, 1 audio, 2 MIDI
    std::function<std::vector<audiodev::TakeInputDevice>()> listRecordInputDevices;
    std::function<QAction*(QMenu*, const QPoint&)> runRecordMenu;
    std::function<QString()> outputDeviceLabelNow;
    std::function<QString()> takeDefaultOutputChange;
    std::function<std::uint32_t()> loopWrapCount;               // the engine's loop wraps so far
    // Take lanes in the header list, overload statistics, takes decoded by the loader and strip renders
    // (MainWindow_TakeLanes.cpp, MainWindow_RecordDevices.cpp, MainWindow_RecordLanding.cpp, MainWindow_RenderStrips.cpp).
    /** Gives take lanes that carry a default name "%1 - Take %2" (owner's name, place among its lanes). */
    void nameTakeLaneHeaders();
    /** Selects a track's header as a click with Ctrl (toggle) or Shift (a range from the anchor) would. */
    void selectTrackRow(int track, Qt::KeyboardModifiers modifiers);
    /** Gives every header its list row's selection state. */
    void syncHeaderSelection();
    int headerShiftAnchor = -1;                                  // list row of the Shift range, -1 none
    /** Folds the callback's overrun records into the overload statistics. */
    void gatherOverloadStats();
    /** The track a plug-in plays on, -1 for none or the master. */
    int overloadTrackOf(std::int32_t id) const;
    std::function<int(engine::OverrunRecord*, int)> takeOverruns; // seam: the engine's overrun records
    /** The loader's answer for a take file: placed, or noted as failed; then groups land. */
    void takeAudioArrived(const QString& path);
    /** Places what waits for a decoded take (a punch take with its cut, one step) and lands ready groups. */
    void placeWaitingTakes(const QString& cleanPath);
    /** Renders one strip before its fader over the song; its own fader-side lanes and every solo or
        project-wide lane stay out. A song that ends at 0 gives a failed result with empty texts. */
    patternbounce::Result renderStripPreFader(int track, const QString& title, const QString& dialogTitle,
                                              const QString& outputPath, bool keepOtherSends);
    /** Renders several strips before their faders in one pass; solo and project-wide lanes stay out. */
    patternbounce::CaptureResult renderStripsPreFaderTogether(const QList<int>& tracks, const QStringList& stemNames,
                                                              const QString& dialogTitle);
    patternbounce::StripRenderer stripRenderer;                  // seam: the renderer (null: refused)
    // Live MIDI input (MainWindow_LiveMidi.cpp, MainWindow_LiveSamples.cpp, MainWindow_TypingKeyboard.cpp).
    /** Routes at most 512 messages of the input ring (the rest wait for the next tick). */
    void drainMidiInput();
    void routeMidiMessage(int status, int channel, int data1, int data2, bool fromComputerKeyboard);
    void auditionLiveMidiNote(int note, int velocity);
    void releaseLiveMidiNote(int note);
    void releaseAllLiveMidiNotes();
    morvellan::ClipData* liveMidiTarget() const;
    std::int32_t liveMidiPluginId();
    /** The lowest armed track's instrument (0 when none has one). */
    std::int32_t armedTrackInstrument();
    /** The instrument new pattern clips take: the selected track's, else the first track's (0 when none). */
    std::int32_t newPatternInstrumentId();
    std::int32_t foregroundEditorPluginId() const;
    bool padsOwnKeyboard() const;
    bool keyboardSampleOwnsKeyboard();
    void updateMidiDestination();
    void applyMidiVelocitySettings();
    void playLiveKey(int key, int velocity);
    void releaseLiveKey(int key);
    /** The key after the instrument's MIDI effects (never lengthened, arpeggiated or repeated). */
    QList<std::pair<int, int>> liveKeyThroughMidiFx(std::int32_t pluginId, int note, int velocity);
    void sendLiveArticulationSwitch(std::int32_t pluginId);
    void releaseLiveArticulationSwitch(std::int32_t pluginId);
    void handleLiveController(int status, int data1, int data2);
    /** Sets a known plug-in's own bend range (at most its largest) through one undo step; false when it cannot. */
    bool setPluginBendRange(std::int32_t pluginId, int semitones, const QString& message) override;
    bool useSongSamplerSample(const QString& path) override;
    void setSongSamplerSampleFromFile(const AudioFile& file);
    bool sequencerHoldsNote(const morvellan::ClipData* clip, int note);
    void playSongSamplerNote(const morvellan::ClipData* target, int note, int velocity, double intoSeconds);
    void armKeyboardPitchSample(const QString& path);
    void disarmKeyboardPitchSample();
    void releaseKeyboardFromSample() override;
    void previewNote(const morvellan::ClipData* clip, int note, int velocity);
    void setPreviewKey(int note, std::int32_t instrument, int velocity);
    void stopAuditionNotes();
    static bool textEntryHasFocus();
    bool handleTypingKeyboard(QKeyEvent* event);
    void setTypingKeyboardEnabled(bool on, bool announce);
    void releaseTypingKeyboardNotes();
    void maybeHintTypingKeyboard();
    /** The note attributes dialog's audition: the song sampler with the clip's sample (else the asset
        bin's) from `intoSeconds` of it; a sample that is not loaded yet is asked for and not played. */
    void previewEditedNote(const QString& clipSample, int pitch, int velocity, double intoSeconds);
    void stopEditedNotePreview(int pitch);
    /** Shows the piano roll in the bottom pane (the other editors' pages hidden) and offers the typing keyboard. */
    void showPianoRollPane();
    livemidi::State liveMidi;
    bool bottomPaneShowing() const;
    QString transportMode = QStringLiteral("song");
    QWidget* rightSidebar = nullptr;                // `RightSidebarPanel`, pane 3
    QTabWidget* sidebarTabs = nullptr;
    BrowserPanel* browserPanel = nullptr;
    QWidget* editingToolbar = nullptr;
    bool editingToolbarRollMode = false;
    QPointer<QWidget> clipLauncherPlaceholder;
    QPointer<QWidget> pageBeforePianoRoll;
    bool reopenRollInBottomPane = false;
    PianoRollView* pianoRollView = nullptr;
    // What the piano roll asks of the window (MainWindow_PianoRoll.cpp).
    QObject* hostObject() override { return this; }
    bool captureMidiWindowOpen() const override;
    bool captureHasNew() const override;
    void toggleCaptureMidi() override;
    /** Keeps one routed live message in the capture history. */
    void captureMidiEvent(int status, int data1, int data2, bool fromComputerKeyboard = false);
    double captureClockSeconds();
    /** The captured-MIDI list's rows, newest first. */
    std::vector<capturepanel::Row> capturedMidiRows();
    /** Writes the passage that started at `passageStart` into the open pattern or a new one, one undo step. */
    void writeCapturedPassage(double passageStart, bool newPattern);
    CaptureHistory captureHistory;
    QPointer<QWidget> captureWindow;
    capturepanel::Panel* capturePanel = nullptr;
    void showPluginEditor(std::int32_t pluginId) override;
    void loopPatternClip(morvellan::ClipData* clip) override;
    void openTrackChain(int trackIndex) override;
    void newClipAtPlayhead(int trackIndex) override;
    int patternStepCount(const morvellan::ClipData& clip) const override;
    int clipLengthSteps(const morvellan::ClipData& clip) const override;
    QList<std::pair<int, QString>> patternEffects(const morvellan::ClipData& clip) const override;
    /** After a pattern clip's notes or events changed: the library entry, the sequencer, the changed flag,
        the timeline and the roll's effects strip follow. */
    void finishPatternEdit(morvellan::ClipData* clip) override;
    /** Adds a range of steps to an effect of the pattern (length below 1: open to the end). */
    void addPatternFxRegion(morvellan::ClipData* clip, int pluginId, int startStep, int lengthSteps);
    void removePatternFxRegions(morvellan::ClipData* clip, int pluginId);
    /** Puts a catalogue effect on the pattern for a range of steps (length below 1: open), one undo step. */
    bool addEffectToPattern(morvellan::ClipData* clip, const PluginDescriptor& effect, int startStep,
                            int lengthSteps) override;
    void findPatternEffect(morvellan::ClipData* clip, int startStep, int lengthSteps) override;
    void switchRollToClip(void* clip) override;
    patrow::RowInfo patternPreview(const QString& patternId) const override;
    void openPatternById(const QString& patternId) override;
    QList<std::pair<int, QString>> noteTrackList() const;
    double patternStepSeconds() const override;
    void seekSongToStep(double step) override;
    // The roll's ruler moving the song (MainWindow_RollSeek.cpp).
    /** Whether a click on the roll's ruler moves the song rather than the pattern's own playhead. */
    bool rollRulerSeeksSong() const override;
    /** This clip when the song time falls inside it, else another placement of its pattern there; null when none. */
    morvellan::ClipData* patternClipAt(const morvellan::ClipData* clip, double seconds) const;
    /** The pattern's length in steps when the clip repeats a shorter pattern, else 0. */
    int patternRepeatLength(const morvellan::ClipData& clip) const;
    /** Seeks the song to pattern step x in the placement that plays the clip's pattern (in the repeat the
        playhead is in); the position inside the pattern goes to patternPosition. False when no placement. */
    bool seekToPatternPosition(const morvellan::ClipData* clip, double x, double* patternPosition) override;
    /** "bar.beat" (from 1.1) of a step counted from the clip's start in the song's metre; empty without a clip. */
    QString positionInClipText(const morvellan::ClipData* clip, double step) const override;
    void setPlayAt(double step, bool fromUser) override;
    // Editing patterns from the piano roll (MainWindow_PianoRollEdit.cpp).
    /** The pattern clip of that timeline id, else the first clip of the pattern id; null when none. */
    morvellan::ClipData* patternClip(int clipId, const QString& patternId) const override;
    /** Shows a pattern clip in the roll, which follows its track context. */
    void showClipInRoll(morvellan::ClipData* clip) override;
    /** In track context the roll shows the timeline's loop on its song axis. */
    void mirrorTimelineLoopIntoRoll();
    bool editorPageInFront() const;
    void markRollInFront() override;
    bool rollInFront = false;
    double stepSpanSeconds(double position, double count) const;
    /** Plays a step lane's sample once on the lane's channel (velocity 1..127). */
    void auditionStepLane(const morvellan::ClipData* clip, int laneIndex, int velocity) override;
    /** The engine's sample-slot trigger; tests replace it. */
    std::function<bool(int slot, int velocity, int channel, float gain)> triggerLaneSample;
    /** A live note while the engine runs (its answer), else the velocity. */
    int queueLiveNoteIfRunning(int pitch, int velocity);
    void usePatternSample(morvellan::ClipData* clip, const QString& path) override;
    void rememberPatternInstrument(const morvellan::ClipData* clip) override;
    QHash<QString, std::pair<std::int32_t, QString>> patternInstruments; // pattern id to (plug-in id, sample)
    /** The instrument plug-in a track plays, 0 for none; the mixer fills it (else pattern clips tell). */
    std::function<std::int32_t(int track)> trackInstrumentPluginId;
    void afterPatternEdit(bool suppress) override;
    void refreshPatternClip(morvellan::ClipData* clip) override;
    void stepLanesChanged(morvellan::ClipData* clip);
    /** Puts lanes into the clip of that id (else of that pattern) and follows up as after an edit. */
    void applyStepLanes(int clipId, const QString& patternId, const QList<morvellan::PatternStepLane>& lanes) override;
    void notifyRollNotesChanged(bool gestureActive) override;
    void onRollStepLanesChanged(morvellan::ClipData* clip) override;
    void refreshClipItem(morvellan::ClipData* clip) override;
    double clipSecondsForSteps(double seconds, double steps) const override;
    bool isClipOnTrack(const morvellan::ClipData* clip) const override;
    bool isClipLooped(const morvellan::ClipData* clip) const override;
    bool isPlacedClip(const morvellan::ClipData* clip) const;
    bool isPlayablePatternClip(const morvellan::ClipData* clip) const;
    /** The pattern clips of the clip's track, for the roll's track context. */
    bool trackContextFor(const morvellan::ClipData& clip, double& origin, double& end,
                         QList<ClipTabSource>& regions, QColor& colour) override;
    morvellan::ClipData* resizeClipToFit(morvellan::ClipData* clip, double songStep) override;
    /** Makes the clip's track play the instrument (its own copy when another track plays it); the id used, 0 for none. */
    std::int32_t pickPatternInstrument(morvellan::ClipData* clip, std::int32_t pluginId) override;
    /** Replaces the plug-in controller's copy of an instance for a role (tests); 0 when it cannot. */
    std::function<std::int32_t(std::int32_t pluginId, const QString& role)> clonePluginInstance;
    /** A new instance on no mixer channel with the plug-in's current state, in a role; its id, -1 when it
        cannot be captured (through clonePluginInstance when that is set). */
    std::int32_t clonePlugin(std::int32_t pluginId, const QString& role);
    QList<RollTrackChoice> rollTrackChoices() const override;
    bool buildClipTabs(morvellan::ClipData* clip, double& origin, double& end, QList<ClipTabSource>& tabs,
                       QColor& colour);
    // What the roll's header and instrument picker ask of the window (MainWindow_RollPicker.cpp).
    /** A ruler seek begins: the roll counts as used (once) and the editing toolbar follows. */
    void beginRulerSeek() override;
    /** A pattern clip that follows its track and plays an instrument, or no sample. */
    bool isSingleInstrumentClip(const morvellan::ClipData* clip) const override;
    /** An empty pattern's sound given by default rather than by the user's choice. */
    void rememberProvisionalSound(const morvellan::ClipData* clip) override;
    void forgetProvisionalSound(const QString& patternId) override;
    QHash<QString, std::pair<std::int32_t, QString>> provisionalSounds; // pattern id to (instrument, sample)
    /** The sample chosen last in the roll; another one takes the next choice number. */
    void noteChosenSample(const QString& path) override;
    /** A live instrument chosen in the roll becomes the last chosen, with the next choice number and the time. */
    void noteChosenInstrument(std::int32_t pluginId) override;
    /** New patterns' instrument: the one chosen last when chosen after the last sample and still loaded; else 0. */
    std::int32_t defaultInstrumentId() const;
    /** Opens the instrument finder for the roll's pattern; the pick plays it. */
    void findInstrumentForPattern() override;
    /** The project's audio files (the sound bin's) for the roll's instrument picker. */
    QStringList rollSampleFiles() const override;
    /** The roll's pattern column and chooser: the patterns in bin order, the roll's own current. */
    void refreshRollPatternChoosers();
    /** After a pick's load has begun: selects the new instrument in the roll once it is there, or says it failed. */
    void awaitPatternInstrument(const QString& name, const QSet<std::int32_t>& before, int placeholder);
    QString pickedSamplePath;            // the sample chosen last in the roll
    QString lastPickedSamplePath() const override { return pickedSamplePath; }
    int sampleRevisionCounter = 0;       // the choice sequence samples and instruments share
    int currentSampleRevision = 0;       // the last sample choice's number
    std::int32_t chosenInstrumentId = 0; // the instrument chosen last in the roll
    int chosenInstrumentRevision = 0;
    qint64 chosenInstrumentTimeMs = 0;
    int newRollClipId = 0;         // the clip made by newClipAtPlayhead, and the stack index then
    int newRollClipUndoIndex = -1;
    int rollTrackIndex = -1;
    int clipTabAnchorId = 0;
    QSet<int> clipTabJoined;

    // Mixer placement state.
    bool mixerShown = false;
    int mixerViewState = 0;                         // 0 docked, 1 page
    bool mixerOpenedForPage = false;
    bool applyingMixerLayout = false;
    bool pageSyncRequested = false;
    QPointer<QWidget> pageBeforeMixer;
    /** The sample list's files as (path, display name), for the mixer's input sources. */
    QList<QPair<QString, QString>> mixerInputSources() const;

    // The track-header column and the timeline column (MainWindow_Headers.cpp, MainWindow_Scroll.cpp).
    void setupTrackHeaderColumn();
    void setupTimeline();
    /** The right sidebar: the browser tab and the files tab. */
    void setupRightSidebar();
    /** Re-tints the header's buttons and the files tree's icons for the current theme (RightSidebarIcons.cpp). */
    void refreshFileTreeIcons();
    // The left sidebar: samples and patterns (LeftSidebarWindow.cpp).
    void setupLeftSidebar();
    void scheduleSidebarTabCounts();
    void updateSidebarTabCounts();
    /** Refills the pattern list from the library in bin order (text the name, UserRole the id). */
    void refreshPatternBin();
    void selectPatternInBin(const QString& id);
    /** The duration label and miniature waveform of a sample row; empty while the file is not loaded. */
    QString sampleDurationText(const QString& path);
    QVector<float> sampleWaveformPeaks(const QString& path);
    /** Arms the pattern for placing with the pencil and says so. */
    void armPatternForPlacement(const QString& id);
    leftsidebar::Pane* leftSidebar = nullptr;
    QString armedPatternId;
    // Seams: the loaded audio of a cleaned path (unset, the decoded files), a sample's
    // colour, whether a clip plays it, and the sample's quick editor.
    std::function<const AudioFile*(const QString& path)> loadedAudio;
    std::function<QColor(const QString& path)> sampleColour;
    std::function<bool(const QString& path)> sampleOnTimeline;
    std::function<void(const QString& path)> openSampleEditor;
    /** Makes, wires and returns a header for the track; the caller puts it into its row. */
    TrackHeaderWidget* makeTrackHeader(int trackIndex, const QString& name);
    /** Appends the track's header row to the list. */
    void addTrackHeaderRow(int trackIndex, const QString& name);
    void collapseLanesAnimated(int trackIndex, bool collapsed);
    void collapseFolderAnimated(int trackIndex, bool collapsed);
    /** Shows the drop mark for a header dragged from `from` over `to` (zone 2 "into"). */
    void updateHeaderDropMark(int from, int to, int zone);
    void clearHeaderDropMarks();
    void onTrackHeaderDropped(int source, int target, int zone);
    void groupTrackPair(int target, int dragged);
    void refreshTrackInstrumentBadges(bool force);
    /** The instrument badge: what plays the track, per the mixer's summary and the clip marks. */
    static QString instrumentBadgeText(const QString& mainInstrument, const QStringList& furtherInstruments, int marks);
    void updateAddTrackButton();
    QWidget* headerColumn = nullptr;
    QLabel* masterTitle = nullptr;
    QToolButton* globalLanesToggle = nullptr;
    QLabel* songTempoBand = nullptr;
    bool headerBadgesOn = false;
    std::uint64_t headerChangeCounter = 0;
    bool globalLanesCollapsed = false;
    struct BadgeCache {
        bool valid = false;
        qint64 clips = 0, mixer = 0;
        std::uint64_t instances = 0, headers = 0;
    } badgeCache;
    int badgeRefreshes = 0;                         // badge passes that computed
    /** Instrument names of a track for the badge: main first; tests and the mixer fill it. */
    std::function<QStringList(int track)> trackInstrumentNames;
    /** The names of a track's strip markers (own state, sent to). */
    std::function<std::pair<bool, bool>(int track)> stripMarkers;

    // Vertical coupling and the row height.
    void setTrackRowHeight(int height, bool keepPosition);
    /** The scene length from the timeline's scene end, at least 30 bars and 50 s. */
    void refreshZoomLimits() override;
    /** The timeline's horizontal bar is enabled only while the engine and the timeline are
        ready and it has a range; an empty range becomes (min, min + 1) at min, without signals. */
    void updateTimelineScrollBar();
    void updateHScrollEnabled() { updateTimelineScrollBar(); }
    /** The timeline's bars and viewport (the stand-in canvas scrolls in `timelineScroll`). */
    QScrollBar* timelineVerticalBar() const;
    QScrollBar* timelineHorizontalBar() const;
    QWidget* timelineViewport() const;
    /** The process-wide track row height. */
    static int sharedRowHeight();
    /** The timeline's row-height signal: every header row takes the height. */
    void onTrackHeightChanged(int height);
    bool scrollSyncActive = false;
    bool headersLead = false;
    double sceneLengthSeconds = 0.0;
    bool timelineReady = true;
    bool applyingProject = false;
    double songTempo = 120.0;
    TrackHeightBox* trackHeightBox = nullptr;
    QWidget* scrollExtendBar = nullptr;
    QWidget* ruler = nullptr;

    // Connections (MainWindow_Wiring.cpp).
    void setupConnections();
    /** The timeline's row, lane, marker and take signals to the window. */
    void connectTimelineSignals(TimelineView* view);
    bool markersChangedSinceUpdate = false;         // read by the periodic update
    // Extensions: events found by comparison, script actions and the project bridge
    // (MainWindow_ExtensionHooks.cpp, MainWindow_ScriptActions.cpp, MainWindowProjectBridge.cpp).
    void dispatchExtensionHooks();
    /** Once, on the first event-loop pass: live reload, the bridge, the active packages' scripts. */
    void startExtensionRuntime();
    void startLiveReload();
    /** A package's scripts did not start: "Extension failed: %1" as status and toast. */
    void reportExtensionFailure(const QString& packageId, const QString& message);
    /** A linked package reloaded: its skin, theme or layout again when in use, then the toast. */
    void handleLiveReload(const QString& packageId, bool ok, const QStringList& files);
    double patternPositionSteps = 0.0; // where pattern playback is, in sixteenth steps (setPlayAt)
    /** Note-offs for the notes script previews left sounding. */
    void releaseScriptNotes();
    bool extensionRuntimeStarted = false;
    QObject* liveReloadWatcher = nullptr; // a child of the window
    /** The fingerprint of the library pattern with that id; empty when there is none. */
    QString patternContentHashById(const QString& id) const;
    scripthooks::State extensionHookState;
    scriptactions::State scripting;
    void loadAutosaveSettings();
    /** One step of the smooth vertical scroll (a change listener on each tick). */
    void smoothScrollStep();
    bool autosaveEnabled = true;
    int autosaveIntervalSeconds = 120;
    QElapsedTimer autosaveClock;
    /** The header bar's signals that each run one action, with the action id. */
    struct HeaderBarAction {
        void (TopHeaderBar::*signal)();
        const char* actionId;
    };
    static const std::vector<HeaderBarAction>& headerBarActions();
    void connectHeaderBar();
    void connectMixer();
    void connectPianoRoll();
    /** The piano roll's loop to the timeline (song time) or the engine (pattern time). */
    void followPianoRollLoop();
    bool passingLoopToPianoRoll = false;            // guards the echo of the timeline's loop
    /** The engine's pattern-mode loop range in seconds; tests replace it. */
    std::function<void(double start, double end, bool enabled)> engineLoopRange;
    void setSongKey(int root, int mode);
    int songKeyRoot = 0;
    int songKeyMode = 0;
    /** The site the header bar's web-site entry opens. */
    QString websiteUrl = QStringLiteral("https://morvellan.org");
    std::function<void(const QUrl&)> openUrl;       // QDesktopServices by default; tests replace it

    // Handlers other windows and menus connect (MainWindow_Wiring.cpp).
    /** The nine "%1/%2" entries, the current one checked; picking one sets the time signature. */
    void fillTimeSignatureMenu(QMenu* menu);
    /** Sets the song metre (1..32 over 1, 2, 4, 8, 16 or 32); false, changing nothing, when refused.
        A change with report marks the project changed and shows "Time signature: %1/%2". */
    bool setTimeSignature(int numerator, int denominator, bool report);
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
    int timeSignatureNumerator() const override { return timeSigNumerator; }
    int timeSignatureDenominator() const override { return timeSigDenominator; }
    /** Asks for a typed time signature ("11/8") and sets it; a refused text is reported. */
    void askTimeSignature();
    /** Sets the project tempo held to 20..999 BPM (not a number: 20); a change marks the project changed. */
    void setProjectTempo(double bpm);
    // Tempo and metre a MIDI file brings into the song (MainWindow_MidiImport.cpp).
    /** The file's tempo points as (song beat, BPM), the first its opening tempo: asks when the tempos differ
        or the song has tempo changes; true when the file's tempo map was applied. */
    bool applyImportedMidiTempo(const QList<QPair<double, double>>& points) override;
    /** setTimeSignature with its report, as one undo step; false for an invalid signature. */
    bool setTimeSignature(int numerator, int denominator) override;
    /** Later signatures become metre markers (1..32 over 1..32 in powers of two, after beat 0). */
    void applyImportedMidiSignatures(const QList<ImportedSignature>& records) override;
    /** setProjectTempo as one undo step "Change Tempo". */
    void setProjectTempoRecorded(double bpm);
    // Track inputs, arming and monitoring (MainWindow_Inputs.cpp, MainWindow_InputWatch.cpp).
    /** Sets a track's monitoring (0 off, 1 as it comes in, 2 through the effects); a user change
        onto a loopback input is refused. */
    void setTrackMonitoring(int track, int mode, bool userChange);
    TrackInputState inputs;
    QPointer<QWidget> lastInputPopup;
    /** Simulated inputs: channel count and peaks stand in for the device's (the headless runner, tests). */
    void setSimulatedInputs(bool on, int channels, const float* peaks);
    int inputChannelsNow() const;
    std::uint64_t inputsLoopbackMask();
    int physicalInputCount();
    bool routeHasLoopback(recinput::Route route);
    QString inputDeviceLabel() const;
    recinputui::Feed inputFeed();
    int trackInputChoice(int track) const;
    QVariant rememberedInputChoice() const;
    void rememberInputChoice(int code);
    /** The header's display name, else "Track N". */
    QString inputTrackName(int track) const;
    void setTrackArmed(int track, bool armed);
    void setTrackInput(int track, int code, bool userAction);
    void applyMonitoring(int track);
    void pushTrackInputRoute(int track);
    void refreshTrackListenButton(int track);
    void refreshListenButtons();
    /** The settings dialog changed record/listenButton. */
    void onListenSettingChanged();
    void resetInputMeters();
    /** The held level of each input channel (at most capacity). */
    void fillHeldInputLevels(float* out, int capacity, int* count) const;
    void pollInputWarnings();
    void detectAutoRoute(int channels);
    void checkWrongInput(int track, int channels, int realCount);
    void detectOwnSoundInputs(const float* peaks, int count, float seconds);
    /** The popup's pick: sets the track's input while this window exists. */
    std::function<void(int)> trackInputPicker(int track);
    void showTrackInputPopup(int track, const QPoint& position);
    QMenu* buildMonitoringMenu(int track, QWidget* parent);
    void onTrackListenRequested(int track, const QPoint& position, bool menu);
    bool setPluginInputMonitoring(std::int32_t pluginId, bool on) override;
    int firstTrackWithoutClips() const;
    int instrumentMixerTrack(const morvellan::ClipData* clip) const;
    void scheduleLayoutRefresh();
    void syncTrackList();
    /** A track header's menu: duplicate, delete, the three monitoring choices, freeze or unfreeze. */
    QMenu* buildTrackContextMenu(int track, QWidget* parent);
    void showTrackContextMenu(int track, const QPoint& globalPos);
    /** The tracks a header's menu acts on: the selected ones when the track is among them. */
    QList<int> menuTracks(int track) const;
    /** The tracks an edit applies to: the selected headers in display order; with a track not
        among them that track alone. Vacated rows never take part. */
    QList<int> selectedTracks(int track = -1) const;
    /** The keyboard focus is in the track list and a track is selected. */
    bool selectionInTrackList() const;
    /** Folds the selected tracks into a new folder "Group %1", as one undo step. */
    void groupSelectedTracks();
    /** Adds a VCA track "VCA %1", as one undo step. */
    void addVca();
    /** Adds an ordinary track as one undo step; its index or -1. */
    int addTrackStep();
    /** The first row of the lane kind that is not in use (kind 4: a vacated row no take holds), or -1. */
    int firstFreeRow(int laneKind) const;
    // The track operations the menu runs a turn later; their own editing code fills them.
    std::function<void(const QList<int>&)> duplicateTracks;
    std::function<void(const QList<int>&)> deleteTracks;
    std::function<void(int track, bool frozen)> setTrackFrozen;
    /** Why a track cannot be frozen now; empty when it can. */
    std::function<QString(int track)> freezeBlocker;
    QSet<int> frozenTracks;
    /** The add-track button's menu at a point of the button: nothing unless it exists and is enabled. */
    void showAddTrackMenu(const QPoint& pos);
    /** The plug-in picker for instruments, aimed at the track. */
    void chooseTrackInstrument(int track);
    /** A plug-in's editor window closed: a pending settings change is recorded, the watch ends. */
    void pluginEditorClosed(std::int32_t id) override;
    /** The extension page and window hosts' hooks. */
    void wireExtensionPanels();
    /** Shows, raises and activates an extension window (placed on first use); false when gone. */
    bool openExtensionWindow(const QString& id);
    extpanels::PagePanels pagePanels;
    extpanels::WindowPanels windowPanels;
    int ignoredPanelEvents = 0;                     // change events that found no added-hook
    bool layoutRefreshPending = false;
    int trackListSyncs = 0;
    bool layoutRefreshForLoad = false;              // every merged request came while a project loaded

    // Arrangements (MainWindow_Arrangements.cpp).
    QList<ArrangementEntry> arrangements;           // in menu order; the current one's content is in the timeline
    int currentArrangement = 0;
    int nextArrangementNumber = 1;                  // numbers "arr%1"; only grows
    /** The list is never empty and the current index within it. */
    void ensureArrangements();
    /** The entry's index, -1 for an unknown id. */
    int arrangementIndex(const QString& id) const;
    void insertArrangement(int index, const ArrangementEntry& entry);
    /** Takes an entry out with its content; an empty entry for an unknown or the current id. */
    ArrangementEntry takeArrangement(const QString& id);
    void setArrangementName(const QString& id, const QString& name);
    /** Moves the timeline's content into the current entry and the entry's into the timeline. */
    void switchToArrangement(const QString& id);
    void stashArrangement(ArrangementEntry& entry);
    void restoreArrangement(ArrangementEntry& entry);
    void newArrangement(bool duplicateCurrent);
    void deleteArrangement();
    void renameArrangement();
    void selectArrangement(const QString& id);
    void resetArrangements();
    void setArrangementList(const morvellan::ProjectState& project);
    void writeArrangements(morvellan::ProjectState& project) const;
    void forEachArrangementMediaPath(const std::function<void(QString&)>& visitor);
    void refreshArrangementPicker();
    /** The rename dialog; none when cancelled (tests answer it). */
    std::function<std::optional<QString>(const QString& current)> askArrangementName;
    /** Frees a clip object that left every list (clips the undo holder owns stay). */
    void releaseArrangementClip(morvellan::ClipData* clip);
    // The arrangement picker over the top bar (MainWindow_ArrangementPicker.cpp).
    QPointer<ArrangementPicker> arrangementPicker;
    void setupArrangementPicker();
    void placeArrangementPicker();
    /** The picker's menu: the arrangements, new, duplicate, rename and delete. */
    QMenu* buildArrangementMenu();
    void showArrangementMenu();

    // Automation lane removal and the global-lanes toggle (MainWindow_AutomationLanes.cpp).
    /** Removes a lane as one undo step "Remove automation: %1". */
    void removeAutomationLane(int laneId);
    /** The header row of an automation lane: stripe, name, mute and remove; null without the lane. */
    QWidget* automationLaneRow(int laneId);
    /** The master title's toggle: shown while the master has lanes, its arrow and tip from their state. */
    void refreshGlobalAutomationToggle();
    /** What follows a lane leaving the timeline (back: the timeline re-publishes first). */
    void afterAutomationLaneChange(bool cameBack);

    // Song key, metre, tempo, snap and tools (MainWindow_SongSettings.cpp).
    /** The kept key suggestion: root, scale (1 major, 2 minor), fit, weight, source (1 notes, 2 audio). */
    struct KeySuggestion {
        bool found = false;
        int root = 0;
        int scale = 0;
        double fit = 0.0;
        double weight = 0.0;
        int source = 0;
    };
    KeySuggestion keySuggestion;
    KeySuggestion suggestKeyFromNotes() const;
    /** The song key menu at a point (built by buildProjectKeyMenu). */
    void showProjectKeyMenu(const QPoint& globalPos) override;
    QMenu* buildProjectKeyMenu();
    void refreshKeyLabel();
    void showTempoLaneMenu(const QPoint& globalPos);
    QMenu* buildTempoLaneMenu();
    void refreshSongTempoLabel();
    void applySnapSettings();
    void selectEditingTool(const QString& name);
    /** Runs a menu at a point; tests replace it. */
    std::function<void(QMenu*, const QPoint&)> runMenu;
    /** The typed time signature; none when cancelled (tests answer it). */
    std::function<std::optional<QString>(const QString& current)> askTimeSignatureText;
    /** The transport display's metre menu: the nine common ones, then "Other...". */
    QMenu* buildTimeSignatureMenu();
    void showTimeSignatureMenu(const QPoint& globalPos);

    // Audio clips and the sounds bin (MainWindow_AudioClips.cpp).
    /** What the audio-clip edits use of the window, made on first use. */
    audioclips::Host& audioClips();
    std::shared_ptr<audioclips::Host> audioClipsState;
    QPointer<audioclips::TempoFollowJobs> tempoFollowJobs;
    QPointer<QWidget> tempoFollowPrompt;
    void consolidateClip(morvellan::ClipData* clip);
    void makeAudioClipUnique(morvellan::ClipData* clip);
    void noteAudioEdit(morvellan::ClipData* clip);
    morvellan::ClipData* audioClipForFile(const QString& path);
    /** True when the file sounds different in this project than on disk. */
    bool fileHasProjectEdits(const QString& path);
    void warpClipToTempo(morvellan::ClipData* clip);
    void applyTempoFollow(int clipId, const std::shared_ptr<const audioclips::TempoFollowResult>& result);
    void onTempoFollowAnalysed(const std::shared_ptr<const audioclips::TempoFollowResult>& result, int clipId);
    void setClipEffects(int clipId, const QList<morvellan::ClipEffectEntry>& chain) override;
    QUndoCommand* clipEffectsCommand(int clipId, const QList<morvellan::ClipEffectEntry>& before,
                                     const QList<morvellan::ClipEffectEntry>& after, const QString& text) override;
    void moveClipEffect(int clipId, int instanceId, int step);
    void removeClipEffect(int clipId, int instanceId);

    // The clip editor pane and the quick clip window (MainWindow_ClipEditor.cpp).
    /** Shows the clip editor for an audio clip in the bottom pane. */
    void showClipEditor(morvellan::ClipData* clip);
    /** Opens the quick clip window on an audio clip and the timeline's selected clips. */
    void showClipQuickWindow(morvellan::ClipData* clip);
    /** The quick clip window on the timeline clip that plays the file, else on its asset clip;
     *  "Status: sample is still loading" when neither exists yet. */
    void openClipQuickWindowForFile(const QString& path);
    /** Bypasses or enables a clip effect as one undo step; nothing when unchanged. */
    void setClipEffectBypass(int clipId, int effectId, bool bypassed);
    /** The periodic update of the clip editors: the song playhead and the quick window's info line. */
    void tickClipEditors();
    /** The Chop tab's hidden sampler: its plug-in id and editor (id 0 when none could be made). */
    struct ChopSampler {
        std::int32_t id = 0;
        QWidget* editor = nullptr;
    };
    ChopSampler createChopSampler(const QString& path, double startSeconds, double lengthSeconds, QWidget* parent);
    void releaseChopSampler(std::int32_t id, QWidget* editor);
    /** "Open in Sampler": the chopping sampler's chops become a sampler track. */
    void quickChopsToTrack();
    void mvpQuickChopsToTrack(const QVariantList& chops, const QString& name);
    /** Stand-ins for the sampler side of chopping, replaceable (tests give a fake). */
    std::function<ChopSampler(const QString&, double, double, QWidget*)> chopSamplerFactory;
    std::function<QByteArray(std::int32_t)> chopSamplerState;
    std::function<void(const QVariantList&, const QString&)> chopsToTrackHandler;
    QPointer<ClipQuickWindow> clipQuickWindow;
    void removeAssetItem(int row);
    void removeAssetGroup(const QString& groupId);
    void onAssetRenamed(int row, const QString& previousName);
    void moveAssetBinItem(const QString& name, int destinationRow, const QString& groupId);
    QString uniqueNewAssetName(const QString& name) const;
    QString assetDisplayName(const QString& path);
    bool isMediaPathUsed(const QString& path);
    void showAddMenu();
    /** The "Import Audio Assets" chooser; tests answer it. */
    std::function<QStringList()> chooseAudioAssets;

    // The window's audio loader: decoding off the GUI thread, placements waiting for their file, and
    // what a decoded or failed file finishes (MainWindow_AudioLoad.cpp).
    /** The window's decode workers, made and wired on first use. */
    AudioLoadPool& audioLoadPool();
    /** Starts decoding a file that is neither decoded, decoding nor an unchanged failure ("Loading %1"). */
    void ensureAudioLoaded(const QString& path);
    /** True while a stamped failure stands for the unchanged file. */
    bool isKnownLoadFailure(const QString& path);
    /** Adds the file to the sounds bin once and places it on the track at the time (at the first comfortable
        gap with findGap) as one "Add Clip" step; null while the file decodes: its clip lands on arrival. */
    morvellan::ClipData* requestAudioPlacement(const QString& path, int track, double seconds, bool findGap,
                                               bool flag);
    /** Queues a placement record for a file that is still decoding. */
    void addPendingPlacement(const QString& path, const QList<double>& record);
    /** A decoded file: the media cache, the overview, waiting placements, clips without samples. */
    void onAudioLoaded(const QString& path, const AudioFile& payload);
    /** A file that did not decode: its waiting placements, tempo marks and bin rows go. */
    void onAudioLoadFailed(const QString& path, const QString& error);
    /** Audio clips without samples whose file is decoded take them (of one file, or all); the count. */
    int fillClipsFromCache(const QString& path = QString());
    /** Placements waiting for their file: clean path to records (track, start, piano-roll flag, find-a-gap
        flag, source window start); a record of fewer than four values searches a gap. */
    QMap<QString, QList<QList<double>>> pendingPlacements;
    std::uint64_t pendingPlacementsGeneration = 0; // the load generation the records belong to
    std::shared_ptr<AudioLoadPool> audioLoads;
    /** Seam: shows the failure report (text, lines) and calls closed; unset, a window-modal box. */
    std::function<void(const QString&, const QString&, const std::function<void()>&)> presentLoadReport;
    /** Around an apply: holds the loader's failure report until the project is in, then drops decoded files
        the project neither lists nor plays, asks for the files of its clips and bin, and reports once. */
    void beginProjectAudioApply();
    void finishProjectAudioApply();

    // A video clip's sound into an audio file (MainWindow_VideoConvert.cpp).
    /** Converts the clip's video sound to a format ("wav", "aiff", "flac", "mp3", "m4a", any case): asks
        where (or writes into the folder MORVELLAN_CONVERT_OUT names) and runs one job at a time. */
    void convertVideoAudio(morvellan::ClipData* clip, const QString& formatName);
    /** A job's end on the GUI thread: every clip of the video plays the new file as one undo step, or the
        failure is said. */
    void finishVideoConversion(const std::shared_ptr<videoconvert::Job>& job);
    bool videoConversionRunning() const { return videoConvertJob != nullptr; }
    std::shared_ptr<videoconvert::Job> videoConvertJob;       // the running conversion; null when none
    std::shared_ptr<videoconvert::Worker> videoConvertWorker; // the thread of the last conversion

    // The export command (MainWindow_Export.cpp).
    /** Opens the export dialog on a destination (negative: the last one used, kept under
        "export/destination") and runs its choice when it is accepted. */
    void showExportDialog(int destination);
    /** The video export: the song's sound plus the tail rendered into a temporary WAV, the MP4 written at
        videoPath from the timeline's video plan behind a progress dialog, the WAV removed; ends in the
        status "Exported %1", "Export cancelled." or, after an "Export failed" box, "Export failed.". */
    void runExport(const QString& videoPath, double tailSeconds);

    // What a decoded file finishes beyond its clips (MainWindow_AudioLoadFollowUps.cpp).
    /** Places a decoded file's clip and, when the file has an effect chain saved beside it, that chain
        on the track's strip first: one undo step. */
    morvellan::ClipData* placeAudioClipWithSavedChain(const QString& path, int track, double start, bool pianoRoll,
                                                      double sourceOffsetSeconds);
    /** Starts the tempo-follow analysis of a long placed audio clip when the song still has one tempo in 4/4. */
    void considerTempoFollow(morvellan::ClipData* clip, double start);
    /** Seam: the analysis of a candidate (mono, rate); unset, the audio tools' own. */
    std::function<audioclips::TempoFollowResult(const std::vector<float>&, int)> tempoFollowAnalysis;
    /** The sounds bin's waveform thumbnail of a file: 220 values from its first channel, made on first use. */
    const QVector<float>& assetWaveThumb(const QString& path);
    QHash<QString, QVector<float>> assetWaveThumbs;
    QPointer<QListWidget> assetThumbsWatched; // the bin whose removed rows drop their thumbnails
    /** A clip of the file that belongs to no track, for opening a bin file no timeline clip plays. */
    morvellan::ClipData* ensureAssetPreviewClip(const QString& path);
    /** Makes the file's preview clip when its remembered edit is not what a timeline clip plays. */
    void refreshAssetPreviewClip(const QString& path);
    QHash<QString, std::shared_ptr<morvellan::ClipData>> assetPreviewClips;
    /** Removes every preview clip and its item: they belong to the project that is going. */
    void dropAssetPreviewClips();
    /** Mixes the pad takes whose pad samples the loader has answered for, in the order they ended. */
    void finishPadBounces();
    /** Writes a mixed pad take and places it; a take that cannot be written gets its hits back. */
    void writeBouncedPadTake(padtake::WaitingBounce take, const std::map<int, padtake::PadSound>& pads);

    // Audio files dropped or placed on the timeline (MainWindow_Drops.cpp).
    /** Places a file on a track at a time, or queues it for the loop tempo question. */
    void placeAudioWithTempoCheck(const QString& path, int track, double seconds, bool checkTempo);
    /** Places a file as an undoable clip, then applies the tempo answers waiting for it. */
    void placeAudioAndFollow(const QString& path, int track, double seconds, bool flag);
    /** Asks the tempo question once for every file queued since the last event-loop turn. */
    void askLoopTempoSync();
    // Patterns and MIDI files dropped on the timeline (MainWindow_DropWiring.cpp).
    /** The timeline's pattern and MIDI file drops reach their receivers. */
    void connectDropReceivers(TimelineView* view);
    /** A new pattern clip on the track at the time (not before 0) filled from the MIDI file, one undo step. */
    void importDroppedMidiFile(const QString& path, int track, double startSeconds);
    /** Runs the loop tempo menu; gives the entry chosen or null. Tests answer it. */
    std::function<QAction*(QMenu*, QAction* active)> runLoopTempoMenu;

    // Effects and routing from the window: clip effect chains and sound copies
    // (MainWindow_ClipEffects.cpp), pattern effects (MainWindow_ClipEffectsPattern.cpp),
    // plug-in outputs and sidechains (MainWindow_PluginRouting.cpp), mixer menus
    // and plug-in window services (MainWindow_MixerMenus.cpp).
    /** A new instance at the end of the clip's chain, hidden and engine-bypassed (8 a clip, 64 clips); false when refused. */
    bool addEffectToClip(int clipId, const PluginDescriptor& plugin);
    /** The clip's effect submenus and "Add Effect..." appended to a clip menu. */
    void populateClipEffectsMenu(QMenu* menu, morvellan::ClipData* clip);
    /** Every copy of an audio clip takes its sound and effects, one undo macro; the number of copies changed. */
    int applyClipSoundToCopies(int clipId);
    /** The other saved audio clips of the same file (clean path), freeze renders left out, in timeline order. */
    QList<morvellan::ClipData*> clipCopiesOf(const morvellan::ClipData& clip) const;
    /** The saved record of a live clip with its effect chain. */
    morvellan::ClipState clipRecordFromLive(const morvellan::ClipData& clip, std::int32_t recordId);
    QHash<std::int32_t, bool> clipEffectIds; // instances that serve as clip effects
    /** Clones for instances two clips hold, then the engine's clip-chain table. */
    void syncClipEffects();
    /** The plug-in chooser or search for a target; the handler seam answers first when set. */
    void showPluginEditorWhenReady(const PluginEditorRequest& request);
    std::function<bool(const PluginEditorRequest&)> pluginRequestHandler;
    void runPluginChooser(const PluginEditorRequest& request);
    /** The track hosting the clip's instrument, else the clip's track, else -1. */
    int patternHostTrack(const morvellan::ClipData& clip) const;
    /** The instrument that plays the pattern clip; 0 when none. */
    std::int32_t patternInstrumentId(const morvellan::ClipData& clip) const;
    /** Takes an instance out of the mixer and the window's tables and unloads it. */
    void removePluginInstance(std::int32_t id);
    /** Twin ids of a pattern effect's source, in table order. */
    QList<std::int32_t> patternTwinsOf(std::int32_t sourceId) const;
    void notePatternEffectTwin(const morvellan::ClipData& clip);
    /** A hidden copy of an instrument for a pattern effect's twin; -1 when none. */
    std::int32_t cloneInstrumentAsTwin(std::int32_t instrumentId);
    struct PatternFxTwin {
        std::int32_t source = 0;
        std::int32_t twin = 0;
    };
    QList<QPair<QString, PatternFxTwin>> patternFxTwins;                 // by twin key, in table order
    QHash<QString, QPair<std::int32_t, QString>> patternFxTwinPlan;      // key -> (instrument, "b:a")
    void attachPluginRoutingMenu(QMenu* menu, std::int32_t pluginId) override;
    /** The routing menus' callbacks for a plug-in on a track. */
    pluginrouting::RoutingMenuHooks routingMenuHooks(int ownTrack);
    /** A mixer strip's context menu extras: plug-in search, routing, automation, extensions. */
    void mixerStripMenuExtras(QMenu* menu, int track);
    /** An effect added in the mixer as the undo step "Add %1 to %2". */
    void noteInsertAdded(int track, std::int32_t pluginId);
    /** "A new track" (-2), a track's name, else "Global Plugins". */
    QString pluginTargetLabel(int target) const;
    bool isPluginInBottomPane(std::int32_t pluginId) const override;
    void closePluginInBottomPane(std::int32_t pluginId) override;
    /** The plug-in windows sized to their editors again after a project's windows reopened. */
    void refitPluginWindows();
    /** Removes a rack insert as the undo step "Remove Effect Rack"; false when the slot holds no rack. */
    bool removeEffectRackUndoable(int track, int slot);
    /** Hooks up the strip menus, routing menus and the insert-added undo step of the mixer view. */
    void connectMixerMenus();

    // A loaded project's automation, freezing and pre-fader renders
    // (MainWindow_ProjectAutomationLoad.cpp, MainWindow_Freeze.cpp, MainWindow_Renders.cpp).
    /** Saved address of each lane whose plug-in is not live (by lane id), written back on save. */
    QHash<int, morvellan::AutomationLaneState> unresolvedLaneAddresses;
    /** The target's present value in 0..1; false when it cannot be read. */
    bool readAutomationTargetValue(const Automation::Target& target, double* value) const;
    /** Why the track cannot be frozen (the seam when set, else the window's reasons); empty when it can. */
    QString whyTrackCannotFreeze(int track) const;
    QString freezeReason(int track) const;
    void freezeTrack(int track);
    void unfreezeTrack(int track);
    /** Turns clips of pending freeze renders into freeze clips, then applies the frozen state. */
    void adoptFreezeClips();
    /** Hides a frozen track's other clips, bypasses its plug-ins and marks its header. */
    void applyFreezeState();
    QHash<QString, int> pendingFreezePlacements;   // clean render path -> track
    /** Places a freeze render on its track at 0 s; null: the window's own placement. */
    std::function<void(const QString& path, int track)> placeFreezeRender;
    freeze::State freezeState;
    /** Freeze clips whose file is missing: their tracks play live. */
    QStringList missingFreezeFiles;
    /** Renders one pattern of the library in pattern mode; the title and identity when asked. */
    patternbounce::Result renderPatternToAudio(const QString& patternId, const QString& outputPath, QString* title,
                                               patternbounce::BounceIdentity* identity);
    /** The sorted names of the loaded plug-ins the pattern plays (the pad sampler left out). */
    QStringList patternPluginNames(const QString& patternId) const;
    /** The strip renderer and the pattern renderer: the engine's offline render behind a progress dialog. */
    void installRenderRunner();
    std::function<patternbounce::Result(const QString& patternId, const QString& title, double seconds,
                                        const QString& outputPath)> patternRenderer;
    /** The instrument twins (MainWindow_Twins.cpp). */
    twins::Tables twinTables;
    bool reconcilingTwins = false;
    std::function<qint64()> twinClock;       // ms since the epoch; null: the system clock
    std::function<bool()> twinHoldBack;      // null: a mouse button is down
    /** An instance's engine bypass: the mixer's bypass call while it has one, else engine::setPluginBypassed. */
    void setPluginBypassInEngine(std::int32_t id, bool on);

    // The note editor (MainWindow_NoteEditor.cpp).

    /** The note attributes dialog for the piano roll's note at the index; Apply writes it back as "Edit Note". */
    void openNoteEditor(int index);
    /** Runs the note dialog; null: modally. Tests answer it with a dialog code. */
    std::function<int(noteattrs::Dialog&)> runNoteDialog;

    // The audio tools a clip reaches from its menu (MainWindow_AudioTools.cpp).
    /** Why a clip's pattern bounce cannot be rendered again here; empty when it can. */
    QString bounceRefreshBlocker(const morvellan::ClipData* clip) const;
    /** The bounce's pattern changed since the bounce was rendered. */
    bool bounceChangedSinceRender(const morvellan::ClipData* clip) const;
    /** Links the audio clips whose files pattern renders wait for; the ids of the clips linked. */
    QList<int> applyPendingBounceLinks();
    /** Renders a bounce's pattern again and puts the new audio in the old one's place, one step. */
    void updateBounceFromPattern(morvellan::ClipData* clip);
    void separateStemsFromClip(morvellan::ClipData* clip);
    void transcribeClipToMidi(morvellan::ClipData* clip);
    void turnClipIntoSynthPatch(morvellan::ClipData* clip);
    /** Pattern renders waiting for their clips: clean file path -> link. */
    QHash<QString, audiotools::PendingBounce> pendingBounceLinks;

    // Plug-in placement, removal and what the window tells of its plug-ins
    // (MainWindow_PluginPlacement*.cpp).

    /** The undoable "Assign %1 to %2" (-1: global); false when nothing moves or a window part is missing. */
    bool assignPluginToTrack(std::int32_t pluginId, int track) override;
    /** "Add Plug-in". */
    void notePluginAdded(std::int32_t pluginId) override;
    /** Records an already loaded instance as one undo step under the text. */
    void notePluginAdded(std::int32_t pluginId, const QString& undoText);
    /** "Remove Plug-in"; false without an undo stack. */
    bool removePluginWithUndo(std::int32_t pluginId) override;
    /** Removes an instance as one undo step (without one when its state cannot be captured). */
    void removePlugin(std::int32_t pluginId, const QString& undoText);
    /** An instrument whose editor opened becomes the instrument focus; effects and hidden ones do not. */
    void noteInstrumentFocus(std::int32_t pluginId);
    struct InstrumentFocus {
        std::int32_t pluginId = 0;
        std::int64_t sequence = 0;
        qint64 atMs = 0;
    };
    InstrumentFocus instrumentFocus;
    std::int64_t instrumentFocusSequence = 0;
    std::int32_t lastAddedPluginId = 0;
    std::int32_t latestAddedPluginId() const override { return lastAddedPluginId; }
    /** "on the master", "on %1" with the track's name, or empty; the track (-1000 the master) when asked. */
    QString pluginLocationText(std::int32_t pluginId, int* track) const;
    /** The engine's plug-ins with their place in the mixer, as scripts see them; empty until the window is built. */
    QList<Scripts::PluginRow> scriptPluginList() const;
    /** Hides the bottom pane when the docked editor is in front; in-house editors call it by name. */
    Q_INVOKABLE bool mvpCloseEditor();
    /** The pattern clip's instrument onto the track's strip as chosen routing; a negative track clears it. */
    void routePluginToTrack(morvellan::ClipData* clip, int track);
    /** The track whose strip plays the clip's instrument; -1 when none. */
    int instrumentRouteTrack(const morvellan::ClipData* clip) const;
    /** Instrument strips follow the tracks the sequencer plays their instruments on
        (instrument id -> track), unless routed by hand; run after each publication. */
    void followInstrumentRouting(const std::map<std::int32_t, int>& tracks);
    /** Moves the old track's effects of the instrument's patterns to the new track once
        the old track holds nothing else (no instrument, strip name or live clip). */
    void movePatternEffectsWithInstrument(std::int32_t pluginId, int fromTrack, int toTrack);
    /** Refills an open plug-in finder from the catalogue, for the kind it lists. */
    void refreshPluginFinder();
    /** The mixer's removal of an effect: "Remove Effect" as one undo step; false without an undo stack. */
    bool removeEffectFromMixer(std::int32_t pluginId);
    bool followingInstrumentRouting = false;
    bool removingMixerEffect = false;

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

/** Seconds into the clip at a timeline time, or -1 outside it or for a clip without length. */
double clipLocalTime(const morvellan::ClipData& clip, double seconds);

/** The master volume entry of the automation picker for the master gain. */
AutomationChoice masterVolumeTarget(double masterGain);
