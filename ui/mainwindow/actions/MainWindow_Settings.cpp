// Settings the window applies itself (frame rate, smart disabling, mix
// threads), the play shortcut, the view-button lights and the watchers that
// ask for them.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "engine/mixer/SideTables.h"
#include "engine/workers/MixWorkers.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/mainwindow/history/HistoryPanel.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/stepseq/StepSequencerDock.h"
#include "ui/theme/LookOptions.h"
#include "ui/topbar/HoverButton.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTimer>

#include <cmath>

namespace {

// Opens the same organisation and application names as closeEvent, so both read one store.
QSettings appSettings() { return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")); }

} // namespace

// The watched widget becomes the parent, so the watcher is deleted along with it and needs no
// other owner. Resize events count only if withResize is set.
ViewStateWatcher::ViewStateWatcher(QWidget* watched, MainWindow* window, void (MainWindow::*operation)(),
                                   bool withResize)
    : QObject(watched)
    , window(window)
    , operation(operation)
    , withResize(withResize)
{
    if (watched)
        watched->installEventFilter(this);
}

bool ViewStateWatcher::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // The operation runs before the widget has handled the event itself. The base call then
    // returns false, so the event is never held back.
    if (window && operation && (type == QEvent::Show || type == QEvent::Hide || (withResize && type == QEvent::Resize)))
        (window->*operation)();
    return QObject::eventFilter(watched, event);
}

void MainWindow::loadFrameRateSettings()
{
    const QSettings settings = appSettings();
    // Only the exact text "uncapped" lifts the cap; any other stored value counts as capped.
    frameRateUncapped = settings.value(QStringLiteral("perf/frameRateMode"), QStringLiteral("capped")).toString()
        == QLatin1String("uncapped");
    // Zero, the default, means no limit, because uiTickIntervalForScreen applies only caps above
    // zero.
    frameRateCapFps = settings.value(QStringLiteral("perf/frameRateCapFps"), 0).toInt();
    warnOnAudioOverload = settings.value(QStringLiteral("perf/warnOnAudioOverload"), true).toBool();
}

int MainWindow::uiTickIntervalForScreen() const
{
    // One tick per refresh of the window's screen, or per frame of the cap.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Some screens report no usable refresh rate; values of 1 or less are replaced by 60.
    const double hz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    double fps = hz;
    // The cap can only lower the rate. With a cap of 60, a 144 Hz screen ticks at 60, while a 50
    // Hz screen stays at 50.
    if (!frameRateUncapped && frameRateCapFps > 0)
        fps = std::min<double>(hz, frameRateCapFps);
    // Rounds to whole milliseconds: 60 frames give 17 and 144 give 7. The lower bound of 1 stops
    // very high rates from rounding to 0.
    return std::max(1, int(std::lround(1000.0 / fps)));
}

void MainWindow::applySmartDisableSetting()
{
    engine::setSmartDisable(appSettings().value(QStringLiteral("perf/smartDisable"), false).toBool());
}

void MainWindow::applyMixThreadSetting()
{
    // Mix workers are threads of the running engine: only the program starts them.
    if (startsDevices)
        engine::startMixWorkers(appSettings().value(QStringLiteral("perf/mixThreads"), -1).toInt());
}

// May be called again after the binding changes: the shortcut object is built once, and only its
// key is read anew each time.
void MainWindow::installPlayShortcut()
{
    if (!playShortcut) {
        playShortcut = new QShortcut(this);
        // The key works in every window of the program, not just this one. Auto-repeat is off so
        // that holding it down does not trigger play over and over.
        playShortcut->setContext(Qt::ApplicationShortcut);
        playShortcut->setAutoRepeat(false);
        connect(playShortcut, &QShortcut::activated, this, [] { Actions::trigger(QStringLiteral("transport.play")); });
    }
    playShortcut->setKey(QKeySequence(Shortcuts::bindingFor(QStringLiteral("transport.play")), QKeySequence::PortableText));
}

void MainWindow::scheduleViewButtonRefresh()
{
    // Many widgets can show or hide in one go; their requests are merged into a single refresh on
    // the next turn of the event loop.
    if (viewButtonRefreshPending)
        return;
    viewButtonRefreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a request made during it queues another one and is not
        // lost.
        viewButtonRefreshPending = false;
        refreshViewButtonLights();
    });
}

void MainWindow::refreshViewButtonLights()
{
    ++viewButtonRefreshes;
    // When the theme test fails, viewLights stays empty and each button below is set unlit,
    // whatever is showing.
    const bool on = theme::lookTestHolds(u"viewButtons.on=plate");
    const bool timelineShown = centreStack && centreStack->currentWidget() == timelinePage;
    const bool rollShown = pianoRoll && pianoRoll->isVisible();
    const bool padsShown = padSamplerWindow && padSamplerWindow->isVisible();
    const StepSequencerDock* dock = stepseqwin::dockOf(*this);
    const bool sequencerShown = dock && (dock->isShowing() || dock->isFloating());
    // A panel squeezed to zero width still counts as visible to Qt, so the width is tested as
    // well.
    const bool browserShown = browserPanel && browserPanel->isVisible() && browserPanel->width() > 0;
    viewLights.clear();
    if (on) {
        if (timelineShown)
            viewLights.insert(QStringLiteral("timeline"));
        if (rollShown)
            viewLights.insert(QStringLiteral("pianoRoll"));
        if (mixerDock && mixerDock->isVisible())
            viewLights.insert(QStringLiteral("mixer"));
        if (padsShown)
            viewLights.insert(QStringLiteral("pads"));
    }
    // Accepts a missing button, so the calls below need no checks of their own.
    auto light = [on](HoverButton* button, bool lit) {
        if (button)
            button->setLit(on && lit);
    };
    light(timelineButton, timelineShown);
    light(arrangementSwitchButton, timelineShown);
    light(pianoRollButton, rollShown);
    light(launcherButton, clipLauncherShowing());
    light(mixerButton, mixerShown);
    light(stepSequencerButton, sequencerShown);
    light(padsButton, padsShown);
    light(browserButton, browserShown);
    light(historyButton, historyPanel && historyPanel->isVisible());
    light(pluginsButton, false);
    light(customizeButton, false);
    light(playButton, playButtonPlaying);
    QWidget* page = centreStack ? centreStack->currentWidget() : nullptr;
    for (auto it = extensionPageButtons.constBegin(); it != extensionPageButtons.constEnd(); ++it) {
        const extpanels::PagePanels::Page* panel = pagePanels.findPage(it.key());
        // The widget is tested for null before the comparison; otherwise a page without a widget
        // would match an absent centre page and light up.
        const bool lit = on && panel && panel->widget && panel->widget == page;
        // Extension buttons are touched only when their state changes, which spares a repaint on
        // each refresh.
        if (it.value() && it.value()->active != lit) {
            it.value()->setActive(lit);
            it.value()->update();
        }
    }
}
