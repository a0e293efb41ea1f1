// On JACK's dummy server with four capture channels: a metronome connected to
// the engine's second input moves an armed Auto track onto Input 2, and a take
// of two rows records each from the route it started with.
#include "../../engine/devices/JackServer.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceInput.h"
#include "engine/devices/DeviceState.h"

#include "ui/mainwindow/MainWindow.h"

#include "support/JackEngineInput.h"
#include "support/JackMetronome.h"
#include "support/WaitFor.h"

#include "ui/mainwindow/transport/RecorderController.h"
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
using testsupport::connectMetronome;
using testsupport::JackMetronome;

// A metronome patched into the engine's second capture port is the only sound source the test sets
// up, so Auto has to find it by level. Arming track 0 and polling then moves the route to index 1,
// counted from zero, which the track header shows as "Input 2".
TEST(TrackInputJack, AMetronomeOnInputTwoMovesTheAutoRoute)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    std::string why;
    // Three outcomes are told apart: a server that did not start fails the test, a stream without
    // input skips it, and anything else goes on. The 4 is the number of capture channels, checked
    // again below.
    const testsupport::JackInput up = testsupport::startEngineOnJackInput(server, 90, 4, &why);
    ASSERT_NE(up, testsupport::JackInput::ServerFailed) << why;
    if (up == testsupport::JackInput::NoInput)
        GTEST_SKIP() << "the device stream opened without input";
    EXPECT_EQ(audiodev::inputChannelCount(), 4);
    {
        JackMetronome metro;
        ASSERT_TRUE(metro.start({ "-n", "morvmetro", "-b", "240", "-A", "0.5", "-D", "60" }));
        // The port index counts from zero, so 1 is the input the user sees as Input 2.
        ASSERT_TRUE(connectMetronome("morvprobe", "morvmetro:240_bpm", 1, &why)) << why;

        auto w = std::make_unique<MainWindow>();
        w->trackHeaders[0]->setPaintedLook(true);
        w->setTrackArmed(0, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The loop ends on the expected route or after 20 seconds, so the check after it is what
        // tells success from a timeout. No event loop runs in a test body, which is why events are
        // processed by hand.
        while (!(w->inputs.autoRoute == recinput::Route { 1, 1 }) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QCoreApplication::processEvents();
            w->pollInputWarnings();
        }
        EXPECT_EQ(w->inputs.autoRoute, (recinput::Route { 1, 1 }));
        EXPECT_EQ(w->trackHeaders[0]->painted->inputLabel, QStringLiteral("Input 2"));
        // Teardown runs from the inside out: the window goes first, the metronome at the closing
        // brace, then the engine, and last the server they were connected through.
        w.reset();
    }
    audiodev::stopEngine();
    server.stop();
}

// Track 0 has a fixed input and track 1 follows Auto. The test reads the selectors on the engine
// side while a take runs, after a changed choice, and after the take is discarded.
TEST(TrackInputJack, ATakeOfTwoRowsHoldsTheRoutesItStartedWith)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    JackServer server;
    std::string why;
    const testsupport::JackInput up = testsupport::startEngineOnJackInput(server, 90, 4, &why);
    ASSERT_NE(up, testsupport::JackInput::ServerFailed) << why;
    if (up == testsupport::JackInput::NoInput)
        GTEST_SKIP() << "the device stream opened without input";
    {
        JackMetronome metro;
        ASSERT_TRUE(metro.start({ "-n", "morvmetro", "-b", "240", "-A", "0.5", "-D", "60" }));
        ASSERT_TRUE(connectMetronome("morvprobe", "morvmetro:240_bpm", 1, &why)) << why;

        auto w = std::make_unique<MainWindow>();
        w->setTrackInput(0, 4, false); // input 4; track 1 stays on Auto
        w->setTrackArmed(0, true);
        w->setTrackArmed(1, true);
        // This has to be an ASSERT: the selector 3 expected for track 1 only makes sense once Auto
        // has settled on the metronome's input.
        ASSERT_TRUE(waitFor([&] {
            w->pollInputWarnings();
            return w->inputs.autoRoute == recinput::Route { 1, 1 };
        }, 20000));

        // The take gives Auto the heard input; its routes are pushed and outlast a new choice.
        w->recordFlow.captureRows = { 0, 1 };
        ASSERT_TRUE(w->startTakeCapture(-1, { 0, 1 }, 0.0)) << w->statusText.toStdString();
        // The selectors here fit 2n - 1 for a single input n: input 4 gives 7, input 2 gives 3,
        // and input 1 gives 1 further down.
        EXPECT_EQ(w->inputs.captureRoutes, (QHash<int, int> { { 0, 7 }, { 1, 3 } }));
        EXPECT_EQ(engine::trackInputSelector(0), 7);
        EXPECT_EQ(engine::trackInputSelector(1), 3);
        // The new choice is stored while the take runs. The poll that follows must not push it, so
        // the engine still reads 3.
        w->setTrackInput(1, 1, false);
        w->pollInputWarnings();
        EXPECT_EQ(engine::trackInputSelector(1), 3);

        // Once it is discarded, the track's own choice reaches the device.
        w->askDiscardTake = [] { return true; };
        w->stopRecordingDiscardTake();
        EXPECT_FALSE(w->recorder->isActive());
        // The finisher is joined before waiting for the decoding list to empty, so no work of the
        // take is pending when the route is pushed and the window destroyed.
        audiodev::joinTakeFinisher();
        EXPECT_TRUE(waitForEvents([&] { return w->recordFlow.decodingTakes.isEmpty(); }, 20000));
        w->pushTrackInputRoute(1);
        EXPECT_EQ(engine::trackInputSelector(1), 1);
        w.reset();
    }
    audiodev::stopEngine();
    server.stop();
}
