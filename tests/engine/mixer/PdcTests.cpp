// Delay compensation: the plan line, caps, rings, republication and alignment of parallel paths.
#include "../EngineTestSupport.h"
#include "FakeBackend.h"

#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace engine;

namespace {

// Fixture for tests that build a small channel graph from fake plugins, let the engine plan its
// delays, and then check the planned frame counts, the log text or the rendered sum. Each test
// sets its own routing after SetUp and asks for a plan itself, because setting inserts, routes or
// sends is not relied on to publish one.
class Pdc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1);
        // The fake backend goes in before the engine starts, so the plugin ids the tests make up
        // resolve to fakes. TearDown takes it out again.
        fakebe::install();
        // The 512-frame block shows up in the expectations as block=512 in the plan line, and
        // residual() renders in the same size.
        audiodev::startRenderOnly(48000, 512);
        setMasterVolume(1.0f);
    }
    void TearDown() override { fakebe::uninstall(); }
};

// Returns the first captured line that starts with the plan prefix, or an empty string if there is
// none. The tick test relies on the empty result to show that no plan was made.
std::string planLine(const std::vector<std::string>& lines)
{
    for (const auto& l : lines)
        if (l.rfind("Morvellan PDC plan", 0) == 0)
            return l;
    return {};
}

/** Output peak from frame `from` on over `total` frames rendered in 512-frame blocks. */
float residual(int total, int from)
{
    const auto out = enginetest::runFrames(static_cast<std::uint64_t>(total), 512);
    float peak = 0.0f;
    // The output is interleaved stereo, so frame 2048 starts at index 4096. Both sides count
    // towards the peak.
    for (std::size_t i = 2 * static_cast<std::size_t>(from); i < out.size(); ++i)
        peak = std::max(peak, std::fabs(out[i]));
    return peak;
}

} // namespace

TEST_F(Pdc, planLineListsEveryDelayedChannelAndGoesToTheLog)
{
    fakebe::makeEffect(5, 1.0f, 512);
    const int inserts[] = { 5 };
    setChannelSourceAndInserts(1, 0, inserts, 1);
    // The capture has to exist before the plan is applied, since the plan line is emitted during
    // that call.
    enginetest::DebugCapture capture;
    applyDelayCompensation();
    const std::string line = planLine(capture.lines);
    // Channel 1 already arrives 512 frames late through its insert, so it gets no delay and the
    // others wait 512: latency plus delay equals L_max on each channel. The line is compared by
    // prefix, as many more channels follow.
    EXPECT_EQ(line.rfind("Morvellan PDC plan  L_max=512 lanes=16 block=512 over_cap=0 enabled=1"
                         "  [ch0 latency=0 delay=512 total=512]  [ch1 latency=512 delay=0 total=512]"
                         "  [ch2 latency=0 delay=512 total=512]",
                         0),
              0u)
        << line;
    // The line runs up to channel 127 although only 16 lanes are published.
    EXPECT_NE(line.find("[ch127 latency=0 delay=512 total=512]\n"), std::string::npos);
    EXPECT_NE(enginetest::readProgramLog("pdc_log.txt").find("PDC plan  L_max=512 lanes=16"), std::string::npos);
    EXPECT_EQ(pdcLatency(), 512u);

    const std::uint32_t version = publishedDelayLines()->version;
    applyDelayCompensation();
    EXPECT_EQ(publishedDelayLines()->version, version) << "an unchanged plan publishes nothing";

    // A channel added after the plan gets its lane (else it would play early).
    setChannelCount(24);
    // The latencies are the same as before; the channel count alone makes the refresh publish
    // again, with 24 lanes and a higher version.
    refreshDelayCompensation();
    EXPECT_EQ(publishedDelayLines()->lanes, 24u);
    EXPECT_GT(publishedDelayLines()->version, version);
    // Lanes without delay hold no ring.
    EXPECT_EQ(publishedDelayLines()->laneFrames[1], 0u);
    // A ring is larger than its delay: 512 frames of delay take a ring of 4096.
    EXPECT_EQ(publishedDelayLines()->laneFrames[0], 4096u);
}

TEST_F(Pdc, capWarningRingSizesRacksAndTheSwitch)
{
    // 300000 frames lie above the 262144 cap, so the plan's latency stops at the cap. The channel
    // itself gets no delay, and the warning counts it.
    fakebe::makeEffect(6, 1.0f, 300000);
    const int inserts[] = { 6 };
    setChannelSourceAndInserts(2, 0, inserts, 1);
    enginetest::DebugCapture capture;
    applyDelayCompensation();
    bool warned = false;
    for (const auto& l : capture.lines)
        warned = warned
            || l == "Morvellan PDC: WARNING 1 channel(s) report latency above the 262144-sample cap and will stay misaligned\n";
    EXPECT_TRUE(warned);
    EXPECT_EQ(pdcLatency(), 262144u);
    EXPECT_EQ(channelDelayFrames(2), 0u);
    EXPECT_EQ(delayRingFrames(1000, 512), 4096u);
    EXPECT_EQ(delayRingFrames(0, 512), 0u);

    fakebe::makeEffect(7, 1.0f, 0);
    fakebe::makeEffect(8, 1.0f, 256);
    fakebe::makeEffect(9, 1.0f, 64);
    EffectRackConfig rack;
    rack.chainCount = 3;
    // Three parallel chains of one effect each, with latencies 0, 256 and 64. The slowest sets the
    // rack's latency, and the others wait for the difference: 256 - 0 = 256, 256 - 256 = 0, 256 -
    // 64 = 192.
    for (int k = 0; k < 3; ++k) {
        rack.chains[k].ids[0] = 7 + k;
        rack.chains[k].count = 1;
    }
    setEffectRack(0, &rack);
    // The switch governs delays between channels only. Chains inside a rack stay aligned with it
    // off, as the expectations below show.
    setDelayCompensationEnabled(false);
    EXPECT_EQ(rackLatencyFrames(0), 256u);
    EXPECT_EQ(rackChainDelayFrames(0, 0), 256);
    EXPECT_EQ(rackChainDelayFrames(0, 1), 0);
    EXPECT_EQ(rackChainDelayFrames(0, 2), 192);
    EXPECT_EQ(pdcLatency(), 0u) << "switched off, no channel is delayed";
}

// A signal and its inverse, one through a latent bus insert, the other
// straight to the master: compensated, they cancel.
TEST_F(Pdc, aLatentBusInsertKeepsParallelPathsAligned)
{
    fakebe::makeInstrument(10, 330.0, 0.3f);
    fakebe::makeInstrument(11, 330.0, 0.3f);
    fakebe::makeEffect(12, -1.0f);
    fakebe::makeEffect(13, 1.0f, 256);
    setChannelSourceAndInserts(0, 10, nullptr, 0);
    const int invert[] = { 12 };
    setChannelSourceAndInserts(1, 11, invert, 1);
    // Channel 1 reaches the master through channel 2 and its 256-frame insert, so the direct
    // channel 0 has to wait 256 frames.
    setChannelRoute(1, 2, 0);
    const int latent[] = { 13 };
    setChannelSourceAndInserts(2, 0, latent, 1);
    applyDelayCompensation();
    EXPECT_EQ(channelDelayFrames(0), 256u);
    EXPECT_EQ(channelDelayFrames(1), 0u);
    EXPECT_EQ(channelDelayFrames(2), 0u);
    // The first 2048 frames are left out, well past the 256-frame delay, so only the settled
    // signal has to cancel. A misalignment of even one frame would leave an audible remainder of
    // the 330 Hz tone.
    EXPECT_LT(residual(8192, 2048), 1e-6f);
}

TEST_F(Pdc, aLatentReturnInsertKeepsParallelPathsAligned)
{
    fakebe::makeInstrument(10, 250.0, 0.3f);
    fakebe::makeInstrument(11, 250.0, 0.3f);
    fakebe::makeEffect(12, -1.0f);
    fakebe::makeEffect(13, 1.0f, 300);
    setChannelSourceAndInserts(0, 10, nullptr, 0);
    const int invert[] = { 12 };
    setChannelSourceAndInserts(1, 11, invert, 1);
    const int target[] = { 3 };
    const float level[] = { 1.0f };
    const std::uint8_t pre[] = { 0 };
    // The last argument 0 turns the main output off; otherwise the inverse would also reach the
    // master directly, 300 frames ahead of the return.
    setChannelSends(1, target, level, pre, 1, 0); // only through the send
    const int latent[] = { 13 };
    setChannelSourceAndInserts(3, 0, latent, 1);
    applyDelayCompensation();
    EXPECT_EQ(channelDelayFrames(0), 300u);
    EXPECT_LT(residual(8192, 2048), 1e-6f);
}

// The usual return: a channel straight to the master with a post-fader send
// to a latent return; its inverse reaches the master through the return only.
TEST_F(Pdc, aChannelWithASendToALatentReturnStaysAlignedWithTheReturn)
{
    fakebe::makeInstrument(10, 200.0, 0.3f);
    fakebe::makeInstrument(11, 200.0, 0.3f);
    fakebe::makeEffect(12, -1.0f);
    fakebe::makeEffect(13, 1.0f, 400);
    fakebe::makeEffect(14, 1.0f, 128);
    // Channel 0: signal to the master, send 0.5 to the return 3.
    const int own[] = { 14 };
    setChannelSourceAndInserts(0, 10, own, 1);
    const int target[] = { 3 };
    const float half[] = { 0.5f };
    const std::uint8_t post[] = { 0 };
    // The last argument 1 keeps the main output on, so this channel feeds the master and the
    // return at once.
    setChannelSends(0, target, half, post, 1, 1);
    // Channel 1: the inverse, only into the return, at level 0.5 too.
    const int invert[] = { 12 };
    setChannelSourceAndInserts(1, 11, invert, 1);
    setChannelSends(1, target, half, post, 1, 0);
    // Channel 2: the inverse once more, straight to the master, cancelling channel 0's main output.
    fakebe::makeInstrument(15, 200.0, 0.3f);
    fakebe::makeEffect(16, -1.0f);
    const int invert2[] = { 16 };
    setChannelSourceAndInserts(2, 15, invert2, 1);
    const int latent[] = { 13 };
    setChannelSourceAndInserts(3, 0, latent, 1);
    applyDelayCompensation();
    // Return arrival 128 (channel 0's insert), return latency 528: every main output reaches 528.
    EXPECT_EQ(pdcLatency(), 528u);
    // The insert's 128 frames plus 400 make 528. Only the main output may wait: delaying the send
    // too would push the return's input, and with it the whole plan, later.
    EXPECT_EQ(channelDelayFrames(0), 400u);
    EXPECT_EQ(publishedDelayLines()->mainExtra[0], 400u) << "its send leaves 400 frames earlier";
    // Channel 1 has no latency of its own and waits 128 frames to meet channel 0's send at the
    // return's input.
    EXPECT_EQ(channelDelayFrames(1), 128u);
    // Two pairs cancel here: the main outputs of channels 0 and 2 at the master, and the sends of
    // channels 0 and 1 inside the return. The frame counts above tie both pairs to the same
    // arrival time.
    EXPECT_LT(residual(8192, 2048), 1e-6f);
}

TEST_F(Pdc, theTickReplansOnlyWhenALatencyTheRoutingOrTheSwitchChanged)
{
    fakebe::makeEffect(5, 1.0f, 100);
    const int inserts[] = { 5 };
    setChannelSourceAndInserts(1, 0, inserts, 1);
    refreshDelayCompensation();
    EXPECT_EQ(pdcLatency(), 100u);
    // Capturing starts after the first plan, so its line cannot be mistaken for a later one.
    enginetest::DebugCapture capture;
    refreshDelayCompensation();
    EXPECT_TRUE(planLine(capture.lines).empty()) << "nothing changed, no plan";
    // Making the effect again under the same id changes its latency without touching the routing,
    // so the refresh has to notice the new value by itself.
    fakebe::makeEffect(5, 1.0f, 300); // the reported latency changes
    refreshDelayCompensation();
    EXPECT_EQ(pdcLatency(), 300u);
    EXPECT_FALSE(planLine(capture.lines).empty());
}

TEST_F(Pdc, theExportsLastLogLineListsEveryMasterStageWithItsFramesAndLatency)
{
    fakebe::makeEffect(3, 1.0f, 64);
    fakebe::makeEffect(4, 1.0f);
    // Id 0 is an empty stage. It keeps its place in the log line with 0 frames, so the stage
    // numbers match the chain positions.
    const std::int32_t chain[] = { 0, 3, 4 };
    setMasterInsertChain(chain, 3);
    ASSERT_TRUE(beginOfflineRender(0.0, 0.25, 0.0, false));
    std::vector<float> chunk(2 * 4096);
    while (renderOffline(chunk.data(), 4096) > 0) {
    }
    // Read before the render is finished, because the expected log line needs the count of this
    // render.
    const std::string rendered = std::to_string(offlineRenderedFrames());
    finishOfflineRender();
    setMasterInsertChain(nullptr, 0);
    // The stage counts outlast the end of the render and the cleared chain; the next
    // beginOfflineRender resets them.
    EXPECT_EQ(masterStageFrames(1), offlineRenderedFrames()) << "the insert ran through the whole render";
    const std::string want = "export done rendered=" + rendered
                             + " masterStages=3 [0 id=0 frames=0 latencyNow=0] [1 id=3 frames=" + rendered
                             + " latencyNow=64] [2 id=4 frames=" + rendered + " latencyNow=0]\n";
    const std::string log = enginetest::readProgramLog("pdc_log.txt");
    EXPECT_NE(log.find(want), std::string::npos) << log;

    // A render without master inserts lists none, and the next render starts its counts from zero.
    ASSERT_TRUE(beginOfflineRender(0.0, 0.1, 0.0, false));
    EXPECT_EQ(masterStageFrames(1), 0u);
    while (renderOffline(chunk.data(), 4096) > 0) {
    }
    const std::string second = "export done rendered=" + std::to_string(offlineRenderedFrames()) + " masterStages=0\n";
    finishOfflineRender();
    EXPECT_NE(enginetest::readProgramLog("pdc_log.txt").find(second), std::string::npos);
}
