#pragma once

// A JACK test client with one MIDI port; the sender and receiver build on it.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <thread>

namespace testsupport {

class JackMidiPortClient
{
public:
    // A connection made by another client is in place only once JACK reports it.
    bool waitConnected(int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (jack_port_connected(m_port) == 0) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One more period so the next process cycle sees the connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }

protected:
    JackMidiPortClient() = default;
    ~JackMidiPortClient() { close(); }
    JackMidiPortClient(const JackMidiPortClient&) = delete;
    JackMidiPortClient& operator=(const JackMidiPortClient&) = delete;

    bool openPort(const char* client, const char* port, unsigned long flags, JackProcessCallback process, void* arg)
    {
        jack_status_t status {};
        m_client = jack_client_open(client, JackNoStartServer, &status);
        if (!m_client)
            return false;
        m_port = jack_port_register(m_client, port, JACK_DEFAULT_MIDI_TYPE, flags, 0);
        jack_set_process_callback(m_client, process, arg);
        return m_port && jack_activate(m_client) == 0;
    }
    // Derived clients call this first in their destructor, before their own
    // members that the process callback reads go away.
    void close()
    {
        if (m_client) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
            m_client = nullptr;
        }
    }

    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
};

} // namespace testsupport
