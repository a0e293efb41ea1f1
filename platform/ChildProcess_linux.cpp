/*
 * Starts programs with posix_spawn, follows them until they end and turns their wait status into a
 * Windows-style exit code. spawn() returns an object holding the pid and, where the kernel offers
 * one, a pidfd to poll. Only waitForExit() reaps; it hands the wait status to recordStatus(), and
 * once m_status.ended is set terminate() no longer signals the pid, which may by then belong to
 * another process. exitCode() reads recorded state alone, so it stays at 259 until a wait has
 * succeeded. ProcessWatch observes a process without reaping it.
 */
#include "platform/ChildProcess.h"

#include "platform/FaultGuard.h"
#include "platform/MonotonicClock.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

int openPidfd(std::int32_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    return fd >= 0 ? int(fd) : -1;
#else
    (void)pid;
    return -1;
#endif
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides)
{
    std::vector<std::string> result;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        // The key keeps its '=', so an override "PATH=/x" replaces "PATH=/usr/bin" but leaves
        // "PATHEXT=a" alone.
        const std::string key = entry.substr(0, eq == std::string::npos ? entry.size() : eq + 1);
        bool replaced = false;
        for (const auto& o : overrides)
            if (o.compare(0, key.size(), key) == 0 && (eq != std::string::npos)) {
                replaced = true;
                break;
            }
        if (!replaced)
            result.push_back(entry);
    }
    // An override without '=' is dropped here, and it replaced nothing above either, because the
    // keys compared there end in '='.
    for (const auto& o : overrides)
        if (o.find('=') != std::string::npos)
            result.push_back(o);
    return result;
}

// Waits for fd to become readable until deadline (ms on the monotonic clock); no
// deadline when deadline is 0.
bool pollUntil(int fd, std::uint64_t deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline) {
            // Recomputed on each round, so a wait interrupted by a signal resumes with only the
            // time that is left.
            const std::uint64_t now = getTickCount64();
            timeout = now >= deadline ? 0 : int(deadline - now);
        }
        pollfd p{fd, POLLIN, 0};
        const int rc = ::poll(&p, 1, timeout);
        if (rc > 0)
            return true;
        if (rc == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

std::uint64_t deadlineAfter(int timeoutMs)
{
    // Zero means no deadline, so a negative timeout maps to it; a timeout of 0 gives the current
    // tick, which pollUntil() finds already reached and so polls once without sleeping.
    return timeoutMs < 0 ? 0 : getTickCount64() + std::uint64_t(timeoutMs);
}

} // namespace

ChildProcess::~ChildProcess()
{
    // A moved-from object has pid 0 and skips this. If terminate() was called before, its code is
    // kept.
    if (m_pid > 0 && !m_status.ended) {
        terminate(m_terminateCode);
        waitForExit(-1);
    }
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, 0)), m_pidfd(std::move(other.m_pidfd)), m_status(other.m_status),
      m_terminateCode(other.m_terminateCode)
{
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        // The child held so far is killed and reaped before its pid is overwritten; otherwise
        // nothing would be left to reap it.
        if (m_pid > 0 && !m_status.ended) {
            terminate(m_terminateCode);
            waitForExit(-1);
        }
        m_pid = std::exchange(other.m_pid, 0);
        m_pidfd = std::move(other.m_pidfd);
        m_status = other.m_status;
        m_terminateCode = other.m_terminateCode;
    }
    return *this;
}

ChildProcess ChildProcess::spawn(const std::string& program, const std::vector<std::string>& arguments,
                                 const SpawnOptions& options, std::string* error)
{
    if (program.empty()) {
        setError(error, "no program");
        return {};
    }
    std::vector<std::string> env = mergedEnvironment(options.environment);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // argv and envp only point into program, arguments and env, so those strings must stay
    // unchanged until posix_spawn returns.
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    // File actions run in the child before the exec, in the order added, so a relative program
    // path is resolved from workingFolder.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The child starts with default signal actions and an empty signal mask, whatever
    // this thread (an audio thread, say) has blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number instead of setting errno.
    if (rc != 0) {
        setError(error, program + ": " + std::strerror(rc));
        return {};
    }
    ChildProcess child;
    child.m_pid = std::int32_t(pid);
    child.m_pidfd.reset(openPidfd(child.m_pid)); // the child is unreaped, so its id cannot be reused yet
    return child;
}

void ChildProcess::recordStatus(int waitStatus)
{
    m_status.ended = true;
    if (WIFEXITED(waitStatus)) {
        m_status.exited = true;
        m_status.exitStatus = WEXITSTATUS(waitStatus);
    } else if (WIFSIGNALED(waitStatus)) {
        m_status.signal = WTERMSIG(waitStatus);
    }
    // Closing the pidfd makes processFd() return -1 from here on.
    m_pidfd.reset();
}

bool ChildProcess::isRunning()
{
    if (m_pid <= 0 || m_status.ended)
        return false;
    // WNOWAIT leaves an ended child for waitForExit() to collect. With WNOHANG, waitid also
    // succeeds when nothing has ended and si_pid is then 0, which tells the two cases apart.
    siginfo_t info{};
    if (::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return false;
    return info.si_pid == 0;
}

bool ChildProcess::waitForExit(int timeoutMs)
{
    if (m_pid <= 0)
        return true;
    if (m_status.ended)
        return true;
    const std::uint64_t deadline = deadlineAfter(timeoutMs);
    if (m_pidfd && timeoutMs != 0)
        pollUntil(m_pidfd.get(), deadline);
    for (;;) {
        int waitStatus = 0;
        // Blocks inside waitpid only for an unlimited wait without a pidfd; the other cases ask
        // and return at once, the sleeping being done by poll or by the short pause below.
        const pid_t rc = ::waitpid(pid_t(m_pid), &waitStatus, timeoutMs < 0 && !m_pidfd ? 0 : WNOHANG);
        if (rc == pid_t(m_pid)) {
            recordStatus(waitStatus);
            return true;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0) { // reaped elsewhere (or never ours): nothing more to learn
            // No signal or exit value gets recorded here, so exitCode() gives 128 + 0 = 128.
            m_status.ended = true;
            m_pidfd.reset();
            return true;
        }
        if (m_pidfd && (timeoutMs < 0)) {
            pollUntil(m_pidfd.get(), 0);
            continue;
        }
        if (deadline && getTickCount64() >= deadline)
            return false;
        if (timeoutMs == 0)
            return false;
        // Without a pidfd, a timeout of 5 asks at about 0, 2, 4 and 6 ms and gives up at the last.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ChildProcess::terminate(std::uint32_t code)
{
    if (m_pid <= 0 || m_status.ended)
        return;
    // The first call's code wins; a later call, such as the destructor's, sends the signal again
    // without changing it.
    if (!m_status.terminatedByUs) {
        m_status.terminatedByUs = true;
        m_terminateCode = code;
    }
    ::kill(pid_t(m_pid), SIGKILL);
}

std::uint32_t ChildProcess::exitCode() const
{
    if (!m_status.ended)
        return 259; // STILL_ACTIVE
    // Tested before the kill, so a child that exited by itself just before terminate() still
    // reports its own value.
    if (m_status.exited)
        return std::uint32_t(m_status.exitStatus);
    // A SIGKILL sent by someone else falls through to the default and gives 128 + 9 = 137.
    if (m_status.signal == SIGKILL && m_status.terminatedByUs)
        return m_terminateCode;
    switch (m_status.signal) {
    case SIGSEGV:
    case SIGBUS: return EXCEPTION_ACCESS_VIOLATION;
    case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE: return EXCEPTION_INT_DIVIDE_BY_ZERO;
    default: return 128u + std::uint32_t(m_status.signal);
    }
}

ProcessWatch::ProcessWatch(std::int32_t pid)
{
    if (pid <= 0)
        return;
    m_pidfd.reset(openPidfd(pid));
    // Signal 0 delivers nothing and only tests whether the pid exists; EPERM means that it does
    // but may not be signalled by us.
    if (m_pidfd || ::kill(pid_t(pid), 0) == 0 || errno == EPERM)
        m_pid = pid;
}

bool ProcessWatch::hasEnded(int timeoutMs)
{
    if (m_pid <= 0)
        return true;
    const std::uint64_t deadline = deadlineAfter(timeoutMs);
    if (m_pidfd)
        return pollUntil(m_pidfd.get(), deadline);
    for (;;) {
        // Only ESRCH counts as the end. An ended process that its parent has not reaped still has
        // its pid, so this fallback reports it later than a pidfd would.
        if (::kill(pid_t(m_pid), 0) != 0 && errno == ESRCH)
            return true;
        if (deadline && getTickCount64() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace platform
