// Host child start, pipe, end, command lines, crash monitor and log of the
// out-of-process plug-in clients.

#include "plugins/oopcommon/OopChild.h"

#include "hosts/common/HostProtocol.h"
#include "platform/MonotonicClock.h"
#include "platform/SharedMemory.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvellan::plugins {

using namespace hostproto;

// Runs the life of a plug-in host child on Linux: finds its program, spawns it, connects to its
// socket, sends it command lines, watches for its exit and ends it. A client spawns first and
// connects second, because the connection is accepted only from the pid just spawned. The monitor
// thread sleeps in poll on the child's descriptor and an eventfd, and reports exits through a
// callback. The child is shared between that thread and its callers under processLock, the socket
// under pipeLock. Small readers of /proc supply memory and processor figures.
std::string oopProgramFolder()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string p(buf, static_cast<std::size_t>(n));
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

std::string oopParentFolder(const std::string& folder)
{
    // "/opt/app/bin" gives "/opt/app", while "/opt" and a name without any slash both give "/".
    const auto slash = folder.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
}

std::string oopNameToken()
{
    const std::string unique = platform::uniqueObjectName("/t");
    return unique.size() > 3 ? unique.substr(3) : std::string();
}

namespace {

bool exists(const std::string& path)
{
    // Any kind of entry passes, a directory included; permission to execute is not checked.
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

} // namespace

std::string locateOopHost(const char* envVar, std::size_t envLimit, const std::string& file, bool withBinFolder)
{
    // A variable that names nothing existing is ignored and the search goes on, so a stale setting
    // does not block a host installed beside the program.
    if (const char* env = std::getenv(envVar)) {
        const std::string p(env, std::min(std::strlen(env), envLimit));
        if (exists(p))
            return p;
    }
    const std::string d = oopProgramFolder();
    if (d.empty())
        return {};
    const std::string up = oopParentFolder(d);
    // For a program in /opt/app/bin the order is /opt/app/bin, /opt/app/Release, /opt/app/Debug
    // and /opt/x64/Debug; the first hit wins, so a copy beside the program hides the others.
    std::vector<std::string> candidates = {d + "/" + file, up + "/Release/" + file, up + "/Debug/" + file,
                                           oopParentFolder(up) + "/x64/Debug/" + file};
    if (withBinFolder)
        candidates.push_back(up + "/bin/" + file);
    for (const std::string& candidate : candidates)
        if (exists(candidate))
            return candidate;
    return {};
}

std::string oopInstanceName(const std::string& path)
{
    std::string name = path;
    // Bundles are folders and may come with a trailing slash, which would otherwise leave an empty
    // last part: "/x/Synth.vst3/" becomes "Synth".
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A dot in first place is part of the name, not the start of an extension, so ".synth" stays
    // whole.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::uint64_t oopStatusBytes(std::int32_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The colon belongs to the key, so a field whose name merely begins with the same letters does
    // not match. The kernel gives these sizes in kB: "VmRSS: 2048 kB" returns 2097152.
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::strtoull(line.c_str() + key.size(), nullptr, 10) * 1024;
    return 0;
}

std::uint64_t oopProcessorTime(std::int32_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name, which ends with the last ')': the state
    // first, then utime and stime as the 12th and 13th.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    // Skips the ')' and the space after it. Searching for the last ')' matters because the command
    // name may itself contain spaces and brackets.
    std::size_t at = close + 2;
    while (at < text.size() && fields.size() < 13) {
        const auto space = text.find(' ', at);
        fields.push_back(text.substr(at, space == std::string::npos ? std::string::npos : space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (fields.size() < 13 || ticks <= 0)
        return 0;
    const std::uint64_t t = std::strtoull(fields[11].c_str(), nullptr, 10) + std::strtoull(fields[12].c_str(), nullptr, 10);
    // Clock ticks become 100 ns units: 150 user and 50 system ticks at 100 ticks a second give
    // 20,000,000, which is 2 s. Multiplying before dividing keeps fractions of a second.
    return t * 10000000ull / static_cast<std::uint64_t>(ticks);
}

platform::ChildProcess spawnOopHost(const std::string& exe, std::int32_t hostSeq, const std::string& pipeName,
                                    const std::string& token, std::string* error)
{
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    const std::vector<std::string> args = {kOptHostId,     std::to_string(hostSeq), kOptHostPid, std::to_string(pid),
                                           kOptPipe,       pipeName,                kOptSampleRate, "44100",
                                           kOptMaxBlock,   "2048"};
    platform::SpawnOptions options;
    options.workingFolder = oopParentFolder(exe);
    // The token travels in the environment rather than among the arguments, which process listings
    // show.
    options.environment.push_back(std::string(kHostTokenEnv) + "=" + token);
    return platform::ChildProcess::spawn(exe, args, options, error);
}

platform::LocalSocket connectOopHost(const std::string& pipeName, platform::ChildProcess& child)
{
    platform::LocalSocket socket;
    // The child needs time to open its listener, so failed attempts repeat: 100 tries with 50 ms
    // between them make about 5 s. A child that has already ended stops the loop early.
    for (int attempt = 0; attempt < 100; ++attempt) {
        socket = platform::LocalSocket::connectTo(pipeName);
        if (socket.isOpen() && socket.peer().pid != child.pid()) {
            // Our private folder holds only our sockets, but the listener must be the
            // child we started.
            socket.close();
        }
        if (socket.isOpen() || !child.isRunning())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return socket;
}

void abandonOopHost(platform::ChildProcess& child)
{
    child.terminate(0);
    child.waitForExit(2000);
    // Assigning an empty object makes isValid false, which the monitor and endOopHost test before
    // they touch the child.
    child = platform::ChildProcess();
}

void endOopHost(platform::LocalSocket& pipe, std::mutex& pipeLock, platform::ChildProcess& child)
{
    {
        // The lock covers just the closing, so a line being sent finishes first, and later senders
        // find the pipe closed instead of waiting out the child's end.
        std::lock_guard<std::mutex> lock(pipeLock);
        pipe.close();
    }
    if (child.isValid()) {
        // The worst case blocks the caller for about 2.8 s: 0.8 s for a voluntary exit, then up to
        // 2 s after the forced one.
        if (!child.waitForExit(800)) {
            child.terminate(0);
            child.waitForExit(2000);
        }
        child = platform::ChildProcess();
    }
}

bool sendOopLine(platform::LocalSocket& pipe, std::mutex& pipeLock, const std::string& line)
{
    if (line.size() > kMaxCommandLine || !isSafeLineText(line))
        return false;
    std::lock_guard<std::mutex> lock(pipeLock);
    if (!pipe.isOpen())
        return false;
    // Text and line end go out in one call under the lock, so lines from two threads cannot mix.
    // The length limit above applies without the added newline.
    const std::string whole = line + "\n";
    return pipe.sendAll(whole.data(), whole.size());
}

void oopWaitForExchanges(const std::atomic<std::uint8_t>& mark)
{
    // After 2 s this returns even if a mark remains, and the caller is not told which of the two
    // happened.
    const std::uint64_t deadline = platform::getTickCount64() + 2000;
    while (mark.load() != 0 && platform::getTickCount64() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void OopLog::add(const char* prefix, const std::string& text)
{
    const std::string line = prefix + text + "\n";
    if (::write(2, line.data(), line.size()) < 0) {
        // debugger output is best effort
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // Once 4096 lines are held, new ones still reach standard error but are no longer kept, so the
    // list shows the earliest lines. They are stored without the prefix.
    if (m_lines.size() < 4096)
        m_lines.push_back(text);
}

std::vector<std::string> OopLog::lines()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lines;
}

bool OopCrashWindow::countCrash()
{
    constexpr std::uint64_t kWindowMs = 15000;
    constexpr std::int32_t kReloadsPerWindow = 4;
    const std::uint64_t now = platform::getTickCount64();
    // The window is fixed to its first crash and does not slide. Crashes at 0, 2, 4 and 6 s return
    // true and one at 8 s returns false; one more than 15 s after the first opens a new window and
    // returns true again.
    if (m_start == 0 || now - m_start > kWindowMs) {
        m_start = now;
        m_count = 0;
    }
    ++m_count;
    return m_count <= kReloadsPerWindow;
}

void OopChildMonitor::startLocked(std::function<void()> threadMain)
{
    if (m_running.load())
        return;
    // A monitor that ended by itself leaves a finished but joinable thread, and assigning over a
    // joinable std::thread terminates the program. Joining under processLock works because run
    // clears m_running as its last step, after its last use of that lock.
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd < 0) {
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    } else {
        std::uint64_t drained = 0;
        // A wake signal left from an earlier stop would end the new thread at once. The descriptor
        // is non-blocking, so the loop ends when the counter is empty.
        while (::read(m_wakeFd, &drained, sizeof drained) > 0) {
        }
    }
    if (m_wakeFd < 0)
        return;
    // Set before the thread exists; set afterwards, it could overwrite the false stored by a
    // thread that ended quickly.
    m_running.store(true);
    m_thread = std::thread(std::move(threadMain));
}

void OopChildMonitor::stop(std::mutex& processLock)
{
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        if (::write(m_wakeFd, &one, sizeof one) < 0) {
            // the thread also ends on its own when the fd goes
        }
    }
    // The caller must not hold processLock: the monitor may need it to reach its end, and it is
    // taken again below. A call from the monitor thread skips the join, as a thread cannot join
    // itself, and run then stops on finding m_wakeFd at -1.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    m_running.store(false);
    std::lock_guard<std::mutex> lock(processLock);
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
}

void OopChildMonitor::run(std::mutex& processLock, platform::ChildProcess& process,
                          const std::function<void(std::uint32_t)>& onExit, const std::function<bool()>& keepWatching)
{
    for (;;) {
        int wake = -1;
        int processFd = -1;
        {
            std::lock_guard<std::mutex> lock(processLock);
            wake = m_wakeFd;
            // The duplicate stays open while poll runs without the lock, even if another thread
            // ends the child and closes the original descriptor meanwhile.
            if (wake >= 0 && process.isValid() && process.processFd() >= 0)
                processFd = ::dup(process.processFd());
        }
        if (wake < 0)
            break;
        pollfd fds[2] = {{wake, POLLIN, 0}, {processFd, POLLIN, 0}};
        // Without a host to watch, look again now and then: a load may start one.
        const int r = ::poll(fds, processFd >= 0 ? 2 : 1, processFd >= 0 ? -1 : 200);
        if (processFd >= 0)
            ::close(processFd);
        if (r < 0)
            continue;
        // The wake signal is tested before the child, so when both arrive together the thread
        // leaves without reporting an exit.
        if (fds[0].revents != 0)
            break;
        if (processFd < 0 || fds[1].revents == 0)
            continue;
        std::uint32_t code = 0;
        {
            std::lock_guard<std::mutex> lock(processLock);
            // Another thread may have ended and forgotten the child between poll and this lock;
            // that is a deliberate end, so it is not reported.
            if (!process.isValid())
                continue;
            process.waitForExit(1000);
            code = process.exitCode();
        }
        // Called without processLock, so the callback can take it, for instance to start a new
        // host, which the next pass then watches.
        onExit(code);
        if (!keepWatching())
            break;
    }
    m_running.store(false);
}

} // namespace morvellan::plugins
