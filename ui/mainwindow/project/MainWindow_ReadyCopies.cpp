// Ready copies from the window's side: the idle routine that releases copies
// when memory is low, shows the first-time notices and requests copies or a
// safety test, and the window's handling of that test.

// The in-process host's header first: its rings name members "slots".
#include "plugins/vst3/ReadyCopies.h"

#include "ui/mainwindow/MainWindow.h"

#include "engine/devices/EngineMeasurements.h"
#include "engine/transport/TransportControl.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/readycopy/ReadyCopyHooks.h"
#include "plugins/readycopy/ReadyCopyPlan.h"
#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/readycopy/SafetyTest.h"
#include "plugins/readycopy/SlowLoads.h"
#include "plugins/vst3/Vst3Logs.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"
#include "ui/kit/UserIdle.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>


#include <atomic>

namespace {

// Both entry points that use the hooks call this first; the static flag makes every call after the
// first a no-op.
void ensureReadyCopyHooks()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    readycopy::Hooks hooks;
    hooks.note = [](const QString& text) { blackbox::noteText(text.toStdString()); };
    // Reads the crash guard's list each time it is asked, so suspects added later in the session
    // are seen.
    hooks.suspects = [] {
        QList<readycopy::SuspectKey> out;
        for (const CrashGuard::Suspect& s : CrashGuard::loadSuspects())
            out.append({s.hash, s.module});
        return out;
    };
    readycopy::setHooks(std::move(hooks));
}

// Wall clock time in milliseconds; 0 means that no input has been noted yet.
std::atomic<qint64> gLastInputMs{0};

/** Remembers the time of the application's last user input. */
class InputWatch : public QObject
{
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            gLastInputMs.store(QDateTime::currentMSecsSinceEpoch());
            break;
        default:
            break;
        }
        // The base class returns false, so the event goes on to its receiver as if nobody had
        // watched.
        return QObject::eventFilter(o, e);
    }
};

/** Milliseconds since the last user input: the X server's answer, else the application's own. */
qint64 systemIdleMs()
{
    // Installed on the first call made once the application object exists. The time is stamped at
    // once, so idleness counts from that moment.
    static InputWatch* watch = nullptr;
    if (!watch && qApp) {
        watch = new InputWatch();
        qApp->installEventFilter(watch);
        gLastInputMs.store(QDateTime::currentMSecsSinceEpoch());
    }
    // A negative answer means the X server could not tell, and the watcher's time is used. If that
    // is missing too, the result is -1, which the caller does not take as activity.
    const qint64 x = xServerIdleMs();
    if (x >= 0)
        return x;
    const qint64 last = gLastInputMs.load();
    return last > 0 ? QDateTime::currentMSecsSinceEpoch() - last : -1;
}

} // namespace

// A non-null readySafetyRunner is what marks a test as running, so it is cancelled first and then
// dropped to make room for another.
void MainWindow::stopReadySafetyTest()
{
    if (!readySafetyRunner)
        return;
    readySafetyRunner->cancel();
    readySafetyRunner.reset();
}

// One pass of a routine that has to be called repeatedly: idleSinceMs carries the quiet time from
// pass to pass, with 0 for "not counting". Normally work starts after 3 seconds without input and
// then 5 seconds of quiet passes; Force skips both waits but not the busy check.
void MainWindow::warmReadyCopiesWhenIdle()
{
    ensureReadyCopyHooks();
    const readycopy::Mode mode = readycopy::mode();
    const bool force = mode == readycopy::Mode::Force;
    const bool loading = (m_loadOverlay && m_loadOverlay->isVisible()) || pendingRestore != nullptr || restoringPlugin;

    // Tested ahead of the early returns, so playback or recording ends a running test even when
    // ready copies are switched off. A load counts here only while its overlay shows.
    const bool userBusy = engine::isPlaying() || recordingAudio || midiRecording || midiArmed ||
                          (m_loadOverlay && m_loadOverlay->isVisible() && (pendingRestore || overlayWaiting));
    if (readySafetyRunner && userBusy) {
        blackbox::noteText("ready-copy safety test stopped: the user is busy");
        stopReadySafetyTest();
    }
    // Dropping the count means a full wait starts when the feature is switched on again.
    if (mode == readycopy::Mode::Off || !effectiveKeepSlowReady()) {
        idleSinceMs = 0;
        return;
    }
    if (headless && !force && mode != readycopy::Mode::Gated)
        return;
    if (isVisible() && !headless)
        readycopy::sessionTick();
    readycopy::reconcilePending();

    // Done before the busy check, because memory may have to be released while a project loads or
    // the user works. An empty string means nothing was let go.
    const QString released = readycopy::releaseIfMemoryLow();
    if (!released.isEmpty()) {
        statusText = QStringLiteral("Memory is low, so Morvellan let go of the prepared %1 for now. It is prepared "
                                    "again once memory frees up.")
                         .arg(QFileInfo(QDir::fromNativeSeparators(released)).completeBaseName());
        showToast(statusText, 4500);
    }
    // The notice is held back while the window is hidden or a dialog is open.
    if (isVisible() && !QApplication::activeModalWidget()) {
        const QString next = readycopy::nextToWarm();
        if (!next.isEmpty()) {
            QPointer<MainWindow> self(this);
            // The button can be pressed up to 14 seconds later, so the action checks that the
            // window still exists.
            showTopStatus(readycopy::announcementText(next), QStringLiteral("Settings"), [self] {
                if (self)
                    self->openSettings(QStringLiteral("Plugins"));
            }, 14000);
        }
    }

    // Hidden window, load, audio decoding or plug-in states still pending: each one restarts the
    // quiet count.
    const bool busy = !isVisible() || loading || !decodingAudioFiles.isEmpty() ||
                      (m_pluginController && m_pluginController->pendingStateCount() != 0);
    if (busy) {
        idleSinceMs = 0;
        return;
    }
    if (!force) {
        const qint64 idle = inputIdleMs ? inputIdleMs() : systemIdleMs();
        // A negative idle time is unknown rather than recent, so it does not hold the routine
        // back.
        if (idle >= 0 && idle < 3000) {
            idleSinceMs = 0;
            return;
        }
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The first quiet pass just notes the time. Noted at 100 s, a pass at 103 s returns and one at
    // 105 s goes on.
    if (idleSinceMs == 0) {
        idleSinceMs = now;
        if (!force)
            return;
    } else if (!force && now - idleSinceMs < 5000) {
        return;
    }
    // Copies come before tests, and a pass starts one or the other. Starting either resets the
    // count; when nothing was due the count stays, so the next quiet pass looks again without
    // another wait.
    if (readycopy::startReadyCopies())
        idleSinceMs = 0;
    else if (startReadySafetyTestIfDue())
        idleSinceMs = 0;
}

// Starts at most one test and returns true only if it did.
bool MainWindow::startReadySafetyTestIfDue()
{
    ensureReadyCopyHooks();
    if (readySafetyRunner)
        return false;
    for (const QString& p : readycopy::requestedThisSession()) {
        // The plan's own service answers when one is set, otherwise the in-process host. State 1
        // for any requested plug-in postpones the test.
        const int state = readycopy::planServices().copyState ? readycopy::planServices().copyState(p)
                                                              : vst3host::readyCopyState(p.toUtf8().constData());
        if (state == 1)
            return false;
    }
    const std::uint64_t free = readycopy::planServices().availableMemory ? readycopy::planServices().availableMemory()
                                                                         : engine::availablePhysicalMemory();
    const QList<readycopy::SuspectKey> suspects = readycopy::currentSuspects();
    QString chosen;
    for (const QString& p : readysafety::pendingTests()) {
        // Passes over plug-ins already tried, those in isolated host mode 1 and crash suspects.
        // The lower-case key makes two spellings of a path count as one plug-in.
        if (readySafetyTested.contains(pluginPathKey(p).toLower()) || isolatedHostModeFor(p) == 1 ||
            readycopy::matchesSuspect(p, suspects))
            continue;
        // Needs the copy's cost plus 2 GiB: a cost of 1 GiB asks for 3 GiB free. A plug-in too
        // large for now is not marked as tried, so a later pass can pick it. Free memory of 0
        // means unknown and skips the check.
        if (free != 0 && free < readyCopyCostBytes(p) + 2147483648ull)
            continue;
        chosen = p;
        break;
    }
    if (chosen.isEmpty())
        return false;
    // Marked before the start, so a test that is stopped or never answers is not picked again by
    // the next pass.
    readySafetyTested.insert(pluginPathKey(chosen).toLower());
    const std::int64_t timeout = readysafety::timeoutFor(chosen);
    blackbox::noteText(QStringLiteral("ready-copy safety test: %1").arg(QFileInfo(chosen).fileName()).toStdString());
    vst3host::loadTimingMark((QStringLiteral("ready-copy safety test started: ") + chosen).toStdString());
    QPointer<MainWindow> self(this);
    readySafetyRunner = readysafety::Runner::start(this, chosen, timeout, [self](const readysafety::Result& r) {
        if (self)
            self->onReadySafetyTestDone(r);
    });
    return true;
}

void MainWindow::onReadySafetyTestDone(const readysafety::Result& result)
{
    // The path has to be copied before the reset, which drops the runner that holds it. Without a
    // runner it stays empty and no verdict is recorded.
    const QString path = readySafetyRunner ? readySafetyRunner->pluginPath() : QString();
    readySafetyRunner.reset();
    // A pass counts only together with an answer; without one the outcome is "no answer", whatever
    // passed says.
    const QString word = result.answered && result.passed ? QStringLiteral("PASSED")
                         : result.answered                ? QStringLiteral("FAILED")
                                                          : QStringLiteral("no answer");
    vst3host::loadTimingMark(QStringLiteral("ready-copy safety test %1: %2 (%3, %4)")
                                 .arg(word, path, result.reason, result.detail)
                                 .toStdString());
    blackbox::noteText(QStringLiteral("ready-copy safety test %1: %2 (%3)")
                           .arg(word, QFileInfo(path).fileName(), result.reason)
                           .toStdString());
    // No answer leaves no verdict, since silence says nothing about the plug-in either way.
    if (result.answered && !path.isEmpty()) {
        readycopy::recordSafetyVerdict(path, result.passed, result.reason);
        if (result.passed)
            readycopy::considerAnnouncing(path);
    }
}
