#pragma once

// jack_metro as a child process for JACK tests, ended by its pid.

#include <csignal>
#include <initializer_list>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace testsupport {

struct JackMetronome
{
    pid_t pid = -1;
    /** Starts jack_metro with the given options (client name, tempo, ...). */
    bool start(std::initializer_list<const char*> options)
    {
        std::vector<const char*> argv { "jack_metro" };
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(nullptr);
        return posix_spawnp(&pid, "jack_metro", nullptr, nullptr, const_cast<char**>(argv.data()), environ) == 0;
    }
    JackMetronome() = default;
    JackMetronome(const JackMetronome&) = delete;
    JackMetronome& operator=(const JackMetronome&) = delete;
    ~JackMetronome()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

} // namespace testsupport
