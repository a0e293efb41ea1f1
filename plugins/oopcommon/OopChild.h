#pragma once
/*
 * What the out-of-process plug-in clients (VST3 and VST2) share about their host
 * child: starting it, reaching its pipe, ending it, one command line to it, the
 * crash monitor thread that waits on it, and the kept log lines.
 *
 * Locks are the caller's: processLock guards the child, pipeLock the pipe.
 */

#include "platform/ChildProcess.h"
#include "platform/LocalSocket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvellan::plugins {

/** The folder of the running program; empty when unknown. */
std::string oopProgramFolder();
/** The folder above folder; "/" at the top. */
std::string oopParentFolder(const std::string& folder);

/** A token that makes a client's object names unguessable to other users. */
std::string oopNameToken();

/** The host program: the path in the environment variable envVar when it names an
    existing file (cut at envLimit bytes), else the first existing file among file
    beside this program, in ../Release, ../Debug, ../../x64/Debug and, when
    withBinFolder, ../bin. Empty when there is none. */
std::string locateOopHost(const char* envVar, std::size_t envLimit, const std::string& file, bool withBinFolder);

/** What a client lists an instance as: the last part of path (trailing slashes
    dropped) without its extension. */
std::string oopInstanceName(const std::string& path);

/** A field of /proc/<pid>/status in bytes ("VmRSS", "RssAnon"...), 0 when absent. */
std::uint64_t oopStatusBytes(std::int32_t pid, const char* field);
/** The processor time (user and system) of process pid in 100 ns units, 0 when unknown. */
std::uint64_t oopProcessorTime(std::int32_t pid);

/** Starts a host program with the host options (id, parent pid, pipe, 44100 Hz,
    2048 frames) in its own folder, the name token in its environment. */
platform::ChildProcess spawnOopHost(const std::string& exe, std::int32_t hostSeq, const std::string& pipeName,
                                    const std::string& token, std::string* error);

/** Connects to the child's pipe for up to about 5 s while it runs; a listener
    other than the child itself is refused. Not open on failure. */
platform::LocalSocket connectOopHost(const std::string& pipeName, platform::ChildProcess& child);

/** Ends a child that could not be reached and forgets it. */
void abandonOopHost(platform::ChildProcess& child);

/** Closes the pipe, gives the child 0.8 s to end on its own, then ends it. */
void endOopHost(platform::LocalSocket& pipe, std::mutex& pipeLock, platform::ChildProcess& child);

/** Writes one command line; refused when it would not arrive as one line. */
bool sendOopLine(platform::LocalSocket& pipe, std::mutex& pipeLock, const std::string& line);

/** Marks the audio path's work on one instance (events and exchange); a reset of
    the instance's block waits until no mark is left (oopWaitForExchanges). */
class OopExchangeMark
{
public:
    explicit OopExchangeMark(std::atomic<std::uint8_t>& mark) : m_mark(mark) { m_mark.fetch_add(1); }
    ~OopExchangeMark() { m_mark.fetch_sub(1); }
    OopExchangeMark(const OopExchangeMark&) = delete;
    OopExchangeMark& operator=(const OopExchangeMark&) = delete;

private:
    std::atomic<std::uint8_t>& m_mark;
};

/** Waits (at most 2 s) until the audio path has left an instance whose active flag
    the caller cleared first: a path that marked itself before reading the cleared
    flag is waited for, a later one sees the flag and keeps out. */
void oopWaitForExchanges(const std::atomic<std::uint8_t>& mark);

/** Log lines: each goes to standard error after prefix, the first 4096 are kept. */
class OopLog
{
public:
    void add(const char* prefix, const std::string& text);
    std::vector<std::string> lines();

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

/** Host crashes in a 15 s window: the first four may be reloaded. */
class OopCrashWindow
{
public:
    /** Counts one crash; true while it is one of the first four of its window. */
    bool countCrash();

private:
    std::int32_t m_count = 0;
    std::uint64_t m_start = 0;
};

/** The crash monitor thread: waits on the child's process descriptor and a wake
    descriptor that stop() signals. */
class OopChildMonitor
{
public:
    /** Starts the thread running threadMain unless it runs. The caller holds processLock. */
    void startLocked(std::function<void()> threadMain);
    /** Wakes and joins the thread (unless called on it) and closes the wake descriptor. */
    void stop(std::mutex& processLock);
    /** The thread's body: onExit(exit code) each time the child ends, until stop()
        or until keepWatching() is false after an exit. */
    void run(std::mutex& processLock, platform::ChildProcess& process,
             const std::function<void(std::uint32_t)>& onExit, const std::function<bool()>& keepWatching);

private:
    int m_wakeFd = -1;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
};

} // namespace morvellan::plugins
