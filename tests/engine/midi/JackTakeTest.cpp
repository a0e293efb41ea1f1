// Takes recorded from the JACK dummy server's capture ports: through the
// engine's input tap, and through a private input stream.

#include "../devices/JackServer.h"
#include "TakeSupport.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using devtest::JackServer;

namespace {

// Each test gets its own server and a listener that collects finished takes. The listener is
// declared last, so it is destroyed first, after TearDown has joined the finisher that reports to
// it.
class JackTake : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!JackServer::available())
            GTEST_SKIP() << "jackd is not installed";
        std::string why;
        ASSERT_TRUE(server.start(&why)) << why;
        // The block size has to be set before a test starts the engine. The check for whole
        // 256-frame blocks rests on it.
        audiodev::setPreferredBlockSize(256);
    }
    // GoogleTest runs this after a skipped or failed SetUp too. The take ends first, then its
    // finisher, then the engine, and the server goes last because the streams depend on it.
    void TearDown() override
    {
        audiodev::stopRecordingTake();
        audiodev::joinTakeFinisher();
        audiodev::stopEngine();
        server.stop();
    }
    // The frame bounds are wide because the recording is timed by a sleep of one second: more than
    // 24000 frames shows that input flowed, fewer than 480000 that it stopped. The reported
    // duration must match the file exactly.
    void checkFile(const audiodev::TakeResult& r, int channels)
    {
        const taketest::WavInfo w = taketest::readWav(r.path);
        ASSERT_TRUE(w.ok) << r.path;
        EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        EXPECT_EQ(w.rate, 48000);
        EXPECT_EQ(w.channels, channels);
        EXPECT_GT(w.frames, 48000 / 2); // about a second of input
        EXPECT_LT(w.frames, 48000 * 10);
        EXPECT_DOUBLE_EQ(r.duration, static_cast<double>(w.frames) / 48000.0);
        EXPECT_EQ(r.lostFrames, 0u);
    }
    JackServer server;
    taketest::Listener listener;
};

} // namespace

TEST_F(JackTake, EngineInputTapRecordsTheServersCapturePorts)
{
    audiodev::startEngine();
    ASSERT_TRUE(audiodev::hasDeviceStream());
    if (!audiodev::hasAudioInput())
        GTEST_SKIP() << "the device stream opened without input";
    const int channels = audiodev::inputChannelCount();
    std::string error;
    ASSERT_TRUE(audiodev::startRecordingTake(-1, { { 0, 1001 } }, 48000, 0.0, nullptr, &error)) << error;
    EXPECT_TRUE(engine::inputTapInstalled());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    audiodev::stopRecordingTake();
    EXPECT_FALSE(engine::inputTapInstalled());
    // Stopping leaves the finishing work to another thread. After this join the results can be
    // read without taking the listener's lock.
    audiodev::joinTakeFinisher();
    ASSERT_EQ(listener.results.size(), 1u);
    // The input choice 1001 asks for a pair of channels, so a server with one capture port gives a
    // mono file.
    checkFile(listener.results[0], std::min(channels, 2));
    const taketest::WavInfo w = taketest::readWav(listener.results[0].path);
    EXPECT_EQ(w.frames % 256, 0); // whole device blocks
}

TEST_F(JackTake, PrivateStreamRecordsTheServersCapturePorts)
{
    // The first device with at least two inputs is taken; -1 marks that none has been found yet.
    int device = -1;
    for (const auto& d : audiodev::listTakeInputDevices())
        if (d.maxInputChannels >= 2 && device < 0)
            device = d.index;
    ASSERT_GE(device, 0) << "no JACK input device";
    std::string error;
    ASSERT_TRUE(audiodev::startSingleTrackTake(device, 2, 48000, 0.0, 5, &error)) << error;
    EXPECT_TRUE(engine::takeStreamActive());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    audiodev::stopRecordingTake();
    audiodev::joinTakeFinisher();
    EXPECT_FALSE(engine::takeStreamActive());
    ASSERT_EQ(listener.results.size(), 1u);
    EXPECT_EQ(listener.results[0].trackIndex, 5);
    // The channel count comes from the result itself, so this checks that the file agrees with
    // what was reported.
    checkFile(listener.results[0], listener.results[0].channels);
    EXPECT_GE(listener.results[0].channels, 1);
}
