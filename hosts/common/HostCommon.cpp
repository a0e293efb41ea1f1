/*
 * Gives a plug-in host process its log, its reading of arguments and environment, its command pipe
 * and its fault texts. Log output runs through logLine, which shares a prefix and a file stem with
 * setLogIdentity and logFilePath behind one mutex, so the identity has to be set before the first
 * line that should carry it. The reading helpers answer bad input with zero, an empty string or
 * false and do not throw on it themselves. A fault goes from the platform's report through
 * faultRecordFrom into a record, which describeFault later turns into text.
 */
#include "hosts/common/HostCommon.h"

#include "hosts/common/HostProtocol.h"
#include "platform/ThreadPriority.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace hostcommon {

namespace {

std::mutex& identityMutex()
{
    static std::mutex m;
    return m;
}
std::string gPrefix = "MorvellanHostChild: ";
std::string gStem = "MorvellanHost_";

} // namespace

void setLogIdentity(const std::string& prefix, const std::string& fileStem)
{
    std::lock_guard<std::mutex> lock(identityMutex());
    gPrefix = prefix;
    gStem = fileStem;
}

std::string logFilePath()
{
    std::lock_guard<std::mutex> lock(identityMutex());
    // The pid is read at the time of the call, so a forked child would log to a file of its own.
    return hostproto::hostTempFolder() + gStem + std::to_string(::getpid()) + ".log";
}

void logLine(const std::string& text)
{
    std::string line;
    {
        // The lock ends with this block because logFilePath below takes the same non-recursive
        // mutex; holding it on would deadlock.
        std::lock_guard<std::mutex> lock(identityMutex());
        line = gPrefix + text + "\n";
    }
    if (::write(2, line.data(), line.size()) < 0) {
        // best effort
    }
    // With O_APPEND and one write per line, threads need no shared descriptor or lock. If the last
    // path component is a symbolic link the open fails, and the line stays on standard error
    // alone.
    const int fd = ::open(logFilePath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (::write(fd, line.data(), line.size()) < 0) {
        // best effort
    }
    ::close(fd);
}

void logHostStart(const std::vector<std::string>& args)
{
    std::string cmdline;
    // Arguments are joined without quotes, so one that contains a space looks like two in the log.
    for (const std::string& a : args)
        cmdline += (cmdline.empty() ? "" : " ") + a;
    logLine("main: started, cmdline=" + cmdline);
}

long long leadingNumber(const std::string& text)
{
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + (c - '0');
        // Stopping above this bound keeps the next multiplication far from overflow: twenty nines
        // end after 15 digits as 999999999999999. A sign is no digit, so "-5" gives 0.
        if (v > 0x7FFFFFFFFFFFll)
            break;
    }
    return v;
}

std::string optionValue(const std::vector<std::string>& args, const char* option, bool* found)
{
    if (found != nullptr)
        *found = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == option) {
            if (found != nullptr)
                *found = true;
            // The next argument is taken even if it looks like an option itself: for "--a --b",
            // the value of "--a" is "--b".
            return i + 1 < args.size() ? args[i + 1] : std::string();
        }
    }
    return {};
}

bool PipeLineReader::readLine(platform::LocalSocket& pipe, std::string* line)
{
    return readLineFrom([&] { return pipe.bytesAvailable(); },
                        [&]() -> int {
                            // The unsigned byte keeps 0xFF as 255, apart from the -1 that ends the
                            // read loop.
                            unsigned char c = 0;
                            return pipe.receive(&c, 1) == 1 ? c : -1;
                        },
                        line);
}

FaultRecord faultRecordFrom(const platform::FaultInfo& info)
{
    FaultRecord r;
    r.code = info.code;
    r.address = info.address;
    r.accessKind = info.accessKind;
    r.accessedAddress = info.accessedAddress;
    // Lets describeFault go beyond the code. guardedCall may still fill in a code that is zero
    // here.
    r.valid = true;
    return r;
}

std::string faultPlace(std::uint64_t address)
{
    if (address == 0)
        return "null";
    Dl_info where{};
    // dladdr returns 0 when no loaded object holds the address. The offset from the load base
    // stays comparable between runs, although the base itself moves.
    if (::dladdr(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &where) == 0
        || where.dli_fname == nullptr || where.dli_fname[0] == 0 || where.dli_fbase == nullptr)
        return "unknown-module";
    std::string name = where.dli_fname;
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    char offset[32];
    std::snprintf(offset, sizeof offset, "+0x%" PRIX64,
                  address - static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(where.dli_fbase)));
    return name + offset;
}

std::string describeFault(const FaultRecord& fault)
{
    char code[32];
    std::snprintf(code, sizeof code, "seh=0x%08" PRIX32, fault.code);
    if (!fault.valid)
        return code;
    // A kind other than 1 or 8 counts as a read, including the record's default of 0.
    const char* kind = fault.accessKind == 1 ? "write" : (fault.accessKind == 8 ? "exec" : "read");
    char access[48];
    std::snprintf(access, sizeof access, " (%s @0x%" PRIX64 ")", kind, fault.accessedAddress);
    return std::string(code) + " at " + faultPlace(fault.address) + access;
}

bool imeGuardEnabled()
{
    const char* v = std::getenv("MORVELLAN_IME_GUARD");
    return !(v != nullptr && std::strcmp(v, "0") == 0);
}

bool installImeGuardForThread()
{
    return false;
}

bool guardImeWindow(std::uint64_t)
{
    return false;
}

std::uint64_t processPrivateBytes()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (f == nullptr)
        return 0;
    char line[256];
    std::uint64_t kb = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "RssAnon:", 8) == 0) {
            // strtoull skips the padding and stops at the unit: "RssAnon:  2048 kB" gives 2048,
            // returned as 2097152 bytes. Without such a line the result stays 0.
            kb = std::strtoull(line + 8, nullptr, 10);
            break;
        }
    }
    std::fclose(f);
    return kb * 1024;
}

bool startsWithWord(const std::string& line, const char* word)
{
    const std::size_t n = std::strlen(word);
    // The size test comes first so that line[n] exists; a bare "LOAD" therefore does not match
    // "LOAD".
    return line.size() > n && line.compare(0, n, word) == 0 && line[n] == ' ';
}

std::string takeHostToken()
{
    std::string token;
    if (const char* t = std::getenv(hostproto::kHostTokenEnv)) {
        // Copied before unsetenv, which may invalidate the pointer. The variable goes even if the
        // token is malformed, so processes started later do not inherit it.
        token = t;
        ::unsetenv(hostproto::kHostTokenEnv);
        if (!hostproto::isValidToken(token)) {
            logLine("run: name token malformed; ignored");
            token.clear();
        }
    }
    return token;
}

bool listenForParent(const std::string& pipeName, platform::LocalServer* server)
{
    std::string error;
    *server = platform::LocalServer::listenAt(pipeName, &error);
    if (!server->isListening()) {
        logLine("run: pipe create FAILED gle=" + error + " -> exit 10");
        return false;
    }
    // A negative nice value usually needs a privilege, so refusal is an ordinary outcome. On
    // Linux, threads started after this inherit the nice value and the timer slack; those already
    // running keep theirs.
    if (::setpriority(PRIO_PROCESS, 0, -10) != 0) {
        // A higher priority is best effort.
    }
    // The 1 ms timer tick: wake-ups of the poll loops and audio threads may come at
    // most a microsecond late instead of the default 50.
    const bool tick = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    logLine(std::string("run: host ready; waiting for LOAD commands (1ms timer tick ") + (tick ? "ON" : "UNAVAILABLE")
            + ")");
    return true;
}

void raiseAudioThreadPriority()
{
    static std::atomic<bool> priorityLogged{false};
    const platform::AppliedPriority applied = platform::raiseThreadPriority();
    // The exchange lets exactly one of several threads arriving together see false and log.
    if (!priorityLogged.exchange(true))
        logLine(std::string("audio: thread priority ") + platform::appliedPriorityName(applied));
}

} // namespace hostcommon
