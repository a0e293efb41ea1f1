#pragma once

// The UI-hang watchdog: watches the GUI heartbeat in the blackbox record and
// writes a hang dump (from a child process, else in-process) when the GUI
// thread has not ticked for 4 seconds. A freeze that ends turns its dump into
// a stall dump and is counted in the record.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace crash {

/** What the watchdog asks of its surroundings; the defaults are the real ones. */
struct WatchdogHooks
{
    std::function<int64_t()> monotonicNs;
    std::function<void(int ms)> sleep;
    std::function<bool()> debuggerAttached;
    std::function<bool(const char* path)> writeDump;
    std::function<std::string()> frozenInside;
};

WatchdogHooks realWatchdogHooks();

class HangWatchdog
{
public:
    explicit HangWatchdog(WatchdogHooks hooks);

    /** One pass: sleeps 500 ms, then looks. False once the session is over. */
    bool step();

    /** Passes until the session is over. */
    void run();

private:
    WatchdogHooks m_hooks;
    int64_t m_lastWake = 0;
    int64_t m_lastProgress = 0;
    int64_t m_lastHeartbeat = 0;
    bool m_hang = false;
    char m_dumpPath[260] = {};
};

/** The thread body started by crash::install. */
void hangWatchdog();

/** The plug-in module the GUI thread executes in or has on its stack; "". */
std::string frozenInside();

struct CodeRange
{
    uintptr_t start = 0;
    uintptr_t end = 0; // exclusive
    std::string module;
};

/** Executable segments of loaded modules whose path has a component ending
    in ".vst3", ".clap" or ".mvp". */
bool pluginCodeRanges(std::vector<CodeRange>& ranges);

} // namespace crash
