/*
 * Runs the frame reader and the source built around it on short clips that makeVideo generates.
 * The reader works synchronously: open fixes the output size, and later reads either decode on
 * from the current position or seek first, which the seeks counter reveals. The source answers
 * through its frameReady callback instead, so its tests poll with waitFor and compare the decodes
 * and cacheHits counters before and after a request. Times are compared with tolerances derived
 * from the frame rate.
 */
#include "ui/timeline/video/VideoFrameReader.h"
#include "ui/timeline/video/VideoSource.h"

#include "VideoFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace videotest;

TEST(VideoFrameReader, ScalesToTheLongestSideWithEvenSides)
{
    // The thin clip covers rounding: 641x3 scaled to 640 wide gives a height of about 2.995, which
    // goes down to the even number 2. The 320x240 clip is under the limit and must not be
    // enlarged.
    const struct {
        int w, h;
        const char* name;
        int outW, outH;
    } cases[] = {
        { 1920, 1080, "wide.mp4", 640, 360 },
        { 720, 1280, "tall.mp4", 360, 640 },
        { 641, 3, "thin.mkv", 640, 2 },
        { 320, 240, "small.mp4", 320, 240 },
    };
    for (const auto& c : cases) {
        const QString path = makeVideo(c.name, c.w, c.h, 25, 0.4);
        ASSERT_FALSE(path.isEmpty()) << c.name;
        VideoFrameReader reader;
        reader.maxSide = 640;
        ASSERT_TRUE(reader.open(path, false)) << c.name;
        EXPECT_EQ(reader.width, c.outW) << c.name;
        EXPECT_EQ(reader.height, c.outH) << c.name;
        EXPECT_NEAR(reader.framesPerSecond, 25.0, 1e-6) << c.name;
        // The clip holds 10 frames of 0.04 s, so the tolerance allows a container duration that is
        // off by about one frame.
        EXPECT_NEAR(reader.durationSeconds, 0.4, 0.05) << c.name;
        VideoFrame frame;
        ASSERT_TRUE(reader.readFrameAt(0.0, frame)) << c.name;
        EXPECT_EQ(frame.width, c.outW);
        EXPECT_EQ(frame.height, c.outH);
        // Rows are packed at four bytes per pixel without padding, so the wide clip needs 640 *
        // 360 * 4 = 921600 bytes.
        ASSERT_EQ(frame.pixels.size(), std::size_t(c.outW) * c.outH * 4);
        // testsrc2 is colourful: some pixel of the first row has more red than blue, or the reverse.
        bool coloured = false;
        for (int x = 0; x < frame.width && !coloured; ++x)
            coloured = std::abs(int(frame.pixels[x * 4 + 2]) - int(frame.pixels[x * 4])) > 40;
        EXPECT_TRUE(coloured) << c.name;
        EXPECT_EQ(frame.pixels[3], 0xff);
    }
    int w = 0, h = 0;
    VideoFrameReader::scaledSize(1000, 1000, 640, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 640);
    // A limit of 0 means no limit, so the width stays at 1920.
    VideoFrameReader::scaledSize(1920, 1080, 0, w, h);
    EXPECT_EQ(w, 1920);
}

TEST(VideoFrameReader, ReadsForwardWithoutSeekingAndSeeksBack)
{
    const QString path = makeVideo("seek.mp4", 320, 180, 30, 2.0);
    ASSERT_FALSE(path.isEmpty());
    VideoFrameReader reader;
    ASSERT_TRUE(reader.open(path, false));
    VideoFrame frame;
    // Steps of 0.1 s are three frames at 30 fps, close enough ahead for the reader to decode on
    // without a seek.
    for (int i = 0; i <= 10; ++i) {
        const double t = i * 0.1;
        ASSERT_TRUE(reader.readFrameAt(t, frame)) << t;
        EXPECT_NEAR(frame.seconds, t, 1.0 / 30.0 + 1e-6) << t;
        // The frame may start after the requested time by up to one frame, but may lie before it
        // by no more than about 8 ms.
        EXPECT_GE(frame.seconds + 0.0081, t) << t;
    }
    EXPECT_EQ(reader.seeks, 0);
    // Even 10 ms behind the current position needs a seek, because decoding runs forward.
    const double back = reader.positionSeconds - 0.01;
    EXPECT_TRUE(reader.seekNeeded(back));
    ASSERT_TRUE(reader.readFrameAt(back, frame));
    EXPECT_EQ(reader.seeks, 1);
    EXPECT_NEAR(frame.seconds, back, 1.0 / 30.0 + 1e-6);
    // More than 2 s ahead seeks as well; the end of the stream fails the read.
    EXPECT_TRUE(reader.seekNeeded(reader.positionSeconds + 2.5));
    EXPECT_FALSE(reader.readFrameAt(5.0, frame));
}

TEST(VideoFrameReader, KeyframeModeTakesThePictureAfterTheSeek)
{
    // The last argument spaces the key frames 30 frames apart, which at 30 fps puts one at 1.0 s.
    const QString path = makeVideo("keys.mp4", 320, 180, 30, 2.0, 30);
    ASSERT_FALSE(path.isEmpty());
    VideoFrameReader reader;
    ASSERT_TRUE(reader.open(path, false));
    VideoFrame frame;
    // Reading near the end first puts 1.5 s behind the position, so the next read has to seek.
    ASSERT_TRUE(reader.readFrameAt(1.9, frame));
    ASSERT_TRUE(reader.readFrame(1.5, frame, true));
    EXPECT_NEAR(frame.seconds, 1.0, 1e-3); // the key frame before 1.5 s
    EXPECT_FALSE(reader.acceptKeyframe);
    // The position is now 1.0 s, and 1.5 s is within the 2 s that are decoded without seeking, so
    // the keyframe flag has no effect here.
    ASSERT_TRUE(reader.readFrame(1.5, frame, true)); // no seek needed: decodes on to the exact time
    EXPECT_NEAR(frame.seconds, 1.5, 1.0 / 30.0);
}

TEST(VideoFrameReader, FailsWithoutAFileOrWhenStopped)
{
    VideoFrameReader reader;
    VideoFrame frame;
    EXPECT_FALSE(reader.readFrameAt(0.0, frame));
    EXPECT_FALSE(reader.open(sandboxFile("missing.mp4"), false));
    const QString text = sandboxFile("not-a-video.mp4");
    ASSERT_TRUE(run("sh", { "-c", "echo hello > '" + text + "'" }));
    EXPECT_FALSE(reader.open(text, false));
    EXPECT_FALSE(reader.isOpen);

    const QString path = makeVideo("stopped.mp4", 320, 180, 30, 1.0);
    ASSERT_FALSE(path.isEmpty());
    std::atomic<bool> stop { true };
    // The reader keeps the address of the flag, so the later changes to stop reach it without
    // setting it again.
    reader.stopFlag = &stop;
    EXPECT_FALSE(reader.open(path, false)); // the interrupt gives up at once
    stop = false;
    ASSERT_TRUE(reader.open(path, false));
    stop = true;
    EXPECT_FALSE(reader.readFrameAt(0.5, frame));
    reader.close();
    // A second close must do no harm, and closing also resets the size to 0.
    reader.close();
    EXPECT_FALSE(reader.isOpen);
    EXPECT_EQ(reader.width, 0);
}

TEST(VideoFrameReader, GpuIsSkippedWhenSwitchedOffAndFallsBackToTheCpu)
{
    const QString path = makeVideo("gpu.mp4", 320, 180, 30, 0.5);
    ASSERT_FALSE(path.isEmpty());
    ::setenv("MORVELLAN_VIDEO_GPU", "0", 1);
    // The three checks get different answers in one process, so the variable has to be read on
    // each call.
    EXPECT_FALSE(VideoFrameReader::gpuAllowed());
    ::setenv("MORVELLAN_VIDEO_GPU", "1", 1);
    EXPECT_TRUE(VideoFrameReader::gpuAllowed());
    ::unsetenv("MORVELLAN_VIDEO_GPU");
    EXPECT_TRUE(VideoFrameReader::gpuAllowed());
    // Without a usable render node the GPU open fails and the CPU open works; either way a frame arrives.
    VideoFrameReader reader;
    if (!reader.open(path, true)) {
        ASSERT_TRUE(reader.open(path, false));
    }
    VideoFrame frame;
    EXPECT_TRUE(reader.readFrame(0.2, frame, false));
}

TEST(VideoSource, AnswersFromItsCacheWithinAQuarterFrame)
{
    const QString path = makeVideo("source.mp4", 1920, 1080, 30, 1.0);
    ASSERT_FALSE(path.isEmpty());
    VideoSource source;
    std::atomic<int> ready { 0 };
    // Set before start, so that no frame can arrive without a callback; the counter is atomic
    // because the callback may run on another thread.
    source.frameReady = [&] { ++ready; };
    source.start(path);
    ASSERT_TRUE(waitFor([&] { return source.infoReady.load(); }));
    EXPECT_EQ(source.width, 640);
    EXPECT_EQ(source.height, 360);

    auto ask = [&](double t, double expect) {
        // The count is taken before the request, so an answer that arrives at once is not missed.
        // A request that sends nothing fails the helper without waiting.
        const int before = ready;
        if (!source.request(t))
            return false;
        return waitFor([&] { return ready > before && std::abs(source.frameSeconds - expect) < 0.002; });
    };
    ASSERT_TRUE(ask(0.5, 0.5));
    // Moves the shown frame away from 0.5 s; otherwise the request for 0.51 s would be too close
    // to the shown frame to be sent.
    ASSERT_TRUE(ask(0.6, 0.6));
    const int decodes = source.decodes;
    const int hits = source.cacheHits;
    ASSERT_TRUE(ask(0.51, 0.5)); // 10 ms after a cached frame
    EXPECT_EQ(source.cacheHits, hits + 1);
    EXPECT_EQ(source.decodes, decodes);
    // 0.54 s lies between frame 16 at 0.5333 s and frame 17 at 0.5667 s, and the earlier one is
    // close enough to be accepted.
    ASSERT_TRUE(ask(0.54, 16.0 / 30.0)); // 40 ms after it: decoded
    EXPECT_GT(source.decodes, decodes);
    // Within 1/60 s of what is shown, nothing is sent.
    EXPECT_FALSE(source.request(16.0 / 30.0 + 0.01));
    const QImage picture = source.latestFrame();
    EXPECT_EQ(picture.size(), QSize(640, 360));
    EXPECT_GT(source.cacheBytes.load(), 0);
    source.stop();
    EXPECT_FALSE(source.running());
}

TEST(VideoSource, AWorkerWhoseFileCannotBeOpenedEndsSilently)
{
    VideoSource source;
    source.start(sandboxFile("nothing-here.mp4"));
    ASSERT_TRUE(waitFor([&] { return !source.infoReady && source.running(); }, 100));
    // The condition above can already hold right after start, before the file has been tried, so
    // the worker gets time to fail before the state is checked again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(source.infoReady);
    EXPECT_FALSE(source.request(0.0));
    source.stop();
}
