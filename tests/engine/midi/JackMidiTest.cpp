// Real MIDI through JACK's dummy server: a test client's output port is listed,
// opened through RtMidi's JACK API, and its notes come out of the input ring.

#include "../devices/JackServer.h"
#include "engine/devices/MidiIo.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using devtest::JackServer;

namespace {

// A JACK client with one MIDI output port that sends queued messages.
class MidiSender {
public:
    bool open()
    {
        jack_status_t status {};
        m_client = jack_client_open("sender", JackNoStartServer, &status);
        if (!m_client)
            return false;
        m_port = jack_port_register(m_client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(m_client, &MidiSender::process, this);
        return m_port && jack_activate(m_client) == 0;
    }
    ~MidiSender()
    {
        if (m_client) {
            jack_deactivate(m_client);
            jack_client_close(m_client);
        }
    }
    void send(std::vector<std::uint8_t> message)
    {
        std::lock_guard g(m_lock);
        m_queue.push_back(std::move(message));
    }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<MidiSender*>(arg);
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

bool popWithin(midiio::InputEvent* e, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (midiio::popInputEvent(e))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace

TEST(JackMidi, NotesFromAJackPortReachTheRingWithTheVelocityCurve)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        MidiSender sender;
        ASSERT_TRUE(sender.open());

        midiio::scanInputPorts();
        int index = -1;
        for (int i = 0; i < midiio::inputPortCount(); ++i) {
            char name[128];
            midiio::inputPortRawName(i, name, sizeof name);
            if (std::strcmp(name, "sender:out") == 0)
                index = i;
        }
        ASSERT_GE(index, 0) << "the sender's port is not listed";
        ASSERT_TRUE(midiio::openInputDevice(index));
        EXPECT_TRUE(midiio::isInputPortOpen(index));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // connection settles

        midiio::setVelocityCurvePower(2.0);
        sender.send({ 0x92, 60, 64 });
        sender.send({ 0xF8 });
        sender.send({ 0x82, 60, 0 });
        midiio::InputEvent e;
        ASSERT_TRUE(popWithin(&e, std::chrono::milliseconds(3000)));
        EXPECT_EQ(e.type, 0x90);
        EXPECT_EQ(e.channel, 2);
        EXPECT_EQ(e.data1, 60);
        EXPECT_EQ(e.data2, 32);
        EXPECT_EQ(e.port, static_cast<std::uint32_t>(index));
        ASSERT_TRUE(popWithin(&e, std::chrono::milliseconds(3000)));
        EXPECT_EQ(e.type, 0x80); // the clock in between was dropped
        EXPECT_EQ(midiio::inputEventCount(), 2u);

        // More than the ring holds: the rest is counted and dropped, nothing breaks.
        for (int i = 0; i < 1100; ++i)
            sender.send({ 0x90, static_cast<std::uint8_t>(i & 0x7F), 100 });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (midiio::inputEventCount() < 1102u && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(midiio::inputEventCount(), 1102u);
        int taken = 0;
        while (midiio::popInputEvent(&e))
            ++taken;
        EXPECT_EQ(taken, 1024);

        midiio::closeInputs();
    }
    server.stop();
}
