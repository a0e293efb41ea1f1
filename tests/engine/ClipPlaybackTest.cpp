// Arrangement clips: the list, windows and resampling, gain, fades, knots and routing.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace engine;
using enginetest::constantData;
using enginetest::playFromStart;
using enginetest::runFrames;

namespace {

// Samples are scaled by 32767, so this plays as 16384/32767, about 0.50002. Comparisons therefore
// divide by 32767 and do not use 0.5.
constexpr std::int16_t kHalf = 16384; // about 0.5

// Rendered output is interleaved stereo: frame f has its left sample at 2f and its right one at 2f
// + 1.
float frameLeft(const std::vector<float>& out, std::size_t frame) { return out[2 * frame]; }
float frameRight(const std::vector<float>& out, std::size_t frame) { return out[2 * frame + 1]; }

} // namespace

TEST(ClipList, invalidClipsAreRefusedAndValuesClamped)
{
    audiodev::startRenderOnly(48000, 1024);
    // Three samples cannot be split into stereo frames. The next three calls each break one other
    // rule: a negative channel, a source rate of zero, and no samples.
    EXPECT_FALSE(addAudioClip(0, 0, constantData(3, { 1 }), 2, 48000, -1, {}, 1, 0)) << "odd stereo sample count";
    EXPECT_FALSE(addAudioClip(-1, 0, constantData(3, { 1 }), 1, 48000, -1, {}, 1, 0));
    EXPECT_FALSE(addAudioClip(0, 0, constantData(3, { 1 }), 1, 0, -1, {}, 1, 0));
    EXPECT_FALSE(addAudioClip(0, 0, std::make_shared<ClipSampleData>(), 1, 48000, -1, {}, 1, 0));
    // A refused clip must leave the published list alone.
    EXPECT_EQ(clipListPublications(), 0u);

    // The values out of range are corrected and the clip is kept: start -2 becomes 0, speed 0
    // becomes 1 and pan 3 becomes 1. Ten frames of two values count as 10 source frames, not 20.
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
    // Staged clips become visible together at the commit, as one publication. They replace the
    // list, so three clips remain afterwards and not six.
    beginClipListUpdate();
    for (int i = 0; i < 3; ++i)
        stageArrangementClip(0, i, constantData(10, { 1 }), 1, 48000, -1, {}, 1, 0, i + 1, nullptr);
    commitClipList();
    EXPECT_EQ(clipListPublications(), 4u);
    EXPECT_EQ(publishedClipList()->clips.size(), 3u);

    // Marks the engine as running, so that the replaced list is set aside and not freed at once.
    transportState().streamRunning = true;
    // Used for comparing addresses; the old list is not read through this pointer after the clear.
    const ClipListSnapshot* before = publishedClipList();
    clearArrangementClips();
    EXPECT_NE(publishedClipList(), before);
    EXPECT_TRUE(publishedClipList()->clips.empty());
    // The count of retired lists is read while holding the control mutex, which stays locked until
    // the test ends.
    std::lock_guard<std::mutex> lock(controlMutex());
    EXPECT_EQ(retiredCount(), 1u) << "the previous list waits for two blocks";
}

TEST(ClipList, aPublishedListKeepsItsOwnSampleReference)
{
    audiodev::startRenderOnly(48000, 1024);
    auto data = constantData(10, { 5 });
    // Observes the samples without keeping them alive.
    std::weak_ptr<const ClipSampleData> watch = data;
    addAudioClip(0, 0, data, 1, 48000, -1, {}, 1, 0);
    // Gives up the test's own reference, so what still holds the samples is the published list.
    data.reset();
    EXPECT_FALSE(watch.expired());
    clearArrangementClips();
    EXPECT_TRUE(watch.expired()) << "freed with the last list (no engine running)";
}

TEST(ClipPlayback, aClipAtHalfTheEngineRateHasADoubleWindowAndInterpolates)
{
    playFromStart(44100);
    auto data = std::make_shared<ClipSampleData>();
    // Each output frame advances half a source frame, so four samples fill eight frames. Frame 1
    // reads position 0.5, halfway between 0 and 10000; frame 7 reads 3.5, has no next sample and
    // repeats 30000.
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
    // The start of 0.001 s is 44.1 frames at 44100 Hz, cut to 44. The 100 source frames last 100 x
    // 44100/48000 = 91.875 frames, cut to 91. At 96000 Hz both numbers double.
    const Case cases[] = { { 48000, 48, 100 }, { 44100, 44, 91 }, { 96000, 96, 200 } };
    playFromStart(48000);
    ASSERT_TRUE(addAudioClip(0, 0.001, constantData(100, { kHalf }), 1, 48000, -1, {}, 1, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        // The clip is not added again: the existing list must follow the new rate.
        playFromStart(c.rate);
        // The song ends with the clip and wraps: the first pass is the first run of sound.
        const auto out = runFrames(400, 400);
        // Counts leading silence, then the unbroken run of sound. The constant samples never cross
        // zero, so a comparison with exactly 0 is enough, and the limit of 400 keeps both loops
        // inside the output.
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
    // Gains of 100 and -1 lie outside the accepted range and count as 1. Zero is a valid gain and
    // silences the clip.
    const Case cases[] = { { 0.5f, 0.5f }, { 2.0f, 2.0f }, { 100.0f, 1.0f }, { -1.0f, 1.0f }, { 0.0f, 0.0f } };
    playFromStart(48000);
    beginClipListUpdate();
    int channel = 0;
    for (const Case& c : cases) {
        ClipSettings s;
        s.gain = c.gain;
        // Gives the clips a channel each, so one render yields a separate peak for every gain.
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
    // 0.001 x 48000 = 48 frames. The fade-out would be 48000 frames long, far more than the 96 of
    // the clip.
    s.fadeInSeconds = 0.001;  // 48 frames
    s.fadeOutSeconds = 1.0;   // cut to the 96-frame window
    ASSERT_TRUE(addAudioClip(0, 0, constantData(96, { kHalf }), 1, 48000, -1, s, 1, 0));
    const auto out = runFrames(100, 100);
    const float v = kHalf / 32767.0f;
    // Fade-in 0..47 times the fade-out over the whole window.
    for (int f : { 0, 10, 47, 48, 60, 95 }) {
        // Both fades multiply where they overlap. Frame 10 has 10/48 x (1 - 10/96), about 0.187;
        // at frame 60 the fade-in is over and 0.375 of the fade-out is left.
        float g = (f < 48 ? f / 48.0f : 1.0f) * (1.0f - static_cast<float>(f) / 96.0f);
        EXPECT_NEAR(frameLeft(out, f), v * g, 2e-4f) << "frame " << f;
    }
    EXPECT_EQ(frameLeft(out, 96), 0.0f);
}

TEST(ClipPlayback, levelKnotsBlendWithSmoothstep)
{
    // A knot is a position in frames and a level. Before the first knot its level holds, and after
    // the last one its level holds as well.
    const ClipLevelKnots knots = { { 10.0, 0.0f }, { 20.0, 1.0f }, { 30.0, 1.0f } };
    // Carried from call to call, so the search for the right pair of knots can go on from the last
    // one.
    std::size_t cursor = 0;
    EXPECT_EQ(levelKnotGain(knots, 0.0, &cursor), 0.0f);
    EXPECT_NEAR(levelKnotGain(knots, 15.0, &cursor), 0.5f, 1e-6f);
    // A quarter of the way from 10 to 20, smoothstep gives 3 x 0.0625 - 2 x 0.015625 = 0.15625,
    // where a straight line would give 0.25.
    EXPECT_NEAR(levelKnotGain(knots, 12.5, &cursor), 0.15625f, 1e-6f) << "cursor restarts after a jump back";
    EXPECT_EQ(levelKnotGain(knots, 25.0, &cursor), 1.0f);
    EXPECT_EQ(levelKnotGain(knots, 99.0, &cursor), 1.0f);
    // Without knots the level is 1, and the cursor may then be null.
    EXPECT_EQ(levelKnotGain({}, 5.0, nullptr), 1.0f);

    playFromStart(48000);
    auto shared = std::make_shared<const ClipLevelKnots>(knots);
    ASSERT_TRUE(addAudioClipWithId(0, 0, constantData(40, { kHalf }), 1, 48000, -1, {}, 1, 0, 7, shared));
    const auto out = runFrames(40, 40);
    // The clip starts at 0 and plays at its own rate, so output frames equal knot positions: frame
    // 5 lies before the first knot and frame 15 halfway up the ramp.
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
    // Panned fully right, the right side gains a factor of sqrt(2) and the left side falls to 0.
    // With the volume of 0.5 that makes 0.707 of the sample value.
    EXPECT_NEAR(frameRight(out, 20), v * 0.5f * std::sqrt(2.0f), 1e-5f);
    // The clip went straight to the output: a channel on the direct path gets no input in the
    // graph.
    EXPECT_FALSE(channelActivity().hasInput[3]);
    float left[4] = {};
    float right[4] = {};
    takeChannelSidePeaks(left, right, 4);
    // The meter shows the level after volume and pan, equal to what was heard.
    EXPECT_NEAR(right[3], v * 0.5f * std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(left[3], 0.0f, 1e-6f);
}

TEST(ClipPlayback, mutedAndSoloedAwayChannelsAreSkipped)
{
    playFromStart(48000);
    addAudioClip(0, 0, constantData(100, { kHalf }), 1, 48000, -1, {}, 1, 0);
    addAudioClip(1, 0, constantData(100, { kHalf }), 1, 48000, -1, {}, 1, 0);
    // A solo on channel 1 silences channel 0 without muting it.
    setChannelSoloed(1, true);
    runFrames(10, 10);
    float peaks[2] = {};
    takeChannelPeaks(peaks, 2);
    EXPECT_EQ(peaks[0], 0.0f);
    EXPECT_GT(peaks[1], 0.4f);
    setChannelSoloed(1, false);
    setChannelMuted(1, true);
    runFrames(10, 10);
    // Taking the peaks also clears them; otherwise channel 1 would still show its level from the
    // first run.
    takeChannelPeaks(peaks, 2);
    EXPECT_GT(peaks[0], 0.4f);
    EXPECT_EQ(peaks[1], 0.0f);
}

TEST(ClipPlayback, aChannelThatNeedsTheGraphTakesTheClipAsInput)
{
    playFromStart(48000);
    // A width other than the default is what sends this channel through the graph.
    setTrackWidth(2, 0.5f);
    setChannelRoute(6, 9, 0);
    ASSERT_TRUE(addAudioClip(2, 0, constantData(100, { kHalf }), 1, 48000, -1, {}, 1, 0));
    const auto out = runFrames(20, 20);
    EXPECT_TRUE(channelActivity().hasInput[2]);
    // Channels 6 and 9 hold no clip. The route from one to the other is enough to mark both as
    // having input, while channel 3, without route or clip, stays unmarked.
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
    // Each sample is ten times its index, so an output value tells which source frame was read.
    for (int i = 0; i < 1000; ++i)
        data->samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i * 10);
    beginClipListUpdate();
    stageArrangementClip(0, 0, data, 1, 48000, -1, {}, 1.0, 0, 42, nullptr);
    commitClipList();
    runFrames(100, 100); // source frame 100 next
    beginClipListUpdate();
    // Staged under the same id 42 as before, with double speed. Computed from the clip start,
    // output frame 100 would now read source frame 200; the position must go on from 100 instead.
    stageArrangementClip(0, 0, data, 1, 48000, -1, {}, 2.0, 0, 42, nullptr);
    commitClipList();
    const auto out = runFrames(2, 2);
    EXPECT_NEAR(frameLeft(out, 0), 1000.0f / 32767.0f, 1e-6f) << "continues from source frame 100";
    // 1020 is source frame 102, two frames after the last one.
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
    // Starts at 0.001 s, frame 48, so this clip begins inside the span and the other at its first
    // frame.
    addAudioClipWithId(1, 0.001, enginetest::sineData(48000, 300, 0.5, 480, 1), 1, 48000, -1, {}, 1.0, 0.6, 2, nullptr);
    enginetest::runCallback(0); // windows of the published list

    const ClipListSnapshot& list = *publishedClipList();
    const int selected = rtSelectClips(list, 0, 512, 1u << 30);
    ASSERT_EQ(selected, 2);
    std::vector<float> gains(512);
    // The transport gain rises from 0.3 and reaches 1 at frame 350. Neighbouring frames up to
    // there differ, so a gain taken from the wrong frame would show.
    for (std::size_t i = 0; i < gains.size(); ++i)
        gains[i] = std::min(1.0f, 0.3f + 0.002f * static_cast<float>(i));
    std::vector<float> spanL(512, 0.0f), spanR(512, 0.0f);
    rtRenderClipsSpan(list, selected, 0, gains.data(), 512, 0, 512, spanL.data(), spanR.data());
    for (std::uint32_t f = 0; f < 512; ++f) {
        float l = 0.0f;
        float r = 0.0f;
        rtRenderClipsFrame(list, selected, f, gains[f], 0, f, 512, l, r);
        // Compared for equality, not closeness: both ways must do the same float operations in the
        // same order.
        ASSERT_EQ(l, spanL[f]) << "frame " << f;
        ASSERT_EQ(r, spanR[f]) << "frame " << f;
    }
    // Rules out that two silent renders agreed.
    EXPECT_NE(spanL[100], 0.0f);
}

namespace {

/** Sums, peaks and channel inputs of one span render. */
struct SpanResult {
    std::vector<float> left;
    std::vector<float> right;
    // Per channel the 2048 left values and then the 2048 right ones, for channels 0 to 15.
    std::vector<float> inputs;
    // Three values per channel: the overall peak, the left one and the right one.
    std::vector<float> peaks;
};

// A render leaves channel inputs and peaks in buffers owned by the engine. They must be cleared
// before each of the two renders, or the second would start from the results of the first.
void clearSpanTargets()
{
    BlockPeaks& p = blockPeaks();
    p = BlockPeaks {};
    for (int ch = 0; ch < 16; ++ch) {
        std::fill_n(channelInputLeft(ch), 2048, 0.0f);
        std::fill_n(channelInputRight(ch), 2048, 0.0f);
    }
}

// Copies the engine's buffers, so the result survives the next clearSpanTargets. The sums come in
// by value, which leaves the caller's vectors usable for the second render.
SpanResult takeSpanTargets(std::vector<float> left, std::vector<float> right)
{
    SpanResult r { std::move(left), std::move(right), {}, {} };
    for (int ch = 0; ch < 16; ++ch) {
        // The full 2048 values are taken, not just the frames of the span, so a write outside the
        // span shows as a difference.
        r.inputs.insert(r.inputs.end(), channelInputLeft(ch), channelInputLeft(ch) + 2048);
        r.inputs.insert(r.inputs.end(), channelInputRight(ch), channelInputRight(ch) + 2048);
        r.peaks.push_back(blockPeaks().peak[ch]);
        r.peaks.push_back(blockPeaks().peakLeft[ch]);
        r.peaks.push_back(blockPeaks().peakRight[ch]);
    }
    return r;
}

// Stricter than comparing floats: 0.0 and -0.0 differ here. The sizes are compared first so that
// memcmp does not read past the shorter vector.
bool sameBitsAll(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

/** A partly read file: only the first `ready` frames of the data hold audio. */
std::shared_ptr<const ClipSampleData> partlyRead(int frames, int channels, std::uint64_t ready)
{
    auto d = std::make_shared<ClipSampleData>();
    d->samples.resize(static_cast<std::size_t>(frames) * channels);
    // Fills the data beyond the ready frames too, so a read past that limit would bring in audible
    // values. The results run from -30000 to 29999 and fit 16 bits; sample 1 is 7919 - 30000 =
    // -22081.
    for (std::size_t i = 0; i < d->samples.size(); ++i)
        d->samples[i] = static_cast<std::int16_t>((i * 7919) % 60000 - 30000);
    d->reading = std::make_shared<ClipReadState>();
    d->reading->readyFrames = ready;
    return d;
}

} // namespace

// Clips without level knots take whole runs of frames at a time; each frame's sum,
// channel input and peak must come out exactly as the frame rule gives it.
TEST(ClipPlayback, blockPathMatchesTheFrameRuleToTheBit)
{
    // At 48000 Hz the fade-in takes 144 frames and the fade-out 240. Different curve kinds, a bend
    // and a gain put the whole clip gain to the test.
    ClipSettings fades;
    fades.fadeInSeconds = 0.003;
    fades.fadeOutSeconds = 0.005;
    fades.fadeInKind = 1;
    fades.fadeOutKind = 3;
    fades.fadeInBend = 0.3f;
    fades.gain = 1.7f;
    // The name goes into the failure trace; the function adds the clips of the case when its turn
    // comes.
    struct Case {
        const char* name;
        std::function<void()> add;
    };
    const Case cases[] = {
        { "mono at the engine rate, fades, gain, clip and channel pan",
          [&] { addAudioClipWithId(1, 0.0, enginetest::sineData(48000, 300, 0.6, 900, 1), 1, 48000, -1, fades, 1.0, -0.4, 1, nullptr); } },
        { "stereo starting and ending inside the span",
          [&] { addAudioClipWithId(1, 0.0013, enginetest::sineData(48000, 500, 0.7, 333, 2), 2, 48000, -1, fades, 1.0, 0.2, 2, nullptr); } },
        { "resampled stereo",
          [&] { addAudioClipWithId(1, 0.0, enginetest::sineData(44100, 441, 0.5, 1200, 2), 2, 44100, -1, fades, 1.0, 0.0, 3, nullptr); } },
        { "mono at speed 1.3",
          [&] { addAudioClipWithId(1, 0.0, enginetest::sineData(48000, 200, 0.5, 1500, 1), 1, 48000, -1, {}, 1.3, 0.5, 4, nullptr); } },
        { "a file read up to frame 250, mono and resampled stereo",
          [&] {
              // At the engine rate the read limit falls on output frame 250. For the 44100 Hz clip
              // below it falls near 250 x 48000/44100 = 272, so both lie inside the first span of
              // 512.
              addAudioClipWithId(1, 0.0, partlyRead(900, 1, 250), 1, 48000, -1, {}, 1.0, 0.0, 5, nullptr);
              addAudioClipWithId(1, 0.0, partlyRead(900, 2, 250), 2, 44100, -1, {}, 1.0, 0.0, 6, nullptr);
          } },
        { "three channels, only the first two play",
          [&] { addAudioClipWithId(1, 0.0, enginetest::sineData(48000, 250, 0.5, 1100, 3), 3, 48000, -1, fades, 1.0, 0.0, 7, nullptr); } },
        { "a channel that takes the clip as input, beside a direct one",
          [&] {
              // The loop below gives channel 2 a width that needs the graph, while channel 1 stays
              // on the direct path, so one span fills both kinds of target.
              addAudioClipWithId(2, 0.0, enginetest::sineData(48000, 300, 0.5, 1000, 2), 2, 48000, -1, fades, 1.0, 0.3, 8, nullptr);
              addAudioClipWithId(1, 0.0005, enginetest::sineData(48000, 330, 0.5, 1000, 1), 1, 48000, -1, {}, 1.0, 0.0, 9, nullptr);
          } },
    };
    // A stretch of song frames to render, with the number of frames of the block that come before
    // it.
    struct Span {
        std::uint64_t first;
        std::uint32_t frames;
        std::uint32_t done;
    };
    // The first span is a full block. The second has an odd length and starts 100 frames into the
    // block; with 509 + 3 = 512 the third ends exactly at the block end.
    const Span spans[] = { { 0, 512, 0 }, { 700, 301, 100 }, { 1021, 3, 509 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playFromStart(48000);
        // Removes the clips of the previous case, since adding a clip extends the list.
        clearArrangementClips();
        setChannelVolume(1, 0.7f);
        setChannelPan(1, -0.3f);
        setTrackWidth(2, 0.5f); // channel 2 renders through the graph
        c.add();
        enginetest::runCallback(0); // windows and channel activity of the published list
        const ClipListSnapshot& list = *publishedClipList();
        for (const Span& span : spans) {
            SCOPED_TRACE(span.first);
            // Clip windows belong to a range of frames, so they are computed anew before the clips
            // of this span are selected.
            rtComputeClipWindows(list, span.first, span.frames);
            const int selected = rtSelectClips(list, span.first, span.frames, 1u << 30);
            if (selected == 0)
                continue; // the clips ended before this span
            std::vector<float> gains(span.frames);
            // Reaches 1 after 234 frames, so the longer spans have both a rising and a constant
            // part.
            for (std::size_t i = 0; i < gains.size(); ++i)
                gains[i] = std::min(1.0f, 0.3f + 0.003f * static_cast<float>(i));
            clearSpanTargets();
            std::vector<float> l(span.frames, 0.0f), r(span.frames, 0.0f);
            rtRenderClipsSpan(list, selected, span.first, gains.data(), span.frames, span.done, 512, l.data(), r.data());
            const SpanResult block = takeSpanTargets(l, r);
            clearSpanTargets();
            for (std::uint32_t f = 0; f < span.frames; ++f) {
                // The two vectors still hold the sums of the span render and must be zeroed before
                // the frame rule adds to them.
                l[f] = r[f] = 0.0f;
                // The same gain, block offset and block length as in the span call, one frame at a
                // time; this result is the reference.
                rtRenderClipsFrame(list, selected, span.first + f, gains[f], span.done, f, 512, l[f], r[f]);
            }
            const SpanResult frames = takeSpanTargets(l, r);
            EXPECT_TRUE(sameBitsAll(block.left, frames.left));
            EXPECT_TRUE(sameBitsAll(block.right, frames.right));
            // The inputs are compared as well as the sums, because clips on channel 2 leave their
            // samples there.
            EXPECT_TRUE(sameBitsAll(block.inputs, frames.inputs));
            EXPECT_TRUE(sameBitsAll(block.peaks, frames.peaks));
            if (span.first == 0) // something sounds, so the comparison has something to compare
                EXPECT_TRUE(std::any_of(block.left.begin(), block.left.end(), [](float v) { return v != 0.0f; })
                            || std::any_of(block.inputs.begin(), block.inputs.end(), [](float v) { return v != 0.0f; }));
        }
    }
}
