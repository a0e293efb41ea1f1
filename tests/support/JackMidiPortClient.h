#pragma once

// A JACK test client with one MIDI port; the sender and receiver build on it.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace testsupport {

class JackMidiPortClient
{
public:
    // A connection made by another client is in place only once JACK reports it
    // and a few of this client's cycles have run with it: a loaded server can
    // take far longer than one period to switch to the new graph.
    bool waitConnected(int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (jack_port_connected(m_port) == 0) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const unsigned seen = m_cycles.load();
        while (m_cycles.load() - seen < 4) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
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
        m_process = process;
        m_arg = arg;
        jack_set_process_callback(m_client, &JackMidiPortClient::counted, this);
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

private:
    static int counted(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackMidiPortClient*>(arg);
        const int rc = self->m_process(frames, self->m_arg);
        self->m_cycles.fetch_add(1);
        return rc;
    }
    JackProcessCallback m_process = nullptr;
    void* m_arg = nullptr;
    std::atomic<unsigned> m_cycles { 0 };
};

} // namespace testsupport
