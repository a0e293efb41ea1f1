// The main window's spine: construction and the engine start, the widget
// tree, toasts, events and close, the destructor's order, frames, parameter
// edit grouping, state collection, the keyboard glow and the shell widgets,
// with pictures of the window in every built-in theme.
#include "app/core/ActionRegistry.h"
#include "plugins/scan/TimingMarks.h"
#include "plugins/vst3/Vst3Logs.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/mainwindow/transport/BarPositions.h"
#include "ui/mainwindow/extensions/ExtensionRuntime.h"
#include "ui/mainwindow/transport/KeyGlowModel.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/Overlays.h"
#include "ui/mainwindow/header/HeaderStatusCluster.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/Restyle.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/topbar/TopHeaderBar.h"
#include "ui/topbar/HoverButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStackedWidget>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <stdexcept>

namespace {

// QImage and QPixmap do not create missing folders when they save, so the folder is made first.
// mkpath() also succeeds when the folder is already there, which lets each picture call this
// without a check.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

/** Device calls that record what the window asked for. */
struct FakeDevices {
    // Device calls and the window's life-cycle steps share this one list in the order they happen,
    // so a test can compare positions in it as well as look for an entry.
    QStringList calls;
    // Copied by the member initialiser, before the constructor body puts the fakes in, so it holds
    // the calls as they were. A test can also take a single real call back out of it.
    MainWindow::DeviceCalls saved = MainWindow::deviceCalls();
    // The lambdas read these three fields through the captured pointer when they are called. A
    // test may therefore set them after building the fake, as long as it does so before it builds
    // the window.
    bool throwOnStart = false;
    bool processing = true;
    int stockPlugins = 1;

    FakeDevices()
    {
        // This switch makes a window start its devices while it is being constructed. The fake has
        // to exist before the window, or the construction runs without any of these calls.
        MainWindow::startsDevices = true;
        auto& d = MainWindow::deviceCalls();
        // The returned text is what the window shows after "Status: ". The call is noted before
        // the throw, so a failed start still leaves its entry in the list.
        d.startEngine = [this]() -> std::string {
            calls << QStringLiteral("startEngine");
            if (throwOnStart)
                throw std::runtime_error("no driver");
            return "JACK Audio Connection Kit";
        };
        d.startRenderOnly = [this](int rate, int block) {
            calls << QStringLiteral("renderOnly %1 %2").arg(rate).arg(block);
            return std::string("no device (render only)");
        };
        d.isProcessing = [this] { return processing; };
        d.stockPluginCount = [this] { return stockPlugins; };
        d.startMidi = [this] { calls << QStringLiteral("midi"); };
        // Steps of the destructor arrive here too, through a pointer to this object. A window must
        // therefore be destroyed before its fake; the tests get that by declaring the window after
        // it or in an inner block.
        MainWindow::lifeTrace() = [this](const QString& step) { calls << step; };
    }
    // The device calls go back to the saved copy, but the other three statics are set to fixed
    // idle values. Two fakes alive at once would therefore switch each other off.
    ~FakeDevices()
    {
        MainWindow::deviceCalls() = saved;
        MainWindow::startsDevices = false;
        MainWindow::lifeTrace() = nullptr;
        MainWindow::argumentOverride().clear();
    }
};

// Picks the settings reads out of the mixed list and cuts the five characters of "read ", so "read
// audio/pdcEnabled" gives "audio/pdcEnabled". Order and duplicates are kept, which lets a test
// compare the exact sequence.
QStringList readKeys(const QStringList& calls)
{
    QStringList keys;
    for (const QString& c : calls)
        if (c.startsWith(QLatin1String("read ")))
            keys << c.mid(5);
    return keys;
}

} // namespace

TEST(MainWindowStart, TitleSizeTreeAndTimers)
{
    // Both results fit nine tenths of the screen area with an upper limit of 1700 x 920. 1920 x
    // 1040 would give 1728 x 936 and is cut; 1366 x 728 gives 1229.4 x 655.2 and loses its
    // fractions.
    EXPECT_EQ(MainWindow::windowSizeFor(QRect(0, 0, 1920, 1040)), QSize(1700, 920));
    EXPECT_EQ(MainWindow::windowSizeFor(QRect(0, 0, 1366, 728)), QSize(1229, 655));
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Morvellan DAW"));
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_TRUE(window.ready);
    EXPECT_EQ(MainWindow::instance(), &window);
    EXPECT_EQ(window.undoStack->undoLimit(), 200);
    ASSERT_NE(window.uiTickTimer, nullptr);
    EXPECT_TRUE(window.uiTickTimer->isActive());
    EXPECT_EQ(window.uiTickTimer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(window.topBar->height(), 86);
    EXPECT_EQ(window.centerSplitter->objectName(), QStringLiteral("CenterSplitter"));
    EXPECT_EQ(window.workspaceSplitter->count(), 4);
    EXPECT_EQ(window.workspaceSplitter->handleWidth(), 0);
    EXPECT_EQ(window.centreStack->currentWidget(), window.timelinePage);
    // Indexes count from 0, so pane 3 is the last of the four and may be dragged shut, while its
    // neighbour may not.
    EXPECT_TRUE(window.workspaceSplitter->isCollapsible(3));
    EXPECT_FALSE(window.workspaceSplitter->isCollapsible(2));
    // isHidden() is asked because the window itself is not shown here. isVisible() would be false
    // for these widgets in any case and would prove nothing about them.
    for (const char* hidden : { "PianoRollDock", "MixerDock", "MasterKnobColumn", "HeaderParking" }) {
        auto* w = window.findChild<QWidget*>(QLatin1String(hidden));
        ASSERT_NE(w, nullptr) << hidden;
        EXPECT_TRUE(w->isHidden()) << hidden;
    }
    for (const char* zone : { "TopBarLeftRow", "TopBarCenterRow", "TopBarRightRow" })
        EXPECT_NE(window.findChild<QWidget*>(QLatin1String(zone)), nullptr) << zone;
    // Windows built without the start-up flow leave the devices alone and publish by hand.
    EXPECT_TRUE(window.audioStartText.isEmpty());
    ASSERT_NE(window.snapshotTimer, nullptr);
    EXPECT_FALSE(window.snapshotTimer->isActive());
}

TEST(MainWindowStart, TheActiveLooksSkinIsWornFromTheScannedPackages)
{
    // The hooks are global to the process and the replacements write into a local list. They have
    // to be put back before that list goes out of scope, or a later window would write into a dead
    // object.
    const skinparts::WearHooks saved = skinparts::wearHooks();
    QStringList worn;
    skinparts::wearHooks().wear = [&](const Packages::Package& p) { worn << p.id; };
    skinparts::wearHooks().takeOff = [] {};
    // Tells the window that no skin is on yet, so wearing the look's skin is a real change for it.
    skinparts::wearHooks().worn = [] { return false; };
    Packages::Package look;
    look.id = QStringLiteral("com.my.night");
    look.folder = QStringLiteral("/packages/com.my.night");
    // A package has to pass these three flags and provide a "skin" to be a candidate here. Its id
    // must also equal the session's theme id set below.
    look.valid = look.compatible = look.enabled = true;
    look.provides = QStringList { QStringLiteral("theme"), QStringLiteral("skin") };
    Packages::sessionThemeId() = look.id;
    {
        MainWindow window; // no package layer: the look stays as it is
        EXPECT_TRUE(worn.isEmpty());
    }
    int scans = 0;
    // Setting this hook is what gives the second window a package layer. The hook returns a list
    // with the one look in it and counts how often it is asked.
    Packages::scanHook() = [&] {
        ++scans;
        return Packages::PackageList { look };
    };
    {
        MainWindow window;
        // The number of scans is left open, but the skin must be put on exactly once: a second
        // wear would add the id again and break the comparison.
        EXPECT_GE(scans, 1);
        EXPECT_EQ(worn, QStringList { look.id });
    }
    // Emptying the hook and the session theme takes the package layer away again, so windows of
    // later tests start without a look to wear.
    Packages::scanHook() = {};
    Packages::sessionThemeId().clear();
    skinparts::wearHooks() = saved;
}

TEST(MainWindowStart, ConstructionLeavesItsTimingMarks)
{
    QStringList marks;
    // The clock stands still at 1234, so the test does not depend on how fast the machine is. Only
    // the names, the shape and the order of the marks are checked.
    pluginscan::setTimingHooks([] { return std::int64_t(1234); }, [&](const QString& line) { marks << line; });
    {
        MainWindow window;
    }
    // The second hook holds a reference to the local list, so both are emptied once the window is
    // gone and before the list is.
    pluginscan::setTimingHooks({}, {});
    // A line such as "setupUi=0ms@1234" fits: a name of letters, dots, plus or minus signs, a
    // duration in whole milliseconds and a point in time.
    const QRegularExpression shape(QStringLiteral("^[A-Za-z.+-]+=\\d+ms@\\d+$"));
    for (const QString& line : marks)
        EXPECT_TRUE(shape.match(line).hasMatch()) << line.toStdString();
    // Gives the position of a mark, or -1 when there is none. The "=" is part of the match so that
    // a name does not also find a longer name that starts with it.
    auto index = [&](const char* name) {
        for (int i = 0; i < marks.size(); ++i)
            if (marks[i].startsWith(QLatin1String(name) + QLatin1Char('=')))
                return i;
        return -1;
    };
    // Asserted first because the next comparisons build on it. With this index at 0 or more, a
    // missing "connections" would be -1 and fail its own check, and so on down the chain.
    ASSERT_GE(index("setupUi"), 0) << marks.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(index("connections"), index("setupUi"));
    EXPECT_GT(index("icons"), index("connections")); // the window's icons are tinted once it is built
    EXPECT_EQ(index("MainWindow"), int(marks.size()) - 1); // the whole construction, closed last
    EXPECT_EQ(index("midi"), -1);                         // no devices outside the start-up flow
    // Marks of the constructor's inner stages must come from a known list. "ctor.timers=0ms@1234"
    // is cut at the "=" and then by the five characters of "ctor.", which leaves "timers". A new
    // stage has to be added here.
    for (const QString& line : marks)
        if (line.startsWith(QLatin1String("ctor.")))
            EXPECT_TRUE(QStringList({ "audio-cfg", "audio-start", "maps", "engine-misc", "actions", "timers",
                                      "channelrack", "conventions+updater" })
                            .contains(line.section(QLatin1Char('='), 0, 0).mid(5)))
                << line.toStdString();
}

TEST(MainWindowStart, DevicelessRendersWithoutDevicesOrBanner)
{
    // The rate follows the switch as its own argument. A missing value and a value of 0 both fall
    // back to 44100, and the block size stays at 2048 in the three cases.
    const struct { QStringList args; QString call; } cases[] = {
        { { QStringLiteral("Morvellan"), QStringLiteral("--deviceless-rate"), QStringLiteral("48000") },
          QStringLiteral("renderOnly 48000 2048") },
        { { QStringLiteral("Morvellan"), QStringLiteral("--deviceless-rate") }, QStringLiteral("renderOnly 44100 2048") },
        { { QStringLiteral("Morvellan"), QStringLiteral("--deviceless-rate"), QStringLiteral("0") },
          QStringLiteral("renderOnly 44100 2048") },
    };
    for (const auto& c : cases) {
        // A new fake for each case starts with an empty call list. It is declared before the
        // window, so at the end of the pass the window goes first and its last steps still find
        // the list.
        FakeDevices devices;
        devices.processing = false; // render-only never processes on its own
        MainWindow::argumentOverride() = c.args;
        auto window = std::make_unique<MainWindow>();
        EXPECT_TRUE(window->deviceless);
        EXPECT_TRUE(devices.calls.contains(c.call)) << devices.calls.join(QLatin1Char(',')).toStdString();
        // The whole list is compared: a render-only start reads these two settings and no others,
        // where the normal start in a later test reads six.
        EXPECT_EQ(readKeys(devices.calls), (QStringList { QStringLiteral("audio/bridgeRunwayMs"),
                                                          QStringLiteral("audio/pdcEnabled") }));
        EXPECT_FALSE(devices.calls.contains(QStringLiteral("midi")));
        // The failure banner is raised from the event loop and not during construction. Checking
        // for its absence without this call would pass even if one were on its way.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window->audioFailureBanner.isNull());
        EXPECT_EQ(window->statusText, QStringLiteral("Status: no device (render only)"));
    }
    FakeDevices devices;
    // One capital letter makes this an unknown argument, so the window takes the normal start
    // path, which the second half of the test needs for its running snapshot timer.
    MainWindow::argumentOverride() = { QStringLiteral("Morvellan"), QStringLiteral("--Deviceless-rate") };
    MainWindow window;
    EXPECT_FALSE(window.deviceless); // matched exactly
    // The sequencer snapshot goes out every 100 ms.
    ASSERT_NE(window.snapshotTimer, nullptr);
    EXPECT_TRUE(window.snapshotTimer->isActive());
    EXPECT_EQ(window.snapshotTimer->interval(), 100);
    const int published = window.sequencerSnapshots;
    // Two ticks fit into 250 ms at an interval of 100 ms. Just one more snapshot is asked for, so
    // a slow machine does not fail the test.
    QTest::qWait(250);
    EXPECT_GE(window.sequencerSnapshots, published + 1);
}

TEST(MainWindowStart, TheDeferredShotsWarmUpStartTheExtensionsThenRestoreTheLayout)
{
    FakeDevices devices;
    const extruntime::Hooks saved = extruntime::hooks();
    extruntime::hooks().startActive = [](const extruntime::FailureReporter&) { return extruntime::Counts {}; };
    {
        MainWindow window;
        EXPECT_FALSE(devices.calls.contains(QStringLiteral("layout restore"))); // none before the event loop
        QCoreApplication::processEvents();
    }
    extruntime::hooks() = saved;
    // indexOf() gives -1 for a step that did not happen. The assertion covers the first step, and
    // the two comparisons cover the others, since a missing one would be smaller than the step
    // before it.
    const qsizetype warm = devices.calls.indexOf(QStringLiteral("warm-up"));
    const qsizetype extensions = devices.calls.indexOf(QStringLiteral("extensions"));
    const qsizetype layout = devices.calls.indexOf(QStringLiteral("layout restore"));
    ASSERT_GE(warm, 0) << devices.calls.join(QLatin1Char(',')).toStdString();
    EXPECT_LT(warm, extensions);
    EXPECT_LT(extensions, layout);
}

TEST(MainWindowStart, EngineStartReportsItsResultOrItsFailure)
{
    {
        FakeDevices devices;
        MainWindow::argumentOverride() = { QStringLiteral("Morvellan") };
        MainWindow window;
        EXPECT_EQ(window.statusText, QStringLiteral("Status: JACK Audio Connection Kit"));
        // Pins how many settings the full engine start reads. A setting added to or dropped from
        // the start changes this number.
        EXPECT_EQ(readKeys(devices.calls).size(), 6);
        EXPECT_TRUE(devices.calls.contains(QStringLiteral("midi")));
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.audioFailureBanner.isNull());
    }
    {
        FakeDevices devices;
        // The exception must not leave the window's constructor. Its text shows up twice: in the
        // status line at once, and in the banner after the event loop has run.
        devices.throwOnStart = true;
        MainWindow::argumentOverride() = { QStringLiteral("Morvellan") };
        MainWindow window;
        EXPECT_EQ(window.statusText, QStringLiteral("Engine Failed: no driver"));
        QCoreApplication::processEvents();
        ASSERT_FALSE(window.audioFailureBanner.isNull());
        bool found = false;
        for (QLabel* label : window.audioFailureBanner->findChildren<QLabel*>())
            found = found || label->text().contains(QStringLiteral("The audio engine failed to start (no driver)"));
        EXPECT_TRUE(found);
    }
    {
        FakeDevices devices;
        // Here the start call returns normally and the engine is still not processing. The banner
        // must appear all the same, so the returned text alone does not count as success.
        devices.processing = false; // no device could be opened
        MainWindow::argumentOverride() = { QStringLiteral("Morvellan") };
        MainWindow window;
        QCoreApplication::processEvents();
        EXPECT_FALSE(window.audioFailureBanner.isNull());
    }
}

TEST(MainWindowStart, MissingStockPluginsAreToldAfterThreeSeconds)
{
    // -1: the engine's own listing, which finds the built dynamic EQ.
    for (int count : { 0, 1, -1 }) {
        FakeDevices devices;
        devices.stockPlugins = count;
        // The saved copy still has the real call, and putting it back affects only this pass,
        // because the fake's destructor restores the whole set.
        if (count < 0)
            MainWindow::deviceCalls().stockPluginCount = devices.saved.stockPluginCount;
        MainWindow::argumentOverride() = { QStringLiteral("Morvellan") };
        MainWindow window;
        window.resize(900, 600);
        EXPECT_FALSE(window.stockPluginsChecked);
        // The flag is set whether or not a message is shown, which separates "nothing to tell"
        // from "not checked yet". The 20 seconds are an upper limit for slow machines and not the
        // expected wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.stockPluginsChecked; }, 20000));
        const bool told = window.lastToast.startsWith(QStringLiteral("No stock plugins loaded - "));
        EXPECT_EQ(told, count == 0) << count;
    }
}

TEST(MainWindowStart, FrameRateSettingsPlayShortcutAndCoalescedLightRefreshes)
{
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    // The window reads the cap while it is constructed, so the value has to be stored first. It is
    // removed at the end so that later windows get the default again.
    settings.setValue(QStringLiteral("perf/frameRateCapFps"), 30);
    {
        MainWindow window;
        EXPECT_FALSE(window.frameRateUncapped);
        EXPECT_EQ(window.frameRateCapFps, 30);
        EXPECT_TRUE(window.warnOnAudioOverload);
        // 1000 ms divided by 30 frames is 33.3, which becomes a timer interval of 33.
        EXPECT_EQ(window.uiTickTimer->interval(), 33);
        window.frameRateUncapped = true;
        // Without the cap the interval no longer follows the stored 30 frames per second, so it
        // has to be shorter than 33 ms.
        EXPECT_LT(window.uiTickIntervalForScreen(), 33);
        ASSERT_NE(window.playShortcut, nullptr);
        // An application-wide shortcut also works while another window of the program has the
        // focus. With auto-repeat off, holding the key down counts as one press.
        EXPECT_EQ(window.playShortcut->context(), Qt::ApplicationShortcut);
        EXPECT_FALSE(window.playShortcut->autoRepeat());
        EXPECT_EQ(window.playShortcut->key(), QKeySequence(QStringLiteral("Space")));

        // Three causes follow: one direct request and two page changes. They must fold into a
        // single refresh that runs from the event loop, hence exactly one more than before.
        const int before = window.viewButtonRefreshes;
        window.scheduleViewButtonRefresh();
        window.centreStack->setCurrentWidget(window.pianoRoll);
        window.centreStack->setCurrentWidget(window.timelinePage);
        QCoreApplication::processEvents();
        EXPECT_EQ(window.viewButtonRefreshes, before + 1);
    }
    settings.remove(QStringLiteral("perf/frameRateCapFps"));
}

TEST(MainWindowStart, ViewButtonsAreLitForWhatShowsOnlyInThePlateLook)
{
    // The palette is shared by the whole process, so the one byte changed here is kept and written
    // back at the end.
    const auto saved = currentPalette().look[8];
    MainWindow window;
    window.resize(1700, 920);
    // The window has to be shown because the browser button's light is compared with isVisible(),
    // which is false for a panel in a hidden window.
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(window.timelineButton && window.pianoRollButton && window.browserButton && window.pluginsButton
                && window.playButton);
    for (int choice : { 1, 0 }) {
        currentPalette().look[8] = std::uint8_t(choice); // 1: lit on a plate
        // The state is written straight into the fields, without playing or opening the mixer, so
        // the refresh is tested on its own.
        window.mixerShown = true;
        window.playButtonPlaying = true;
        window.refreshViewButtonLights();
        const bool on = choice == 1;
        EXPECT_EQ(window.timelineButton->lit, on);
        EXPECT_EQ(window.browserButton->lit, on && window.browserPanel->isVisible());
        // The mixer button may be missing, unlike the five asserted above, so it is checked only
        // when it exists.
        if (window.mixerButton)
            EXPECT_EQ(window.mixerButton->lit, on);
        EXPECT_EQ(window.playButton->lit, on);
        EXPECT_FALSE(window.pianoRollButton->lit); // the roll is not showing
        EXPECT_FALSE(window.pluginsButton->lit);   // never lit
        window.centreStack->setCurrentWidget(window.pianoRoll);
        window.refreshViewButtonLights();
        EXPECT_FALSE(window.timelineButton->lit);
        EXPECT_EQ(window.pianoRollButton->lit, on);
        // Back to the timeline page, because the next pass starts by expecting the timeline button
        // to follow the look.
        window.centreStack->setCurrentWidget(window.timelinePage);
    }
    currentPalette().look[8] = saved;
}

// Work is allowed for the plain run. Each refusal below changes a single thing from it: an
// argument that starts with dashes, the first flag, the second flag or the platform name.
TEST(MainWindowStart, DeferredPluginWorkOnlyInAnInteractiveRun)
{
    const QStringList plain { QStringLiteral("/usr/bin/Morvellan"), QStringLiteral("song.morvellan") };
    const QStringList mode { QStringLiteral("/usr/bin/Morvellan"), QStringLiteral("--deviceless-rate") };
    // The first entry is the program's own path, so dashes there are no mode switch and must not
    // block the work.
    const QStringList programDashes { QStringLiteral("--odd-program-path") };
    EXPECT_TRUE(MainWindow::deferredPluginWorkAllowed(false, true, plain, QStringLiteral("xcb")));
    EXPECT_TRUE(MainWindow::deferredPluginWorkAllowed(false, true, programDashes, QStringLiteral("xcb")));
    EXPECT_FALSE(MainWindow::deferredPluginWorkAllowed(false, true, mode, QStringLiteral("xcb")));
    EXPECT_FALSE(MainWindow::deferredPluginWorkAllowed(true, true, plain, QStringLiteral("xcb")));
    EXPECT_FALSE(MainWindow::deferredPluginWorkAllowed(false, false, plain, QStringLiteral("xcb")));
    EXPECT_FALSE(MainWindow::deferredPluginWorkAllowed(false, true, plain, QStringLiteral("offscreen")));
}

// ---- Toasts ----

TEST(MainWindowToasts, ShowsPlacesAndFadesTheToast)
{
    MainWindow window;
    window.resize(500, 400);
    // An empty text must not even create the label, which is made on first use.
    window.flashStatus(QString());
    EXPECT_TRUE(window.statusText.isEmpty());
    EXPECT_EQ(window.toastLabel, nullptr);

    // Durations have a lower limit of one second: 0 becomes 1000 ms, while 1001 ms further down is
    // kept as it is.
    window.showToast(QString(120, QLatin1Char('a')), 0);
    ASSERT_NE(window.toastLabel, nullptr);
    EXPECT_EQ(window.toastHideTimer->interval(), 1000);
    EXPECT_EQ(window.toastLabel->textFormat(), Qt::PlainText);
    const QRect g = window.toastLabel->geometry();
    EXPECT_LE(g.width(), 460);
    EXPECT_GE(g.width(), 240);
    // QRect::bottom() is top plus height minus 1, so 1 is added to get the real edge. That edge
    // lies 48 pixels above the lower border of the 400 pixel high window.
    EXPECT_EQ(g.bottom() + 1, 400 - 48);
    window.showToast(QStringLiteral("x"), 1001);
    EXPECT_EQ(window.toastHideTimer->interval(), 1001);
    EXPECT_EQ(window.toastLabel->width(), 240);
    // One character more than the first long text moves the toast to its wider size. The window
    // still limits it: 500 minus 40 leaves 460.
    window.showToast(QString(121, QLatin1Char('b')), 500);
    EXPECT_EQ(window.toastLabel->width(), 460); // 560 cut to the window
    window.flashStatus(QStringLiteral("Saved"));
    EXPECT_EQ(window.toastHideTimer->interval(), 4500);

    // Panel animation off: the fade ends at once.
    uiprefs::current().animatePanels = false;
    // The toast is a child of the window, so isVisible() can only become true once the window
    // itself is shown.
    window.show();
    window.showToast(QStringLiteral("Fades"), 1000);
    EXPECT_TRUE(window.toastLabel->isVisible());
    window.fadeOutToast();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.toastLabel->isVisible(); }, 2000));
    uiprefs::current().animatePanels = true;
}

TEST(MainWindowToasts, ActionToastsHoldPlainOnesAndTheirLinkRunsOnce)
{
    qint64 now = 1000000;
    MainWindow window;
    window.resize(900, 600);
    window.show();
    // Holds are measured on this clock, so the test steps through 13 seconds without waiting. The
    // delayed toast is fired by hand at the chosen moments.
    window.toastClock = [&now] { return now; };
    int aRuns = 0, bRuns = 0;
    window.showTopStatus(QStringLiteral("Arranged like <A>"), QStringLiteral("Undo"), [&] { ++aRuns; }, 12000);
    // A toast with an action is rich text because of its coloured link, so the message is escaped:
    // "<A>" must show as typed and not be read as a tag.
    EXPECT_TRUE(window.toastLabel->text().startsWith(QStringLiteral("Arranged like &lt;A&gt; &middot; <span style=\"color:")));
    EXPECT_TRUE(window.toastLabel->text().endsWith(QStringLiteral(";\">Undo</span>")));
    // The hold is 8 seconds although 12 were asked for. A plain toast that comes within it is
    // parked and does not cover the link.
    EXPECT_EQ(window.toastHoldUntil, now + 8000);
    now += 2000;
    window.showToast(QStringLiteral("P"), 4500);
    EXPECT_TRUE(window.pendingToastScheduled);
    EXPECT_EQ(window.pendingToastText, QStringLiteral("P"));
    now += 3000; // B, an action toast, at 5 s
    // B replaces A at once, as the hold only keeps plain toasts back, and starts its own hold:
    // 5000 plus 8000 ends at 13000. That is why P still waits at 8050 and shows at 13050.
    window.showTopStatus(QStringLiteral("B"), QStringLiteral("Try again"), [&] { ++bRuns; }, 12000);
    now = 1000000 + 8050; // P's timer ends inside B's hold: it waits on
    window.firePendingToast();
    EXPECT_TRUE(window.toastLabel->text().startsWith(QStringLiteral("B &middot;")));
    EXPECT_TRUE(window.pendingToastScheduled);
    // A click runs B's action once, even when clicked again while fading.
    QTest::mouseClick(window.toastLabel, Qt::LeftButton);
    QTest::mouseClick(window.toastLabel, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(bRuns, 1);
    EXPECT_EQ(aRuns, 0);
    now = 1000000 + 13050;
    window.firePendingToast();
    EXPECT_EQ(window.toastLabel->text(), QStringLiteral("P"));
    // A plain toast leaves no hold behind, so the next message can take its place at once.
    EXPECT_EQ(window.toastHoldUntil, 0);

    // Without a detail or an action the toast stays plain and its click runs nothing.
    window.showTopStatus(QStringLiteral("Plain"), QString(), [&] { ++aRuns; }, 4000);
    QTest::mouseClick(window.toastLabel, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(aRuns, 0);
    EXPECT_EQ(window.toastLabel->textFormat(), Qt::PlainText);
}

TEST(MainWindowToasts, EditActionsFlashTheEditMenuTitle)
{
    uiprefs::current().animatePanels = false;
    MainWindow window;
    MenuLabelButton* edit = window.topHeaderBar()->menuButton(QStringLiteral("EDIT"));
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->flashing);
    ASSERT_TRUE(Actions::trigger(QStringLiteral("edit.undo"))); // nothing to undo: the title still flashes
    EXPECT_TRUE(edit->flashing);
    // The flash ends by itself some time after the trigger, so the test waits for it up to 2
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !edit->flashing; }, 2000));
    uiprefs::current().animatePanels = true;
}

TEST(MainWindowToasts, ShownToastsGoToTheLoadTimingLog)
{
    // The process id in the name keeps test programs that run at the same time from writing into
    // the same file.
    const QString log = QDir::tempPath() + QStringLiteral("/morvellan-toast-timing-%1.txt").arg(QCoreApplication::applicationPid());
    QFile::remove(log);
    qputenv("MORVELLAN_LOAD_TIMING", log.toLocal8Bit());
    // The answer is settled once per process, on the first question. If an earlier test has
    // already caused that, the variable set above comes too late and there is nothing to check.
    if (!vst3host::loadTimingEnabled())
        GTEST_SKIP() << "the load-timing log was settled before this test";
    MainWindow window;
    window.resize(600, 400);
    window.showToast(QStringLiteral("Loaded ") + QString(150, QLatin1Char('x')), 3000);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The logged message is cut to 100 characters: the 7 of "Loaded " and 93 of the 150 letters.
    // The next line makes sure that no 94th letter got through.
    EXPECT_TRUE(text.contains("UI: message shown: Loaded " + QByteArray(93, 'x') + "\n")) << text.constData();
    EXPECT_FALSE(text.contains(QByteArray(94, 'x')));
    file.close();
    QFile::remove(log);
}

TEST(MainWindowToasts, ANarrowWindowDefersOnceThenDrops)
{
    MainWindow window;
    // A width of 100 cannot hold a toast, whose narrowest size is 240. The message is tried once
    // more from the event loop and dropped if the window is still too narrow.
    window.resize(100, 300);
    window.showToast(QStringLiteral("Later"), 3000);
    EXPECT_EQ(window.toastLabel, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.toastLabel, nullptr);
    window.showToast(QStringLiteral("Later"), 3000);
    // Widened between the request and the second try, so this time the deferred message finds
    // room.
    window.resize(400, 300);
    QCoreApplication::processEvents();
    ASSERT_NE(window.toastLabel, nullptr);
    EXPECT_EQ(window.toastLabel->text(), QStringLiteral("Later"));
}

// ---- Events and close ----

TEST(MainWindowEvents, PluginFilesByTheirSuffix)
{
    // The suffix is matched in any letter case and with a slash at the end, as for a plug-in that
    // is a folder. Only the last suffix counts, so "a.so.1" is no plug-in file.
    const struct { const char* path; bool plugin; } cases[] = {
        { "/p/Synth.VST3/", true }, { "/p/a.dll", true }, { "/p/a.clap", true }, { "/p/a.component", true },
        { "/p/a.vst", true }, { "/p/a.so", true }, { "/p/a.aaxplugin", true }, { "/p/a.wav", false },
        { "/p/a.so.1", false },
    };
    for (const auto& c : cases) {
        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(QString::fromLatin1(c.path)) });
        EXPECT_EQ(MainWindow::pluginFilesOf(&data).size() == 1, c.plugin) << c.path;
        EXPECT_EQ(MainWindow::acceptsDrop(&data), c.plugin) << c.path;
    }
}

namespace {
// dropEvent() is protected in Qt's widgets; the using line makes it public so that the test can
// call it directly. The unnamed namespace keeps this type apart from the one of the same name in
// another test.
struct DropWindow : MainWindow {
    using MainWindow::dropEvent;
};
} // namespace

TEST(MainWindowEvents, APackageWithAProjectInstallsThePackageOnly)
{
    DropWindow window;
    QStringList installed;
    window.installDropped = [&](const QStringList& packages, const QStringList&) { installed = packages; };
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(QStringLiteral("/x/song.morvellan")),
                   QUrl::fromLocalFile(QStringLiteral("/x/look.mvpkg")) });
    EXPECT_TRUE(MainWindow::acceptsDrop(&data));
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Events may already count as accepted when they are built. Ignoring it first means that the
    // accepted state checked below can only come from the handler.
    drop.ignore();
    window.dropEvent(&drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(installed.isEmpty()); // after the drop returns
    QCoreApplication::processEvents();
    EXPECT_EQ(installed, QStringList { QStringLiteral("/x/look.mvpkg") });
    EXPECT_TRUE(window.currentProjectPath.isEmpty());
}

TEST(MainWindowEvents, WheelOverTheTimelineScrollsSidewaysOrSmoothly)
{
    MainWindow window;
    window.resize(1200, 700);
    window.show();
    QApplication::processEvents();
    QWidget* viewport = window.timelineViewport();
    QScrollBar* h = window.timelineHorizontalBar();
    QScrollBar* v = window.timelineVerticalBar();
    // A bar with a short range would clip the values expected below, so the test stops here if the
    // timeline has nothing to scroll.
    ASSERT_GT(h->maximum(), 200);
    v->setValue(600);
    // Calls the filter directly, so its return value can be checked: true means the window used
    // the wheel turn, false leaves it to the viewport.
    auto wheel = [&](QPoint angle, Qt::KeyboardModifiers mods) {
        QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        return window.eventFilter(viewport, &e);
    };
    EXPECT_TRUE(wheel(QPoint(0, -120), Qt::ShiftModifier));
    // Shift turns the vertical notch into a sideways move, at half its angle: 120 gives 60. It is
    // applied at once and does not start the smooth scroll.
    EXPECT_EQ(h->value(), 60);
    EXPECT_FALSE(window.smoothScrollActive);
    EXPECT_TRUE(wheel(QPoint(0, 120), Qt::NoModifier));
    EXPECT_TRUE(window.smoothScrollActive);
    // One notch moves the target by 150, from 600 to 450. The next notch counts from that target
    // and not from where the bar has got to, so quick turns add up to 300.
    EXPECT_EQ(window.smoothScrollTarget, 450);
    EXPECT_TRUE(wheel(QPoint(0, 120), Qt::NoModifier));
    EXPECT_EQ(window.smoothScrollTarget, 300);
    // With Ctrl the filter lets the event through, so the view can handle it itself.
    EXPECT_FALSE(wheel(QPoint(0, 120), Qt::ControlModifier));
}

TEST(MainWindowEvents, KeysAreDroppedWhileAProjectLoads)
{
    MainWindow window;
    window.loadingProject = true;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // A key event starts out accepted, so it is ignored first. Accepted afterwards means that the
    // window swallowed the key.
    key.ignore();
    QCoreApplication::sendEvent(&window, &key);
    EXPECT_TRUE(key.isAccepted());
}

TEST(MainWindowClose, TheQuitQuestionOnlyForACleanProjectWhenAskedFor)
{
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    settings.setValue(QStringLiteral("general/confirmQuit"), true);
    // Two inputs, the answer given if the question comes, and the two expected results: whether it
    // was asked and whether the close went through.
    struct Case { bool dirty; bool install; int answer; bool asked; bool accepted; };
    const Case cases[] = {
        { false, false, QMessageBox::No, true, false },
        { false, false, QMessageBox::Yes, true, true },
        { true, false, QMessageBox::No, false, true }, // the save question takes its place
        { false, true, QMessageBox::No, false, true },
    };
    for (const Case& c : cases) {
        MainWindow window;
        window.dirty = c.dirty;
        window.closingForInstall = c.install;
        bool asked = false;
        window.askQuestion = [&](const QString& title, const QString& text) {
            asked = true;
            EXPECT_EQ(title, QStringLiteral("Quit Morvellan"));
            EXPECT_EQ(text, QStringLiteral("Quit Morvellan?"));
            return c.answer;
        };
        QCloseEvent close;
        QCoreApplication::sendEvent(&window, &close);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(close.isAccepted(), c.accepted);
    }
    settings.remove(QStringLiteral("general/confirmQuit"));
    MainWindow window;
    bool asked = false;
    // The answer would be No, so a question asked by mistake would also refuse the close, and both
    // checks below would fail. The setting has been removed, so no question is the default.
    window.askQuestion = [&](const QString&, const QString&) { asked = true; return int(QMessageBox::No); };
    QCloseEvent close;
    QCoreApplication::sendEvent(&window, &close);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(close.isAccepted());
}

TEST(MainWindowClose, TheDestructorStopsInOrderAndJoinsOnlyStartedWorkers)
{
    QStringList steps;
    MainWindow::lifeTrace() = [&](const QString& s) { steps << s; };
    std::atomic<bool> stemStopped { false };
    {
        auto window = std::make_unique<MainWindow>();
        // Joining a std::thread that does not run throws, so the destructor has to tell this empty
        // entry from a live one.
        window->audioLoaders.emplace_back(); // never started
        // The worker gets a pointer to the flag inside the window. That is sound only because the
        // destructor raises the flag and then waits for the thread before the member goes away.
        std::atomic<bool>* cancel = &window->stemCancel;
        window->stemThread = std::thread([cancel, &stemStopped] {
            while (!cancel->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stemStopped = true;
        });
    }
    MainWindow::lifeTrace() = nullptr;
    // True only if the destructor both raised the flag and waited. Without the wait the worker
    // could still be asleep here, and destroying a running std::thread would end the program.
    EXPECT_TRUE(stemStopped);
    // The trace is on from before construction and the whole list is compared. Building a window
    // without devices must therefore add no step of its own.
    EXPECT_EQ(steps, (QStringList { QStringLiteral("undo stack"), QStringLiteral("vblank clock"),
                                    QStringLiteral("frame pulse"), QStringLiteral("window pointer"),
                                    QStringLiteral("shutting down"), QStringLiteral("workers"), QStringLiteral("midi") }));
    EXPECT_EQ(MainWindow::instance(), nullptr);
    EXPECT_FALSE(qApp->property("mvpHostFramePulse").isValid());
}

// ---- Frames ----

TEST(MainWindowFrames, InputSkipsAtMostTwoFramesInARow)
{
    MainWindow window;
    bool waiting = true;
    // Stands in for the check for pending input. The test switches it through the captured
    // variable and needs no real events.
    window.inputWaiting = [&] { return waiting; };
    const int before = window.framesRun;
    for (int i = 1; i <= 3; ++i) {
        // The blank count is stepped by hand before each call, as the display clock would do it.
        // Calls 1 and 2 give way to the input, and call 3 runs because two skips is the limit.
        window.vblankCount = i;
        window.onVblankFrame();
    }
    EXPECT_EQ(window.framesRun, before + 1); // the third runs
    window.vblankCount = 4;
    window.onVblankFrame();
    EXPECT_EQ(window.framesRun, before + 1); // a fresh skip
    waiting = false;
    window.vblankCount = 5;
    // With the input gone the frame runs at once, even though the limit of two skips has not been
    // reached again.
    window.onVblankFrame();
    EXPECT_EQ(window.framesRun, before + 2);
    // With a divider of 2 one blank in two is left out. Input is no longer waiting here, so the
    // divider alone explains the skipped frame.
    window.frameDivider = 2;
    window.vblankCount = 6;
    window.onVblankFrame();
    EXPECT_EQ(window.framesRun, before + 2); // one blank of two
    EXPECT_GT(window.averageFrameCostUs, 0.0);
}

TEST(MainWindowFrames, PaintsAreCountedAndAveraged)
{
    MainWindow window;
    window.resize(800, 500);
    window.show();
    QApplication::processEvents();
    const int before = window.paintCount;
    for (int i = 0; i < 3; ++i) {
        // Qt merges repeated update() calls into one paint. Flushing in each pass makes every
        // request a paint of its own, so three passes add at least three.
        window.update();
        window.flushLayoutAndPaint();
    }
    EXPECT_GE(window.paintCount, before + 3);
    EXPECT_GT(MainWindow::averagePaintMicros(), 0);
    EXPECT_LT(MainWindow::averagePaintMicros(), 250000);
}

TEST(MainWindowFrames, ParameterEditsWithinHalfASecondMakeOneUndoStep)
{
    MainWindow window;
    qint64 now = 5000000;
    std::uint64_t count = 0;
    window.wallClockMs = [&] { return now; };
    // Gives the number of parameter touches so far and the id of the plug-in last touched. A
    // higher count than at the last commit is what shows the window a new edit.
    window.parameterTouchCounter = [&] { return std::pair<std::uint64_t, std::int32_t>(count, 77); };
    // One edit as a frame sees it: time moves on, the touch count rises, the earlier state is set
    // and the commit runs straight after it.
    auto edit = [&](qint64 atMs) {
        now = atMs;
        ++count;
        window.stateBaselines[77].bytes = QByteArray("before");
        window.commitParameterEdits();
    };
    window.parameterEdits.insert(77, {});
    window.commitParameterEdits();
    // The first two edits are 300 ms apart and stay one group. The commit at 5000900 comes 600 ms
    // after the last of them, past the half second, and closes the group as one step.
    edit(5000000);
    edit(5000300);
    now = 5000900;
    window.commitParameterEdits();
    EXPECT_EQ(window.undoStack->count(), 1);
    // These two edits are 600 ms apart with a commit after each pause, so they become steps two
    // and three.
    edit(5001000);
    now = 5001600;
    window.commitParameterEdits();
    edit(5001600);
    now = 5002200;
    window.commitParameterEdits();
    EXPECT_EQ(window.undoStack->count(), 3);
    EXPECT_TRUE(window.undoStack->text(0).startsWith(QStringLiteral("Change ")));
}

TEST(MainWindowFrames, StateCollectionRetriesLargeStatesAndKeepsTheLastKnownOne)
{
    MainWindow window;
    qint64 now = 100;
    window.wallClockMs = [&] { return now; };
    // Id 0 is listed by the engine but never collected: three states are pending out of four ids,
    // and the written set has no entry for it.
    window.engineInstanceIds = [] { return QList<std::int32_t> { 0, 1, 2, 3 }; };
    window.beginStateCapture = [](std::int32_t) { return true; };
    QList<qint64> capacities;
    window.fetchCapturedState = [&](std::int32_t id, char* out, qint64 capacity) -> qint64 {
        if (id == 1) {
            // The first fetch offers 65536 bytes and is told that 100000 are needed. The window
            // must ask again with exactly that size within the same poll.
            capacities << capacity;
            if (capacity < 100000)
                return 100000;
            std::fill(out, out + 100000, 'x');
            return 100000;
        }
        if (id == 2)
            return -2; // never ready
        // 512 MiB is over what the window takes, so it gives up on this state without a second
        // fetch and keeps the bytes it already knew.
        return qint64(512) * 1024 * 1024; // too large to take
    };
    QHash<std::int32_t, QByteArray> written;
    window.writeAutosaveSnapshot = [&](const QHash<std::int32_t, QByteArray>& states) { written = states; };
    window.stateBaselines[2].bytes = QByteArray("known");
    window.stateBaselines[3].bytes = QByteArray("three");
    window.dirty = true;
    window.beginPluginStateCollection();
    EXPECT_EQ(window.stateCollectionPending.size(), 3);
    window.pollPluginStateCollection();
    EXPECT_EQ(capacities, (QList<qint64> { 65536, 100000 }));
    EXPECT_TRUE(window.collectingStates);
    // The wait for states that are not ready lasts 20000 ms. At 19999 the collection is still
    // open, and one millisecond more closes it with what there is.
    now += 19999;
    window.pollPluginStateCollection();
    EXPECT_TRUE(window.collectingStates);
    now += 1;
    window.pollPluginStateCollection();
    EXPECT_FALSE(window.collectingStates);
    EXPECT_EQ(written.value(1).size(), 100000);
    // This state never arrived, so the last known bytes are written in its place. Leaving it out
    // would lose the plug-in's settings from the snapshot.
    EXPECT_EQ(written.value(2), QByteArray("known"));
    EXPECT_EQ(written.value(3), QByteArray("three"));
    EXPECT_FALSE(written.contains(0));
}

TEST(KeyGlow, AReleasedNoteFadesInAbout170ms)
{
    KeyGlowModel m;
    m.clearLevels();
    m.levels[60] = 200;
    m.applyLevels();
    EXPECT_EQ(m.keys[60].flags & 1, 1);
    // The level of 200 is cut to 127, the top of the MIDI range.
    EXPECT_EQ(m.keys[60].peak, 127);
    // Sets the time from which the fade is counted. The key is still held, so nothing fades yet.
    // The next call is 85 ms later, half of 170, and leaves half the glow.
    m.decay(1000);
    m.clearLevels();
    m.applyLevels();
    m.decay(1085);
    EXPECT_NEAR(m.keys[60].glow, 0.5f, 1e-4);
    m.decay(1170);
    EXPECT_EQ(m.keys[60].glow, 0.0f);
    EXPECT_EQ(m.keys[60].peak, 0);
    // After a long stall the step is cut to 260 ms: still gone at once.
    m.levels[61] = 90;
    m.applyLevels();
    m.clearLevels();
    m.applyLevels();
    const auto changes = m.changeCounter;
    // 1000 ms have passed since the last step. Even the shortened step of 260 ms is longer than
    // the whole fade of 170 ms, so the glow reaches 0 and the change is counted for the views.
    m.decay(2170);
    EXPECT_EQ(m.keys[61].glow, 0.0f);
    EXPECT_GT(m.changeCounter, changes);
}

// ---- Shell widgets ----

TEST(ShellWidgets, FooterHoverToolWindowAndNewPatternButton)
{
    AddTrackFooterButton footer;
    // The time shrinks with the distance left: from 0.4 down to 0 is four tenths of the way, and
    // 170 times 0.4 is 68 ms.
    footer.hoverValue = 0.4;
    footer.animateHover(0.0, 170);
    EXPECT_EQ(footer.hoverAnimation->duration(), 68);
    uiprefs::current().animatePanels = false;
    footer.animateHover(1.0, 110);
    EXPECT_EQ(footer.hoverValue, 1.0);
    uiprefs::current().animatePanels = true;

    DawToolWindow tool(QStringLiteral("History"));
    tool.resize(300, 200);
    tool.move(100, 100);
    tool.show();
    QApplication::processEvents();
    const QPoint before = tool.pos();
    // Takes a point inside the window and works out its screen position at that moment, because a
    // window being dragged moves under the pointer.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(at), QPointF(tool.mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&tool, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(150, 150), Qt::LeftButton); // outside the title bar
    EXPECT_FALSE(tool.dragging);
    // The move comes with the button held, as in a real drag, but the press was outside the title
    // bar, so the window must stay where it is.
    send(QEvent::MouseMove, QPoint(170, 170), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(170, 170), Qt::NoButton);
    EXPECT_EQ(tool.pos(), before);
    send(QEvent::MouseButtonPress, QPoint(40, 10), Qt::LeftButton);
    EXPECT_TRUE(tool.dragging);
    send(QEvent::MouseMove, QPoint(60, 40), Qt::LeftButton);
    // The pointer went from (40, 10) to (60, 40), and the window moves by the same 20 and 30
    // pixels.
    EXPECT_EQ(tool.pos(), before + QPoint(20, 30));
    send(QEvent::MouseButtonRelease, QPoint(60, 40), Qt::NoButton);
    EXPECT_FALSE(tool.dragging);

    QWidget zone;
    zone.setObjectName(QStringLiteral("PatternsHeaderZone"));
    QWidget other;
    // Declared after both parents, so it is destroyed before them and no parent tries to delete an
    // object on the stack.
    PatternNewStripButton button;
    button.setParent(&zone);
    // The button picks its width policy from the name of its parent and must do so again on each
    // change of parent: it fills the patterns header and keeps its preferred width elsewhere.
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    button.setParent(&other);
    EXPECT_EQ(button.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    button.setParent(nullptr);
}

TEST(ShellWidgets, RoundedFillCutsItsRadius)
{
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // The memory of a new QImage is not initialised, so it is cleared before transparency can be
    // checked.
    image.fill(Qt::transparent);
    QPainter p(&image);
    // A strip 0.3 wide is too thin to draw, so the pixel next to it must stay fully transparent.
    uikit::fillRounded(p, QRectF(2, 2, 0.3, 30), 10, Qt::red);
    EXPECT_EQ(image.pixelColor(2, 10).alpha(), 0);
    uikit::fillRounded(p, QRectF(2, 2, 6, 30), 10, Qt::red);
    p.end();
    // The radius of 10 is cut to half the width of 6. The pixel lies in the middle of the shape, x
    // from 2 to 8 and y from 2 to 32, so no corner can reach it.
    EXPECT_EQ(image.pixelColor(5, 17), QColor(Qt::red)); // radius 3: the middle is filled
}

// ---- Pictures ----

// Nothing in the header strip or the title row overlaps, and everything lies inside them.
static void expectHeaderFits(MainWindow& window)
{
    for (QWidget* strip : { static_cast<QWidget*>(window.topBar), window.topHeaderBar()->titleRow() }) {
        // Only direct children are taken, because their geometry is in the strip's own coordinates
        // and can be compared with its rectangle. Hidden and zero-width children take no room.
        QList<QRect> boxes;
        for (QObject* child : strip->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible() && w->width() > 0)
                boxes << w->geometry();
        for (int i = 0; i < boxes.size(); ++i) {
            EXPECT_TRUE(strip->rect().contains(boxes[i])) << strip->objectName().toStdString();
            // Starting at i + 1 compares each pair once and never a box with itself.
            for (int j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].intersects(boxes[j])) << strip->objectName().toStdString();
        }
    }
    // Columns may be missing or hidden. A shown one must not be squeezed below the smallest width
    // its content asks for.
    for (QWidget* column : window.headerColumns)
        if (column && column->isVisible())
            EXPECT_GE(column->width(), column->minimumSizeHint().width());
}

TEST(MainWindowPictures, TheWindowInEveryBuiltInThemeAndItsSurfaces)
{
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        const QString name = builtInThemeName(kind).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        // The same two sizes that the first test expects for a 1920 and a 1366 pixel wide screen,
        // so the pictures show the window as it opens there.
        for (const QSize size : { QSize(1700, 920), QSize(1229, 655) }) {
            MainWindow window;
            window.resize(size);
            window.show();
            for (int pass = 0; pass < 4; ++pass)
                QApplication::processEvents(); // the header's fit check gives the width back
            const QImage shot = window.grab().toImage();
            // The picture is measured in device pixels, so this equality needs a screen scale of
            // 1.
            EXPECT_EQ(shot.size(), size);
            expectHeaderFits(window);
            EXPECT_TRUE(shot.save(artefact(QStringLiteral("mainwindow-%1-%2x%3.png")
                                               .arg(name).arg(size.width()).arg(size.height()))));
        }
    }
    theme::applyBuiltInTheme(1);
    MainWindow window;
    window.resize(1229, 655);
    window.show();
    window.showToast(QStringLiteral("Saved \"Demo Song\" to the Projects folder"), 4500);
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("toast.png"))));
    window.showTopStatus(QStringLiteral("Arranged like FL Studio"), QStringLiteral("Undo"), [] {}, 12000);
    QApplication::processEvents();
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("toast-action.png"))));
    window.fadeOutToast();
    window.showLoadingOverlay(QStringLiteral("Opening Demo Song..."));
    // One step adds 12 degrees: 354 becomes 366 and wraps to 6. Starting just below the full
    // circle is what tests the wrap.
    window.loadingOverlay->angle = 354;
    window.loadingOverlay->advance();
    EXPECT_DOUBLE_EQ(window.loadingOverlay->angle, 6.0);
    EXPECT_EQ(window.loadingOverlay->spinTimer->interval(), 33);
    window.loadingOverlay->angle = 120;
    QApplication::processEvents();
    EXPECT_TRUE(window.loadingOverlay->isVisible());
    EXPECT_EQ(window.loadingOverlay->size(), QSize(260, 120));
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("loading-overlay.png"))));
    window.hideLoadingOverlay();

    QWidget panel;
    panel.resize(400, 260);
    auto* layout = new QVBoxLayout(&panel);
    auto* grip = new GripSplitter(Qt::Vertical, &panel);
    grip->setHandleWidth(10);
    grip->addWidget(new QLabel(QStringLiteral("Centre"), grip));
    grip->addWidget(new QLabel(QStringLiteral("Bottom pane"), grip));
    auto* seam = new SeamSplitter(Qt::Horizontal, &panel);
    seam->setHandleWidth(0);
    seam->addWidget(new QLabel(QStringLiteral("Left"), seam));
    seam->addWidget(new QLabel(QStringLiteral("Right"), seam));
    layout->addWidget(grip);
    layout->addWidget(seam);
    auto* box = new TrackHeightBox(&panel);
    layout->addWidget(box);
    layout->addWidget(new AddTrackFooterButton(&panel));
    panel.show();
    QApplication::processEvents();
    // The hover look is set by hand, as no pointer is over the panel. Handle 1 lies between the
    // two panes; QSplitter keeps handle 0 hidden.
    static_cast<GripSplitterHandle*>(grip->handle(1))->hovered = true;
    EXPECT_TRUE(panel.grab().save(artefact(QStringLiteral("splitters.png"))));
}

TEST(MainWindowTransport, BarPositionsUnderTheTempoAndMetreMaps)
{
    using P = AudioLCDDisplay::BarPosition;
    // Without maps the position is the very first one, whatever the time, so a display can ask
    // before a project has set them.
    EXPECT_EQ(barPositionAt(nullptr, nullptr, 12.0), (P { 1, 1, 1 }));
    const TempoMap tempo(120.0); // half a second per beat
    const MeterMap common = buildMeterMap(4, 4, {});
    const MeterMap sixEight = buildMeterMap(6, 8, {});
    // At 120 beats a minute a sixteenth lasts 0.125 s. 0.49 s is therefore still the fourth
    // sixteenth of beat 1, as positions are cut and not rounded. In 6/8 the beat is an eighth of
    // 0.25 s, so the bar ends at 1.5 s.
    const struct { const MeterMap* metre; double seconds; P expected; } cases[] = {
        { &common, 0.0, { 1, 1, 1 } },   { &common, 0.5, { 1, 2, 1 } },    { &common, 0.125, { 1, 1, 2 } },
        { &common, 0.49, { 1, 1, 4 } },  { &common, 2.0, { 2, 1, 1 } },    { &sixEight, 0.25, { 1, 2, 1 } },
        { &sixEight, 0.125, { 1, 1, 2 } }, { &sixEight, 1.5, { 2, 1, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(barPositionAt(&tempo, c.metre, c.seconds), c.expected) << c.seconds;
    // Before the start the division gives negative numbers, yet beat and sixteenth must not fall
    // below 1. The bar is left unchecked.
    const P before = barPositionAt(&tempo, &common, -0.3);
    EXPECT_GE(before.beat, 1);
    EXPECT_GE(before.sixteenth, 1);
    AudioLCDDisplay display;
    EXPECT_EQ(display.barPositionAt(3.0), (P { 1, 1, 1 }));
}

TEST(MainWindowTransport, GlidesMoveThePlayheadAndSeekOnceAtTheEnd)
{
    MainWindow window;
    QList<double> seeks;
    // The seek is noted before the throw. The window has to catch the exception and still finish
    // the glide, so the checks after it also cover a failing engine.
    window.seekEngine = [&](double s) {
        seeks << s;
        throw std::runtime_error("swallowed");
    };
    EXPECT_EQ(window.playheadGlide->property("morvellanNaturalMs").toInt(), 240);
    EXPECT_EQ(window.playheadGlide->duration(), 240);

    // Panel animation off: the frame glide jumps to its end on its first step.
    uiprefs::current().animatePanels = false;
    window.startFrameGlide(1.0, 5.0, 300, 5.0);
    // Plays the part of a frame: the frame glide moves on through these listeners and has no timer
    // that the test would have to wait for.
    notifyChangeListeners();
    EXPECT_DOUBLE_EQ(window.playheadSeconds, 5.0);
    EXPECT_FALSE(window.frameGlideActive);
    EXPECT_EQ(seeks, QList<double> { 5.0 });
    // -1 means that no seek is pending. It is cleared although the seek threw, and so the second
    // notification below finds nothing more to do.
    EXPECT_EQ(window.frameGlideSeekTarget, -1.0);
    EXPECT_EQ(window.lastSoughtSeconds, 5.0);
    notifyChangeListeners();
    EXPECT_EQ(seeks.size(), 1);

    QVariantAnimation* glide = window.playheadGlide;
    // With panel animation off the working duration becomes 0. The natural length of 240 ms is
    // handed in, so it can be applied again when animation returns.
    setNaturalDuration(glide, 240);
    EXPECT_EQ(glide->duration(), 0);
    window.glideSeekTarget = 2.5;
    glide->setStartValue(5.0);
    glide->setEndValue(2.5);
    glide->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seeks.size() == 2; }, 2000));
    EXPECT_EQ(seeks.last(), 2.5);
    EXPECT_EQ(window.glideSeekTarget, -1.0);
    uiprefs::current().animatePanels = true;

    // With animation: half way through, the eased position is past the middle.
    window.startFrameGlide(0.0, 8.0, 100000, -1.0);
    // The glide takes 100 seconds, so its first step has barely left the start. The -1 as last
    // argument asks for no seek at the end.
    notifyChangeListeners();
    EXPECT_TRUE(window.frameGlideActive);
    EXPECT_LT(window.playheadSeconds, 1.0);
}

TEST(MainWindowFrames, AStalledDeviceIsRebuiltAndItsHeldNotesReleased)
{
    MainWindow window;
    window.resize(800, 500);
    QStringList statuses;
    QList<std::pair<std::int32_t, int>> released;
    bool stopped = false;
    window.stopEngineTransport = [&] {
        stopped = true;
        // Stopping a dead device may fail. The recovery must go on after the exception, or the
        // held notes would never be released.
        throw std::runtime_error("swallowed");
    };
    window.releaseNote = [&](std::int32_t id, int pitch) { released.append({ id, pitch }); };
    // A held note packs the instrument and the pitch into one number, id times 256 plus pitch. A
    // bare 60 is thus pitch 60 on id 0, and the second entry is pitch 64 on id 900100.
    window.heldNotes = { 60, 900100 * 256 + 64 };
    window.heldInstrumentNotes = { 62 };
    window.heldNoteCount = 3;
    window.playing = true;
    window.recoverStalledDevice();
    EXPECT_TRUE(stopped);
    // Sorted because the order of the releases does not matter. Each of the three notes has to be
    // released exactly once.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (QList<std::pair<std::int32_t, int>> { { 0, 60 }, { 0, 62 }, { 900100, 64 } }));
    EXPECT_TRUE(window.heldNotes.isEmpty());
    EXPECT_EQ(window.heldNoteCount, 0);
    EXPECT_FALSE(window.playing);
    EXPECT_EQ(window.statusText, QStringLiteral("Status: Audio re-initialized after resume"));

    MainWindow deviceless;
    deviceless.deviceless = true;
    deviceless.heldNotes = { 60 };
    deviceless.recoverStalledDevice();
    EXPECT_EQ(deviceless.heldNotes.size(), 1); // render-only: nothing stalls
}

TEST(KeyGlow, HeldNotesOfTheShownInstrumentLightTheKeyboard)
{
    MainWindow window;
    qint64 now = 7000000;
    window.wallClockMs = [&] { return now; };
    window.keyboardInstrument = 900321; // nothing sounds on it in the engine
    // Three packed notes, id times 256 plus pitch: one on the shown instrument, one on another and
    // a bare 52, which belongs to id 0. Only the first may light its key.
    window.heldNotes = { 900321 * 256 + 48, 900555 * 256 + 50, 52 };
    window.refreshKeyboardGlow();
    // The window writes into this shared model, so the test reads the result there and not from a
    // model of its own.
    const KeyGlowModel& glow = KeyGlowModel::instance();
    EXPECT_EQ(glow.keys[48].flags & 1, 1);
    EXPECT_EQ(glow.keys[48].peak, 100);
    EXPECT_EQ(glow.keys[50].flags & 1, 0);
    EXPECT_EQ(glow.keys[52].flags & 1, 0);
    window.heldNotes.clear();
    // 85 ms is half of the 170 ms fade. The key no longer counts as held but must still glow a
    // little.
    now += 85;
    window.refreshKeyboardGlow();
    EXPECT_EQ(glow.keys[48].flags & 1, 0);
    EXPECT_GT(glow.keys[48].glow, 0.0f);
}

TEST(MainWindowFrames, ClipLocalTimesAndHiddenPlugins)
{
    morvellan::ClipData clip;
    clip.timelinePositionSeconds = 2.0;
    clip.clipLengthSeconds = 3.0;
    // The clip covers 2.0 up to but not including 5.0. Inside, the start is subtracted, so 4.5
    // gives 2.5. Outside, the answer is -1, which no time inside a clip can be.
    const struct { double t; double local; } cases[] = { { 1.9, -1.0 }, { 2.0, 0.0 }, { 4.5, 2.5 }, { 5.0, -1.0 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(clipLocalTime(clip, c.t), c.local) << c.t;
    // A clip without length covers nothing, not even its own start, so 2.0 now counts as outside.
    clip.clipLengthSeconds = 0.0;
    EXPECT_EQ(clipLocalTime(clip, 2.0), -1.0);
    MainWindow window;
    window.hiddenPluginIds.insert(900100);
    EXPECT_TRUE(window.isHiddenPluginId(900100));
    EXPECT_FALSE(window.isHiddenPluginId(900101));
}

