#include "JackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <sys/file.h>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace devtest {
namespace {

std::string findJackd()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/jackd";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

void silentJackErrors(const char*) {}

// Ends the process (and its server) when a test outlives its bound.
std::atomic<pid_t> g_watchedServer { -1 };
std::atomic<std::int64_t> g_watchdogDeadline { 0 };
std::atomic<int> g_watchdogSeconds { 90 };

std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void armWatchdog(pid_t server, int seconds)
{
    g_watchedServer.store(server);
    g_watchdogSeconds.store(seconds);
    g_watchdogDeadline.store(nowSeconds() + seconds);
    static const bool started = [] {
        std::thread([] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                const std::int64_t deadline = g_watchdogDeadline.load();
                if (deadline == 0 || nowSeconds() < deadline)
                    continue;
                std::fprintf(stderr, "JACK test watchdog: the test did not finish within %d s; ending it\n",
                             g_watchdogSeconds.load());
                if (const pid_t p = g_watchedServer.load(); p > 0)
                    kill(p, SIGKILL);
                _exit(3);
            }
        }).detach();
        return true;
    }();
    (void)started;
}

void disarmWatchdog()
{
    g_watchdogDeadline.store(0);
    g_watchedServer.store(-1);
}

int takeLock()
{
    // Shared by every test process of this build tree, so servers never overlap.
    const std::string path = std::string(MORVELLAN_TEST_BUILD_DIR) + "/jack-tests.lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fd;
}

// One server name per build tree. JACK keeps a small table of running servers
// and gives the entry of a killed server back only to a server of the same
// name, so names of their own (one per test process) fill it up for good.
std::string serverNameOfTree()
{
    std::uint32_t hash = 2166136261u;
    for (const char* c = MORVELLAN_TEST_BUILD_DIR; *c; ++c) {
        hash ^= std::uint8_t(*c);
        hash *= 16777619u;
    }
    char name[32];
    std::snprintf(name, sizeof name, "morvellan-test-%08x", unsigned(hash));
    return name;
}

// What a killed server of this name left in JACK's folder: its sockets and
// the semaphores of its clients. Only names of this server and this user.
void removeStaleEntries(const std::string& name)
{
    namespace fs = std::filesystem;
    const std::string uid = std::to_string(getuid());
    const std::string sockets = "jack_" + name + "_" + uid + "_";
    const std::string semaphores = "jack_sem." + uid + "_" + name + "_";
    std::error_code ec;
    for (fs::directory_iterator it("/dev/shm", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.starts_with(sockets) || entry.starts_with(semaphores))
            fs::remove(it->path(), ec);
    }
}

// The lock file holds the tree's running server as its pid and start time. A
// test process that was killed freed the lock at once, but its server may
// still be on its way out, and until the system has reaped it JACK counts it as
// running; a server of the same name cannot start before then.
std::string processStart(pid_t pid)
{
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "rb");
    if (!f)
        return {};
    char buffer[1024];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    const std::string stat(buffer, n);
    // Field 22, counted after the command name in parentheses (which may hold spaces).
    std::size_t at = stat.rfind(')');
    for (int field = 2; at != std::string::npos && field < 22; ++field)
        at = stat.find(' ', at + 1);
    if (at == std::string::npos)
        return {};
    return stat.substr(at + 1, stat.find(' ', at + 1) - at - 1);
}

void rememberServer(int lock, pid_t pid)
{
    const std::string text = pid > 0 ? std::to_string(pid) + " " + processStart(pid) : std::string();
    if (ftruncate(lock, 0) == 0)
        (void)!pwrite(lock, text.data(), text.size(), 0);
}

void endPreviousServer(int lock)
{
    char text[64] = {};
    if (pread(lock, text, sizeof text - 1, 0) <= 0)
        return;
    char* rest = nullptr;
    const pid_t pid = pid_t(std::strtol(text, &rest, 10));
    const std::string start = rest && *rest == ' ' ? std::string(rest + 1) : std::string();
    if (pid <= 0 || start.empty())
        return;
    const auto stillThere = [&] { return processStart(pid) == start; };
    const auto waitGone = [&](int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (stillThere() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    waitGone(5);
    if (stillThere()) {
        kill(pid, SIGKILL); // nothing for a process that has ended and waits to be reaped
        waitGone(30);
    }
    rememberServer(lock, -1);
}

bool serverAnswers(const std::string& name)
{
    jack_status_t status {};
    jack_client_t* c = jack_client_open("morvellan_probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                        &status, name.c_str());
    if (!c)
        return false;
    jack_client_close(c);
    return true;
}

} // namespace

void useAbsentJackServer()
{
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", ("morvellan-absent-" + std::to_string(getpid())).c_str(), 1);
}

bool JackServer::available() { return !findJackd().empty(); }

bool JackServer::start(std::string* why, int watchdogSeconds, int periodFrames, int captureChannels)
{
    const std::string jackd = findJackd();
    if (jackd.empty()) {
        *why = "jackd is not installed";
        return false;
    }
    m_lock = takeLock();
    if (m_lock < 0) {
        *why = "another test's JACK server did not finish within 120 s";
        return false;
    }
    // The lock is held: no server of this tree runs, so what its name left is stale.
    m_name = serverNameOfTree();
    endPreviousServer(m_lock);
    removeStaleEntries(m_name);
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    jack_set_error_function(&silentJackErrors);
    jack_set_info_function(&silentJackErrors);
    const char* home = std::getenv("HOME");
    const std::string logPath = std::string(home ? home : ".") + "/jackd.log";
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        *why = "fork failed";
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);
        const int devnull = open("/dev/null", O_RDWR);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        if (devnull >= 0)
            dup2(devnull, 0);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        const std::string period = std::to_string(periodFrames);
        const std::string capture = std::to_string(captureChannels);
        if (captureChannels > 0)
            execl(jackd.c_str(), "jackd", "-n", m_name.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p",
                  period.c_str(), "-C", capture.c_str(), static_cast<char*>(nullptr));
        else
            execl(jackd.c_str(), "jackd", "-n", m_name.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p",
                  period.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid;
    rememberServer(m_lock, pid);
    armWatchdog(pid, watchdogSeconds);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            stop();
            *why = "jackd ended at start";
            return false;
        }
        if (serverAnswers(m_name))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    *why = "jackd did not come up within 10 s";
    stop();
    return false;
}

void JackServer::stop()
{
    if (m_pid <= 0) {
        if (m_lock >= 0) {
            rememberServer(m_lock, -1);
            close(m_lock);
            m_lock = -1;
        }
        return;
    }
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            disarmWatchdog();
            rememberServer(m_lock, -1);
            close(m_lock);
            m_lock = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    disarmWatchdog();
    rememberServer(m_lock, -1);
    close(m_lock);
    m_lock = -1;
}

JackServer::~JackServer() { stop(); }

} // namespace devtest
