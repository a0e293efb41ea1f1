// Unloading an extension silences the MIDI outputs granted to it: a client of
// JACK's dummy server, connected as the granted device, receives sustain off,
// all notes off and all sound off on all 16 channels.

#include "../../engine/devices/JackServer.h"
#include "engine/devices/MidiIo.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ScriptPackages.h"
#include "support/JackMidiReceiver.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Drives one granted output from grant to silence and compares the bytes that reach a JACK client.
// The receiver has to exist before the port list is refreshed, and the connection has to stand
// before the extension is unloaded, or the silencing messages have nowhere to go. The script
// itself sends no MIDI, so what arrives comes from the load and unload.
TEST(ScriptMidiJack, UnloadingSendsSustainAndAllNotesOffOnEveryChannel)
{
    if (!devtest::JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    devtest::JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        testsupport::JackMidiReceiver receiver;
        ASSERT_TRUE(receiver.open());
        QTemporaryDir dir;
        const Packages::Package p
            = scripttest::scriptPackage(dir.path() + QStringLiteral("/com.example.synth"),
                                        QStringLiteral("com.example.synth"), "print('ready')",
                                        { QStringLiteral("midi.out") });

        midiio::refreshOutputPorts();
        const int port = midiio::findOutputPort("receiver:in");
        ASSERT_GE(port, 0) << "the receiver's port is not listed";
        ASSERT_TRUE(midiio::openOutputPort(port));
        ASSERT_TRUE(receiver.waitConnected()) << "the output never reached the receiver";

        Scripts::Host& host = Scripts::Host::instance();
        host.storeMidiGrants(p.id, { QStringLiteral("receiver:in") });
        ASSERT_TRUE(host.loadExtension(p).ok);
        host.unloadExtension(p.id);

        // Delivery goes through the JACK server and is not finished when unloadExtension returns,
        // so the test polls for 16 channels times 3 messages. A timeout shows up in the size
        // check, which also guards the indexing below.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (receiver.received().size() < 48u && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto got = receiver.received();
        ASSERT_EQ(got.size(), 48u);
        // Messages are grouped by channel: channel 2 fills indices 6 to 8 with B2 40 00, B2 7B 00
        // and B2 78 00.
        for (int ch = 0; ch < 16; ++ch) {
            const unsigned char controllers[] = { 64, 123, 120 };
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(got[std::size_t(ch * 3 + k)],
                          (std::vector<unsigned char> { static_cast<unsigned char>(0xB0 | ch), controllers[k], 0 }))
                    << ch << " " << k;
        }
        midiio::closeOutput();
    }
    server.stop();
}

} // namespace
