// Audition player: free play with its fades and seeks, tempo-synced loops
// locked to the song's beats, retriggered short sounds, and clip replacement.
#include "../EngineTestSupport.h"
#include "SourcesTestSupport.h"

#include "engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

std::vector<float> constant(int frames, float v) { return std::vector<float>(static_cast<std::size_t>(frames), v); }

void stoppedEngine()
{
    audiodev::startRenderOnly(48000, 1024);
    setMasterVolume(1.0f);
}

void playingSong(double bpm)
{
    enginetest::playFromStart(48000);
    setSongEndSeconds(600.0);
    setTempo(bpm);
    seekSeconds(0);
}

} // namespace

TEST(Audition, freePlayFromZeroHasNoFadeInOtherOffsetsFadeOver4ms)
{
    stoppedEngine();
    const auto clip = constant(4800, 0.5f);
    ASSERT_FALSE(loadPreview(nullptr, 10, 1, 48000));
    ASSERT_FALSE(loadPreview(clip.data(), 0, 1, 48000));
    ASSERT_TRUE(loadPreview(clip.data(), 4800, 1, 48000));
    EXPECT_DOUBLE_EQ(previewDurationSeconds(), 0.1);
    EXPECT_FLOAT_EQ(previewProgress(), -1.0f);

    seekPreview(-3.0); // plays from 0
    auto out = enginetest::runFrames(4800 + 256, 256);
    EXPECT_EQ(previewStartCount(), 1);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * (4800 - 193)], 0.5f);
    // The end fade: 192 frames (4 ms) before the clip's end.
    EXPECT_NEAR(out[2 * (4800 - 96)], 0.25f, 0.01f);
    EXPECT_EQ(out[2 * 4800], 0.0f);
    EXPECT_FALSE(isPreviewPlaying());
    EXPECT_FLOAT_EQ(previewProgress(), 0.0f);

    seekPreview(0.05);
    out = enginetest::runFrames(512, 256);
    EXPECT_NEAR(out[0], 0.5f / 192.0f, 1e-6);
    EXPECT_NEAR(out[2 * 95], 0.5f * 96.0f / 192.0f, 1e-4);
    EXPECT_FLOAT_EQ(out[2 * 300], 0.5f);
    EXPECT_TRUE(isPreviewPlaying());

    // A seek while playing fades out over 4 ms before it restarts.
    seekPreview(0.0);
    out = enginetest::runFrames(512, 256);
    EXPECT_NEAR(out[0], 0.5f * 191.0f / 192.0f, 1e-4);
    EXPECT_FLOAT_EQ(out[2 * 300], 0.5f);

    // Beyond the end: starts at the last frame and ends after one frame.
    stopPreview();
    seekPreview(10.0);
    out = enginetest::runFrames(256, 256);
    EXPECT_NEAR(out[0], 0.5f / 192.0f, 1e-6);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_FALSE(isPreviewPlaying());
}

TEST(Audition, pauseKeepsTheProgressAndStopShowsZero)
{
    stoppedEngine();
    const auto clip = constant(48000, 0.25f);
    ASSERT_TRUE(loadPreview(clip.data(), 48000, 1, 48000));
    seekPreview(0);
    enginetest::runFrames(24000, 500);
    EXPECT_NEAR(previewProgress(), 0.5f, 0.02f);
    pausePreview();
    enginetest::runFrames(512, 256);
    EXPECT_FALSE(isPreviewPlaying());
    EXPECT_NEAR(previewProgress(), 0.5f, 0.02f);
    seekPreview(0.25);
    enginetest::runFrames(512, 256);
    EXPECT_TRUE(isPreviewPlaying());
    stopPreview();
    EXPECT_FALSE(isPreviewPlaying());
    EXPECT_FLOAT_EQ(previewProgress(), 0.0f);
    const auto out = enginetest::runFrames(256, 256);
    EXPECT_EQ(out[0], 0.0f);
    unloadPreview();
    EXPECT_FLOAT_EQ(previewProgress(), -1.0f);
    EXPECT_EQ(livePreviewClips(), 0);
}

// A 120 BPM loop of 8 beats in a 70 BPM song acts as a 60 BPM loop of 4
// beats: its read position is (song beat mod 4) x 48,000 source frames.
TEST(Audition, aTempoSyncedLoopFollowsTheSongBeatsAndSurvivesWholeLoopSeeks)
{
    REQUIRE_SOX();
    const std::string dir = sourcestest::freshFolder("audition");
    // A rising ramp over 4 s (8 beats at 120 BPM): the value tells the read position.
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 1 -n -e floating-point -b 32 " + dir + "/loop.wav synth 192000s sawtooth 0.25 vol 0.5 dcshift 0.5"));
    int channels = 0, rate = 0;
    const auto loop = sourcestest::readFrames(dir + "/loop.wav", &channels, &rate);
    ASSERT_EQ(loop.size(), 192000u);
    const auto at = [&](double position) {
        const auto k = static_cast<std::size_t>(position);
        const double f = position - static_cast<double>(k);
        return static_cast<float>(loop[k] + (loop[std::min<std::size_t>(k + 1, 191999)] - loop[k]) * f);
    };

    playingSong(70.0);
    ASSERT_TRUE(loadPreviewLoop(loop.data(), 192000, 1, rate, 120.0, 8.0));
    seekPreview(0);
    const auto out = enginetest::runFrames(200000, 500);
    EXPECT_TRUE(isPreviewSynced());
    const double beatsPerFrame = 70.0 / 60.0 / 48000.0;
    for (std::uint64_t f : { 1000ull, 96000ull, 164000ull, 165000ull, 199000ull }) {
        const double b = std::fmod(static_cast<double>(f) * beatsPerFrame, 4.0);
        EXPECT_NEAR(out[2 * f], at(b * 48000.0), 2e-3) << f;
    }
    // The loop wraps every 4 song beats (164,571 frames).
    EXPECT_GT(out[2 * 164500], 0.9f);
    EXPECT_LT(out[2 * 164700], 0.1f);

    // Two loop lengths later the loop plays on; half a loop later it fades and re-enters.
    const auto songBeat = [] { return transportState().positionBeats.load(); };
    seekSeconds((songBeat() + 8.0) * 60.0 / 70.0);
    auto after = enginetest::runFrames(1000, 500);
    double b0 = std::fmod(songBeat() - 1000 * beatsPerFrame, 4.0);
    EXPECT_NEAR(after[2 * 10], at((b0 + 10 * beatsPerFrame) * 48000.0), 2e-3);
    EXPECT_TRUE(isPreviewSynced());

    seekSeconds((songBeat() + 2.0) * 60.0 / 70.0);
    after = enginetest::runFrames(1000, 500);
    b0 = std::fmod(songBeat() - 1000 * beatsPerFrame, 4.0);
    EXPECT_LT(after[2 * 150], 0.5f * at((b0 + 150 * beatsPerFrame) * 48000.0)); // fading out
    EXPECT_TRUE(isPreviewPlaying());
    after = enginetest::runFrames(2000, 500);
    b0 = std::fmod(songBeat() - 2000 * beatsPerFrame, 4.0);
    EXPECT_NEAR(after[2 * 1500], at((b0 + 1500 * beatsPerFrame) * 48000.0), 2e-3); // back in time
    EXPECT_TRUE(isPreviewSynced());

    // Stopping the transport fades the synced loop out.
    stopTransport();
    enginetest::runFrames(2000, 500);
    EXPECT_FALSE(isPreviewPlaying());
}

TEST(Audition, shortSoundsRetriggerOnTheGridAndLongOrUnloopableOnesNeverSync)
{
    struct Case {
        int frames;
        bool loopable;
        bool syncs;
    };
    for (const Case c : { Case { 96000, true, true }, Case { 9 * 48000, true, false }, Case { 96000, false, false } }) {
        SCOPED_TRACE(c.frames);
        playingSong(120.0);
        const auto clip = constant(c.frames, 0.5f);
        ASSERT_TRUE(loadPreviewSamples(clip.data(), c.frames, 1, 48000, 0.0, 0.0, c.loopable));
        seekPreview(0);
        enginetest::runFrames(4096, 512);
        EXPECT_EQ(isPreviewSynced(), c.syncs);
        EXPECT_TRUE(isPreviewPlaying());
        stopPreview();
        unloadPreview();
    }

    // Retriggered on every beat (mode 2): the read position restarts at each beat.
    playingSong(120.0);
    std::vector<float> ramp(96000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 96000.0f;
    ASSERT_TRUE(loadPreviewLoop(ramp.data(), 96000, 1, 48000, 0.0, 0.0));
    setPreviewRepeatMode(2);
    seekPreview(0);
    const auto out = enginetest::runFrames(5 * 24000, 500);
    EXPECT_TRUE(isPreviewSynced());
    // Waits for the first boundary after 0.4 s (beat 2 at frame 48,000), then restarts every beat.
    EXPECT_NEAR(out[2 * (48000 + 1000)], 1000.0f / 96000.0f, 1e-4);
    EXPECT_NEAR(out[2 * (72000 + 1000)], 1000.0f / 96000.0f, 1e-4);
    EXPECT_EQ(previewRepeatModeForBars(0.25), 2);
    EXPECT_EQ(previewRepeatModeForBars(0.0625), 0);
    EXPECT_EQ(previewRepeatModeForBars(3.0), 5);
}

TEST(Audition, aClipReplacedWhilePlayingFadesOutAndIsFreedAfter64Renders)
{
    stoppedEngine();
    setPreviewStreamRunning(true);
    const auto a = constant(48000, 0.5f);
    ASSERT_TRUE(loadPreview(a.data(), 48000, 1, 48000));
    seekPreview(0);
    enginetest::runFrames(1024, 256);
    ASSERT_TRUE(loadPreview(a.data(), 24000, 1, 48000));
    EXPECT_EQ(livePreviewClips(), 2);
    const auto out = enginetest::runFrames(256, 256);
    EXPECT_LT(out[2 * 100], 0.5f);
    EXPECT_EQ(out[2 * 200], 0.0f);
    enginetest::runFrames(64 * 256, 256);
    ASSERT_TRUE(loadPreview(a.data(), 100, 1, 48000)); // sweeps
    EXPECT_EQ(livePreviewClips(), 2);
    setPreviewStreamRunning(false);
    unloadPreview();
    EXPECT_EQ(livePreviewClips(), 0);
}
