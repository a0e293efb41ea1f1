// Render-only start and the effective block size.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

// The order of the steps matters: no engine may be running at first, as its block size would hide
// the other two sources. Preferences are held to 64 to 2048, and a negative one falls back to 512.
TEST(EffectiveBlockFrames, followsEngineBlockThenEnvironmentThenPreference)
{
    ::unsetenv("MORVELLAN_AUDIO_BLOCK");
    EXPECT_EQ(effectiveBlockFrames(), 512u) << "before any device";
    audiodev::setPreferredBlockSize(4096);
    EXPECT_EQ(effectiveBlockFrames(), 2048u);
    audiodev::setPreferredBlockSize(10);
    EXPECT_EQ(effectiveBlockFrames(), 64u);
    audiodev::setPreferredBlockSize(-5);
    EXPECT_EQ(effectiveBlockFrames(), 512u);

    struct Case { const char* value; unsigned frames; };
    // The preference is still -5 here, so values without a usable number end at 512.
    const Case cases[] = { { "32", 64 }, { "256x", 256 }, { "abc", 512 }, { "-256", 512 }, { "9999", 2048 } };
    for (const Case& c : cases) {
        ::setenv("MORVELLAN_AUDIO_BLOCK", c.value, 1);
        EXPECT_EQ(effectiveBlockFrames(), c.frames) << c.value;
    }
    // The environment still says 9999, so 333 can only come from the engine.
    audiodev::startRenderOnly(48000, 333);
    EXPECT_EQ(effectiveBlockFrames(), 333u) << "the engine block size wins";
}

TEST(RenderOnlyStart, fixesRateAndBlock)
{
    // Too low a rate becomes 44100, and a block of 0 becomes 1024.
    EXPECT_EQ(audiodev::startRenderOnly(22050, 0), "Audio Engine Started - no device (render only) @ 44100 Hz, 1024 smp");
    EXPECT_EQ(sampleRate(), 44100);
    EXPECT_EQ(blockFrames(), 1024);
    EXPECT_TRUE(audiodev::isRenderOnly());
    EXPECT_EQ(audiodev::statusText(), "no device (render only)");
    audiodev::startRenderOnly(96000, 4096);
    EXPECT_EQ(sampleRate(), 96000);
    EXPECT_EQ(blockFrames(), 2048);
    EXPECT_EQ(currentBlockLength(), 2048u);
    EXPECT_FALSE(transportState().streamRunning) << "posts apply at once";
}

// One second is frame 48000 at the first rate and must be frame 96000 at the second, so the time
// stays 1.0.
TEST(RenderOnlyStart, rescalesPositionsToTheNewRate)
{
    audiodev::startRenderOnly(48000, 1024);
    seekSeconds(1.0);
    audiodev::startRenderOnly(96000, 1024);
    EXPECT_EQ(transportState().songFrame, 96000u);
    EXPECT_EQ(transportState().publishedSongFrame, 96000u);
    EXPECT_DOUBLE_EQ(positionSeconds(), 1.0);
}

TEST(StopEngine, appliesQueuedCommandsAndIsSafeWithoutAnEngine)
{
    audiodev::stopEngine();
    // Marking a stream as running makes startTransport queue its command. No callback runs here,
    // so stopEngine has to apply it.
    transportState().streamRunning = true;
    startTransport();
    EXPECT_FALSE(isPlaying());
    audiodev::stopEngine();
    EXPECT_TRUE(isPlaying());
    EXPECT_FALSE(transportState().streamRunning);
}
