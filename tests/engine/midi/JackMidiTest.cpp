// Real MIDI through JACK's dummy server: a test client's output port is listed,
// opened through RtMidi's JACK API, and its notes come out of the input ring.

#include "../devices/JackServer.h"
#include "engine/devices/MidiIo.h"
#include "support/JackMidiSender.h"
#include "support/MidiInputPorts.h"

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

using MidiSender = testsupport::JackMidiSender;

// Notes arrive asynchronously, so this polls the ring every 2 ms until an event comes or the limit
// runs out. A false result means the time ran out, and the caller must not read the event then.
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
    // This check comes before the server object is made, so a machine without jackd reports a skip
    // instead of a failure.
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        MidiSender sender;
        ASSERT_TRUE(sender.open());

        const int index = testsupport::inputPortNamed("sender:out");
        ASSERT_GE(index, 0) << "the sender's port is not listed";
        ASSERT_TRUE(midiio::openInputDevice(index));
        EXPECT_TRUE(midiio::isInputPortOpen(index));
        // Opening the input does not prove that the sender's side is connected yet. Without this
        // wait the first note could be sent before anything listens to it.
        ASSERT_TRUE(sender.waitConnected()) << "the sender never reached the input";

        // With power 2 the velocity 64 becomes 127 * (64/127)^2 = 32.25, which arrives as 32
        // below.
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
        // The two notes above count too, so the total to wait for is 2 + 1100 = 1102. The deadline
        // keeps a lost message from hanging the test.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (midiio::inputEventCount() < 1102u && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(midiio::inputEventCount(), 1102u);
        int taken = 0;
        while (midiio::popInputEvent(&e))
            ++taken;
        // The ring was empty before the burst and nobody read it meanwhile, so 1024 events are
        // left and 76 were dropped, although all 1100 were counted.
        EXPECT_EQ(taken, 1024);

        // The input is closed and the sender leaves its scope before the server that carries both
        // is stopped.
        midiio::closeInputs();
    }
    server.stop();
}
