#include "services/crash/CrashHandling.h"

#include "services/crash/Blackbox.h"
#include "services/crash/PluginScope.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::atomic<const std::atomic<bool>*> g_quitFlag { nullptr };
std::atomic<bool> g_installed { false };

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int writeHangDump(uint32_t pid, uint64_t recordAddress, const QString& path)
{
    if (pid == 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
        return 2;
    const QByteArray file = path.toLocal8Bit();
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 3;

    // A plain dump: a header, the target's status text and, when it can be
    // read whole, its blackbox record.
    bool ok = true;
    char header[96];
    const int len = std::snprintf(header, sizeof header, "MORVELLAN-HANG-DUMP 1\npid %u\nrecord 0x%llx\n",
                                  pid, static_cast<unsigned long long>(recordAddress));
    ok = writeAll(fd, header, static_cast<size_t>(len));

    const std::string statusPath = "/proc/" + std::to_string(pid) + "/status";
    const int status = ::open(statusPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (status < 0) {
        ok = false;
    } else {
        char buffer[4096];
        ssize_t n;
        while (ok && (n = ::read(status, buffer, sizeof buffer)) > 0)
            ok = writeAll(fd, buffer, static_cast<size_t>(n));
        ::close(status);
    }

    if (ok && recordAddress != 0) {
        std::vector<char> bytes(sizeof(blackbox::Record));
        iovec local { bytes.data(), bytes.size() };
        iovec remote { reinterpret_cast<void*>(static_cast<uintptr_t>(recordAddress)), bytes.size() };
        if (::process_vm_readv(static_cast<pid_t>(pid), &local, 1, &remote, 1, 0)
            == static_cast<ssize_t>(bytes.size())) {
            static const char tag[] = "\nblackbox record\n";
            ok = writeAll(fd, tag, sizeof tag - 1) && writeAll(fd, bytes.data(), bytes.size());
        }
    }
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(file.constData());
        return 4;
    }
    return 0;
}

void terminateHandler()
{
    QString text;
    bool known = false;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
            known = true;
        } catch (...) {
        }
    } else {
        blackbox::note("std::terminate called with no exception in flight");
    }

    const QByteArray utf8 = text.toUtf8();
    if (known) {
        std::fprintf(stderr, "Fatal: uncaught exception: %s\n", utf8.constData());
        blackbox::note("uncaught exception: %.150s", utf8.constData());
    } else {
        std::fprintf(stderr, "Fatal: unknown uncaught exception\n");
        blackbox::note("unknown uncaught exception");
    }
    std::fflush(stderr);

    if (qobject_cast<QApplication*>(QCoreApplication::instance())
        && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        const QString message = known
            ? QStringLiteral("An uncaught exception occurred:\n\n%1\n\nThe application will now exit.%2").arg(text, QString())
            : QStringLiteral("An unknown uncaught exception occurred.\n\nThe application will now exit.%1").arg(QString());
        QMessageBox::critical(nullptr, QStringLiteral("Fatal Error"), message);
    }
    std::abort();
}

void installCrashHandling()
{
    const char* crashlog = std::getenv("MORVELLAN_CRASHLOG");
    if (crashlog && std::strcmp(crashlog, "0") == 0)
        return;
    if (g_installed.exchange(true))
        return;
    blackbox::open();
    blackbox::note("launch: build %d, %s", 0, __DATE__);
    std::atexit(exitHook);
}

void markBlackboxEnded()
{
    blackbox::Record* r = blackbox::record();
    if (!r)
        return;
    int32_t state = r->sessionState.load();
    while ((state == blackbox::SessionRunning || state == blackbox::SessionHung)
           && !r->sessionState.compare_exchange_weak(state, blackbox::SessionEnded)) {
    }
}

void exitHook()
{
    const std::atomic<bool>* flag = g_quitFlag.load(std::memory_order_acquire);
    if (flag && flag->load(std::memory_order_acquire))
        markBlackboxEnded();
    else {
        blackbox::note("the process ended without Morvellan quitting (exit() called by other code)");
        blackbox::markOpenScopesExited();
    }
}

void reassertCrashFilter()
{
    // No process-wide crash filter of our own is installed yet, so there is
    // nothing that another module could have replaced.
}

void logEventDeliveryException(const QObject* receiver, const QEvent* event, const char* text)
{
    const char* className = receiver ? receiver->metaObject()->className() : "nothing";
    const int type = event ? static_cast<int>(event->type()) : -1;
    blackbox::note("C++ exception caught in event delivery (%s, event %d): %s", className, type, text);
    std::fprintf(stderr, "C++ exception caught in event delivery (%s, event %d): %s\n", className, type, text);
    std::fflush(stderr);
}

void runCrashTest(const QString& kind)
{
    blackbox::noteText(QStringLiteral("crash test: failing now (%1)").arg(kind).toStdString());
    if (kind == QLatin1String("segv"))
        std::raise(SIGSEGV);
    else if (kind == QLatin1String("fpe"))
        std::raise(SIGFPE);
    else if (kind == QLatin1String("throw"))
        throw std::runtime_error("crash test");
    else if (kind == QLatin1String("terminate"))
        std::terminate();
    std::abort();
}

std::chrono::steady_clock::time_point loadTimingEpoch()
{
    static const auto epoch = std::chrono::steady_clock::now();
    return epoch;
}

double monotonicMs()
{
    const auto epoch = loadTimingEpoch();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch).count();
}

namespace crash {

void setQuitFlag(const std::atomic<bool>* flag)
{
    g_quitFlag.store(flag, std::memory_order_release);
}

} // namespace crash
