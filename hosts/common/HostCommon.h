#pragma once
/*
 * Shared skeleton of the plug-in host programs (plain C++, no Qt): the host log,
 * command-line helpers, the pipe's line reader, fault records and their texts, and
 * the input-method guard switch.
 *
 * Threads: logLine [[ any_thread ]] (one write per line); the rest is used by the
 * host's main thread.
 */

#include "hosts/common/HostProtocol.h"
#include "platform/FaultGuard.h"
#include "platform/LocalSocket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hostcommon {

/** Sets the log's prefix ("MorvellanVST3Child: ") and file name stem
    ("MorvellanVST3Host_"); the file is stem + own pid + ".log" in the host's
    temporary folder. Call once at start. */
void setLogIdentity(const std::string& prefix, const std::string& fileStem);
/** Writes prefix + text + line feed to standard error and appends it to the log
    file (opened per line, O_APPEND | O_NOFOLLOW, mode 0600); best effort. */
void logLine(const std::string& text);
/** The log file's path. */
std::string logFilePath();
/** Logs the start of the program with its arguments (argv[1] on). */
void logHostStart(const std::vector<std::string>& args);

/** The leading decimal digits of text as a number (0 when there are none). */
long long leadingNumber(const std::string& text);

/** The value after the first whole-word occurrence of option, or empty (also for an
    option in last place). found is set when the option occurs. */
std::string optionValue(const std::vector<std::string>& args, const char* option, bool* found = nullptr);

/** True when line starts with word followed by a space ("LOAD 1 ..."). */
bool startsWithWord(const std::string& line, const char* word);

/** The parent's name token from the environment (kHostTokenEnv), which is then
    removed from it; empty when unset or malformed (logged). */
std::string takeHostToken();

/** Listens on the command pipe and raises the process priority (best effort),
    logging the outcome. False when the pipe could not be created. */
bool listenForParent(const std::string& pipeName, platform::LocalServer* server);

/** Raises the calling audio thread's priority; the first call in the process logs
    the priority it got. */
void raiseAudioThreadPriority();

/** Reads command lines from the pipe one byte at a time while bytes are waiting: a
    line feed ends a line, carriage returns are dropped, and a line is cut after
    513 bytes (the rest is the next line). */
class PipeLineReader
{
public:
    static constexpr std::size_t kCutAfter = 513;
    /** Reads at most one line. True with *line when a line (or, when the pipe holds
        no more bytes, the bytes read so far) is ready. */
    bool readLine(platform::LocalSocket& pipe, std::string* line);
    /** The same over a byte source, for tests: available() bytes waiting, next() one byte. */
    template <class Avail, class Next>
    bool readLineFrom(Avail available, Next next, std::string* line)
    {
        while (available() > 0) {
            const int c = next();
            if (c < 0)
                break;
            if (c == '\n')
                return take(line);
            if (c == '\r')
                continue;
            m_partial.push_back(static_cast<char>(c));
            if (m_partial.size() >= kCutAfter)
                return take(line);
        }
        if (m_partial.empty())
            return false;
        return take(line);
    }

private:
    bool take(std::string* line)
    {
        *line = std::move(m_partial);
        m_partial.clear();
        return true;
    }
    std::string m_partial;
};

/** Hands at most one waiting command line to handle(line). False once the pipe
    holds no more bytes and is broken (the parent has gone). */
template <class Handler>
bool serveOnePipeLine(platform::LocalSocket& pipe, PipeLineReader& reader, Handler&& handle)
{
    std::string line;
    if (pipe.bytesAvailable() > 0 && reader.readLine(pipe, &line))
        handle(line);
    return !(pipe.bytesAvailable() <= 0 && pipe.waitReadable(0) == platform::LocalSocket::Wait::Broken);
}

/** What the fault guard recorded of a fault in plug-in code. */
struct FaultRecord
{
    std::uint32_t code = 0;
    std::uint64_t address = 0;
    std::uint64_t accessKind = 0;
    std::uint64_t accessedAddress = 0;
    bool valid = false;
};

/** Fills a record from the platform guard's report. */
FaultRecord faultRecordFrom(const platform::FaultInfo& info);

/** "seh=0xC0000005 at plug.so+0x1A2B (read @0x0)": the code, where it happened, the
    access and the address touched; the code alone for a record that holds no fault. */
std::string describeFault(const FaultRecord& fault);
/** Where a fault happened: "null" for address 0, the module's file name and the
    offset in it ("plug.so+0x1A2B"), or "unknown-module". */
std::string faultPlace(std::uint64_t address);

/** Runs fn under the fault guard, filling *fault (when given) on a fault. */
template <class F>
bool guardedCall(F&& f, FaultRecord* fault)
{
    using Fn = std::remove_reference_t<F>;
    platform::FaultInfo info;
    std::uint32_t code = 0;
    const bool ok = platform::callGuarded([](void* p) { (*static_cast<Fn*>(p))(); }, &f, &code, &info);
    if (!ok && fault != nullptr) {
        *fault = faultRecordFrom(info);
        if (fault->code == 0)
            fault->code = code;
    }
    return ok;
}

/** The input-method guard switch: on unless MORVELLAN_IME_GUARD is exactly "0". */
bool imeGuardEnabled();
/** Installs the input-method guard for the calling thread. X11 windows have no
    window procedure to re-enter, so there is nothing to guard on this platform:
    returns false and changes nothing. */
bool installImeGuardForThread();
/** Guards one window (an X11 window id); nothing to do on this platform. */
bool guardImeWindow(std::uint64_t window);

/** The process's private (anonymous resident) bytes, 0 when unknown. */
std::uint64_t processPrivateBytes();

} // namespace hostcommon
