#include "JackServer.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <sys/file.h>
#include <cstdlib>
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

bool JackServer::start(std::string* why, int watchdogSeconds, int periodFrames)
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
    m_name = "morvellan-test-" + std::to_string(getpid());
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
        execl(jackd.c_str(), "jackd", "-n", m_name.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p",
              period.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid;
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
    close(m_lock);
    m_lock = -1;
}

JackServer::~JackServer() { stop(); }

} // namespace devtest
