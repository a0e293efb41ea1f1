/*
 * Runs the mode that the arguments ask for and hands back the exit code. The crash test, the sheet
 * shots and the skin sheet have entry points of their own; runDispatchedMode takes the rows from
 * "--shot" on. A typical window mode builds a MainWindow with makeWindow, queues its work with
 * runAfter and stays in the event loop until something quits it. The window is destroyed at the
 * end of its case block, before the dispatch stops the audio engine.
 */
#include "app/CommandLineModesRun.h"

#include "app/CommandLineModes.h"
#include "app/DeveloperRuns.h"
#include "devtools/harness/ShotHarness.h"
#include "devtools/shots/ScreenshotTools.h"
#include "engine/devices/AudioDevices.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashHandling.h"
#include "services/crash/CrashReports.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace cli {
namespace {

constexpr int kParentWatchMs = 900000;

int sendPendingCrashReports()
{
    // Comes first so that newly collected reports can appear in the pending list read next.
    const int fresh = reviewPreviousSession();
    const QList<crashreports::Pending> pending = crashreports::pendingReports();
    const QByteArray endpoint = crashreports::endpointUrl().toString().toUtf8();
    std::printf("collected %d new report(s); %d pending; endpoint %s\n", fresh, int(pending.size()),
                endpoint.constData());
    for (const crashreports::Pending& r : pending) {
        std::printf("  %s  %s  (%d files)\n", QFileInfo(r.dir).fileName().toUtf8().constData(),
                    crashreports::reportTitle(r.report).toUtf8().constData(), int(r.files.size()));
    }
    for (const CrashGuard::Suspect& s : CrashGuard::loadSuspects()) {
        std::printf("suspect: %s [%s %s, %s]\n", crash::describePluginFault(s).toUtf8().constData(),
                    s.format.toUtf8().constData(), s.module.toUtf8().constData(), s.hash.toUtf8().constData());
    }
    std::fflush(stdout);
    if (pending.isEmpty() || !crashreports::uploadConfigured())
        return 0;
    // Stays 1 when the event loop ends before the upload reports back. The callback writes it by
    // reference, which works because exec() keeps this frame alive meanwhile.
    int code = 1;
    crashreports::uploadAll(pending, QStringLiteral("crash-test notes"), QString(), [&code](int sent, int failed) {
        std::printf("sent %d, failed %d\n", sent, failed);
        std::fflush(stdout);
        code = failed > 0 ? 2 : 0;
        QCoreApplication::quit();
    });
    QApplication::exec();
    return code;
}

// Main windows of the modes: no parent, off screen when asked.
std::unique_ptr<MainWindow> makeWindow(bool offscreen, std::optional<QSize> size, bool maximised)
{
    auto window = std::make_unique<MainWindow>();
    // Set before the window is shown; after show() the attribute would come too late to keep it
    // off the screen.
    if (offscreen)
        window->setAttribute(Qt::WA_DontShowOnScreen);
    if (size)
        window->resize(*size);
    if (maximised)
        window->showMaximized();
    else
        window->show();
    return window;
}

template<typename Step>
int runAfter(int delayMs, QObject* context, Step step)
{
    // The context drops the step if that object is destroyed first. The result is the code the
    // event loop is ended with, not a value of the step.
    QTimer::singleShot(delayMs, context, step);
    return QApplication::exec();
}

} // namespace

void startParentWatcher(const QString& pidText)
{
    bool ok = false;
    const uint pid = pidText.toUInt(&ok);
    // The thread outlives this call, so the id is captured by value; text that does not parse
    // becomes 0.
    std::thread([pid = ok ? pid : 0u] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kParentWatchMs);
        // A pidfd turns readable when its process ends, which lets poll() wait for a process that
        // is not a child.
        const int fd = pid ? int(::syscall(SYS_pidfd_open, pid_t(pid), 0)) : -1;
        if (fd >= 0) {
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                struct pollfd p { fd, POLLIN, 0 };
                // A signal that interrupts poll() starts another round with the time left, so
                // interruptions do not extend the limit: after 60000 ms, 840000 remain. Any other
                // outcome, be it the end of the process, the time limit or another error, leaves
                // the loop and ends this process.
                if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) != -1 || errno != EINTR)
                    break;
            }
        } else {
            // Nothing to watch: the own process never ends first.
            std::this_thread::sleep_until(deadline);
        }
        // _exit() does not flush stdio buffers, so pending output would be lost without these two
        // calls.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(9);
    }).detach();
}

std::optional<int> runCrashTestOption(const QStringList& args, QApplication& application)
{
    const ModeRequest r = matchMode(args, CrashTest);
    if (!r)
        return std::nullopt;
    const QString value = r.values.first();
    if (value == QLatin1String("send-pending"))
        return sendPendingCrashReports();
    // Text and context are recorded before the timer is armed, so they are in place when the crash
    // test runs. The timer fires only in a running event loop, which the caller has to enter after
    // the empty answer.
    blackbox::noteText(QStringLiteral("crash test requested: %1").arg(value).toStdString());
    blackbox::setContext(QStringLiteral("crash test (%1), no project open").arg(value).toStdString());
    QTimer::singleShot(2000, &application, [value] { runCrashTest(value); });
    return std::nullopt;
}

std::optional<int> runSheetShotsOption(const QStringList& args)
{
    const ModeRequest r = matchMode(args, SheetShots);
    if (!r)
        return std::nullopt;
    return sheetshots::run(r.values.first());
}

std::optional<int> runSkinSheetOption(const QStringList& args)
{
    if (!matchMode(args, SkinSheet))
        return std::nullopt;
    // Gets the whole argument list because the request for this row carries no values.
    const int code = runSkinSheet(args);
    std::fflush(stdout);
    audiodev::stopEngine();
    return code;
}

std::optional<int> runDispatchedMode(const QStringList& args)
{
    const ModeRequest r = firstMode(args, Shot, LastMode);
    if (!r)
        return std::nullopt;
    const QStringList& v = r.values;
    int code = 0;
    switch (r.mode) {
    case Shot:
        code = winshot::run(args);
        // The process ends right here, without destructors, exit handlers or an engine stop, so
        // buffered output is written out first.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(code);
    case HeadlessRender: {
        auto w = makeWindow(true, QSize(1600, 1000), false);
        w->flStemsRequested = r.flag(QStringLiteral("--fl-stems"));
        // The step's [=] capture copies this plain pointer; the unique_ptr cannot be copied and
        // stays here as the owner while runAfter blocks.
        MainWindow* window = w.get();
        const QString out = r.value(QStringLiteral("--out"));
        const QString json = r.value(QStringLiteral("--json"));
        const double max = parseSeconds(r.value(QStringLiteral("--max")));
        code = runAfter(0, window, [=] { MainWindow::runHeadlessFlpRender(window, v[0], out, json, max); });
        break;
    }
    case HeadlessExport: {
        auto w = makeWindow(true, QSize(1600, 1000), false);
        MainWindow* window = w.get();
        const QString json = r.value(QStringLiteral("--json"));
        code = runAfter(0, window, [=] { MainWindow::runHeadlessExport(window, v[0], v[1], json); });
        break;
    }
    case BenchScroll: {
        const bool hidden = r.flag(QStringLiteral("--hidden"));
        // Hidden runs get a fixed 1920 x 1080 off screen; visible ones are maximised and need no
        // size.
        auto w = makeWindow(hidden, hidden ? std::optional<QSize>(QSize(1920, 1080)) : std::nullopt, !hidden);
        w->flStemsRequested = r.flag(QStringLiteral("--fl-stems"));
        MainWindow* window = w.get();
        const QString json = r.value(QStringLiteral("--json"));
        const double seconds = parseSeconds(r.value(QStringLiteral("--seconds")));
        code = runAfter(0, window, [=] { runShotHarness(window, v[0], json, seconds); });
        break;
    }
    case ReadyCopySafety: {
        // Started before the window is built, so the parent's end and the time limit also cover
        // its construction.
        startParentWatcher(r.value(QStringLiteral("--parent-pid")));
        auto w = makeWindow(false, QSize(1280, 800), false);
        MainWindow* window = w.get();
        return runAfter(0, window, [=] { MainWindow::runReadyCopySafetyTest(window, v[0], v[1]); });
    }
    case TextFitCheck:
        code = runTextFitCheck(v[0]);
        break;
    case WindowShot: {
        // A missing or malformed size maximises the window: "1200x800" gives that size, "1200" a
        // maximised window.
        const auto size = parseSize(r.value(QStringLiteral("--size")));
        auto w = makeWindow(false, size, !size);
        MainWindow* window = w.get();
        const QString layout = r.value(QStringLiteral("--layout"));
        const int toggles = parseCount(r.value(QStringLiteral("--toggle-browser")));
        code = runAfter(900, window, [=] { MainWindow::runWindowShot(window, v[0], layout, toggles); });
        break;
    }
    case UpdateNoticeShot:
    case UpdateWindowShot: {
        auto w = makeWindow(false, QSize(1440, 860), false);
        MainWindow* window = w.get();
        const bool notice = r.mode == UpdateNoticeShot;
        code = runAfter(1200, window, [=] {
            if (notice)
                MainWindow::runUpdateNoticeShot(window, v[0]);
            else
                MainWindow::runUpdateWindowShot(window, v[0]);
        });
        break;
    }
    case PadShot: {
        QDir().mkpath(v[0]);
        auto host = std::make_unique<QWidget>();
        host->setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(host.get());
        // Without margins the panel fills the host, so the host's size is also the panel's.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PadSamplerPanel(host.get()));
        host->resize(parseSize(r.value(QStringLiteral("--size"))).value_or(QSize(1280, 774)));
        host->show();
        QWidget* h = host.get();
        code = runAfter(400, h, [=] { padShot(h, v[0]); });
        host.reset();
        break;
    }
    case IconSheet:
        code = runIconSheet(v[0], args);
        break;
    case DashboardShots:
        code = runDashboardShots(v[0]);
        break;
    case AboutShot:
        code = runAboutShot(v[0]);
        break;
    case StartupTiming:
        code = runStartupTiming();
        break;
    default:
        return std::nullopt;
    }
    if (stopsEngineAfter(r.mode))
        audiodev::stopEngine();
    return code;
}

} // namespace cli
