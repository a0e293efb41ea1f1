// The child side of the ready-copy safety test: build a ready copy of the
// plug-in, open the plug-in from it, show its editor, close it, and write each
// phase for the runner; the exit code tells how far it got.

#include "ui/mainwindow/MainWindow.h"

#include "plugins/readycopy/SafetyChild.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/PluginContainerWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUndoCommand>

namespace {

/** Runs the event loop until the condition holds or the time is up; the condition's last answer. */
bool waitFor(int milliseconds, const std::function<bool()>& condition)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Tested before the clock, so even a wait of 0 ms asks the condition once.
        if (condition && condition())
            return true;
        if (clock.elapsed() >= milliseconds)
            return condition ? condition() : false;
        // Sleeps in slices of at most 50 ms while events keep running: a wait of 120 ms goes about
        // 50, 50, 20. The lower bound of 1 keeps the interval positive if time runs out after the
        // check above.
        QEventLoop loop;
        QTimer::singleShot(std::min<qint64>(50, std::max<qint64>(1, milliseconds - clock.elapsed())), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
}

bool editorShown(std::int32_t id)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<PluginContainerWindow*>(w); window && window->pluginId == id && window->isVisible())
            return true;
    return false;
}

// Lets the removal go through the window's undo stack. Only redo() is overridden, so undoing the
// command does not bring the plug-in back.
class RemovePluginCommand : public QUndoCommand
{
public:
    explicit RemovePluginCommand(std::int32_t id) : QUndoCommand(QStringLiteral("Remove Plug-in")), m_id(id) {}
    void redo() override { readysafety::childCalls().removePlugin(m_id); }

private:
    std::int32_t m_id;
};

} // namespace

void MainWindow::runReadyCopySafetyTest(MainWindow* window, const QString& plugin, const QString& result)
{
    using namespace readysafety;
    const ChildCalls& calls = childCalls();
    const ChildWaits& waits = childWaits();
    // exit() only asks the event loop to stop and then returns, so each early end has to leave the
    // method as well.
    auto end = [](int code) { QCoreApplication::exit(code); };

    beginChildRun(result, plugin);
    writePhase(QStringLiteral("start"), false, false, QString());
    // A child asked to run without a device starts its engine render-only; that counts as running.
    bool running = calls.engineRunning();
    // audioStartText doubles as the record of an earlier start: if it already has the success
    // prefix, the engine is not started again. A rate below 1 becomes 44100.
    if (!running && window && window->deviceless) {
        if (!window->audioStartText.startsWith(QLatin1String("Audio Engine Started")))
            window->audioStartText = QString::fromStdString(
                deviceCalls().startRenderOnly(window->devicelessRate < 1 ? 44100 : window->devicelessRate, 2048));
        running = window->audioStartText.startsWith(QLatin1String("Audio Engine Started"));
    }
    if (!running) {
        writePhase(QStringLiteral("start"), true, false, QStringLiteral("engine not ready"));
        return end(2);
    }
    writePhase(QStringLiteral("build"), false, false, QString());
    if (!calls.requestCopy(plugin)) {
        writePhase(QStringLiteral("start"), true, false, QStringLiteral("the engine declined"));
        return end(3);
    }
    // State 1 keeps the wait going. Only state 2 leads on to the load; whatever else is found
    // afterwards ends with code 4.
    waitFor(waits.buildMs, [&] { return calls.copyState(plugin) != 1; });
    const int state = calls.copyState(plugin);
    if (state != 2) {
        writePhase(QStringLiteral("build"), true, false,
                   state == 3 ? QStringLiteral("the build failed") : QStringLiteral("the copy went away"));
        return end(4);
    }

    writePhase(QStringLiteral("open"), false, false, QString());
    const std::int32_t id = calls.loadPlugin(plugin);
    // An id of 0 or less is a failed load and skips the wait.
    if (id <= 0 || !waitFor(waits.instanceMs, [&] { return calls.instanceExists(id); })) {
        writePhase(QStringLiteral("open"), true, false, QStringLiteral("no instance appeared"));
        return end(5);
    }

    writePhase(QStringLiteral("window"), false, false, QString());
    bool shown = false;
    if (window)
        window->pluginController()->openPluginEditor(id, plugin);
    // The condition returns false on purpose, so the whole of windowMs passes even after the
    // editor appears. `shown` latches, so a window that was visible at one check and then vanished
    // still counts.
    waitFor(waits.windowMs, [&] {
        shown = shown || editorShown(id);
        return false;
    });

    writePhase(QStringLiteral("close"), false, false, QString());
    // push() takes ownership of the command and calls its redo() at once, so the removal happens
    // here.
    if (window)
        window->undoStack->push(new RemovePluginCommand(id));
    else
        calls.removePlugin(id);
    // With no condition this is a fixed pause that keeps events running, so the closing can finish
    // before the copies are released.
    waitFor(waits.closeMs, {});
    calls.releaseAllCopies();
    // A missing window is only noted in the text; the run still counts as passed and exits with 0.
    writePhase(QStringLiteral("close"), true, true, shown ? QString() : QStringLiteral("no window was shown"));
    end(0);
}
