#pragma once

// A JACK test client with one MIDI output port that sends queued messages.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class JackMidiSender
{
public:
    bool open(const char* client = "sender")
    {
        jack_status_t status {};
        m_client = jack_client_open(client, JackNoStartServer, &status);
        if (!m_client)
            return false;
        m_port = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, &JackMidiSender::process, this);
        return m_port && jack_activate(m_client) == 0;
    }
    ~JackMidiSender()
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
    void send(std::vector<std::uint8_t> message)
    {
        std::lock_guard g(m_lock);
        m_queue.push_back(std::move(message));
    }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackMidiSender*>(arg);
        void* buffer = jack_port_get_buffer(self->m_port, frames);
        jack_midi_clear_buffer(buffer);
        std::unique_lock g(self->m_lock, std::try_to_lock);
        if (!g.owns_lock())
            return 0;
        for (const auto& m : self->m_queue)
            jack_midi_event_write(buffer, 0, m.data(), m.size());
        self->m_queue.clear();
        return 0;
    }
    jack_client_t* m_client = nullptr;
    jack_port_t* m_port = nullptr;
    std::mutex m_lock;
    std::vector<std::vector<std::uint8_t>> m_queue;
};

} // namespace testsupport
