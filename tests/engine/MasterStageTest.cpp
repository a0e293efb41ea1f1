// Master stage and meters: limiting, NaN, overs, holes, the silence guard, scope and peaks.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace engine;

namespace {

// Runs one block through the master stage and returns interleaved stereo, so frame i is at 2 * i
// and 2 * i + 1. An omitted right side copies the left; a given one must be as long. The fill of 9
// exposes unwritten samples.
std::vector<float> master(const std::vector<float>& left, std::vector<float> right = {})
{
    if (right.empty())
        right = left;
    const std::vector<float> post(left.size(), 0.0f);
    std::vector<float> out(left.size() * 2, 9.0f);
    OutputBlockPeaks peaks;
    rtMasterStage(left.data(), right.data(), post.data(), post.data(), out.data(), 0,
                  static_cast<std::uint32_t>(left.size()), peaks);
    return out;
}

} // namespace

TEST(MasterStage, oversAreLimitedCountedAndPeaked)
{
    setMasterVolume(1.0f);
    const auto out = master({ 1.5f, -0.25f }, { 0.5f, -3.0f });
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_EQ(out[3], -1.0f);
    // The overs are 1.5 on the left and -3.0 on the right. The peak is taken before limiting,
    // hence 3000, and reading it resets it.
    EXPECT_EQ(clippedSampleCount(), 2u);
    EXPECT_EQ(takeOutputPeakMilli(), 3000u);
    EXPECT_EQ(takeOutputPeakMilli(), 0u);
}

TEST(MasterStage, nonFiniteSamplesBecomeSilence)
{
    setMasterVolume(1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Infinities must turn into silence too, not be limited to 1 or -1 like ordinary overs.
    const auto out = master({ nan, 0.25f, inf }, { 0.25f, nan, -inf });
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.25f);
    EXPECT_EQ(out[3], 0.0f);
    EXPECT_EQ(out[4], 0.0f);
    EXPECT_EQ(out[5], 0.0f);
}

TEST(MasterStage, masterVolumeScalesAndDefaultsToTheUnsetLevel)
{
    EXPECT_FALSE(masterVolumeSet());
    EXPECT_FLOAT_EQ(masterVolume(), 0.2f);
    setMasterVolume(5.0f);
    EXPECT_EQ(masterVolume(), 2.0f);
    setMasterVolume(0.5f);
    EXPECT_EQ(master({ 0.5f })[0], 0.25f);
}

TEST(MasterStage, holesAreSilentGapsOf64To8192Frames)
{
    struct Case { int gap; std::uint64_t holes; };
    setMasterVolume(1.0f);
    const Case cases[] = { { 100, 1 }, { 20, 0 }, { 10000, 0 }, { 64, 1 }, { 8192, 1 }, { 8193, 0 } };
    std::uint64_t expected = 0;
    // A gap counts only after sound, so one audible sample comes first. Every later block ends in
    // 0.5, which closes its own gap and opens the next.
    master({ 0.5f });
    for (const Case& c : cases) {
        std::vector<float> block(static_cast<std::size_t>(c.gap) + 1, 0.0f);
        block.back() = 0.5f;
        master(block);
        // The counter is never reset, so the expected total runs 1, 1, 1, 2, 3, 3.
        expected += c.holes;
        EXPECT_EQ(outputHoleCount(), expected) << "gap " << c.gap;
    }
}

TEST(MasterStage, silenceAtStartUpIsNoHole)
{
    setMasterVolume(1.0f);
    // 199 silent frames would be long enough for a hole if sound had come before them.
    std::vector<float> block(200, 0.0f);
    block.back() = 0.5f;
    master(block);
    EXPECT_EQ(outputHoleCount(), 0u);
}

TEST(MasterStage, scopeStartsSilentAndHoldsTheNewestSamplesLast)
{
    const auto empty = scopeHistory();
    ASSERT_EQ(empty.size(), 4096u);
    for (float v : empty)
        ASSERT_EQ(v, 0.0f);
    setMasterVolume(1.0f);
    master({ 0.5f, 0.25f }, { 0.5f, -0.25f });
    std::vector<float> mid;
    std::vector<float> side;
    // Mid is half the sum and side half the difference: 0.25 and -0.25 give mid 0 and side 0.25 in
    // the last slot.
    scopeHistoryPair(mid, side);
    EXPECT_EQ(mid[4094], 0.5f);
    EXPECT_EQ(side[4094], 0.0f);
    EXPECT_EQ(mid[4095], 0.0f);
    EXPECT_EQ(side[4095], 0.25f);
}

TEST(SilenceGuard, zeroKeepsTheOutputAudible)
{
    ::setenv("MORVELLAN_SILENT_OUTPUT", "0", 1);
    EXPECT_FALSE(silentOutput());
}

TEST(SilenceGuard, yesSilencesTheDeviceButMetersStillMoveAndIsReadOnce)
{
    ::setenv("MORVELLAN_SILENT_OUTPUT", "yes", 1);
    enginetest::playFromStart(48000);
    addAudioClip(0, 0, enginetest::constantData(100, { 16384 }), 1, 48000, -1, {}, 1, 0);
    // Discards peaks gathered so far, so the later reading belongs to the block below. A sample of
    // 16384 is about 0.5, above the 0.4 limit.
    takeMasterPeaks(nullptr, nullptr);
    const auto out = enginetest::runCallback(50);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    float left = 0;
    float right = 0;
    takeMasterPeaks(&left, &right);
    EXPECT_GT(left, 0.4f);
    EXPECT_EQ(transportState().songFrame, 50u);
    ::setenv("MORVELLAN_SILENT_OUTPUT", "0", 1);
    // The changed variable has no effect after the first read. The test above expects the opposite
    // answer, so the two cannot share that stored value.
    EXPECT_TRUE(silentOutput());
}

// Each frame has a NaN on one side and an over on the other. The sides must be handled separately:
// both overs count, and the peak still reports 2.0.
TEST(MasterStage, aNanSideDoesNotHideAnOverOnTheOther)
{
    setMasterVolume(1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto out = master({ 2.0f, nan }, { nan, 1.5f });
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(clippedSampleCount(), 2u);
    EXPECT_EQ(takeOutputPeakMilli(), 2000u);
}
