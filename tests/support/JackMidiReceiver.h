#pragma once

// A JACK test client with one MIDI input port that keeps what arrives.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class JackMidiReceiver
{
public:
    bool open(const char* client = "receiver")
    {
        jack_status_t status {};
        m_client = jack_client_open(client, JackNoStartServer, &status);
        if (!m_client)
            return false;
        m_port = jack_port_register(m_client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(m_client, &JackMidiReceiver::process, this);
        return m_port && jack_activate(m_client) == 0;
    }
    ~JackMidiReceiver()
    {
        if (m_client) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
        }
    }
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
    std::vector<std::vector<unsigned char>> received()
    {
        std::lock_guard lock(m_lock);
        return m_received;
    }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackMidiReceiver*>(arg);
        void* buffer = jack_port_get_buffer(self->m_port, frames);
        const jack_nframes_t n = jack_midi_get_event_count(buffer);
        std::lock_guard lock(self->m_lock);
        for (jack_nframes_t i = 0; i < n; ++i) {
            jack_midi_event_t e;
            if (jack_midi_event_get(&e, buffer, i) == 0)
                self->m_received.emplace_back(e.buffer, e.buffer + e.size);
        }
        return 0;
    }
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    std::mutex m_lock;
    std::vector<std::vector<unsigned char>> m_received;
};

} // namespace testsupport
