// Offline render: exact lengths, content, the pdc log, block sizes, cancel and restore.
#include "EngineTestSupport.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

using namespace engine;

namespace {

// Runs offline renders from start to finish: beginOfflineRender fixes the range, tail and block
// size, renderOffline is pulled until it returns 0, and finishOfflineRender puts the transport
// back. A render that has ended or been cancelled stays active until that finish call. The tests
// point XDG_STATE_HOME at the sandbox first so that logs land there. The block-size variable is
// process-wide and outlives a test, so tests that depend on it set or unset it before they begin a
// render.
void useSandboxLogs() { ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1); }

// Returns interleaved stereo, so the size is twice the frame count. Stops at 0, the end, and also
// at -1, which means no render is active.
std::vector<float> renderAll(int pull)
{
    std::vector<float> out;
    std::vector<float> chunk(static_cast<std::size_t>(pull) * 2);
    for (;;) {
        const int n = renderOffline(chunk.data(), pull);
        if (n < 1)
            break;
        // The last pull may be short; the rest of the chunk still holds old samples and must stay
        // out.
        out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * n);
    }
    return out;
}

// Highest absolute sample of one side, 0 for left and 1 for right, over frames from up to but not
// including to.
float peakOf(const std::vector<float>& out, std::size_t from, std::size_t to, int side)
{
    float p = 0;
    for (std::size_t f = from; f < to; ++f)
        p = std::max(p, std::fabs(out[2 * f + static_cast<std::size_t>(side)]));
    return p;
}

} // namespace

TEST(OfflineRender, twoClipArrangementRendersExactly240000FramesWithPeaksFadesAndTheLogLine)
{
    useSandboxLogs();
    ::setenv("MORVELLAN_OFFLINE_BLOCK", "1024", 1);
    EXPECT_EQ(audiodev::startRenderOnly(48000, 1024), "Audio Engine Started - no device (render only) @ 48000 Hz, 1024 smp");
    setMasterVolume(1.0f);
    // A 22,050 Hz mono sine of 441 Hz at half scale for the first second.
    ASSERT_TRUE(addAudioClip(0, 0.0, enginetest::sineData(22050, 441.0, 0.5, 22050, 1), 1, 22050, -1, {}, 1, 0));
    // A 48 kHz stereo clip from 1 s to 3 s (left +0.25, right -0.125) with 1 s linear fades.
    ClipSettings fades;
    fades.fadeInSeconds = 1.0;
    fades.fadeOutSeconds = 1.0;
    ASSERT_TRUE(addAudioClip(1, 1.0, enginetest::constantData(96000, { 8192, -4096 }), 2, 48000, -1, fades, 1, 0));

    auto start = std::chrono::steady_clock::now();
    // 3 s of body are 144,000 frames and 2 s of tail 96,000, together 240,000.
    ASSERT_TRUE(beginOfflineRender(0.0, 3.0, 2.0, false));
    EXPECT_TRUE(isOfflineRendering());
    const auto out = renderAll(10000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(out.size(), 240000u * 2);
    EXPECT_DOUBLE_EQ(offlineRenderProgress(), 1.0);
    EXPECT_EQ(offlineLateBlocks(), 0u);
    EXPECT_LT(seconds, 30.0) << "no per-block sequencer wait without a sequencer";
    finishOfflineRender();
    EXPECT_FALSE(isOfflineRendering());

    // 16-bit samples are scaled by 32767, so 8192 gives slightly more than 0.25; the tight
    // tolerances below depend on it.
    const float l = 8192.0f / 32767.0f;
    const float r = 4096.0f / 32767.0f;
    // The looser tolerance allows for the conversion from 22.05 to 48 kHz. A mono clip reaches
    // both sides at its full level.
    EXPECT_NEAR(peakOf(out, 0, 48000, 0), 0.5f, 2e-3f);
    EXPECT_NEAR(peakOf(out, 0, 48000, 1), 0.5f, 2e-3f);
    EXPECT_NEAR(peakOf(out, 48000, 144000, 0), l, 1e-5f);
    EXPECT_NEAR(peakOf(out, 48000, 144000, 1), r, 1e-5f);
    EXPECT_EQ(peakOf(out, 144000, 240000, 0), 0.0f) << "the tail is silent";
    // Fade-in, top and fade-out of the stereo clip.
    EXPECT_NEAR(out[2 * 48000], 0.0f, 1e-6f);
    // Frame 72,000 is 0.5 s into the 1 s fade-in, hence half level.
    EXPECT_NEAR(out[2 * 72000], l * 0.5f, 1e-5f);
    EXPECT_NEAR(out[2 * 96000], l, 1e-5f);
    // The + 1 picks the right side, whose samples are negative; half of the fade-out is left here.
    EXPECT_NEAR(out[2 * 120000 + 1], -r * 0.5f, 1e-5f);
    // The last frame of the clip still has 1/48,000 of the fade to go, so silence begins one frame
    // later.
    EXPECT_NEAR(out[2 * 143999], l / 48000.0f, 1e-6f);

    const std::string log = enginetest::readProgramLog("pdc_log.txt");
    EXPECT_NE(log.find("export preroll=0 (pdc=0 master=0) body=144000 tail=96000 block=1024 rate=48000\n"),
              std::string::npos) << log;
    EXPECT_NE(log.find("export done rendered=240000 masterStages=0\n"), std::string::npos) << log;
}

TEST(OfflineRender, finishRestoresPositionModeAndPlayback)
{
    useSandboxLogs();
    audiodev::startRenderOnly(48000, 1024);
    // 4 s is frame 192,000, which has to come back after the render has moved the transport to
    // frame 48,000.
    seekSeconds(4.0);
    ASSERT_TRUE(beginOfflineRender(1.0, 1.5, 0.0, false));
    EXPECT_EQ(transportState().songFrame, 48000u);
    EXPECT_TRUE(isPlaying());
    EXPECT_EQ(renderAll(4096).size(), 24000u * 2);
    finishOfflineRender();
    EXPECT_FALSE(isPlaying());
    EXPECT_EQ(transportState().songFrame, 192000u);
    EXPECT_EQ(offlineRenderProgress(), 0.0);
    // -1 means that no render is active. During a render, a null buffer gives 0 instead.
    EXPECT_EQ(renderOffline(nullptr, 1), -1);
}

TEST(OfflineRender, refusesEmptyReversedOrOverlappingRenders)
{
    useSandboxLogs();
    audiodev::startRenderOnly(48000, 1024);
    EXPECT_FALSE(beginOfflineRender(2.0, 2.0, 0.0, false));
    EXPECT_FALSE(beginOfflineRender(3.0, 2.0, 0.0, false));
    // One microsecond is 0.048 of a frame and rounds to nothing.
    EXPECT_FALSE(beginOfflineRender(0.0, 0.000001, 0.0, false)) << "shorter than half a frame";
    finishOfflineRender(); // nothing to finish
    ASSERT_TRUE(beginOfflineRender(0.0, 1.0, 0.0, false));
    // The second begin is refused while the first is still open, even though nothing has been
    // pulled yet.
    EXPECT_FALSE(beginOfflineRender(0.0, 1.0, 0.0, false));
    float buf[8];
    EXPECT_EQ(renderOffline(nullptr, 4), 0);
    EXPECT_EQ(renderOffline(buf, 0), 0);
    finishOfflineRender();
}

TEST(OfflineRender, pullsNeverCrossTheCallersRequestOrTheBodyEnd)
{
    useSandboxLogs();
    ::setenv("MORVELLAN_OFFLINE_BLOCK", "512", 1);
    audiodev::startRenderOnly(48000, 1024);
    ASSERT_TRUE(beginOfflineRender(0.0, 0.01, 0.01, false)); // 480 + 480
    float buf[2 * 1000];
    EXPECT_EQ(renderOffline(buf, 100), 100);
    // The block option is 512, but the engine ran just the 100 frames asked for. A full block
    // would leave the clock at 512 and lose 412 frames for the caller.
    EXPECT_EQ(transportState().engineClock % 100, 0u);
    // The rest of 960. This one pull runs over the body end at 480, where the transport has to
    // stop exactly.
    EXPECT_EQ(renderOffline(buf, 1000), 860);
    EXPECT_EQ(renderOffline(buf, 1000), 0);
    EXPECT_FALSE(isPlaying()) << "the tail runs with the transport stopped";
    finishOfflineRender();
}

TEST(OfflineRender, cancelReturnsAtTheNextBlockAndKeepsProgressBelowOne)
{
    useSandboxLogs();
    audiodev::startRenderOnly(48000, 1024);
    ASSERT_TRUE(beginOfflineRender(0.0, 10.0, 1.0, false));
    std::vector<float> buf(2 * 4800);
    EXPECT_EQ(renderOffline(buf.data(), 4800), 4800);
    cancelOfflineRender();
    EXPECT_TRUE(isOfflineRenderCancelled());
    EXPECT_EQ(renderOffline(buf.data(), 4800), 0);
    // A cancelled render and a finished one both return 0; the progress is what tells them apart.
    EXPECT_LT(offlineRenderProgress(), 1.0);
    finishOfflineRender();
    EXPECT_FALSE(isOfflineRendering());
}

TEST(OfflineRender, blockOptionBelow64Gives64)
{
    useSandboxLogs();
    ::setenv("MORVELLAN_OFFLINE_BLOCK", "16", 1);
    audiodev::startRenderOnly(48000, 1024);
    ASSERT_TRUE(beginOfflineRender(0, 1, 0, false));
    EXPECT_EQ(offlineRenderBlockFrames(), 64u);
    finishOfflineRender();
}

TEST(OfflineRender, blockOptionAbove2048Gives2048)
{
    useSandboxLogs();
    ::setenv("MORVELLAN_OFFLINE_BLOCK", "100000", 1);
    audiodev::startRenderOnly(48000, 1024);
    ASSERT_TRUE(beginOfflineRender(0, 1, 0, false));
    EXPECT_EQ(offlineRenderBlockFrames(), 2048u);
    finishOfflineRender();
}

TEST(OfflineRender, withoutBlockOptionTheLatestDeviceBlockIsUsed)
{
    useSandboxLogs();
    ::unsetenv("MORVELLAN_OFFLINE_BLOCK");
    audiodev::startRenderOnly(48000, 1024);
    enginetest::runCallback(300);
    ASSERT_TRUE(beginOfflineRender(0, 1, 0, false));
    EXPECT_EQ(offlineRenderBlockFrames(), 300u);
    finishOfflineRender();
    // The block size is taken when a render begins, so this larger device block counts for the
    // next one, cut to the upper limit.
    enginetest::runCallback(5000);
    ASSERT_TRUE(beginOfflineRender(0, 1, 0, false));
    EXPECT_EQ(offlineRenderBlockFrames(), 2048u);
    finishOfflineRender();
}

TEST(OfflineRender, aRenderRightAfterAnotherKeepsTheDeviceBlockNotTheShortFinalOne)
{
    useSandboxLogs();
    ::unsetenv("MORVELLAN_OFFLINE_BLOCK");
    audiodev::startRenderOnly(48000, 1024);
    enginetest::runCallback(512);
    // 1 s is 93 blocks of 512 and a final one of 384.
    for (int render = 0; render < 3; ++render) {
        SCOPED_TRACE(render);
        ASSERT_TRUE(beginOfflineRender(0, 1, 0, false));
        // If the render's own final block were remembered as the device block, the second round
        // would start with 384.
        EXPECT_EQ(offlineRenderBlockFrames(), 512u);
        EXPECT_EQ(renderAll(4096).size(), 2u * 48000u);
        finishOfflineRender();
    }
    enginetest::runCallback(256);
    ASSERT_TRUE(beginOfflineRender(0, 1, 0, false));
    EXPECT_EQ(offlineRenderBlockFrames(), 256u) << "a device block after a render is taken again";
    finishOfflineRender();
}

TEST(OfflineRender, patternModeHasNoRenderEndTime)
{
    useSandboxLogs();
    audiodev::startRenderOnly(48000, 1024);
    setTempo(120);
    // One beat at 120 BPM is 0.5 s, so the 1 s body is twice as long as the pattern and must still
    // be rendered in full.
    changePatternLengthBeats(1);
    ASSERT_TRUE(beginOfflineRender(0, 1.0, 0.5, true));
    std::vector<float> buf(2 * 80000);
    // 48,000 frames of body plus 24,000 of tail; the pull asks for more and gets what is left.
    EXPECT_EQ(renderOffline(buf.data(), 80000), 72000);
    EXPECT_EQ(transportState().renderEndSeconds, -1.0);
    finishOfflineRender();
    EXPECT_FALSE(transportState().patternMode);
}

TEST(OfflineRender, aSequencerThatNeverStartedDoesNotStallTheRender)
{
    useSandboxLogs();
    const auto start = std::chrono::steady_clock::now();
    // The target is close to the largest 64-bit value, which no sequencer gets to, so a real wait
    // would run into the time limit below.
    EXPECT_TRUE(waitForSequencer(~std::uint64_t(0) - 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(OfflineRender, capturedStemsAreTheChannelSignalOfTheRange)
{
    useSandboxLogs();
    audiodev::startRenderOnly(48000, 1024);
    setMasterVolume(1.0f);
    setChannelVolume(3, 0.5f);
    addAudioClip(3, 0.0, enginetest::constantData(480, { 8192 }), 1, 48000, -1, {}, 1, 0);
    // A repeated channel and one out of range: the repeat must not store the stem twice, and 200
    // yields no frames.
    const std::int32_t channels[] = { 3, 3, 200 };
    setOfflineCaptureChannels(channels, 3);
    ASSERT_TRUE(beginOfflineRender(0.0, 0.01, 0.01, false));
    std::vector<float> out(2 * 960);
    ASSERT_EQ(renderOffline(out.data(), 960), 960);
    std::vector<float> stem(2 * 2000);
    EXPECT_EQ(takeCapturedFrames(3, stem.data(), 2000), 960);
    // Taking frames uses them up, so the second request finds none.
    EXPECT_EQ(takeCapturedFrames(3, stem.data(), 2000), 0);
    EXPECT_EQ(takeCapturedFrames(200, stem.data(), 2000), 0);
    finishOfflineRender();
    // The capture list would otherwise stay in force for later renders.
    setOfflineCaptureChannels(nullptr, 0);
    EXPECT_NEAR(stem[2 * 300], 0.25f, 1e-4f) << "before the fader (after the 5 ms start fade)";
    EXPECT_NEAR(out[2 * 300], 0.125f, 1e-4f) << "the mix has the fader";
    // The start fade is 240 frames, 5 ms at 48 kHz, and its first frame already has 1/240 of the
    // level, so frame 120 has 121/240. Frame 300 above lies past the fade.
    EXPECT_NEAR(stem[2 * 120], 0.25f * 121.0f / 240.0f, 1e-4f) << "halfway through the start fade";
}
