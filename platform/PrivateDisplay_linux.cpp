/*
 * Forks and executes the server with the write end of a pipe as its descriptor 3, then reads the
 * display number it writes there. Only a complete number sets m_pid and m_name together; otherwise
 * the child is killed and reaped and the object stays unstarted. makeCurrent() therefore has an
 * effect only after a successful start(), and stop() returns the object to the unstarted state.
 */
#include "platform/PrivateDisplay.h"

#include "platform/MonotonicClock.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

bool PrivateDisplay::start(int timeoutMs, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error != nullptr)
            *error = why;
        return false;
    };
    if (m_pid > 0)
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail("no pipe");
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        if (devNull >= 0)
            ::close(devNull);
        return fail("fork failed");
    }
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM); // lets the server remove its lock and socket
        // If the parent died before prctl took effect, no death signal would ever come; a changed
        // parent pid reveals that and the child leaves.
        if (::getppid() != parent)
            ::_exit(127);
        // dup2 makes a copy without the close-on-exec flag, but does nothing when source and
        // target are both 3. The flag is then cleared by hand, or exec would close the pipe.
        if (fds[1] == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else if (::dup2(fds[1], 3) < 0) {
            ::_exit(127);
        }
        if (devNull >= 0) {
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
        }
        char* const argv[] = {const_cast<char*>("Xvfb"),     const_cast<char*>("-displayfd"),
                              const_cast<char*>("3"),        const_cast<char*>("-nolisten"),
                              const_cast<char*>("tcp"),      const_cast<char*>("-screen"),
                              const_cast<char*>("0"),        const_cast<char*>("1280x1024x24"),
                              nullptr};
        ::execvp("Xvfb", argv);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (devNull >= 0)
        ::close(devNull);
    std::string digits;
    bool complete = false;
    const std::uint64_t deadline = getTickCount64() + static_cast<std::uint64_t>(timeoutMs);
    while (!complete) {
        const std::uint64_t now = getTickCount64();
        if (now >= deadline)
            break;
        pollfd p{fds[0], POLLIN, 0};
        // The wait is recomputed on each pass, so signals and single bytes do not extend the
        // total: with 10000 ms allowed and 4000 used, poll gets 6000.
        const int r = ::poll(&p, 1, static_cast<int>(deadline - now));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        char c = 0;
        // This process has closed its own write end, so read returns 0 when the child exits
        // without writing, instead of waiting for the deadline.
        const ssize_t n = ::read(fds[0], &c, 1);
        if (n <= 0)
            break; // the server ended (or could not be started)
        // "99" and a newline give ":99". A newline before any digit is ignored, and digits after
        // the sixth are dropped.
        if (c == '\n')
            complete = !digits.empty();
        else if (c >= '0' && c <= '9' && digits.size() < 6)
            digits += c;
    }
    ::close(fds[0]);
    if (!complete) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return fail("Xvfb did not start");
    }
    m_pid = pid;
    m_name = ":" + digits;
    return true;
}

void PrivateDisplay::makeCurrent() const
{
    if (!m_name.empty())
        ::setenv("DISPLAY", m_name.c_str(), 1);
}

void PrivateDisplay::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Allows about two seconds, 200 waits of 10 ms, for an orderly exit before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        // This call also reaps the child, after which its pid may be reused; setting m_pid to 0
        // keeps the SIGKILL below from reaching another process.
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = 0;
            break;
        }
        ::usleep(10000);
    }
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = 0;
    m_name.clear();
}

} // namespace platform
