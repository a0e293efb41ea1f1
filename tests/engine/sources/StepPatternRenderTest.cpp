// A one-bar step pattern through the sequencer and an offline render: step
// hits with a choke group and ratchets land on exact frames in the sample voices.
#include "SourcesTestSupport.h"

#include "engine/Engine.h"
#include "engine/sequencer/SeqSnapshots.h"
#include "engine/sequencer/SequencerThread.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

void fillFromSox(int slot, const std::string& path)
{
    int channels = 0, rate = 0;
    const auto frames = sourcestest::readFrames(path, &channels, &rate);
    ASSERT_EQ(channels, 1);
    postSlotSample(&sampleSlot(slot), frames, rate, 60, {});
    ASSERT_EQ(sampleSlot(slot).left.size(), frames.size());
}

} // namespace

// 120 BPM, 48 kHz: a 2 s bar of 16 steps of 6000 frames. Slots 4 and 5 share
// choke group 2; slot 5 plays a ratchet of 2 on step 4; slot 6 (no group)
// on step 8 leaves slot 5 sounding.
TEST(StepPatternRender, aOneBarPatternWithChokeAndRatchetsRendersSampleExactly)
{
    REQUIRE_SOX();
    const std::string dir = sourcestest::freshFolder("steps");
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 1 -n -e floating-point -b 32 " + dir + "/a.wav synth 40000s sine 0 dcshift 0.5"));
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 1 -n -e floating-point -b 32 " + dir + "/b.wav synth 40000s sine 0 dcshift 0.25"));
    ASSERT_TRUE(sourcestest::sox("-D -r 48000 -c 1 -n -e floating-point -b 32 " + dir + "/c.wav synth 1000s sine 0 dcshift -0.125"));
    audiodev::startRenderOnly(48000, 512);
    setMasterVolume(1.0f);
    fillFromSox(4, dir + "/a.wav");
    fillFromSox(5, dir + "/b.wav");
    fillFromSox(6, dir + "/c.wav");

    TransportState& t = transportState();
    t.patternLengthFrames.store(96000);
    t.patternLengthBeats.store(4.0);
    SeqStepHit hits[3];
    hits[0].step = 0;
    hits[0].slot = 4;
    hits[0].velocity = 127;
    hits[0].chokeGroup = 2;
    hits[1].step = 4;
    hits[1].slot = 5;
    hits[1].velocity = 127;
    hits[1].ratchets = 2;
    hits[1].chokeGroup = 2;
    hits[2].step = 8;
    hits[2].slot = 6;
    hits[2].velocity = 127;
    publishSeqStepSnapshot(hits, 3, 16, 0.125);

    ASSERT_TRUE(beginOfflineRender(0.0, 2.0, 0.0, true));
    ASSERT_EQ(offlinePrerollFrames(), 0u);
    std::vector<float> out, chunk(2 * 512);
    for (int n; (n = renderOffline(chunk.data(), 512)) > 0;)
        out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * n);
    finishOfflineRender();
    stopSequencerThread();
    ASSERT_EQ(out.size(), 2u * 96000u);
    const auto L = [&](std::size_t f) { return out[2 * f]; };

    const float env8 = sampleReleaseEnvelope(384, 696); // step 8 of the 14.5 ms release
    EXPECT_FLOAT_EQ(L(0), 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 23999 + 1], 0.5f);
    // Choke at 24,000: slot 4 releases over 696 frames under slot 5's first hit.
    EXPECT_FLOAT_EQ(L(24000), 0.75f);
    EXPECT_NEAR(L(24384), 0.25f + 0.5f * env8, 1e-6);
    EXPECT_FLOAT_EQ(L(24696), 0.25f);
    // The ratchet's second hit, 3000 frames later, chokes the first.
    EXPECT_FLOAT_EQ(L(26999), 0.25f);
    EXPECT_FLOAT_EQ(L(27000), 0.5f);
    EXPECT_NEAR(L(27384), 0.25f + 0.25f * env8, 1e-6);
    EXPECT_FLOAT_EQ(L(27696), 0.25f);
    // Step 8 adds slot 6 for its 1000 frames.
    EXPECT_FLOAT_EQ(L(47999), 0.25f);
    EXPECT_FLOAT_EQ(L(48000), 0.125f);
    EXPECT_FLOAT_EQ(L(48999), 0.125f);
    EXPECT_FLOAT_EQ(L(49000), 0.25f);
    // Slot 5's second voice ends with its 40,000 frames at 67,000.
    EXPECT_FLOAT_EQ(L(66999), 0.25f);
    EXPECT_EQ(L(67000), 0.0f);
}
