/*
 * Collects each MIDI event that reaches the port as its own byte vector, in order of arrival.
 * JACK's thread appends in process while the test's thread reads through received, and m_lock
 * guards the list between them.
 */
#pragma once

// A JACK test client with one MIDI input port that keeps what arrives.

#include "support/JackMidiPortClient.h"

#include <mutex>
#include <vector>

namespace testsupport {

class JackMidiReceiver : public JackMidiPortClient
{
public:
    bool open(const char* client = "receiver")
    {
        return openPort(client, "in", JackPortIsInput, &JackMidiReceiver::process, this);
    }
    // The base destructor would close too late: m_received and m_lock are destroyed before it
    // runs.
    ~JackMidiReceiver() { close(); }
    // Answers a copy and does not empty the list, so later calls include the earlier messages
    // again.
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
        // Held for the whole cycle, so received sees all of a cycle's events or none.
        std::lock_guard lock(self->m_lock);
        for (jack_nframes_t i = 0; i < n; ++i) {
            jack_midi_event_t e;
            // The event's data belongs to JACK's port buffer and lasts only for this cycle, so the
            // bytes are copied.
            if (jack_midi_event_get(&e, buffer, i) == 0)
                self->m_received.emplace_back(e.buffer, e.buffer + e.size);
        }
        return 0;
    }
    std::mutex m_lock;
    std::vector<std::vector<unsigned char>> m_received;
};

} // namespace testsupport
