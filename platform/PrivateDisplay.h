#pragma once
/*
 * A private X display for unattended runs: an Xvfb server of our own, so that the
 * windows a plug-in opens while it is probed or timed are never seen and never
 * take the focus. The server listens only on its local socket (-nolisten tcp),
 * chooses a free display number itself (-displayfd) and ends with the process
 * that started it (a parent-death SIGTERM, so it removes its lock file), since
 * a plug-in's threads may keep their connections to it until the process ends.
 *
 * Threads: [[ any_thread ]]; start() forks, so call it before starting threads.
 */

#include <cstdint>
#include <string>

namespace platform {

class PrivateDisplay
{
public:
    PrivateDisplay() = default;
    /** Leaves a running server alone: it ends with the process. */
    ~PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    /** Starts Xvfb and waits up to timeoutMs for its display number. False with
        the reason in *error when Xvfb is missing or does not come up. */
    bool start(int timeoutMs = 10000, std::string* error = nullptr);
    /** Points DISPLAY of this process at the server. */
    void makeCurrent() const;
    /** Ends the server now (a long-lived process that no longer needs it). */
    void stop();

    bool isRunning() const { return m_pid > 0; }
    /** ":N" once started, else empty. */
    const std::string& name() const { return m_name; }

private:
    std::int32_t m_pid = 0;
    std::string m_name;
};

} // namespace platform
