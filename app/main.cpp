// Process entry. The start-up runs as one fixed sequence of numbered steps on
// the GUI thread; the numbers in the comments below name those steps. Steps
// 1 to 8 run before the application object exists; from step 6 on, an
// exception that leaves any step is fatal (fatalEventLoopException).

#include "app/AppState.h"
#include "app/CommandLineModes.h"
#include "app/CommandLineModesRun.h"
#include "app/LaunchArguments.h"
#include "app/SingleInstance.h"
#include "app/ThemeRestore.h"
#include "app/core/EnvSwitches.h"
#include "app/MorvellanApplication.h"
#include "app/PluginBackends.h"
#include "app/core/SettingsStore.h"
#include "app/StartupFlowTiming.h"
#include "app/StartupSteps.h"
#include "app/StartupTiming.h"
#include "app/Translations.h"
#include "app/Workflow.h"
#include "devtools/exttest/ExtensionTests.h"
#include "devtools/hooks/PitchAnalysisCore.h"
#include "engine/devices/AudioDevices.h"
#include "extensions/store/BrowserStore.h"
#include "extensions/store/ExtensionsPage.h"
#include "extensions/store/LibraryPanel.h"
#include "extensions/store/NewsSidebar.h"
#include "extensions/authoring/PackageWriters.h"
#include "extensions/updates/ContentStore.h"
#include "extensions/updates/WindowAttach.h"
#include "plugins/mvphost/HostServices.h"
#include "plugins/vst3/Vst3Host.h"
#include "services/crash/CrashHandling.h"
#include "tools/ui/AudioToolFlows.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/hardware3d/DeviceRenderer.h"
#include "ui/mainwindow/startup/StartupFlowController.h"
#include "ui/timeline/TimelineView.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

namespace {

int run(int argc, char** argv, bool shotRun)
{
    // 6
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

    // 7. Interface scale, applied through the environment of the application object.
    const bool scalePut = app::applyInterfaceScale(argc, argv);

    // 8. The Windows font-engine platform choice has no counterpart here: xcb
    // already renders with FreeType, so nothing is put into the environment.
    const bool platformPut = false;

    // 9. The application object; it outlives everything else made below.
    const qint64 t0 = app::uptimeTimer().elapsed();
    MorvellanApplication application(argc, argv);
    if (scalePut)
        qunsetenv("QT_SCALE_FACTOR");
    if (platformPut)
        qunsetenv("QT_QPA_PLATFORM");
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &application, &app::sessionEndHook);
    const qint64 t1 = app::uptimeTimer().elapsed();
    addStartupTimingMark(QStringLiteral("qapp=%1ms@%2").arg(t1 - t0).arg(t0));
    pitchedit::installPitchAnalysisCore(); // the clip editor's pitch analyses use it

    // 10
    std::unique_ptr<NativeMessageProbe> probe;
    if (envswitch::perfLogEnabled()) {
        probe = std::make_unique<NativeMessageProbe>();
        application.installNativeEventFilter(probe.get());
    }

    // 11 to 15: names, settings store, version, language, workflow.
    QCoreApplication::setApplicationName(QString::fromLatin1(app::kStoreName));
    QCoreApplication::setOrganizationName(QString::fromLatin1(app::kStoreName));
    app::applySettingsFolder();
    QCoreApplication::setApplicationVersion(app::versionString());
    installTranslations(&application);
    const QStringList arguments = QCoreApplication::arguments();
    workflow::readActive(arguments);
    timeline::activeWorkflow() = [] { return workflow::active(); };

    // 16 to 18. Hand-over to a running instance: eligibility, launch file and
    // link, each sent with a 60,000 ms write time-out. A completed hand-over
    // returns 0 from here; a failed one is silent and the start-up goes on.
    const bool handOverEligible = projectlaunch::isHandOverEligible(arguments);
    const QString launchFile = projectlaunch::launchFileFromArguments(arguments);
    if (handOverEligible && !launchFile.isEmpty()
        && projectlaunch::sendToRunningInstance(launchFile, 60000))
        return 0;
    const QString link = projectlaunch::launchLinkFromArguments(arguments);
    if (handOverEligible && !link.isEmpty()
        && projectlaunch::sendToRunningInstance(link, 60000))
        return 0;

    // 19
    const bool developerRun = app::isDeveloperRun(arguments);

    // 20. Message handler and heartbeat (never in a shot run).
    if (!shotRun) {
        app::installQtMessageHandler();
        auto* heartbeat = new QTimer(&application);
        heartbeat->setInterval(250);
        heartbeat->setTimerType(Qt::CoarseTimer);
        void (*tick)() = developerRun ? &app::devHeartbeatTick : &app::heartbeatTick;
        QObject::connect(heartbeat, &QTimer::timeout, &application, tick);
        heartbeat->start();
        tick();
    }

    // 21. "send-pending" returns its exit code here; other crash-test values
    // schedule the crash test and the start-up goes on.
    if (const auto code = cli::runCrashTestOption(arguments, application))
        return *code;

    // 22. Style and font.
    QApplication::setStyle(QStringLiteral("Fusion"));
    {
        TimingPhase font(QStringLiteral("font"));
        QApplication::setFont(makeUiFont(0, 400, false));
        perfLogMark(font);
    }

    // 23. Tooltips, animation, safe mode.
    application.installEventFilter(new uiprefs::TooltipGate(&application));
    mvphost::publishAnimateInterface(uiprefs::current().animatePanels);
    if (QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier)) {
        app::setSafeMode(true);
        std::fputs("Morvellan: SAFE MODE (Shift held at startup) - no packages will load\n", stderr);
    }

    // 24. Theme.
    TimingPhase themePhase(QStringLiteral("theme"));
    app::restoreThemeAtStartup(application);

    // 25. The sheet-shot mode closes the "theme" phase, then runs.
    if (cli::matchMode(arguments, cli::SheetShots)) {
        perfLogMark(themePhase);
        return *cli::runSheetShotsOption(arguments);
    }

    // 26
    perfLogMark(themePhase);
    mvphost::publishHostServices(&application, &themeColourMap);
    const int extensionResult = runExtensionTests(arguments);
    if (extensionResult >= 0) {
        std::fflush(stdout);
        return extensionResult;
    }

    // 27
    if (const auto code = cli::runSkinSheetOption(arguments))
        return *code;
    app::applyVst3OutOfProcessDefault(arguments);
    app::connectPluginBackends();
    // Every main window from here on gets its update controller.
    upd::attachToNewWindows();
    newsfeed::placeInSidebars();
    packageauthoring::installHooks();
    audiotoolflows::installHooks(); // the clip menu's Extract MIDI and Separate Stems
    icontent::placeInEditorHosts();
    librarytab::placeInSidebar();
    hw3d::installRenderer(); // the hardware page's device view draws in 3-D under a display
    extstore::placeInBrowser();
    extstore::placeInStartScreen();

    // 28. The modes in their fixed order; the first that matches owns the rest
    // of the process and its result is the exit code.
    if (const auto code = cli::runDispatchedMode(arguments))
        return *code;

    // 29. Normal run: the start-up window with the start screen; the main
    // window is built while the user idles or when a pick proceeds.
    app::connectStartupFlowTiming();
    MainWindow::startsDevices = true;
    StartupFlowController controller;
    // Declared after the controller, so it goes first.
    std::unique_ptr<projectlaunch::Receiver> receiver;
    if (handOverEligible)
        receiver = std::make_unique<projectlaunch::Receiver>(
            [&controller](const QString& path) { controller.openProject(path); },
            [&controller](const QString& l) { controller.openLink(l); });
    controller.openProject(launchFile);
    if (handOverEligible)
        controller.openLink(link);
    controller.presentCentred();

    // 30
    if (const int quitAfterMs = app::devQuitAfterMs(); quitAfterMs > 0)
        QTimer::singleShot(quitAfterMs, &application, &QCoreApplication::quit);

    // 31. Event loop, then shut-down: the engine and every plug-in back end
    // first, then our own objects, the application object last.
    const int exitCode = QApplication::exec();
    audiodev::stopEngine();
    if (vst3host::mustEndAtOnce()) {
        // A plug-in module had to stay loaded: no destructor may run now.
        markBlackboxEnded();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(exitCode);
    }
    return exitCode;
}

} // namespace

int main(int argc, char** argv)
{
    // 1. Hang-dump writer: nothing else of the start-up runs.
    app::HangDumpRequest dump;
    if (app::parseHangDumpRequest(argc, argv, dump))
        return writeHangDump(dump.pid, dump.recordAddress, dump.path);

    // 2
    app::uptimeTimer();
    startup::loadTimingMark("dev: process start");

    // 3
    const QByteArray recovery = qgetenv("MORVELLAN_DEV_RECOVERY_DIR");
    if (!recovery.isEmpty())
        app::recoveryFolderOverride() = QString::fromLocal8Bit(recovery);

    // 4
    std::set_terminate(terminateHandler);

    // 5
    const bool shotRun = app::isShotRun(argc, argv);
    crash::setQuitFlag(&app::quitMarked());
    if (!shotRun)
        installCrashHandling();

    try {
        const int exitCode = run(argc, argv, shotRun);
        app::markQuit();
        return exitCode;
    } catch (const std::exception& e) {
        app::fatalEventLoopException(&e);
    } catch (...) {
        app::fatalEventLoopException(nullptr);
    }
}
