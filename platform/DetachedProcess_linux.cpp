/*
 * Starts a program through two forks, so that the caller has only the short-lived middle process
 * to reap. The middle process opens a new session, forks the program's process and exits at once.
 * A pipe carries the outcome back: an errno if a step failed, or end of file once exec has closed
 * the write end.
 */
#include "platform/DetachedProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace platform {
namespace {

void reportAndExit(int fd, int error)
{
    (void)!::write(fd, &error, sizeof error);
    ::_exit(127);
}

} // namespace

int spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder)
{
    if (program.empty())
        return ENOENT;
    // Built before the fork, because allocating memory in the child is not async-signal-safe.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;

    // Only async-signal-safe calls between fork and exec.
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return error;
    }
    if (middle == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t program_pid = ::fork();
        if (program_pid < 0)
            reportAndExit(report[1], errno);
        if (program_pid > 0)
            ::_exit(0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s = 1; s < NSIG; ++s)
            ::signal(s, SIG_DFL);
        if (!workingFolder.empty() && ::chdir(workingFolder.c_str()) != 0)
            reportAndExit(report[1], errno);
#ifdef SYS_close_range
        ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
        ::execv(program.c_str(), argv.data());
        // Reached only when execv failed. The pipe still works because close_range merely marked
        // the descriptors close-on-exec; a missing program sends ENOENT.
        reportAndExit(report[1], errno);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The write end closes on a successful exec: an empty read means it runs.
    int error = 0;
    // End of file can arrive only because our own copy of the write end was closed above.
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof error))
        return error ? error : ECHILD;
    return 0;
}

} // namespace platform
