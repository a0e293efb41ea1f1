/*
 * Hands MIDI messages from a test's thread to JACK's: send queues them under m_lock, and the next
 * process cycle that gets the lock writes out the whole queue and empties it.
 */
#pragma once

// A JACK test client with one MIDI output port that sends queued messages.

#include "support/JackMidiPortClient.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace testsupport {

class JackMidiSender : public JackMidiPortClient
{
public:
    bool open(const char* client = "sender")
    {
        return openPort(client, "out", JackPortIsOutput, &JackMidiSender::process, this);
    }
    // Stops the callback while m_queue and m_lock still exist.
    ~JackMidiSender() { close(); }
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
        // JACK wants an output MIDI buffer cleared in each cycle, so this comes before the early
        // return below.
        jack_midi_clear_buffer(buffer);
        // The callback does not wait for a send in progress; the messages stay queued for a later
        // cycle.
        std::unique_lock g(self->m_lock, std::try_to_lock);
        if (!g.owns_lock())
            return 0;
        // All go out at frame 0 of the cycle, in the order they were queued.
        for (const auto& m : self->m_queue)
            jack_midi_event_write(buffer, 0, m.data(), m.size());
        self->m_queue.clear();
        return 0;
    }
    std::mutex m_lock;
    std::vector<std::vector<std::uint8_t>> m_queue;
};

} // namespace testsupport
