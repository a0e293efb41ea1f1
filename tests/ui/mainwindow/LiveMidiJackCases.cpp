// A note from a JACK MIDI client on the dummy server comes out of the input
// ring, through the window's drain and routing, at the live instrument.
#include "../../engine/devices/JackServer.h"
#include "engine/devices/MidiIo.h"
#include "support/JackMidiSender.h"
#include "ui/mainwindow/MainWindow.h"

#include "LiveNotesLog.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using devtest::JackServer;

// Plays one note from a separate JACK client and checks that the window hands it to instrument 7.
// The order is strict: the sender's port must exist before the scan, the input is opened by the
// index that scan gave, and the connection must be up before anything is sent.
TEST(LiveMidiJack, ANoteFromAJackClientReachesTheLiveInstrument)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    {
        testsupport::JackMidiSender sender;
        ASSERT_TRUE(sender.open("keys"));
        midiio::scanInputPorts();
        int index = -1;
        for (int i = 0; i < midiio::inputPortCount(); ++i) {
            char name[128];
            midiio::inputPortRawName(i, name, sizeof name);
            if (std::strcmp(name, "keys:out") == 0)
                index = i;
        }
        ASSERT_GE(index, 0) << "the client's port is not listed";
        ASSERT_TRUE(midiio::openInputDevice(index));
        ASSERT_TRUE(sender.waitConnected()) << "the sender never reached the input";
        // Power 1.0 with fixed velocity off lets the sent 90 arrive as 90 in the log.
        midiio::setVelocityCurvePower(1.0);
        midiio::setFixedVelocity(false, 100);

        MainWindow w;
        std::vector<std::string> log;
        logLiveNotes(w, log, 7);

        sender.send({ 0x91, 64, 90 });
        sender.send({ 0x81, 64, 0 });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Delivery is asynchronous, so the window is drained every 5 ms until both entries are
        // logged. The 5 s limit turns a lost note into a failed comparison, not a hang.
        while (log.size() < 2 && std::chrono::steady_clock::now() < end) {
            w.drainMidiInput();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(log, (std::vector<std::string> { "on 7 64 90", "off 7 64" }));
        midiio::closeInputs();
    }
    server.stop();
}
