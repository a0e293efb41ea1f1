/*
 * Catches fatal signals, saves evidence about them and then lets the process die by the same
 * signal. install() chooses the folders, opens the blackbox and sets the handlers; from then on
 * filter() runs on a crash and writes the minidump, the blackbox entry and the text log, in that
 * order. Uncaught exceptions and pure virtual calls end in abort() and so reach the same handler.
 * The exit functions mark the blackbox as ended or leave it running, which is how the next reader
 * tells a regular end from a sudden one.
 */
#include "services/crash/CrashHandling.h"

#include "services/crash/Blackbox.h"
#include "services/crash/CrashFolders.h"
#include "services/crash/HangWatchdog.h"
#include "services/crash/Minidump.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QObject>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <exception>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <time.h>
#include <unistd.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

extern "C" void __cxa_pure_virtual();

namespace crash {
namespace {

// These signals get the handler in install() and are inspected again by checkFilter().
constexpr int kSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr size_t kAltStackBytes = 512 * 1024;

// Points to a flag owned by the caller of setQuitFlag(); null counts as not quitting.
std::atomic<const std::atomic<bool>*> g_quitFlag { nullptr };
std::atomic<bool> g_filterInstalled { false };
std::atomic<bool> g_watchdogStarted { false };
std::atomic<int> g_crashing { 0 };
// Set just before abort(), so that codeOf() can tell a pure virtual call from other aborts.
std::atomic<bool> g_pureCall { false };
std::atomic<int> g_dumpWaitMs { 60000 };
std::atomic<int> g_writerStallMs { 0 };
// Open only while filter() writes its log entry; at -1, writeCrashLogLine() does nothing.
int g_crashLog = -1;

void filter(int signal, siginfo_t* info, void* context);

// True for exactly "0": an unset variable, "00" and "false" give false. The buffer starts zeroed
// and longer values are refused, so the copy stays terminated.
bool envIsZero(const char* name)
{
    char value[8] = {};
    const char* v = std::getenv(name);
    if (!v || std::strlen(v) >= sizeof value)
        return false;
    std::memcpy(value, v, std::strlen(v));
    return std::strcmp(value, "0") == 0;
}

void installHandler(int signal)
{
    struct sigaction action {};
    action.sa_sigaction = filter;
    // SA_SIGINFO passes the fault address and the registers to the handler, and SA_ONSTACK moves
    // it to the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// The failing thread's own stack may be gone (stack overflow): the handler
// runs on an alternate stack.
void installAltStack()
{
    // The mapping is not released, because a crash may need it until the process ends. An
    // alternate stack belongs to the thread that sets it, here the one calling install().
    void* stack = ::mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return;
    stack_t ss {};
    ss.ss_sp = stack;
    ss.ss_size = kAltStackBytes;
    ::sigaltstack(&ss, nullptr);
}

// Translates a signal into the exception codes that exceptionLabel() knows, so that the dump, the
// blackbox and the log share one numbering.
uint32_t codeOf(int signal, const siginfo_t* info, const ucontext_t* uc)
{
    switch (signal) {
    case SIGSEGV: {
        const uintptr_t fault = reinterpret_cast<uintptr_t>(info->si_addr);
        const uintptr_t sp = uc ? uintptr_t(uc->uc_mcontext.gregs[REG_RSP]) : 0;
        const uintptr_t distance = fault > sp ? fault - sp : sp - fault;
        // A fault close to the stack pointer is taken for an overflow: with the pointer at
        // 0x7ffd10000000 and a fault at 0x7ffd0ffffff8 the distance is 8, below 65536. A null
        // address or an unknown stack pointer counts as an access violation.
        return sp && fault && distance < 65536 ? kStackOverflow : kAccessViolation;
    }
    case SIGBUS: return 0xC0000006u;
    case SIGILL: return 0xC000001Du;
    case SIGFPE: return 0xC0000094u;
    case SIGABRT: return g_pureCall.load() ? kPureCallCode : kAbortCode;
    default: return 0;
    }
}

void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line(const char* format, ...)
{
    char buffer[1200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    writeCrashLogLine(buffer);
}

void* dumpThread(void* job)
{
    writeMinidump(*static_cast<DumpJob*>(job));
    return nullptr;
}

// Runs the writer on its own thread with a 256 KiB stack; true when written.
bool writeDumpFromThread(DumpJob& job)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 262144);
    pthread_t thread;
    const bool started = ::pthread_create(&thread, &attr, dumpThread, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started) {
        // Without a new thread the dump is written right here, on the stack of the handler and
        // with no time limit.
        writeMinidump(job);
        return job.result.load() == DumpJob::Written;
    }
    struct timespec deadline;
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    // pthread_timedjoin_np() wants an absolute time on the real-time clock. With 1500 ms and
    // tv_nsec at 700000000, the sum 1200000000 carries one second over and leaves 200000000.
    const int waitMs = g_dumpWaitMs.load();
    deadline.tv_sec += waitMs / 1000;
    deadline.tv_nsec += long(waitMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    if (::pthread_timedjoin_np(thread, nullptr, &deadline) != 0) {
        ::pthread_detach(thread);
        // The writer may finish between the timeout and this call. If the job could not be
        // abandoned, its result decides.
        if (abandonMinidump(job))
            return false;
    }
    return job.result.load() == DumpJob::Written;
}

// Works in two passes: first it collects the instruction pointers into a fixed array, then it
// resolves and prints them. If the symbol library fails later, the walk itself is already done.
void writeFrames(const ucontext_t* uc)
{
    unw_cursor_t cursor;
    unw_word_t ips[128];
    int count = 0;
    // The context comes from a signal, so the first address is the failing instruction itself and
    // not a return address.
    if (unw_init_local2(&cursor, const_cast<unw_context_t*>(reinterpret_cast<const unw_context_t*>(uc)),
                        UNW_INIT_SIGNAL_FRAME)
        == 0) {
        // Stops at 128 frames, at a zero address or when the unwinder finds no further caller.
        do {
            unw_word_t ip = 0;
            if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0)
                break;
            ips[count++] = ip;
        } while (count < 128 && unw_step(&cursor) > 0);
    }

    // Symbols come after the dump: libdw may allocate.
    static const Dwfl_Callbacks callbacks = { dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr };
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (dwfl) {
        dwfl_report_begin(dwfl);
        dwfl_linux_proc_report(dwfl, ::getpid());
        dwfl_report_end(dwfl, nullptr, nullptr);
    }
    for (int i = 0; i < count; ++i) {
        // Return addresses point after the call: look one byte back.
        const Dwarf_Addr address = ips[i] - (i > 0 ? 1 : 0);
        Dwfl_Module* module = dwfl ? dwfl_addrmodule(dwfl, address) : nullptr;
        Dwarf_Addr base = 0;
        const char* file = module ? dwfl_module_info(module, nullptr, &base, nullptr, nullptr, nullptr, nullptr, nullptr)
                                  : nullptr;
        char moduleText[256] = "?";
        if (module) {
            const char* mainFile = nullptr;
            dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, &mainFile, nullptr);
            moduleName(mainFile ? mainFile : (file ? file : "?"), moduleText, sizeof moduleText);
        }
        // Without a module there is no base to subtract, so the raw address is printed next to
        // "?".
        const unsigned long long rva = module ? address - base : address;
        GElf_Off offset = 0;
        GElf_Sym sym;
        const char* symbol = module ? dwfl_module_addrinfo(module, address, &offset, &sym, nullptr, nullptr, nullptr)
                                    : nullptr;
        if (!symbol) {
            line("  #%02d  %s + rva 0x%llX", i, moduleText, rva);
            continue;
        }
        int status = -1;
        char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
        // Demangling fails for plain C names, which are then printed as they are.
        const char* shown = status == 0 && demangled ? demangled : symbol;
        Dwfl_Line* source = dwfl_module_getsrc(module, address);
        int lineNumber = 0;
        const char* sourceFile = source ? dwfl_lineinfo(source, nullptr, &lineNumber, nullptr, nullptr, nullptr)
                                        : nullptr;
        if (sourceFile)
            line("  #%02d  %s!%s + 0x%llX    [%s:%lu]", i, moduleText, shown, (unsigned long long)offset, sourceFile,
                 (unsigned long)lineNumber);
        else
            line("  #%02d  %s!%s + 0x%llX    (rva 0x%llX)", i, moduleText, shown, (unsigned long long)offset, rva);
        // The demangled text was allocated for this frame; freeing null is allowed when there was
        // none.
        std::free(demangled);
    }
    if (dwfl)
        dwfl_end(dwfl);
}

// Runs on the failing thread. The dump comes first and the symbol lookup last, so the steps that
// lean most on a working process come after the other evidence has been stored.
void filter(int signal, siginfo_t* info, void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    if (!info || !uc)
        return;
    // The first thread to get here owns the crash, and the flag is not reset. A later one sleeps
    // for ten seconds and returns, which repeats a hardware fault and brings it back here.
    if (g_crashing.exchange(1) != 0) {
        // Another thread is being handled: let it finish.
        struct timespec pause { 10, 0 };
        ::nanosleep(&pause, nullptr);
        return;
    }
    const time_t now = ::time(nullptr);
    struct tm local;
    ::localtime_r(&now, &local);
    const uint32_t code = codeOf(signal, info, uc);
    const uint32_t thread = blackbox::threadId();
    const uintptr_t address = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);

    // Stays empty unless the writer reports success; the log then says that the dump could not be
    // written.
    char dumpPath[260] = {};
    static DumpJob job; // outlives an abandoned writer
    if (crashLogFolder()[0]) {
        char name[96];
        // The name has to match the "crash-b*.dmp" pattern of pruneCrashDumps(), or old dumps
        // would pile up.
        std::snprintf(name, sizeof name, "crash-b%d-%04d%02d%02d-%02d%02d%02d.dmp", blackbox::kBuild,
                      local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                      local.tm_sec);
        std::snprintf(job.path, sizeof job.path, "%s%s", crashLogFolder(), name);
        job.info = info;
        job.context = uc;
        job.code = code;
        job.threadId = thread;
        job.stallForTest = g_writerStallMs.load();
        if (writeDumpFromThread(job))
            std::memcpy(dumpPath, job.path, sizeof dumpPath);
    }

    char module[128];
    const uint64_t offset = moduleOf(reinterpret_cast<const void*>(address), module, sizeof module);
    blackbox::note("CRASH %s (0x%08lX) in %s+0x%llX", exceptionLabel(code), (unsigned long)code,
                   module[0] ? module : "?", (unsigned long long)offset);
    // The details go in before the state, so a record marked as crashed already carries its code,
    // address and module. The msync() then waits until the data is written out.
    if (blackbox::Record* r = blackbox::current()) {
        r->exceptionCode = code;
        r->exceptionAddress = address;
        r->faultOffset = offset;
        std::snprintf(r->module, sizeof r->module, "%s", module);
        std::snprintf(r->dumpPath, sizeof r->dumpPath, "%s", dumpPath);
        std::atomic_ref<uint32_t>(r->state).store(blackbox::SessionCrashed);
        ::msync(r, blackbox::kRecordSize, MS_SYNC);
    }

    if (crashLogPath()[0]) {
        g_crashLog = ::open(crashLogPath(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (g_crashLog >= 0) {
            line("\r\n================ CRASH %04d-%02d-%02d %02d:%02d:%02d  code 0x%08lX (%s)  at 0x%llX  thread %lu "
                 "================",
                 local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                 (unsigned long)code, exceptionLabel(code), (unsigned long long)address, (unsigned long)thread);
            // The log names just the file, since the dump lies in the crash log folder.
            const char* slash = std::strrchr(dumpPath, '/');
            line("  build %d, faulting module %s + 0x%llX, minidump: %s", blackbox::kBuild, module[0] ? module : "?",
                 (unsigned long long)offset, dumpPath[0] ? (slash ? slash + 1 : dumpPath) : "(could not be written)");
            const int statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
            if (statm >= 0) {
                char text[128] = {};
                const ssize_t n = ::read(statm, text, sizeof text - 1);
                ::close(statm);
                unsigned long long size = 0, resident = 0, shared = 0, textPages = 0, lib = 0, data = 0;
                // The fields count pages: 25600 resident pages of 4096 bytes give 100 MB. The line
                // is left out unless all six numbers were read.
                if (n > 0 && std::sscanf(text, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &textPages,
                                         &lib, &data)
                        == 6) {
                    const unsigned long long page = (unsigned long long)::sysconf(_SC_PAGESIZE);
                    line("  memory: %llu MB working set, %llu MB committed", resident * page / 1048576,
                         data * page / 1048576);
                }
            }
            if (code == kAccessViolation) {
                // On x86-64 the page fault code has bit 4 set for an instruction fetch and bit 1
                // for a write. So 0x14 reads as executing, 0x6 as writing and 0x4 as reading; the
                // fetch is tested first.
                const greg_t err = uc->uc_mcontext.gregs[REG_ERR];
                const char* how = (err & 0x10) ? "executing" : (err & 0x2) ? "writing" : "reading";
                line("  access violation: %s address 0x%llX", how,
                     (unsigned long long)reinterpret_cast<uintptr_t>(info->si_addr));
            }
            writeCrashLogLine("  --- stack (innermost first) ---");
            writeFrames(uc);
            writeCrashLogLine("  --- end ---");
            ::fsync(g_crashLog);
            ::close(g_crashLog);
            g_crashLog = -1;
        }
    }

    // The signal's own default action ends the process.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // After a hardware fault, returning repeats the failing instruction, which now ends the
    // process. An abort or a signal sent by kill() would not repeat, so it is raised again; it is
    // blocked during the handler and arrives on return.
    if (signal == SIGABRT || info->si_code <= 0)
        ::raise(signal);
}

} // namespace

bool filterInstalled() { return g_filterInstalled.load(); }
bool watchdogStarted() { return g_watchdogStarted.load(); }

// Lets a test make the writer slower than the wait, so that the timeout branch of
// writeDumpFromThread() runs.
void setDumpTimingForTest(int waitMs, int writerStallMs)
{
    g_dumpWaitMs.store(waitMs);
    g_writerStallMs.store(writerStallMs);
}

// Setting MORVELLAN_CRASHLOG to 0 turns everything here off, including the blackbox;
// MORVELLAN_HANGWATCH set to 0 leaves out just the watchdog. A second call after success returns
// early.
void install()
{
    if (envIsZero("MORVELLAN_CRASHLOG"))
        return;
    if (g_filterInstalled.load())
        return;
    // The folder has to be known before pruning, which otherwise finds an empty path and returns.
    chooseCrashLogFolder();
    pruneCrashDumps();
    pruneStallDumps();
    blackbox::open();
    blackbox::note("launch: build %d, %s", blackbox::kBuild,
                   blackbox::current() ? blackbox::current()->versionText : "");
    // Registered so that an exit() called by other code is noted in the blackbox too.
    std::atexit(onProcessExit);
    installAltStack();
    for (const int signal : kSignals)
        installHandler(signal);
    g_filterInstalled.store(true);
    if (envIsZero("MORVELLAN_HANGWATCH"))
        return;
    // When no thread can be started, the caller gets the exception with a fixed error code. The
    // signal handlers stay installed, and watchdogStarted() stays false.
    try {
        std::thread(hangWatchdog).detach();
        g_watchdogStarted.store(true);
    } catch (const std::system_error&) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
}

// Puts the handlers back after other code, such as a plug-in, has installed its own. Before
// install() has succeeded it does nothing.
void checkFilter()
{
    if (!g_filterInstalled.load())
        return;
    for (const int signal : kSignals) {
        struct sigaction previous {};
        ::sigaction(signal, nullptr, &previous);
        // The flag is tested first because it decides which handler form the structure holds.
        const bool ours = (previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction == filter;
        if (ours)
            continue;
        installHandler(signal);
        const void* code = (previous.sa_flags & SA_SIGINFO) ? reinterpret_cast<const void*>(previous.sa_sigaction)
                                                              : reinterpret_cast<const void*>(previous.sa_handler);
        // A reset to the default or to ignoring has no module to name, so it is put right without
        // a note.
        if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN)
            continue;
        char module[128];
        moduleOf(code, module, sizeof module);
        blackbox::note("crash filter had been replaced by %s; restored", module[0] ? module : "unknown code");
    }
}

void onTerminate()
{
    QCoreApplication* app = QCoreApplication::instance();
    // A message box needs a QApplication and its thread; elsewhere the text goes just to stderr
    // and the blackbox.
    const bool mayShowBox = app && qobject_cast<QApplication*>(app) && QThread::currentThread() == app->thread();
    if (std::exception_ptr current = std::current_exception()) {
        try {
            // Rethrowing is the way to reach the type and text of an exception held by an
            // exception_ptr.
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Uncaught exception: %s\n", e.what());
            std::fflush(stderr);
            blackbox::note("uncaught C++ exception: %s", e.what());
            if (mayShowBox)
                QMessageBox::critical(nullptr, QStringLiteral("Fatal Error"),
                                      QStringLiteral("An uncaught exception occurred:\n\n%1\n\nThe application will now exit.%2")
                                          .arg(QString::fromUtf8(e.what()), QString()),
                                      QMessageBox::Ok);
        } catch (...) {
            std::fprintf(stderr, "Uncaught unknown exception\n");
            std::fflush(stderr);
            if (mayShowBox)
                QMessageBox::critical(nullptr, QStringLiteral("Fatal Error"),
                                      QStringLiteral("An unknown uncaught exception occurred.\n\nThe application will now exit.%1")
                                          .arg(QString()),
                                      QMessageBox::Ok);
        }
    } else {
        std::fprintf(stderr, "std::terminate called with no exception in flight\n");
        std::fflush(stderr);
        blackbox::note("std::terminate called with no exception in flight");
    }
    // Raises SIGABRT, so the handler still writes a dump after the exception text has been noted.
    std::abort();
}

void logEventException(const QObject* receiver, const QEvent* event, const char* text)
{
    // Both pointers may be null; the note then shows "nothing" and event -1.
    const char* className = receiver ? receiver->metaObject()->className() : "nothing";
    const int type = event ? static_cast<int>(event->type()) : -1;
    blackbox::note("C++ exception caught in event delivery (%s, event %d): %s", className, type, text);
    std::fprintf(stderr, "C++ exception caught in event delivery (%s, event %d): %s\n", className, type, text);
    std::fflush(stderr);
}

void setQuitFlag(const std::atomic<bool>* flag)
{
    // The pointer is kept, not the value, so the flag has to stay alive until onProcessExit() has
    // read it.
    g_quitFlag.store(flag, std::memory_order_release);
}

void onProcessExit()
{
    const std::atomic<bool>* flag = g_quitFlag.load(std::memory_order_acquire);
    // Without a set flag the state stays running, and readBlackboxRecord() will report the session
    // as "exit".
    if (flag && flag->load(std::memory_order_acquire))
        blackbox::markEnded();
    else
        blackbox::note("the process ended without Morvellan quitting (exit() called by other code)");
}

void onSessionEnd()
{
    blackbox::note("the system is ending the session (log off or shut down)");
    // Marked as ended, so a logout is not taken for a sudden end by whoever reads the record.
    blackbox::markEnded();
}

// Returns string literals and allocates nothing, which lets filter() call it.
const char* exceptionLabel(uint32_t code)
{
    switch (code) {
    case 0x80000002u: return "misaligned data";
    case 0xC0000005u: return "access violation";
    case 0xC0000006u: return "in-page error (file or network read failed)";
    case 0xC000001Du: return "illegal instruction";
    case 0xC0000094u: return "integer divide by zero";
    case 0xC0000096u: return "privileged instruction";
    case 0xC00000FDu: return "stack overflow";
    case 0xC0000374u: return "heap corruption";
    case 0xC0000409u: return "stack buffer overrun / fail-fast";
    case 0xE06D7363u: return "uncaught C++ exception";
    case 0xE0AB0001u: return "abort() called";
    case 0xE0AB0002u: return "pure virtual function call";
    case 0xE0AB0003u: return "CRT invalid parameter";
    default: return "exception";
    }
}

// Differs from exceptionLabel() in three ways: a shorter in-page text, and numbers instead of
// words for misaligned data, privileged instructions and unknown codes. 0xC0000096 becomes
// "exception 0xc0000096".
QString exceptionName(uint32_t code)
{
    switch (code) {
    case 0x80000002u:
    case 0xC0000096u: break;
    case 0xC0000006u: return QStringLiteral("in-page error");
    default:
        if (std::strcmp(exceptionLabel(code), "exception") != 0)
            return QString::fromLatin1(exceptionLabel(code));
    }
    return QStringLiteral("exception 0x%1").arg(code, 8, 16, QLatin1Char('0'));
}

// Writes straight to the descriptor without a buffer, so finished lines survive if the handler
// itself fails later.
void writeCrashLogLine(const char* text)
{
    if (g_crashLog < 0)
        return;
    ssize_t ignored = ::write(g_crashLog, text, std::strlen(text));
    ignored = ::write(g_crashLog, "\r\n", 2);
    (void)ignored;
}

namespace {

// Recursion the optimiser must keep.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int overflow(int depth)
{
    // Each level takes at least 4096 bytes of stack, and reading the volatile block after the call
    // keeps the recursion from becoming a loop.
    volatile char block[4096];
    block[0] = char(depth);
    return overflow(depth + 1) + block[0];
}
#pragma GCC diagnostic pop

// The pointer itself is volatile, so the compiler cannot assume it is null and drop the write.
int* volatile g_nowhere = nullptr;

void writeNowhere()
{
    *g_nowhere = 1;
    __asm__ volatile("" ::: "memory");
}

int holdLoaderLock(dl_phdr_info*, size_t, void*)
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
}

} // namespace

// Fails on purpose in the way that kind names, after leaving a note about it. An unknown kind just
// leaves the note and returns.
void runCrashTest(const QString& kind)
{
    blackbox::note("crash test: failing now (%s)", kind.toUtf8().constData());
    const QByteArray pluginValue = qgetenv("MORVELLAN_CRASH_TEST_PLUGIN");
    const QString plugin = pluginValue.isEmpty() ? QStringLiteral("/usr/lib/vst3/Crashy Test.vst3")
                                                 : QString::fromLocal8Bit(pluginValue);
    const QString pluginName = QFileInfo(plugin).completeBaseName();
    if (kind == QLatin1String("access")) {
        writeNowhere();
    } else if (kind == QLatin1String("plugin-load")) {
        // The process dies inside the scope, so the notes hold a "plugin>" mark without its
        // "plugin<".
        const blackbox::PluginScope scope(QStringLiteral("load"), plugin, QString(), QString(), pluginName);
        writeNowhere();
    } else if (kind == QLatin1String("plugin-hang")) {
        const blackbox::PluginScope scope(QStringLiteral("load"), plugin, QString(), QString(), pluginName);
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    } else if (kind == QLatin1String("abort")) {
        std::abort();
    } else if (kind == QLatin1String("stack")) {
        overflow(0);
    } else if (kind == QLatin1String("hang")) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    } else if (kind == QLatin1String("hang-loader")) {
        // dl_iterate_phdr holds the loader's lock while the callback runs.
        ::dl_iterate_phdr(holdLoaderLock, nullptr);
    } else if (kind == QLatin1String("fastfail")) {
        ::raise(SIGKILL);
    } else if (kind == QLatin1String("purecall")) {
        __cxa_pure_virtual();
    }
}

} // namespace crash

// A pure virtual call reaches the filter as its own code.
extern "C" void __cxa_pure_virtual()
{
    // Set before abort(), because the signal handler reads it while abort() is still running.
    crash::g_pureCall.store(true);
    std::abort();
}

int writeHangDump(uint32_t pid, uint64_t recordAddress, const QString& path)
{
    return crash::writeProcessDump(pid_t(pid), recordAddress, path.toLocal8Bit().constData());
}

std::chrono::steady_clock::time_point loadTimingEpoch()
{
    // The first call fixes the zero point; later calls return the same one.
    static const auto epoch = std::chrono::steady_clock::now();
    return epoch;
}

double monotonicMs()
{
    // Fetched before the clock is read, so that even the very first call cannot give a negative
    // time.
    const auto epoch = loadTimingEpoch();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch).count();
}
