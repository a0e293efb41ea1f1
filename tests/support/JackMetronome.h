#pragma once

// jack_metro as a child process for JACK tests (ended by its pid), and its
// connection to the engine's input ports.

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <initializer_list>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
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

/** Connects the metronome's port to the engine's input ports (in their order of registration):
    every one for input < 0, else that one; waits up to 20 s for the ports, through a probe client. */
inline bool connectMetronome(const char* probeClient, const char* metronomePort, int input, std::string* why)
{
    jack_client_t* client = jack_client_open(probeClient, JackNoStartServer, nullptr);
    if (!client) {
        *why = "no JACK client";
        return false;
    }
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        const char** inputs = jack_get_ports(client, ":in_[0-9]+$", nullptr, JackPortIsInput);
        int count = 0;
        while (inputs && inputs[count])
            ++count;
        if (count > std::max(input, 0) && jack_port_by_name(client, metronomePort)) {
            done = true;
            for (int i = input < 0 ? 0 : input; i < (input < 0 ? count : input + 1); ++i) {
                const int err = jack_connect(client, metronomePort, inputs[i]);
                done = done && (err == 0 || err == EEXIST);
            }
            if (!done)
                *why = "jack_connect failed";
        }
        if (inputs)
            jack_free(inputs);
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!done && why->empty())
        *why = "the metronome or the engine's input ports did not appear";
    jack_client_close(client);
    return done;
}

} // namespace testsupport
