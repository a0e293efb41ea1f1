// Arrangement clips: the list, windows and resampling, gain, fades, knots and routing.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using enginetest::constantData;
using enginetest::playFromStart;
using enginetest::runFrames;

namespace {

constexpr std::int16_t kHalf = 16384; // about 0.5

float frameLeft(const std::vector<float>& out, std::size_t frame) { return out[2 * frame]; }
float frameRight(const std::vector<float>& out, std::size_t frame) { return out[2 * frame + 1]; }

} // namespace

TEST(ClipList, invalidClipsAreRefusedAndValuesClamped)
{
    audiodev::startRenderOnly(48000, 1024);
    EXPECT_FALSE(addAudioClip(0, 0, constantData(3, { 1 }), 2, 48000, -1, {}, 1, 0)) << "odd stereo sample count";
    EXPECT_FALSE(addAudioClip(-1, 0, constantData(3, { 1 }), 1, 48000, -1, {}, 1, 0));
    EXPECT_FALSE(addAudioClip(0, 0, constantData(3, { 1 }), 1, 0, -1, {}, 1, 0));
    EXPECT_FALSE(addAudioClip(0, 0, std::make_shared<ClipSampleData>(), 1, 48000, -1, {}, 1, 0));
    EXPECT_EQ(clipListPublications(), 0u);

    ASSERT_TRUE(addAudioClip(2, -2, constantData(10, { 1, 2 }), 2, 44100, -1, {}, 0.0, 3.0));
    const ArrangementClip& c = publishedClipList()->clips.at(0);
    EXPECT_EQ(c.startSeconds, 0.0);
    EXPECT_EQ(c.startFrame, 0u);
    EXPECT_EQ(c.speedRatio, 1.0);
    EXPECT_EQ(c.pan, 1.0);
    EXPECT_EQ(c.sourceFrames, 10u);
}

TEST(ClipList, singleAddsPublishEachTimeABatchOnce)
{
    audiodev::startRenderOnly(48000, 1024);
    for (int i = 0; i < 3; ++i)
        addAudioClip(0, i, constantData(10, { 1 }), 1, 48000, -1, {}, 1, 0);
    EXPECT_EQ(clipListPublications(), 3u);
    beginClipListUpdate();
    for (int i = 0; i < 3; ++i)
        stageArrangementClip(0, i, constantData(10, { 1 }), 1, 48000, -1, {}, 1, 0, i + 1, nullptr);
    commitClipList();
    EXPECT_EQ(clipListPublications(), 4u);
    EXPECT_EQ(publishedClipList()->clips.size(), 3u);

    transportState().streamRunning = true;
    const ClipListSnapshot* before = publishedClipList();
    clearArrangementClips();
    EXPECT_NE(publishedClipList(), before);
    EXPECT_TRUE(publishedClipList()->clips.empty());
    std::lock_guard<std::mutex> lock(controlMutex());
    EXPECT_EQ(retiredCount(), 1u) << "the previous list waits for two blocks";
}

TEST(ClipList, aPublishedListKeepsItsOwnSampleReference)
{
    audiodev::startRenderOnly(48000, 1024);
    auto data = constantData(10, { 5 });
    std::weak_ptr<const ClipSampleData> watch = data;
    addAudioClip(0, 0, data, 1, 48000, -1, {}, 1, 0);
    data.reset();
    EXPECT_FALSE(watch.expired());
    clearArrangementClips();
    EXPECT_TRUE(watch.expired()) << "freed with the last list (no engine running)";
}

TEST(ClipPlayback, aClipAtHalfTheEngineRateHasADoubleWindowAndInterpolates)
{
    playFromStart(44100);
    auto data = std::make_shared<ClipSampleData>();
    data->samples = { 0, 10000, 20000, 30000 };
    ASSERT_TRUE(addAudioClip(0, 0, data, 1, 22050, -1, {}, 1, 0));
    const auto out = runFrames(10, 10);
    const float expected[] = { 0, 5000, 10000, 15000, 20000, 25000, 30000, 30000 };
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(frameLeft(out, i), expected[i] / 32767.0f, 1e-6f) << "frame " << i;
    EXPECT_EQ(frameLeft(out, 8), 0.0f) << "window is 2 x sourceFrames";
}

TEST(ClipPlayback, theSameClipListFollowsAChangeOfEngineRate)
{
    struct Case {
        int rate;
        std::size_t first; // first sounding frame: the start time at the rate
        std::size_t count; // sounding frames: the window at the rate
    };
    const Case cases[] = { { 48000, 48, 100 }, { 44100, 44, 91 }, { 96000, 96, 200 } };
    playFromStart(48000);
    ASSERT_TRUE(addAudioClip(0, 0.001, constantData(100, { kHalf }), 1, 48000, -1, {}, 1, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        playFromStart(c.rate);
        // The song ends with the clip and wraps: the first pass is the first run of sound.
        const auto out = runFrames(400, 400);
        std::size_t first = 0;
        while (first < 400 && frameLeft(out, first) == 0.0f)
            ++first;
        std::size_t count = 0;
        while (first + count < 400 && frameLeft(out, first + count) != 0.0f)
            ++count;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(count, c.count);
    }
}

TEST(ClipPlayback, clipGainTable)
{
    struct Case { float gain; float factor; };
    const Case cases[] = { { 0.5f, 0.5f }, { 2.0f, 2.0f }, { 100.0f, 1.0f }, { -1.0f, 1.0f }, { 0.0f, 0.0f } };
    playFromStart(48000);
    beginClipListUpdate();
    int channel = 0;
    for (const Case& c : cases) {
        ClipSettings s;
        s.gain = c.gain;
        stageArrangementClip(channel++, 0, constantData(100, { 8000 }), 1, 48000, -1, s, 1, 0, 0, nullptr);
    }
    commitClipList();
    runFrames(10, 10);
    float peaks[8] = {};
    takeChannelPeaks(peaks, 8);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(peaks[i], 8000.0f / 32767.0f * cases[i].factor, 1e-5f) << "gain " << cases[i].gain;
}

TEST(ClipPlayback, linearFadesShapeTheClipAndAFadeLongerThanTheClipIsCut)
{
    playFromStart(48000);
    ClipSettings s;
    s.fadeInSeconds = 0.001;  // 48 frames
    s.fadeOutSeconds = 1.0;   // cut to the 96-frame window
    ASSERT_TRUE(addAudioClip(0, 0, constantData(96, { kHalf }), 1, 48000, -1, s, 1, 0));
    const auto out = runFrames(100, 100);
    const float v = kHalf / 32767.0f;
    // Fade-in 0..47 times the fade-out over the whole window.
    for (int f : { 0, 10, 47, 48, 60, 95 }) {
        float g = (f < 48 ? f / 48.0f : 1.0f) * (1.0f - static_cast<float>(f) / 96.0f);
        EXPECT_NEAR(frameLeft(out, f), v * g, 2e-4f) << "frame " << f;
    }
    EXPECT_EQ(frameLeft(out, 96), 0.0f);
}

TEST(ClipPlayback, levelKnotsBlendWithSmoothstep)
{
    const ClipLevelKnots knots = { { 10.0, 0.0f }, { 20.0, 1.0f }, { 30.0, 1.0f } };
    std::size_t cursor = 0;
    EXPECT_EQ(levelKnotGain(knots, 0.0, &cursor), 0.0f);
    EXPECT_NEAR(levelKnotGain(knots, 15.0, &cursor), 0.5f, 1e-6f);
    EXPECT_NEAR(levelKnotGain(knots, 12.5, &cursor), 0.15625f, 1e-6f) << "cursor restarts after a jump back";
    EXPECT_EQ(levelKnotGain(knots, 25.0, &cursor), 1.0f);
    EXPECT_EQ(levelKnotGain(knots, 99.0, &cursor), 1.0f);
    EXPECT_EQ(levelKnotGain({}, 5.0, nullptr), 1.0f);

    playFromStart(48000);
    auto shared = std::make_shared<const ClipLevelKnots>(knots);
    ASSERT_TRUE(addAudioClipWithId(0, 0, constantData(40, { kHalf }), 1, 48000, -1, {}, 1, 0, 7, shared));
    const auto out = runFrames(40, 40);
    EXPECT_EQ(frameLeft(out, 5), 0.0f);
    EXPECT_NEAR(frameLeft(out, 15), 0.5f * kHalf / 32767.0f, 1e-5f);
}

TEST(ClipPlayback, directPathKeepsChannelVolumePanAndMeter)
{
    playFromStart(48000);
    setChannelVolume(3, 0.5f);
    setChannelPan(3, 1.0f);
    ASSERT_TRUE(addAudioClip(3, 0, constantData(100, { kHalf }), 1, 48000, -1, {}, 1, 0));
    const auto out = runFrames(50, 50);
    const float v = kHalf / 32767.0f;
    EXPECT_NEAR(frameLeft(out, 20), 0.0f, 1e-6f);
    EXPECT_NEAR(frameRight(out, 20), v * 0.5f * std::sqrt(2.0f), 1e-5f);
    EXPECT_FALSE(channelActivity().hasInput[3]);
    float left[4] = {};
    float right[4] = {};
    takeChannelSidePeaks(left, right, 4);
    EXPECT_NEAR(right[3], v * 0.5f * std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(left[3], 0.0f, 1e-6f);
}

TEST(ClipPlayback, mutedAndSoloedAwayChannelsAreSkipped)
{
    playFromStart(48000);
    addAudioClip(0, 0, constantData(100, { kHalf }), 1, 48000, -1, {}, 1, 0);
    addAudioClip(1, 0, constantData(100, { kHalf }), 1, 48000, -1, {}, 1, 0);
    setChannelSoloed(1, true);
    runFrames(10, 10);
    float peaks[2] = {};
    takeChannelPeaks(peaks, 2);
    EXPECT_EQ(peaks[0], 0.0f);
    EXPECT_GT(peaks[1], 0.4f);
    setChannelSoloed(1, false);
    setChannelMuted(1, true);
    runFrames(10, 10);
    takeChannelPeaks(peaks, 2);
    EXPECT_GT(peaks[0], 0.4f);
    EXPECT_EQ(peaks[1], 0.0f);
}

TEST(ClipPlayback, aChannelThatNeedsTheGraphTakesTheClipAsInput)
{
    playFromStart(48000);
    setTrackWidth(2, 0.5f);
    setChannelRoute(6, 9, 0);
    ASSERT_TRUE(addAudioClip(2, 0, constantData(100, { kHalf }), 1, 48000, -1, {}, 1, 0));
    const auto out = runFrames(20, 20);
    EXPECT_TRUE(channelActivity().hasInput[2]);
    EXPECT_TRUE(channelActivity().hasInput[6]);
    EXPECT_TRUE(channelActivity().hasInput[9]);
    EXPECT_TRUE(channelActivity().pdcExempt[9]);
    EXPECT_FALSE(channelActivity().hasInput[3]);
    EXPECT_NEAR(frameLeft(out, 10), kHalf / 32767.0f, 1e-5f) << "the channel strip stand-in still sums it";
}

TEST(ClipPlayback, speedRatioChangesKeepTheSourcePositionContinuous)
{
    playFromStart(48000);
    auto data = std::make_shared<ClipSampleData>();
    data->samples.resize(1000);
    for (int i = 0; i < 1000; ++i)
        data->samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 10);
    beginClipListUpdate();
    stageArrangementClip(0, 0, data, 1, 48000, -1, {}, 1.0, 0, 42, nullptr);
    commitClipList();
    runFrames(100, 100); // source frame 100 next
    beginClipListUpdate();
    stageArrangementClip(0, 0, data, 1, 48000, -1, {}, 2.0, 0, 42, nullptr);
    commitClipList();
    const auto out = runFrames(2, 2);
    EXPECT_NEAR(frameLeft(out, 0), 1000.0f / 32767.0f, 1e-6f) << "continues from source frame 100";
    EXPECT_NEAR(frameLeft(out, 1), 1020.0f / 32767.0f, 1e-6f) << "then at double speed";
}

TEST(ClipPlayback, clipByClipSpansGiveTheSameSumsAsFrameByFrame)
{
    playFromStart(48000);
    auto knots = std::make_shared<const ClipLevelKnots>(ClipLevelKnots { { 0.0, 0.2f }, { 300.0, 1.0f } });
    ClipSettings s;
    s.fadeInSeconds = 0.004;
    s.fadeOutSeconds = 0.003;
    s.fadeInKind = 1;
    s.fadeOutKind = 4;
    s.gain = 1.7f;
    addAudioClipWithId(0, 0.0, enginetest::sineData(44100, 500, 0.4, 441, 2), 2, 44100, -1, s, 1.3, -0.4, 1, knots);
    addAudioClipWithId(1, 0.001, enginetest::sineData(48000, 300, 0.5, 480, 1), 1, 48000, -1, {}, 1.0, 0.6, 2, nullptr);
    enginetest::runCallback(0); // windows of the published list

    const ClipListSnapshot& list = *publishedClipList();
    const int selected = rtSelectClips(list, 0, 512, 1u << 30);
    ASSERT_EQ(selected, 2);
    std::vector<float> gains(512);
    for (std::size_t i = 0; i < gains.size(); ++i)
        gains[i] = std::min(1.0f, 0.3f + 0.002f * static_cast<float>(i));
    std::vector<float> spanL(512, 0.0f), spanR(512, 0.0f);
    rtRenderClipsSpan(list, selected, 0, gains.data(), 512, 0, 512, spanL.data(), spanR.data());
    for (std::uint32_t f = 0; f < 512; ++f) {
        float l = 0.0f;
        float r = 0.0f;
        rtRenderClipsFrame(list, selected, f, gains[f], 0, f, 512, l, r);
        ASSERT_EQ(l, spanL[f]) << "frame " << f;
        ASSERT_EQ(r, spanR[f]) << "frame " << f;
    }
    EXPECT_NE(spanL[100], 0.0f);
}
