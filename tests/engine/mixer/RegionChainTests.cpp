// Effect-region chains played by the engine: an instrument's region effects run
// after it, switched in and out by the sequencer's level rows, off outside
// their regions, in an offline render.
#include "../EngineTestSupport.h"
#include "FakeBackend.h"

#include "engine/offline/OfflineRender.h"
#include "engine/sequencer/SeqChannelTables.h"
#include "engine/sequencer/SeqSnapshots.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/tuning/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace engine;

namespace {

constexpr std::int32_t kInstrument = 1;
constexpr std::int32_t kEffect = 5;  // halves its input
constexpr std::int32_t kOther = 6;   // an insert on channel 1, not in a chain
constexpr int kRate = 48000;

/** The left output of the body of a render from start to end seconds. */
std::vector<float> render(double start, double end)
{
    EXPECT_TRUE(beginOfflineRender(start, end, 0.0, false));
    const std::uint64_t skip = offlinePrerollFrames();
    std::vector<float> left;
    std::vector<float> buffer(2 * 512);
    std::uint64_t done = 0;
    for (;;) {
        const int n = renderOffline(buffer.data(), 512);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i, ++done)
            if (done >= skip)
                left.push_back(buffer[std::size_t(2 * i)]);
    }
    finishOfflineRender();
    return left;
}

/** Largest magnitude between two times of a render that began at `origin`. */
float peak(const std::vector<float>& out, double origin, double from, double to)
{
    float p = 0.0f;
    const auto a = std::size_t(std::llround((from - origin) * kRate));
    const auto b = std::min(out.size(), std::size_t(std::llround((to - origin) * kRate)));
    for (std::size_t i = a; i < b; ++i)
        p = std::max(p, std::fabs(out[i]));
    return p;
}

struct RegionChainFixture : ::testing::Test {
    void SetUp() override
    {
        fakebe::install();
        fakebe::makeInstrument(kInstrument, 200.0, 0.4f);
        fakebe::makeEffect(kEffect, 0.5f);
        audiodev::startRenderOnly(kRate, 512);
        setMasterVolume(1.0f);
        setChannelCount(2);
        setChannelSourceAndInserts(0, kInstrument, nullptr, 0);
        const std::int32_t instruments[] = { kInstrument };
        const int counts[] = { 1 };
        const std::int32_t effects[] = { kEffect };
        setPatternFxRegionChains(instruments, counts, effects, 1);
        // The region: on from 0.5 s to 1.0 s.
        const SeqCtrlRow rows[] = { { 0.5, kEffect, -2, 127 }, { 1.0, kEffect, -2, 0 } };
        publishSeqCtrlSnapshot(rows, 2, nullptr, 0);
    }
    void TearDown() override
    {
        publishSeqCtrlSnapshot(nullptr, 0, nullptr, 0);
        stopSequencerThread();
        resetSeqChannelTables();
        resetControllerState(kEffect);
        resetControllerState(kOther);
        setChannelSourceAndInserts(0, 0, nullptr, 0);
        setChannelSourceAndInserts(1, 0, nullptr, 0);
        fakebe::uninstall();
    }
};

} // namespace

TEST_F(RegionChainFixture, TheEffectSoundsInsideItsRegionOnlyAndFadesOverFiveMilliseconds)
{
    ASSERT_TRUE(isPostFxEffect(kEffect));
    EXPECT_FALSE(isPostFxEffect(kInstrument));
    const std::vector<float> out = render(0.0, 1.5);
    ASSERT_GE(out.size(), std::size_t(1.5 * kRate) - 1);
    // Rows are applied at sequencer passes, so a switch may land one block late, and
    // the level settles over a few sub-blocks.
    const float dry = peak(out, 0.0, 0.05, 0.49);
    EXPECT_GT(dry, 0.1f);
    EXPECT_NEAR(peak(out, 0.0, 0.53, 0.99), dry / 2, 0.01f) << "inside it the effect halves the signal";
    EXPECT_NEAR(peak(out, 0.0, 1.03, 1.45), dry, 0.01f) << "after it the instrument is dry again";
    // The switches ramp over 5 ms: no step from one frame to the next beyond the sine's own slope.
    float jump = 0.0f;
    for (std::size_t i = std::size_t(0.45 * kRate); i + 1 < std::size_t(1.1 * kRate); ++i)
        jump = std::max(jump, std::fabs(out[i + 1] - out[i]));
    EXPECT_LT(jump, dry * 2 * 3.1416f * 200 / kRate * 1.2f);
}

TEST_F(RegionChainFixture, AStartInsideTheRegionChasesItsSwitchAndEmptyRowsLeaveTheEffectOff)
{
    const std::vector<float> inside = render(0.75, 0.95);
    const std::vector<float> after = render(1.2, 1.4);
    const float dry = peak(after, 1.2, 1.2, 1.39);
    EXPECT_GT(dry, 0.1f) << "off from the first frame";
    EXPECT_NEAR(peak(inside, 0.75, 0.78, 0.94), dry / 2, 0.01f) << "on at once (after its fade-in)";

    render(0.75, 0.8);
    ASSERT_NE(findControllerState(kEffect), nullptr);
    EXPECT_FLOAT_EQ(findControllerState(kEffect)->level.load(), 1.0f);
    publishSeqCtrlSnapshot(nullptr, 0, nullptr, 0);
    render(0.0, 0.1);
    EXPECT_FLOAT_EQ(findControllerState(kEffect)->level.load(), 0.0f)
        << "a region effect whose rows are gone is reset to off";
}

TEST_F(RegionChainFixture, ARegionEffectOnAnInsertFollowsItsLevelAndAMixerRebuildKeepsTheChain)
{
    // A pattern without an instrument switches an insert: its level scales the wet part.
    fakebe::makeInstrument(2, 300.0, 0.4f);
    fakebe::makeEffect(kOther, 0.0f);
    const int inserts[] = { kOther };
    setChannelSourceAndInserts(1, 2, inserts, 1);
    const SeqCtrlRow rows[] = { { 0.2, kOther, -2, 0 }, { 0.4, kOther, -2, 127 } };
    publishSeqCtrlSnapshot(rows, 2, nullptr, 0);
    setChannelSourceAndInserts(0, 0, nullptr, 0);
    const std::vector<float> out = render(0.0, 0.6);
    EXPECT_LT(peak(out, 0.0, 0.05, 0.19), 1e-4f) << "the silent insert is fully wet before its level drops";
    EXPECT_GT(peak(out, 0.0, 0.23, 0.39), 0.1f) << "level 0: dry";
    EXPECT_LT(peak(out, 0.0, 0.46, 0.59), 1e-4f);
    EXPECT_FALSE(isPostFxEffect(kOther));

    // The mixer rebuild empties the post-effect table; the next publication restores it.
    resetSideTables();
    EXPECT_FALSE(isPostFxEffect(kEffect));
    const std::int32_t instruments[] = { kInstrument };
    const int counts[] = { 1 };
    const std::int32_t effects[] = { kEffect };
    setPatternFxRegionChains(instruments, counts, effects, 1);
    EXPECT_TRUE(isPostFxEffect(kEffect));
}
