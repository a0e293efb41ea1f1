#include "JackServer.h"

#include <jack/jack.h>

#include <chrono>
#include <csignal>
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

bool JackServer::start(std::string* why)
{
    const std::string jackd = findJackd();
    if (jackd.empty()) {
        *why = "jackd is not installed";
        return false;
    }
    m_name = "morvellan-test-" + std::to_string(getpid());
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
    jack_set_error_function(&silentJackErrors);
    jack_set_info_function(&silentJackErrors);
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
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execl(jackd.c_str(), "jackd", "-n", m_name.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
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
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

JackServer::~JackServer() { stop(); }

} // namespace devtest
