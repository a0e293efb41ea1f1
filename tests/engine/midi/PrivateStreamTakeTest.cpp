// Takes through a private input-only stream: device and rate checks, start
// failures that leave nothing behind, and the start stamped when the transport
// begins during the take.

#include "TakeSupport.h"
#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The members are built in order: the fake device table is installed first, then the listener
// registers. Tests record through the callback that the take hands to the fake stream, so no sound
// device is involved.
class PrivateStreamTake : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The index in this list is the device number. "Picky" has a default rate that it does not
        // accept itself, "Broken" fails on open, and "Mono" takes any rate because its list is
        // empty.
        world.devices = { { "Mic", 2, 48000.0, { 48000.0 } },
                          { "Picky", 2, 48000.0, { 96000.0 } },
                          { "Broken", 2, 48000.0, {}, true },
                          { "Mono", 1, 44100.0, {} } };
        taketest::syncInfos(world);
    }
    // The fake table must stay in place until the take has stopped and its finisher has ended,
    // since the stream is closed through it.
    void TearDown() override
    {
        audiodev::stopRecordingTake();
        audiodev::joinTakeFinisher();
        audiodev::setPortAudioApi(nullptr);
    }
    bool start(int device, double rate = 44100.0, int tracks = 1)
    {
        error.clear();
        std::vector<audiodev::TakeTrack> list;
        for (int i = 0; i < tracks; ++i)
            list.push_back({ i, 0 });
        return audiodev::startRecordingTake(device, list, rate, 0.0, nullptr, &error);
    }
    // The error code makes a missing folder count as no files instead of throwing.
    static std::size_t takeFiles()
    {
        std::error_code ec;
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(audiodev::takesFolder(), ec))
            n += e.path().extension() == ".wav";
        return n;
    }
    // Runs the stream callback on the test's own thread in blocks of 480 frames. A count that is
    // not a multiple of 480 is rounded up, and a stream must be open, or the callback is null.
    void feed(std::uint64_t frames)
    {
        std::vector<float> block(480 * world.openedChannels, 0.1f);
        for (std::uint64_t done = 0; done < frames; done += 480)
            world.callback(block.data(), nullptr, 480, nullptr, 0, world.user);
    }
    taketest::InputWorld& world = taketest::installInputWorld();
    taketest::Listener listener;
    std::string error;
};

} // namespace

TEST_F(PrivateStreamTake, DeviceAndFormatErrorsHaveTheirTexts)
{
    EXPECT_FALSE(start(9));
    EXPECT_EQ(error, "Invalid input device");
    // Both the requested 44100 and the device's default 48000 are refused, as device 1 accepts
    // just 96000. With no rate left to try, the format is reported.
    EXPECT_FALSE(start(1));
    EXPECT_EQ(error, "Device does not support a 32-bit float input format");
    EXPECT_FALSE(start(2));
    EXPECT_EQ(error, std::string("Pa_OpenStream failed: ") + Pa_GetErrorText(paDeviceUnavailable));
    // Device 0 opens at its default rate but then fails to start, so the take has to undo an
    // opened stream as well.
    world.startError = paDeviceUnavailable;
    EXPECT_FALSE(start(0));
    EXPECT_EQ(error, std::string("Pa_StartStream failed: ") + Pa_GetErrorText(paDeviceUnavailable));
    // After four failed starts no WAV file may be left in the takes folder and no stream or track
    // may count as active.
    EXPECT_EQ(takeFiles(), 0u);
    EXPECT_FALSE(engine::takeStreamActive());
    EXPECT_FALSE(audiodev::takeTrackInput(0, nullptr, nullptr));
}

TEST(PrivateStreamInit, PortAudioThatCannotStartIsReported)
{
    // This test does without the fixture, so it has to take the table out itself at the end.
    taketest::InputWorld& world = taketest::installInputWorld();
    world.initFails = true;
    std::string error;
    EXPECT_FALSE(audiodev::startRecordingTake(0, { { 0, 0 } }, 48000, 0, nullptr, &error));
    EXPECT_EQ(error, "PortAudio init failed");
    EXPECT_TRUE(audiodev::listTakeInputDevices().empty());
    audiodev::setPortAudioApi(nullptr);
}

TEST_F(PrivateStreamTake, UnsupportedRateFallsBackToTheDeviceRate)
{
    const auto devices = audiodev::listTakeInputDevices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[3].name, "Mono");
    EXPECT_EQ(devices[3].maxInputChannels, 1);

    ASSERT_TRUE(start(0, 44100.0)) << error;
    // Device 0 lists 48000 alone, so the requested 44100 fails and the stream is opened at the
    // default rate. The file must carry the rate of the stream, not the one asked for.
    EXPECT_EQ(world.openedRate, 48000.0);
    EXPECT_EQ(world.openedChannels, 2);
    EXPECT_TRUE(engine::takeStreamActive());
    feed(4800);
    audiodev::stopRecordingTake();
    audiodev::joinTakeFinisher();
    EXPECT_FALSE(engine::takeStreamActive());
    ASSERT_EQ(listener.results.size(), 1u);
    const taketest::WavInfo w = taketest::readWav(listener.results[0].path);
    EXPECT_EQ(w.rate, 48000);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.frames, 4800);

    ASSERT_TRUE(start(3, 44100.0));
    EXPECT_EQ(world.openedChannels, 1); // a mono device records one channel
}

TEST_F(PrivateStreamTake, StartIsStampedWhenTheTransportBeginsDuringTheTake)
{
    ASSERT_TRUE(start(0, 48000.0)) << error;
    // 96000 frames at 48000 per second put 2 s into the file before the transport moves.
    feed(96000); // 2 s while the transport stands
    engine::seekSeconds(10.0);
    engine::startTransport();
    ASSERT_TRUE(engine::isPlaying());
    const double position = engine::positionSeconds();
    feed(4800);
    audiodev::stopRecordingTake();
    audiodev::joinTakeFinisher();
    ASSERT_EQ(listener.results.size(), 1u);
    const audiodev::TakeResult& r = listener.results[0];
    // The 0.01 is the input latency that the fake stream reports; the engine's output offset is
    // added to it.
    EXPECT_NEAR(r.latency, audiodev::outputOffsetSeconds() + 0.01, 1e-9);
    // The file began 2 s before the transport did, so its start is moved back by that much and by
    // the latency. At position 10 this gives 8 s less the latency.
    EXPECT_NEAR(r.timelineStart, position - 2.0 - r.latency, 1e-6);
    EXPECT_TRUE(r.aligned);
    EXPECT_FALSE(r.trimmed);
}
