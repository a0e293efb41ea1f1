// Candidate rendering: lengths, block sizes and repeatability.
#include "tools/matching/RenderPatch.h"

#include "interchange/stock/SynthPatchTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Returns a copy of the values, or an empty vector for an unknown name; callers check for that
// before passing data() on.
std::vector<float> presetPatch(const char* name)
{
    const morvsynth::Preset* p = morvsynth::factoryPresets();
    for (int i = 0; i < morvsynth::kPresetCount; ++i)
        if (std::strcmp(p[i].name, name) == 0)
            return std::vector<float>(p[i].values, p[i].values + morvsynth::kPatchSize);
    return {};
}

} // namespace

TEST(RenderPatch, LengthsFollowHoldAndRelease)
{
    std::vector<float> patch(morvsynth::kPatchSize);
    morvsynth::defaultPatch(patch.data());
    a2ie::RenderSettings s;
    const std::vector<float> out = a2ie::renderPatch(patch.data(), s);
    EXPECT_EQ(out.size(), 96000u);
    float peak = 0.0f;
    for (float v : out)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);

    EXPECT_EQ(a2ie::renderLength(1.0, 48000.0), 0); // 48 samples round down to no hold
    EXPECT_EQ(a2ie::renderLength(1000.0, 48000.0), 48000);
    EXPECT_EQ(a2ie::renderLength(2.0, 48000.0), 128); // 96 samples round up
    s.holdMs = 1.0;
    s.releaseMs = 100.0;
    // The 1 ms hold adds nothing. The release is 4800 samples, or 37.5 blocks of 128, so the
    // expected size is taken from renderLength, which settles the rounding.
    EXPECT_EQ(a2ie::renderPatch(patch.data(), s).size(), static_cast<std::size_t>(a2ie::renderLength(100.0, 48000.0)));
    s.holdMs = 0.0;
    s.releaseMs = 0.0;
    EXPECT_TRUE(a2ie::renderPatch(patch.data(), s).empty());
}

TEST(RenderPatch, BlockSizes)
{
    struct Case {
        int given, block;
    };
    // The size is rounded down to a multiple of 128 but not below 128: 300 gives 2 x 128 = 256 and
    // 1000 gives 7 x 128 = 896.
    for (const Case c : { Case { 1, 128 }, Case { 128, 128 }, Case { 255, 128 }, Case { 256, 256 }, Case { 300, 256 },
             Case { 1000, 896 } })
        EXPECT_EQ(a2ie::renderBlock(c.given), c.block) << c.given;
    // The block size changes how the note is cut up, never its length.
    const std::vector<float> patch = presetPatch("Glass Bells");
    ASSERT_FALSE(patch.empty());
    a2ie::RenderSettings s;
    s.holdMs = 200.0;
    s.releaseMs = 200.0;
    s.blockSize = 300;
    // Each 200 ms part is 9600 samples, or 75 x 128. That is 37.5 blocks of 256, so the length
    // cannot be counted in whole render blocks.
    EXPECT_EQ(a2ie::renderPatch(patch.data(), s).size(), 19200u);
}

TEST(RenderPatch, BitIdenticalAcrossRunsAndThreads)
{
    const std::vector<float> patch = presetPatch("Supersaw Anthem");
    ASSERT_FALSE(patch.empty());
    a2ie::RenderSettings s;
    s.holdMs = 300.0;
    s.releaseMs = 200.0;
    // This render comes from the other entry point, so the two functions must agree bit for bit.
    const std::vector<float> first = a2ie::renderPatchWithBank(patch.data(), s);
    EXPECT_EQ(a2ie::renderPatch(patch.data(), s), first);
    // The six slots exist before the first thread starts and each thread writes only its own, so
    // no lock is needed and no slot moves in memory.
    std::vector<std::vector<float>> outs(6);
    std::vector<std::thread> threads;
    for (auto& o : outs)
        threads.emplace_back([&] { o = a2ie::renderPatch(patch.data(), s); });
    for (auto& t : threads)
        t.join();
    for (const auto& o : outs)
        EXPECT_EQ(o, first);
}
