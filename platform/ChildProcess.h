#pragma once
/*
 * Child processes: the stand-in for CreateProcess / WaitForSingleObject on a
 * process / TerminateProcess, for starting the plug-in host programs, and a watch
 * on another process (a host program watching its parent).
 *
 * spawn() starts a program with an argument list and no shell (posix_spawn), in
 * an optional working folder, with the parent's environment plus overrides, and
 * with every descriptor above stderr closed in the child. A ChildProcess owns its
 * child: it reaps it, and its destructor ends a child that is still running and
 * waits for it, so none is left behind.
 *
 * Exit codes: Linux cannot impose an exit code on a process it kills, so
 * terminate (code) records the code and exitCode() reports it when the child died
 * of that kill. A child ended by a fault signal reports the matching Windows
 * exception code (SIGSEGV 0xC0000005 and so on).
 *
 * Threads: [[ any_thread ]]; one object is used by one thread at a time (the
 * crash monitor's, typically).
 */

#include "platform/UniqueFd.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SpawnOptions
{
    std::string workingFolder;            ///< empty: the parent's
    std::vector<std::string> environment; ///< "NAME=value" entries added or replaced
};

struct ExitStatus
{
    bool ended = false;          ///< reaped
    bool exited = false;         ///< ended through exit; else by a signal
    int exitStatus = 0;          ///< exit's value (0 to 255) when exited
    int signal = 0;              ///< the signal that ended it otherwise
    bool terminatedByUs = false; ///< terminate() was called before it ended
};

class ChildProcess
{
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /** Starts program (a path; no search, no shell) with arguments (argv[1] on).
        Invalid on failure, with the reason in *error (a missing or non-executable
        program fails here). */
    static ChildProcess spawn(const std::string& program, const std::vector<std::string>& arguments,
                              const SpawnOptions& options = {}, std::string* error = nullptr);

    bool isValid() const { return m_pid > 0; }
    std::int32_t pid() const { return m_pid; }
    /** Pollable descriptor that becomes readable when the child ends (pidfd), for a
        monitor that also waits on other descriptors; -1 when unavailable or after
        the child was reaped. */
    int processFd() const { return m_pidfd.get(); }

    /** True while the child has not ended (does not reap it). */
    bool isRunning();

    /** Waits up to timeoutMs (negative: no limit) for the child to end, and reaps
        it. True when it has ended. */
    bool waitForExit(int timeoutMs);

    /** Kills the child (SIGKILL) unless it has already ended, remembering code for
        exitCode(). Does not wait. */
    void terminate(std::uint32_t code = 0);

    const ExitStatus& status() const { return m_status; }

    /** The exit code as Windows would report it: exit's value; the code given to
        terminate() when our kill ended it; the exception code for a fault signal;
        otherwise 128 + the signal. 259 (STILL_ACTIVE) while it has not ended. */
    std::uint32_t exitCode() const;

private:
    void recordStatus(int waitStatus);

    std::int32_t m_pid = 0;
    UniqueFd m_pidfd;
    ExitStatus m_status;
    std::uint32_t m_terminateCode = 0;
};

/** A watch on any process by id (pidfd), e.g. a host program on its parent. */
class ProcessWatch
{
public:
    ProcessWatch() = default;
    /** Watches pid; isValid() is false when it does not exist (already ended). */
    explicit ProcessWatch(std::int32_t pid);

    bool isValid() const { return m_pid > 0; }
    /** Pollable descriptor that becomes readable when the process ends; -1 when
        the system has no process descriptors (hasEnded then polls by id). */
    int fd() const { return m_pidfd.get(); }
    /** Waits up to timeoutMs (0: just look; negative: no limit) for the process to
        end. */
    bool hasEnded(int timeoutMs);

private:
    std::int32_t m_pid = 0;
    UniqueFd m_pidfd;
};

} // namespace platform
