/*
 * Builds the main window and starts the engine behind it. The constructor goes through a fixed
 * order: process-wide hooks and the look, the widget tree and its connections, engine and MIDI,
 * actions and timers, and last engineReady. Work queued on single-shot timers runs from the event
 * loop, after the constructor has returned. startsDevices decides whether audio, MIDI, the
 * snapshot timer and the warm-up start at all. Device calls, arguments and the trace hook sit in
 * static slots returned by reference, so a caller can replace them before making a window.
 */
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "ui/mainwindow/extensions/ExtensionRuntime.h"
#include "ui/mainwindow/tracks/TimelineCommands.h"

#include "ui/browser/BrowserPanel.h"
#include "ui/timeline/TimelineEditingToolbar.h"
#include "ui/timeline/TimelineView.h"

#include "app/core/ActionRegistry.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/MidiIo.h"
#include "model/DecodedAudioCache.h"
#include "engine/pdc/DelayCompensation.h"
#include "engine/transport/TransportControl.h"
#include "plugins/router/EngineListings.h"
#include "ui/mainwindow/audio/AudioPrompts.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/mainwindow/actions/WindowUpdates.h"
#include "plugins/scan/TimingMarks.h"
#include "services/diag/TimingScope.h"
#include "ui/skin/SkinStyleParts.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/Icons.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/UiPrefs.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <stdexcept>

namespace {

// Does nothing until a hook has been put into lifeTrace, whose function starts out empty.
void trace(const QString& step)
{
    if (auto& t = MainWindow::lifeTrace())
        t(step);
}

} // namespace

// The constructor reads this at several points, so it has to be set before the window is made;
// changing it later starts nothing.
bool MainWindow::startsDevices = false;

// Nine tenths of the screen, with a cap on each side. 1920 x 1040 gives 1728 x 936 and so 1700 x
// 920; 1366 x 728 gives 1229 x 655, below both caps.
QSize MainWindow::windowSizeFor(const QRect& available)
{
    return { std::min(available.width() * 9 / 10, 1700), std::min(available.height() * 9 / 10, 920) };
}

bool MainWindow::deferredPluginWorkAllowed(bool headlessRun, bool hasController, const QStringList& arguments,
                                           const QString& platform)
{
    if (headlessRun || !hasController || platform == QLatin1String("offscreen"))
        return false;
    // Starts at 1 because entry 0 is the program's path. A plain project path as argument still
    // allows the work, while one argument starting with "--" anywhere rules it out.
    for (int i = 1; i < arguments.size(); ++i)
        if (arguments.at(i).startsWith(QLatin1String("--")))
            return false;
    return true;
}

QStringList& MainWindow::argumentOverride()
{
    static QStringList arguments;
    return arguments;
}

// Made on first use and shared by the whole process. Callers go through the returned reference
// each time, so a replaced entry also takes effect in callbacks that were queued earlier.
MainWindow::DeviceCalls& MainWindow::deviceCalls()
{
    static DeviceCalls calls {
        [] { return audiodev::startEngine(); },
        [](int rate, int block) { return audiodev::startRenderOnly(rate, block); },
        [] { return engine::isProcessing(); },
        [] { return engine::listInHousePluginDescriptors(nullptr, nullptr, nullptr, nullptr, 2, 4096); },
        [] {
            // The input thread is started last, so it begins with the preferred input and the
            // velocity settings already in place.
            midiio::setPadsTakeInput(true);
            QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
            midiio::setPreferredInput(settings.value(QStringLiteral("midi/preferredInput")).toString().toUtf8().constData());
            // The velocity shaping of the MIDI settings page is in force from the start.
            midiio::setFixedVelocity(settings.value(QStringLiteral("midi/velocityFixed"), false).toBool(),
                                     settings.value(QStringLiteral("midi/velocityFixedValue"), 100).toInt());
            midiio::setVelocityCurvePower(settings.value(QStringLiteral("midi/velocityCurveGamma"), 1.0).toDouble());
            midiio::startInputThread(true);
        },
    };
    return calls;
}

std::function<void(const QString&)>& MainWindow::lifeTrace()
{
    static std::function<void(const QString&)> t;
    return t;
}

// Holds the window for instance(). The constructor fills it before building the widget tree, so
// code called from there can already find the window, though it is only partly built.
MainWindow*& MainWindow::instanceSlot()
{
    static MainWindow* window = nullptr;
    return window;
}

MainWindow* MainWindow::instance() { return instanceSlot(); }

void MainWindow::raiseAudioFailureBanner(const QString& message)
{
    // The callback given to the banner tries the normal device start again, then puts the result
    // text in audioStartText and on the status line.
    audioFailureBanner = new morvellan::ui::AudioFailureBanner(this, message, nullptr, [this] {
        const std::string result = deviceCalls().startEngine();
        audioStartText = QString::fromStdString(result);
        flashStatus(QStringLiteral("Status: %1").arg(audioStartText));
    });
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
{
    const pluginscan::perfLogMark constructionMark(QStringLiteral("MainWindow"));
    TimelineView::setWindowHostMaker(&timelinecalls::makeHost);
    // 1 to 5: the shared menu shadows, title, size, drops.
    theme::installMenuShadowFilterOnce();
    skinparts::installHostHooks(); // the templates' glyph and skin hooks, the skin's refresh and restyle
    setWindowTitle(QStringLiteral("Morvellan DAW"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the stand-by rectangle gives a window of 1700 x 920.
    resize(windowSizeFor(screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1040)));
    setAcceptDrops(true);
    removeDecodedAudioCache();
    ready = true;
    // The workflow start-up set for the process; tests may replace it per window.
    activeWorkflow = [] { return workflow::active(); };

    // 7: the plug-in controller and its signals.
    pluginController();

    // 8: the process-wide window.
    instanceSlot() = this;

    // 10: the active look's icon folders, package fonts and skin (a window made without
    // the package layer leaves the look as it is).
    if (Packages::scanHook()) {
        const Packages::PackageList packages = scanPackages();
        icons::setSearchFolders(Packages::iconSearchFolders(packages));
        theme::refreshAppFont(packages);
        // A theme id set for the session takes precedence over the saved active one.
        skinparts::wearActiveSkin(packages, Packages::sessionThemeId().isEmpty() ? activeThemeId()
                                                                                : Packages::sessionThemeId());
    }

    // 11 to 14: the widget tree and the view watchers.
    {
        // The braces end each mark's life with its step, so the marks do not overlap.
        const pluginscan::perfLogMark mark(QStringLiteral("setupUi"));
        setupUi();
    }
    buildBottomPane();
    {
        const pluginscan::perfLogMark mark(QStringLiteral("connections"));
        setupConnections();
    }
    {
        const pluginscan::perfLogMark mark(QStringLiteral("icons"));
        refreshFileTreeIcons();
    }
    wireExtensionPanels();
    installRenderRunner();
    ensureArrangements();
    setupArrangementPicker();
    // The process-wide song metre is the new window's.
    timeline::songNumerator() = timeSigNumerator;
    timeline::songDenominator() = timeSigDenominator;

    connect(centreStack, &QStackedWidget::currentChanged, this, [this] {
        syncPageMixer();
        scheduleViewButtonRefresh();
    });
    new ViewStateWatcher(pianoRoll, this, &MainWindow::scheduleViewButtonRefresh, false);
    if (browserPanel)
        new ViewStateWatcher(browserPanel, this, &MainWindow::scheduleViewButtonRefresh, true);
    // The connections above act on later changes only, so the lights are set once by hand.
    refreshViewButtonLights();
    // 15: render-only without a device.
    const QStringList args = argumentOverride().isEmpty() ? QCoreApplication::arguments() : argumentOverride();
    // "--deviceless-rate 48000" sets deviceless and a rate of 48000. A missing or non-numeric
    // value still sets deviceless but leaves the rate at 0, which the start below turns into
    // 44100.
    const int flag = args.indexOf(QStringLiteral("--deviceless-rate"));
    if (flag >= 0) {
        deviceless = true;
        bool ok = false;
        devicelessRate = flag + 1 < args.size() ? args.at(flag + 1).toInt(&ok, 10) : 0;
        if (!ok)
            devicelessRate = 0;
    }

    // 17 and 18: the construction steps' timing, audio settings and the engine start.
    startup::TimingScope timing(QStringLiteral("ctor"), 2);
    if (startsDevices) {
        bool engineStarted = false;
        // Covers reading the settings as well as the start itself. After an exception
        // engineStarted stays false, so the icon, stock plug-in and probe steps are skipped, while
        // MIDI input is still started further down.
        try {
            QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
            auto read = [&settings](const char* key, const QVariant& fallback) {
                trace(QStringLiteral("read %1").arg(QLatin1String(key)));
                return settings.value(QLatin1String(key), fallback);
            };
            // A deviceless run neither reads nor applies the device choices; the settings after
            // this block hold for both kinds of start. All of them go in before the start call.
            if (!deviceless) {
                // The character pointer belongs to a temporary that lives until the end of this
                // statement, so it is valid only during the call.
                audiodev::setOutputDeviceName(read("audio/deviceName", QString()).toString().toUtf8().constData());
                audiodev::setInputDeviceName(read("audio/inputDeviceName", QString()).toString().toUtf8().constData());
                audiodev::setPreferredBlockSize(read("audio/bufferSize", 0).toInt());
                audiodev::setPreferredSampleRate(read("audio/sampleRate", 0).toInt());
            }
            engine::setBridgeRunwayMs(read("audio/bridgeRunwayMs", 12.0).toDouble());
            engine::setDelayCompensationEnabled(read("audio/pdcEnabled", true).toBool());
            audiodev::setInputAllowed(true);
            timing.mark(QStringLiteral("audio-cfg"));
            const std::string result = deviceless
                ? deviceCalls().startRenderOnly(devicelessRate < 1 ? 44100 : devicelessRate, 2048)
                : deviceCalls().startEngine();
            audioStartText = QString::fromStdString(result);
            timing.mark(QStringLiteral("audio-start"));
            qInfo("Morvellan audio: %s", result.c_str());
            flashStatus(QStringLiteral("Status: %1").arg(audioStartText));
            // Set as the last step, so an exception from any line above leaves it false.
            engineStarted = true;
        } catch (const std::exception& e) {
            const QString what = QString::fromUtf8(e.what());
            flashStatus(QStringLiteral("Engine Failed: %1").arg(what));
            // Deferred so that the banner is made once the constructor has finished. The text is
            // captured by value because the exception is gone by then, and passing this as context
            // drops the call if the window is destroyed first.
            QTimer::singleShot(0, this, [this, what] {
                raiseAudioFailureBanner(QStringLiteral("The audio engine failed to start (%1)").arg(what));
            });
        }
        if (engineStarted) {
            // Static, so the folder is looked up once per process, however many windows are made.
            static const bool iconsPresent = QDir(QStringLiteral(":/icons-on-dark")).exists();
            if (!iconsPresent)
                QTimer::singleShot(0, this, [this] {
                    showToast(QStringLiteral("This install is missing its icons folder - the interface will "
                                             "render without icons. Re-copy the build's asset folders next to "
                                             "Morvellan."),
                              12000);
                });
            timing.mark(QStringLiteral("maps"));
            // The flag is set when the check runs, whatever it finds, so it tells that the check
            // took place and not that plug-ins are there.
            QTimer::singleShot(3000, this, [this] {
                stockPluginsChecked = true;
                if (deviceCalls().stockPluginCount() < 1)
                    showToast(QStringLiteral("No stock plugins loaded - the 'Morvellan Plugins' folder is missing "
                                             "or its Qt libraries are not beside the executable."),
                              12000);
            });
            // Comes a second after the stock plug-in check. The argument list is the one used
            // above, override included, and the controller counts as present because it was
            // created early in the constructor.
            QTimer::singleShot(4000, this, [this, args] {
                if (deferredPluginWorkAllowed(headless, true, args, QGuiApplication::platformName())) {
                    pluginBackgroundWorkStarted = true;
                    pluginController()->startBackgroundProbe();
                }
            });
            // The start can return without throwing and still leave the engine not processing. The
            // text it returned then becomes the banner's message. A deviceless run is left out.
            if (!deviceCalls().isProcessing() && !deviceless) {
                const QString text = audioStartText;
                QTimer::singleShot(0, this, [this, text] { raiseAudioFailureBanner(text); });
            }
        }
        // 19: MIDI input.
        if (!deviceless) {
            // Outside the try block and independent of engineStarted, so MIDI input comes up even
            // when audio did not.
            trace(QStringLiteral("midi"));
            const pluginscan::perfLogMark mark(QStringLiteral("midi"));
            deviceCalls().startMidi();
        }
    }

    // 21 to 23: the undo stack and the application-wide filter.
    // 20: the play shortcut.
    installPlayShortcut();

    // 21 to 23: the undo stack, the actions and the application-wide filter.
    undoStack->setUndoLimit(200);
    timing.mark(QStringLiteral("engine-misc"));
    Actions::setUndoStack(undoStack);
    registerBuiltInActions();
    // Installed on the application, the filter sees the events of all objects in this thread, not
    // just the window's. It can therefore be called while the rest of the constructor is still
    // running.
    qApp->installEventFilter(this);
    timing.mark(QStringLiteral("actions"));

    // 24 and 25: the playhead glides.
    setupPlayheadGlides();

    // 26 and 27: the UI tick and the sequencer snapshots.
    uiTickTimer = new QTimer(this);
    // A coarse timer may be off by about five percent of its interval, which would show as uneven
    // motion at frame rates.
    uiTickTimer->setTimerType(Qt::PreciseTimer);
    connect(uiTickTimer, &QTimer::timeout, this, &MainWindow::onUiTickTimer);
    // The saved frame rate settings are loaded before the interval is worked out and the timer
    // started with it.
    loadFrameRateSettings();
    uiTickIntervalMs = uiTickIntervalForScreen();
    uiTickTimer->start(uiTickIntervalMs);
    refreshTickCadence();
    applySmartDisableSetting();
    applyMixThreadSetting();
    // The sequencer's snapshot ten times a second, in the program (tests and tools publish by hand).
    snapshotTimer = new QTimer(this);
    // The connection is made in every window, but the timer runs only where devices are started.
    connect(snapshotTimer, &QTimer::timeout, this, &MainWindow::publishSequencerSnapshot);
    if (startsDevices)
        snapshotTimer->start(100);
    timing.mark(QStringLiteral("timers"));
    stepseqwin::buildChannelRack(*this);
    timing.mark(QStringLiteral("channelrack"));
    // After the first paint, in this order: the engine's warm-up, the extensions, the start-up layout.
    if (startsDevices)
        QTimer::singleShot(0, this, [this] {
            trace(QStringLiteral("warm-up"));
            warmUpEngine();
        });
    // Availability is tested now, not when the timer fires. The trace calls sit inside the
    // callbacks, so they record when a step runs and not when it was queued.
    if (extruntime::available())
        QTimer::singleShot(0, this, [this] {
            trace(QStringLiteral("extensions"));
            startExtensionRuntime();
        });
    QTimer::singleShot(0, this, [this] {
        trace(QStringLiteral("layout restore"));
        restoreStartupLayout();
    });

    // 30: the editing conventions on the toolbar and the timeline.
    installEditingControls(this, qobject_cast<TimelineEditingToolbar*>(editingToolbar), timeline);

    // 32 to 34: the update controller and its notice.
    windowupdates::attach(*this);
    // The workflow's hooks.
    installWorkflowHooks();
    timing.mark(QStringLiteral("conventions+updater"));

    // The recorder and the record button's flow.
    wireRecorder();

    // The transport may be used from here on.
    engineReady = true;
    // engineReady was set without asking how the start went: it says that the window is wired up,
    // not that a device is running. Code that needs sound has to ask isProcessing.
    updateTimelineScrollBar();
    applyMidiVelocitySettings();
}

void MainWindow::showLoadingOverlay(const QString& message)
{
    // The overlay is made on first use and kept; later calls change its text and place and show it
    // again.
    if (!loadingOverlay) {
        loadingOverlay = new LoadingOverlay(this);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    loadingOverlay->message = message;
    // Centred on the window's size at the time of the call: a window of 1700 x 920 puts it at 720,
    // 400.
    loadingOverlay->setGeometry((width() - 260) / 2, (height() - 120) / 2, 260, 120);
    loadingOverlay->raise();
    loadingOverlay->show();
    loadingOverlay->spinTimer->start();
    loadingOverlay->update();
}

void MainWindow::hideLoadingOverlay()
{
    // isHidden is true only after an explicit hide or before the first show. An overlay shown in a
    // window that is itself not visible therefore still gets stopped and hidden. A second call in
    // a row ends here.
    if (!loadingOverlay || loadingOverlay->isHidden())
        return;
    loadingOverlay->spinTimer->stop();
    loadingOverlay->hide();
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
