/*
 * Detects a GUI thread whose heartbeat has stopped, and records the freeze. hangWatchdog runs
 * step() in a loop; each pass compares the heartbeat in the shared blackbox record with the last
 * one seen, and m_lastProgress holds the time from which silence is counted. A long enough silence
 * leads to a dump file, a hung state in the record and a call to frozenInside, which interrupts
 * the GUI thread with a signal to learn where it is. When the heartbeat moves again, the same
 * step() takes the hung state back and renames the dump.
 */
#include "services/crash/HangWatchdog.h"

#include "services/crash/Blackbox.h"
#include "services/crash/CrashFolders.h"
#include "services/crash/Minidump.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <ctime>
#include <fcntl.h>
#include <link.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace crash {
namespace {

constexpr int64_t kSecond = 1000000000;

int64_t monotonic()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kSecond + ts.tv_nsec;
}

// Looks for a non-zero TracerPid in the process status. The label is 10 characters long, hence the
// offset, and strtol skips the blank after it. An unreadable status counts as no tracer.
bool tracerPresent()
{
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    const char* at = std::strstr(text, "TracerPid:");
    return at && std::strtol(at + 10, nullptr, 10) != 0;
}

// The child "--write-hang-dump" first; in-process when that fails.
bool writeHangDumpFile(const char* path)
{
    if (programPath()[0]) {
        char pid[32], address[32];
        std::snprintf(pid, sizeof pid, "%lu", (unsigned long)::getpid());
        std::snprintf(address, sizeof address, "%llu",
                      (unsigned long long)reinterpret_cast<uintptr_t>(blackbox::current()));
        char* argv[] = { const_cast<char*>(programPath()), const_cast<char*>("--write-hang-dump"), pid, address,
                         const_cast<char*>(path), nullptr };
        pid_t child = 0;
        // The tracer permission names the child's pid, so it can only be granted after the spawn.
        // Where the kernel restricts ptrace to descendants, a child could not attach to its parent
        // without it.
        if (::posix_spawn(&child, programPath(), nullptr, nullptr, argv, environ) == 0) {
            ::prctl(PR_SET_PTRACER, (unsigned long)child, 0, 0, 0);
            int status = 0;
            bool done = false;
            // Polls every 50 ms for about 60 seconds, so a stuck child cannot hold the watchdog
            // forever. done means the child was reaped here; otherwise it is killed and the
            // in-process dump takes over.
            for (int waited = 0; waited < 60000; waited += 50) {
                const pid_t r = ::waitpid(child, &status, WNOHANG);
                if (r == child || (r < 0 && errno != EINTR)) {
                    done = r == child;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!done) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
            }
            if (done && WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return true;
        }
    }
    DumpJob job;
    std::snprintf(job.path, sizeof job.path, "%s", path);
    writeMinidump(job);
    return job.result.load() == DumpJob::Written;
}

} // namespace

WatchdogHooks realWatchdogHooks()
{
    WatchdogHooks h;
    h.monotonicNs = monotonic;
    h.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    h.debuggerAttached = tracerPresent;
    h.writeDump = writeHangDumpFile;
    h.frozenInside = frozenInside;
    return h;
}

HangWatchdog::HangWatchdog(WatchdogHooks hooks) : m_hooks(std::move(hooks))
{
    // Both clocks start at construction, so silence is counted from here and not from zero on the
    // monotonic clock.
    m_lastWake = m_lastProgress = m_hooks.monotonicNs();
}

bool HangWatchdog::step()
{
    m_hooks.sleep(500);
    const int64_t now = m_hooks.monotonicNs();
    // A pass normally comes about half a second after the last. If wakes are at 10 s and 14 s, the
    // gap of 4 s says nothing about the GUI thread, so its silence is counted afresh from 14 s.
    if (now - m_lastWake > 3 * kSecond)
        m_lastProgress = now; // the machine slept, or we were not scheduled
    m_lastWake = now;

    blackbox::Record* r = blackbox::current();
    if (!r) {
        m_lastProgress = now;
        return true;
    }
    // The record's fields are plain integers shared with other threads, so they are accessed
    // through atomic_ref.
    std::atomic_ref<uint32_t> state(r->state);
    if (state.load() == blackbox::SessionCrashed || state.load() == blackbox::SessionEnded)
        return false;
    const int64_t heartbeat = std::atomic_ref<int64_t>(r->heartbeatMs).load(std::memory_order_relaxed);
    // Zero means no heartbeat has been recorded yet, so a long start-up is not taken for a freeze.
    if (heartbeat == 0) {
        m_lastProgress = now;
        return true;
    }
    // A thread held at a breakpoint does not tick. Moving the progress time along gives it a full
    // four seconds again once the debugger has gone.
    if (m_hooks.debuggerAttached()) {
        m_lastProgress = now;
        m_lastHeartbeat = heartbeat;
        return true;
    }
    if (heartbeat != m_lastHeartbeat) {
        if (m_hang) {
            // Whole seconds, rounded down: 7.9 s gives 7.
            const uint32_t stall = uint32_t((now - m_lastProgress) / kSecond);
            const char* slash = std::strrchr(m_dumpPath, '/');
            const char* name = slash ? slash + 1 : m_dumpPath;
            // Swaps only the file name's prefix and keeps the folder: "/logs/hang-b7-x.dmp"
            // becomes "/logs/stall-b7-x.dmp". The result is one character longer, which the
            // 280-byte buffer has room for.
            if (std::strncmp(name, "hang-", 5) == 0) {
                char stallPath[280];
                std::snprintf(stallPath, sizeof stallPath, "%.*sstall-%s", int(name - m_dumpPath), m_dumpPath,
                              name + 5);
                ::rename(m_dumpPath, stallPath);
            }
            uint32_t hung = blackbox::SessionHung;
            // The module and dump path are cleared before the state goes back to running. The
            // exchange succeeds only while the state is still hung, so a crash recorded in between
            // is not overwritten.
            if (state.load() == blackbox::SessionHung) {
                r->module[0] = 0;
                r->dumpPath[0] = 0;
                state.compare_exchange_strong(hung, blackbox::SessionRunning);
            }
            if (stall > r->longestStallSeconds)
                r->longestStallSeconds = stall;
            r->stallCount += 1;
            blackbox::note("UI thread responded again after %u s (stall dump kept locally)", stall);
            pruneStallDumps();
            m_hang = false;
        }
        m_lastProgress = now;
        m_lastHeartbeat = heartbeat;
        return true;
    }
    // m_hang limits a freeze to one dump. With the last progress at 10.0 s, the first pass at or
    // after 14.0 s goes on to write; without a log folder there is nowhere to write to.
    if (m_hang || now - m_lastProgress < 4 * kSecond || !crashLogFolder()[0])
        return true;

    const time_t wall = ::time(nullptr);
    struct tm local;
    ::localtime_r(&wall, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 5 March 2027 at 09:07:02 ends in
    // "20270305-090702.dmp". The folder is joined without a separator and has to bring its own
    // trailing slash.
    std::snprintf(m_dumpPath, sizeof m_dumpPath, "%shang-b%d-%04d%02d%02d-%02d%02d%02d.dmp", crashLogFolder(),
                  blackbox::kBuild, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec);
    blackbox::note("UI thread has not responded for %d s -- writing hang dump", 4);
    // The old path goes before the state says hung, and the new one is filled in only after a
    // successful write, so the record does not point to a dump that failed. Setting the state
    // first also lets the record copied into the dump show it.
    r->dumpPath[0] = 0;
    state.store(blackbox::SessionHung);
    if (m_hooks.writeDump(m_dumpPath)) {
        std::snprintf(r->dumpPath, sizeof r->dumpPath, "%s", m_dumpPath);
        state.store(blackbox::SessionHung);
    }
    const std::string frozen = m_hooks.frozenInside();
    // An empty answer clears the field, so a module from an earlier freeze is not blamed for this
    // one.
    std::snprintf(r->module, sizeof r->module, "%s", frozen.c_str());
    if (!frozen.empty())
        blackbox::note("UI thread frozen inside %s", frozen.c_str());
    m_hang = true;
    return true;
}

void HangWatchdog::run()
{
    while (step()) {
    }
}

void hangWatchdog()
{
    HangWatchdog(realWatchdogHooks()).run();
}

namespace {

// Called by dl_iterate_phdr for each loaded module; returning 0 continues the walk. The name must
// be longer than the extension and case is ignored: "Synth.VST3" has 10 characters, so its last 5
// are compared.
int collectRanges(dl_phdr_info* info, size_t, void* data)
{
    auto& ranges = *static_cast<std::vector<CodeRange>*>(data);
    const char* path = info->dlpi_name ? info->dlpi_name : "";
    char name[256];
    moduleName(path, name, sizeof name);
    const size_t n = std::strlen(name);
    bool plugin = false;
    for (const char* ext : { ".vst3", ".clap", ".mvp" }) {
        const size_t e = std::strlen(ext);
        plugin = plugin || (n > e && ::strncasecmp(name + n - e, ext, e) == 0);
    }
    if (!plugin)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        // Only executable segments can hold the instruction pointer or a return address. Program
        // headers store offsets from the load address: with a module at 0x7f0000000000, p_vaddr
        // 0x1000 and p_memsz 0x2000, the range runs from 0x7f0000001000 up to 0x7f0000003000.
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
            ranges.push_back({ uintptr_t(info->dlpi_addr + ph.p_vaddr),
                               uintptr_t(info->dlpi_addr + ph.p_vaddr + ph.p_memsz), name });
    }
    return 0;
}

// The GUI thread reports its own registers from a signal handler.
std::atomic<uintptr_t> g_sampleIp { 0 };
std::atomic<uintptr_t> g_sampleSp { 0 };
sem_t g_sampled;

// The context holds the registers as they were when the signal arrived. Both values are stored
// before the post, so the waiter that wakes reads this sample. Only calls allowed in a signal
// handler may be added here.
void sampleHandler(int, siginfo_t*, void* context)
{
    const auto* uc = static_cast<const ucontext_t*>(context);
    g_sampleIp.store(uintptr_t(uc->uc_mcontext.gregs[REG_RIP]));
    g_sampleSp.store(uintptr_t(uc->uc_mcontext.gregs[REG_RSP]));
    ::sem_post(&g_sampled);
}

} // namespace

// Replaces the vector's contents. The result is true even when no plug-in is loaded, so callers
// must also test for an empty list.
bool pluginCodeRanges(std::vector<CodeRange>& ranges)
{
    ranges.clear();
    ::dl_iterate_phdr(collectRanges, &ranges);
    return true;
}

std::string frozenInside()
{
    blackbox::Record* r = blackbox::current();
    // The GUI thread cannot sample itself here: it would find this function and its callers in
    // place of the frozen code.
    if (!r || r->uiThread == 0 || blackbox::threadId() == r->uiThread)
        return {};
    std::vector<CodeRange> ranges;
    if (!pluginCodeRanges(ranges) || ranges.empty())
        return {};

    // The semaphore and handler are set up once, on first use, and stay for the life of the
    // process. SA_RESTART lets many system calls the signal interrupts in the GUI thread carry on.
    static const bool ready = [] {
        ::sem_init(&g_sampled, 0, 0);
        struct sigaction action {};
        action.sa_sigaction = sampleHandler;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGRTMIN + 3, &action, nullptr) == 0;
    }();
    if (!ready)
        return {};
    // A sample that timed out earlier may still post later. Draining those posts keeps the wait
    // below from returning with old registers.
    while (::sem_trywait(&g_sampled) == 0) {
    }
    if (::syscall(SYS_tgkill, ::getpid(), pid_t(r->uiThread), SIGRTMIN + 3) != 0)
        return {};
    struct timespec deadline;
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    // sem_timedwait takes an absolute time on the realtime clock. A thread that does not run the
    // handler within a second, for instance one stuck inside the kernel, gives an empty answer.
    deadline.tv_sec += 1;
    if (::sem_timedwait(&g_sampled, &deadline) != 0)
        return {};
    const uintptr_t ip = g_sampleIp.load();
    const uintptr_t sp = g_sampleSp.load();
    for (const CodeRange& range : ranges)
        if (ip >= range.start && ip < range.end)
            return range.module;

    // Outside plug-in code, perhaps in a system call a plug-in made, the stack is searched
    // instead. process_vm_readv returns an error for unmapped addresses where a plain read would
    // fault, and a size that yields nothing is halved, from 262,144 down to 4,096 bytes.
    std::vector<uintptr_t> stack(262144 / sizeof(uintptr_t));
    size_t bytes = 0;
    for (size_t size = 262144; size >= 4096 && bytes == 0; size /= 2) {
        iovec local { stack.data(), size };
        iovec remote { reinterpret_cast<void*>(sp), size };
        const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
        bytes = n > 0 ? size_t(n) : 0;
    }
    // No frames are unwound: each word that falls into a range counts as a return address. The
    // scan starts at the stack pointer, so the innermost match wins.
    for (size_t i = 0; i < bytes / sizeof(uintptr_t); ++i)
        for (const CodeRange& range : ranges)
            if (stack[i] >= range.start && stack[i] < range.end)
                return range.module;
    return {};
}

} // namespace crash
