// On JACK's dummy server with four capture channels: a metronome connected to
// the engine's second input moves an armed Auto track onto Input 2.
#include "../../engine/devices/JackServer.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"

#include "ui/mainwindow/MainWindow.h"

#include "support/JackMetronome.h"

#include "ui/timeline/TrackHeaderWidget.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

using devtest::JackServer;
using testsupport::JackMetronome;

namespace {

/** Connects the metronome to the engine's input port 2, waiting (bounded) for both ports. */
bool connectToSecondInput(std::string* why)
{
    jack_client_t* client = jack_client_open("morvprobe", JackNoStartServer, nullptr);
    if (!client) {
        *why = "no JACK client";
        return false;
    }
    bool done = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // The engine's input ports in their order of registration: the second is input 2.
        const char** inputs = jack_get_ports(client, ":in_[0-9]+$", nullptr, JackPortIsInput);
        const bool metro = jack_port_by_name(client, "morvmetro:240_bpm") != nullptr;
        if (inputs && inputs[0] && inputs[1] && metro) {
            const int err = jack_connect(client, "morvmetro:240_bpm", inputs[1]);
            done = err == 0 || err == EEXIST;
            if (!done)
                *why = "jack_connect failed";
        }
        if (inputs)
            jack_free(inputs);
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!done && why->empty())
        *why = "the metronome or the engine's input port did not appear";
    jack_client_close(client);
    return done;
}

} // namespace

TEST(TrackInputJack, AMetronomeOnInputTwoMovesTheAutoRoute)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why, 90, 256, 4)) << why;
    audiodev::setPreferredBlockSize(256);
    audiodev::startEngine();
    if (!audiodev::hasAudioInput()) {
        audiodev::stopEngine();
        server.stop();
        GTEST_SKIP() << "the device stream opened without input";
    }
    EXPECT_EQ(audiodev::inputChannelCount(), 4);
    {
        JackMetronome metro;
        ASSERT_TRUE(metro.start({ "-n", "morvmetro", "-b", "240", "-A", "0.5", "-D", "60" }));
        ASSERT_TRUE(connectToSecondInput(&why)) << why;

        auto w = std::make_unique<MainWindow>();
        w->trackHeaders[0]->setPaintedLook(true);
        w->setTrackArmed(0, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(w->inputs.autoRoute == recinput::Route { 1, 1 }) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QCoreApplication::processEvents();
            w->pollInputWarnings();
        }
        EXPECT_EQ(w->inputs.autoRoute, (recinput::Route { 1, 1 }));
        EXPECT_EQ(w->trackHeaders[0]->painted->inputLabel, QStringLiteral("Input 2"));
        w.reset();
    }
    audiodev::stopEngine();
    server.stop();
}
