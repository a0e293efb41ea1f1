#pragma once
// A private JACK server on the dummy back end for one test process: started
// under the build tree's own name (JACK_DEFAULT_SERVER points at it), waited
// for with a bound, and always stopped, also when the test process dies.
// Servers of parallel test processes disturb each other, so one runs at a time
// (a lock file held while the server runs); what a killed one left behind is
// cleared before the next starts, and a watchdog ends a test process whose
// server stopped answering instead of letting it hang.

#include <string>
#include <sys/types.h>

namespace devtest {

class JackServer {
public:
    JackServer() = default;
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    /** True when jackd is installed. */
    static bool available();
    /** Takes the lock (waits at most 120 s), starts "jackd --no-realtime -d dummy
        -r 48000 -p <periodFrames>" (with "-C <captureChannels>" when above 0) and arms a
        watchdog of watchdogSeconds; false (with the reason) when it is not up within 10 s. */
    bool start(std::string* why, int watchdogSeconds = 90, int periodFrames = 256, int captureChannels = 0);
    /** Stops the server (SIGTERM, then SIGKILL after 3 s) and reaps it. */
    void stop();
    const std::string& name() const { return m_name; }
    /** The server's process; -1 when none runs. */
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_lock = -1;
    std::string m_name;
};

/** Points JACK clients of this process at a server name nobody runs. */
void useAbsentJackServer();

} // namespace devtest
