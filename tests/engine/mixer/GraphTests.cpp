// Mix graph order and flags, audibility, automation lanes, plug-in slots and racks.
#include "../EngineTestSupport.h"
#include "FakeBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

using namespace engine;

namespace {

// Level L covers the positions from levelStart[L] up to, but not including, levelStart[L + 1], so
// levelStart needs one entry more than there are levels. Starts of 0, 2, 3 give { 0, 0, 1 }.
std::vector<int> levelsOf(const GraphState& g)
{
    std::vector<int> out; // level index per position in order
    for (int L = 0; L < g.levelCount; ++L)
        for (int i = g.levelStart[L]; i < g.levelStart[L + 1]; ++i)
            out.push_back(L);
    return out;
}

// The default span of 0 to 100 seconds is wide enough that the tests which leave it alone never
// read outside it.
AutomationLane lane(std::vector<AutomationPoint> points, double start = 0.0, double end = 100.0)
{
    AutomationLane l;
    l.points = std::move(points);
    l.startSeconds = start;
    l.endSeconds = end;
    return l;
}

} // namespace

TEST(MixGraphOrder, feedersComeFirstAndLoopsStopGrowingAtTheChannelCount)
{
    static MixerChannelRecord r[kMaxChannels];
    GraphState& g = graphState();
    r[1].routeTarget = 0;
    r[2].routeTarget = 0;
    // Depth counts the routing steps down to the master. Channels 1 and 2 are one step away and
    // share level 0; the master has depth 0 and comes last, once both feeders are done.
    computeGraphOrder(g, r, 3);
    EXPECT_EQ(g.depth[1], 1);
    EXPECT_EQ(g.depth[2], 1);
    EXPECT_EQ(g.depth[0], 0);
    EXPECT_EQ(std::vector<int>(g.order, g.order + 3), (std::vector<int> { 1, 2, 0 }));
    EXPECT_EQ(levelsOf(g), (std::vector<int> { 0, 0, 1 }));

    static MixerChannelRecord loop[kMaxChannels];
    loop[3].routeTarget = 5;
    loop[5].routeTarget = 3;
    loop[6].routeTarget = 6;   // itself: the master
    loop[7].routeTarget = 100; // beyond v: the master
    computeGraphOrder(g, loop, 8);
    // Channels 3 and 5 feed each other and never reach the master, so their depth grows until it
    // hits the channel count of 8. The other one ends one step lower, at 7. Which of the two gets
    // 8 is left open, hence the min and max.
    EXPECT_EQ(std::min(g.depth[3], g.depth[5]), 7);
    EXPECT_EQ(std::max(g.depth[3], g.depth[5]), 8);
    EXPECT_EQ(g.depth[6], 0);
    EXPECT_EQ(g.depth[7], 0);
    const int deeper = g.depth[3] > g.depth[5] ? 3 : 5;
    EXPECT_EQ(g.order[0], deeper);
    EXPECT_NE(levelsOf(g)[0], levelsOf(g)[1]) << "the two loop channels are rendered in separate levels";
}

TEST(MixGraphOrder, sharedOutOfProcessAndListedPluginsPinChannelsToTheAudioThread)
{
    static MixerChannelRecord r[kMaxChannels];
    r[0].insertIds[0] = 42;
    r[0].insertCount = 1;
    r[1].insertIds[0] = 42; // shared with channel 0
    r[1].insertCount = 1;
    r[2].sourceId = 150000; // out of process
    r[3].sourceId = 7;
    r[4].sourceId = 8;
    setPluginOnMainAudioThread(8, true);
    std::uint8_t flags[kMaxChannels] = {};
    // Channels 0 and 1 are flagged for sharing instance 42, channel 2 for its out-of-process
    // source and channel 4 for the listed instance 8. Channel 3 is the control case: instance 7 is
    // used once and not listed, so its flag stays 0.
    markMainThreadChannels(r, 5, flags, nullptr, 0);
    EXPECT_EQ(std::vector<int>(flags, flags + 5), (std::vector<int> { 1, 1, 1, 0, 1 }));
}

TEST(Audibility, routesSendsAndSoloFollowTheSignalFlow)
{
    struct Case {
        const char* name;
        std::vector<AudibilityNode> nodes;
        std::vector<int> audible;
    };
    // The route is the index of the node being fed, and -1 means that no other node is fed. The
    // sends are node indices as well.
    auto node = [](int route, std::vector<int> sends, int muted, int soloed) {
        AudibilityNode n;
        n.route = route;
        n.sendCount = static_cast<int>(sends.size());
        for (int i = 0; i < n.sendCount; ++i)
            n.sends[i] = sends[i];
        n.muted = static_cast<std::uint8_t>(muted);
        n.soloed = static_cast<std::uint8_t>(soloed);
        return n;
    };
    // In the second case node 3 is soloed: node 0 feeds it and node 2 receives it, so both stay
    // audible, while node 1 has no link to it. In the third case the solo on node 0 reaches node 2
    // through a send, and node 3 through the route of node 2.
    const std::vector<Case> cases = {
        { "muted bus silences its feeders",
          { node(-1, {}, 1, 0), node(0, {}, 0, 0), node(0, {}, 0, 0), node(-1, {}, 0, 0) }, { 0, 0, 0, 1 } },
        { "solo keeps its bus and its feeders",
          { node(3, {}, 0, 0), node(-1, {}, 0, 0), node(-1, {}, 0, 0), node(2, {}, 0, 1) }, { 1, 0, 1, 1 } },
        { "a send from a solo reaches a return and its route",
          { node(-1, { 2 }, 0, 1), node(-1, {}, 0, 0), node(3, {}, 0, 0), node(-1, {}, 0, 0) }, { 1, 0, 1, 1 } },
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.nodes.size());
        std::uint8_t audible[kMaxChannels], down[kMaxChannels], feeds[kMaxChannels];
        // Only audible is checked; down and feeds are further arrays that the call takes, sized
        // for the full channel count.
        computeAudibility(c.nodes.data(), n, audible, down, feeds);
        EXPECT_EQ(std::vector<int>(audible, audible + n), c.audible) << c.name;
    }
}

TEST(Audibility, aMutedBusSkipsThePluginsOfChannelsRoutedIntoIt)
{
    fakebe::install();
    fakebe::makeInstrument(1, 440.0, 0.2f);
    fakebe::makeEffect(2, 1.0f);
    audiodev::startRenderOnly(48000, 512);
    setMasterVolume(1.0f);
    const int inserts[] = { 2 };
    // Channel 1 plays instrument 1 through insert 2 and is routed into channel 0. Muting channel 0
    // alone must therefore stop both instances, although channel 1 itself is not muted.
    setChannelSourceAndInserts(1, 1, inserts, 1);
    setChannelRoute(1, 0, 0);
    setChannelMuted(0, true);
    std::vector<float> out(2 * 512);
    for (int b = 0; b < 4; ++b)
        audioCallback(nullptr, out.data(), 512, nullptr, 0, nullptr);
    // Each of the four blocks must arrive as a skip call instead of a process call, for the source
    // and for the insert.
    EXPECT_EQ(fakebe::instance(1).processed.load(), 0);
    EXPECT_EQ(fakebe::instance(1).skipped.load(), 4);
    EXPECT_EQ(fakebe::instance(2).skipped.load(), 4);
    setChannelMuted(0, false);
    audioCallback(nullptr, out.data(), 512, nullptr, 0, nullptr);
    EXPECT_EQ(fakebe::instance(1).processed.load(), 1);
    EXPECT_EQ(fakebe::instance(1).firstBlocks.load(), 1) << "waking up is a first block";
    EXPECT_EQ(wakeRecord(1, 0).pluginId, 1);
    fakebe::uninstall();
}

TEST(Automation, laneShapesSpansAndMapping)
{
    const AutomationLane spanned = lane({ { 2.0, 0.1 }, { 4.0, 0.7 } }, 2.0, 4.0);
    bool none = false;
    // The span includes its end: 4.5 lies outside and sets the flag, while 4.0 still returns the
    // last point. The second call must also clear the flag, which is true from the first.
    laneValueAt(spanned, 4.5, &none);
    EXPECT_TRUE(none);
    EXPECT_DOUBLE_EQ(laneValueAt(spanned, 4.0, &none), 0.7);
    EXPECT_FALSE(none);

    AutomationLane hold = lane({ { 1.0, 0.2 }, { 2.0, 0.8 } });
    hold.holdSteps = 1;
    // A held lane keeps the value of the left point until the next point is reached. Linear
    // interpolation would give 0.2 + 0.99 * 0.6 = 0.794 here.
    EXPECT_DOUBLE_EQ(laneValueAt(hold, 1.99, nullptr), 0.2);

    AutomationPoint p0 { 0.0, 0.2, 0.0, 2, 0.0, 1.0 };
    const AutomationLane bezier = lane({ p0, { 1.0, 0.6 } });
    // Halfway in time, this curve passes through the middle of its two end values: (0.2 + 0.6) / 2
    // = 0.4.
    EXPECT_NEAR(laneValueAt(bezier, 0.5, nullptr), 0.4, 1e-12);

    AutomationLane range = lane({ { 0.0, 0.5 } });
    range.minValue = -60.0;
    range.maxValue = 6.0;
    // The input is limited to 1 before it is mapped, which gives the top of the range, 6. Without
    // the limit the result would be -60 + 1.3 * 66 = 25.8.
    EXPECT_DOUBLE_EQ(laneMapValue(range, 1.3), 6.0);

    EXPECT_EQ(automationValueNow(0, 0), -1e9) << "before any publication";
    EXPECT_FALSE(hasChannelAutomation(0, 0));
}

TEST(Automation, blockValuesMuteAtHalfAndTheSixtyFifthSendIsIgnored)
{
    std::vector<AutomationLaneSpec> specs;
    std::vector<AutomationPoint> points;
    // Adds a lane with a single point, so its value is the same at any time in its span. The
    // points of all lanes share one array, and firstPoint must be taken before the new point is
    // appended: the first lane gets 0, the second 1.
    auto add = [&](int kind, int target, int index, double value) {
        AutomationLaneSpec s;
        s.kind = kind;
        s.target = target;
        s.index = index;
        s.endSeconds = 10.0;
        s.firstPoint = static_cast<int>(points.size());
        s.pointCount = 1;
        specs.push_back(s);
        points.push_back({ 0.0, value });
    };
    // These two values sit on either side of the mute threshold: 0.5 counts as muted, 0.49 does
    // not.
    add(5, 1, 0, 0.5);
    add(5, 2, 0, 0.49);
    // Each lane has its own target and index pair, so none can replace another. The last one, with
    // i = 64, has target 64 and index 65; it is the one lane too many, and looking it up must
    // return null.
    for (int i = 0; i < 65; ++i)
        add(13, i % 100, i + 1, 0.25);
    publishAutomationSnapshot(specs.data(), static_cast<int>(specs.size()), points.data(), static_cast<int>(points.size()));
    applyBlockAutomation(publishedAutomation(), 1.0, 1.01);
    EXPECT_TRUE(channelMutedNow(1));
    EXPECT_FALSE(channelMutedNow(2));
    EXPECT_EQ(blockAutomation().sendRampCount, 64);
    EXPECT_EQ(blockAutomation().sendRamp(64 % 100, 65), nullptr);
}

TEST(PluginSlots, gainTableMixSmoothingAndSilentDetection)
{
    fakebe::install();
    fakebe::makeEffect(3, 1.0f);
    audiodev::startRenderOnly(48000, 512);
    setPluginGain(3, 2.0f);
    std::vector<float> inL(64, 0.5f), inR(64, -0.5f), outL(64), outR(64);
    const float* in[2] = { inL.data(), inR.data() };
    float* out[2] = { outL.data(), outR.data() };
    // The effect passes its input through at gain 1, so the doubling to 1.0 and -1.0 comes from
    // the gain table alone.
    ASSERT_TRUE(processInstance(3, in, out, 64, false, nullptr, nullptr));
    EXPECT_EQ(outL[0], 1.0f) << "a gain entry without controller state applies from frame 0";
    EXPECT_EQ(outR[63], -1.0f);

    // Each block covers frames / (5 ms) of the remaining distance.
    float smoothed = 1.0f;
    // 120 frames at 48 kHz are 2.5 ms, half of the 5 ms, so each call covers half of what is left:
    // 1.0 to 0.75, then 0.75 to 0.625. 240 frames cover all of it.
    smoothTowards(smoothed, 0.5f, 120, 48000.0);
    EXPECT_NEAR(smoothed, 0.75f, 1e-6f);
    smoothTowards(smoothed, 0.5f, 120, 48000.0);
    EXPECT_NEAR(smoothed, 0.625f, 1e-6f);
    smoothTowards(smoothed, 0.5f, 240, 48000.0);
    EXPECT_FLOAT_EQ(smoothed, 0.5f) << "a block of 5 ms reaches the target";

    fakebe::instance(3).silent = true;
    ChannelSlotState slot;
    std::vector<float> a(512, 0.01f), b(512, 0.01f), c(512), d(512);
    // The count comes to 281 + 2 = 283 blocks, or 144896 frames, just over the 144000 frames in
    // three seconds.
    for (int block = 0; block < 3 * 48000 / 512 + 2; ++block) {
        float* curL = a.data();
        float* curR = b.data();
        float* scrL = c.data();
        float* scrR = d.data();
        // The input is refilled and the pointers are set again for each block, so the slot always
        // gets a signal of 0.01 and not what the previous block left behind. Silent output then
        // cannot be explained by silent input.
        std::fill(a.begin(), a.end(), 0.01f);
        std::fill(b.begin(), b.end(), 0.01f);
        processSlot(slot, 3, curL, curR, scrL, scrR, 512, nullptr);
    }
    EXPECT_TRUE(isPluginSilent(3));
    EXPECT_EQ(silentPluginCount(), 1) << "listed once";
    fakebe::uninstall();
}

TEST(PluginSlots, theDebugSlowDownHoldsBackOnlyItsInstanceAndClears)
{
    fakebe::install();
    fakebe::makeEffect(3, 1.0f);
    fakebe::makeEffect(4, 1.0f);
    audiodev::startRenderOnly(48000, 512);
    std::vector<float> inL(64, 0.5f), inR(64, 0.5f), outL(64), outR(64);
    const float* in[2] = { inL.data(), inR.data() };
    float* out[2] = { outL.data(), outR.data() };
    // Returns the wall-clock time of one 64-frame block in milliseconds, measured with a steady
    // clock so that changes to the system time do not matter.
    auto blockMs = [&](std::int32_t id) {
        const auto start = std::chrono::steady_clock::now();
        processInstance(id, in, out, 64, false, nullptr, nullptr);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    setDebugSlowPlugin(3, 6);
    EXPECT_EQ(simulatedLoadPlugin(), 3);
    EXPECT_EQ(simulatedLoadMicros(), 6000);
    EXPECT_GE(blockMs(3), 6.0);
    EXPECT_LT(blockMs(4), 6.0) << "another instance runs at its own speed";
    struct Case {
        std::int32_t id;
        std::int32_t ms;
    };
    for (const Case c : { Case { 3, 0 }, Case { 3, -5 }, Case { 0, 100 } }) {
        // The slow-down is switched on again before each case, so there is something to clear. A
        // time of zero, a negative time and instance id 0 must each clear it.
        setDebugSlowPlugin(3, 6);
        setDebugSlowPlugin(c.id, c.ms);
        EXPECT_EQ(simulatedLoadPlugin(), 0) << c.id << " " << c.ms;
        EXPECT_EQ(simulatedLoadMicros(), 0) << c.id << " " << c.ms;
    }
    fakebe::uninstall();
}

TEST(PluginSlots, smartDisableSleepsASilentInsertFromBlock201UntilSwitchedOff)
{
    fakebe::install();
    fakebe::makeEffect(4, 1.0f);
    audiodev::startRenderOnly(48000, 512);
    setSmartDisable(true);
    const int inserts[] = { 4 };
    // The source id is 0, so no instrument feeds the channel and the insert gets nothing but
    // silence. That is what lets it fall asleep.
    setChannelSourceAndInserts(0, 0, inserts, 1);
    std::vector<float> out(2 * 256);
    for (int b = 0; b < 200; ++b)
        audioCallback(nullptr, out.data(), 256, nullptr, 0, nullptr);
    EXPECT_EQ(fakebe::instance(4).processed.load(), 200);
    for (int b = 0; b < 5; ++b)
        audioCallback(nullptr, out.data(), 256, nullptr, 0, nullptr);
    // The count stays at 200 for all five extra blocks, so the insert does not wake up again by
    // itself while its input is silent.
    EXPECT_EQ(fakebe::instance(4).processed.load(), 200) << "asleep from the 201st block";
    // Switching the option off must wake the insert on the very next block, which brings the count
    // to 201.
    setSmartDisable(false);
    audioCallback(nullptr, out.data(), 256, nullptr, 0, nullptr);
    EXPECT_EQ(fakebe::instance(4).processed.load(), 201);
    fakebe::uninstall();
}

TEST(EffectRacks, modesOfEmptyChainsAndTheBandSplit)
{
    audiodev::startRenderOnly(48000, 512);
    struct Case {
        const char* name;
        int mode;
        int chains;
        float expectLeft;  // output left / input left
        float expectRight; // output right / input right; NaN: silent
    };
    // Empty chains pass their input on, so the factors show how a mode splits and sums. Two
    // parallel chains each return the full signal and add up to 2, while the bands of a split add
    // up to the input again. With one chain in Left / Right mode, nothing supplies the right side.
    const Case cases[] = {
        { "Mid / Side with two empty chains is the identity", 2, 2, 1.0f, 1.0f },
        { "Parallel with two empty chains doubles", 0, 2, 2.0f, 2.0f },
        { "Left / Right with one chain has a silent right", 3, 1, 1.0f, NAN },
        { "Bands with three empty chains sums back to the input", 1, 3, 1.0f, 1.0f },
    };
    for (int k = 0; k < 4; ++k) {
        const Case& c = cases[k];
        EffectRackConfig cfg;
        cfg.mode = c.mode;
        cfg.chainCount = c.chains;
        setEffectRack(k, &cfg);
        setChannelSourceAndInserts(k, 0, nullptr, 0);
        // Rendering works from a copy of the mixer tables, so the copy is refreshed after the rack
        // and channel have been set.
        rtRefreshMixerCopy();
        const int n = 512;
        std::vector<float> l(n), r(n), inL(n), inR(n);
        float err = 0.0f;
        for (int block = 0; block < 8; ++block) {
            for (int i = 0; i < n; ++i) {
                // The phase runs on across blocks, so the input has no jumps at block borders. A
                // separate copy is kept in inL and inR because renderRack() overwrites l and r.
                inL[i] = l[i] = 0.3f * std::sin(0.05f * (block * n + i));
                inR[i] = r[i] = 0.2f * std::sin(0.013f * (block * n + i));
            }
            renderRack(kRackIdBase + k, l.data(), r.data(), n, 0, -1);
            for (int i = 0; i < n; ++i) {
                // The largest error over all eight blocks counts, including the first, so a rack
                // may not need time to settle.
                err = std::max(err, std::fabs(l[i] - c.expectLeft * inL[i]));
                const float wantR = std::isnan(c.expectRight) ? 0.0f : c.expectRight * inR[i];
                err = std::max(err, std::fabs(r[i] - wantR));
            }
        }
        EXPECT_LT(err, 1e-5f) << c.name;
    }
    StereoDelayLine line;
    std::vector<float> l(40000, 0.0f), r(40000, 0.0f);
    l[0] = 1.0f;
    // The single impulse at frame 0 marks the real delay. With the requested 100000 frames it
    // would never appear in a buffer of 40000; cut to the limit, it comes out at frame 32767.
    delayLineProcess(line, l.data(), r.data(), 40000, 100000);
    EXPECT_EQ(l[32767], 1.0f) << "delays are cut to 32767";
}

TEST(MasterInserts, nonFiniteSamplesAreRemovedAndTheMixBlendsTheInsert)
{
    fakebe::install();
    fakebe::makeEffect(3, 0.0f); // outputs silence
    audiodev::startRenderOnly(48000, 512);
    // The 0 is an empty place in the chain, which must not stop instance 3 behind it from running.
    const std::int32_t chain[] = { 0, 3 };
    setMasterInsertChain(chain, 2);
    setPluginMix(3, 0.5f);
    rtRefreshMixerCopy();
    std::vector<float> l(256, 0.4f), r(256, -0.4f);
    l[10] = NAN;
    // At a mix of 0.5 the result is 0.5 * 0.4 + 0.5 * 0 = 0.2. The dry half would carry the NaN at
    // frame 10 through to the output if it were not replaced by zero.
    rtMasterInsertChain(l.data(), r.data(), 256);
    EXPECT_EQ(l[10], 0.0f);
    EXPECT_FLOAT_EQ(l[0], 0.2f) << "half dry, half the silent insert";
    EXPECT_FLOAT_EQ(r[255], -0.2f);
    EXPECT_EQ(fakebe::instance(3).processed.load(), 1);
    fakebe::uninstall();
}

TEST(MultiOutput, extraBusesFeedTheirChannelsAndKeepRenderingWhileTheOwnChannelIsMuted)
{
    fakebe::install();
    fakebe::makeInstrument(1, 300.0, 0.1f);
    audiodev::startRenderOnly(48000, 512);
    setMasterVolume(1.0f);
    setChannelSourceAndInserts(0, 1, nullptr, 0);
    const int targets[] = { 5, 200 }; // bus 1 to channel 5, bus 2 not routed
    setPluginOutputRoutes(1, targets, 2);
    {
        // The structure is copied with the mixer mutex held, and the inner scope releases it
        // before the test goes on. An unusable target such as 200 is stored as -1, yet it still
        // counts as an output.
        std::lock_guard<std::mutex> lock(mixerStateMutex());
        static MixerChannelRecord records[kMaxChannels];
        static ChannelMask masks[kMaxChannels];
        copyMixerStructure(records, masks);
        EXPECT_EQ(records[0].extraOutputCount, 2);
        EXPECT_EQ(records[0].extraOutputTargets[0], 5);
        EXPECT_EQ(records[0].extraOutputTargets[1], -1);
    }
    setChannelMuted(0, true);
    std::vector<float> out(2 * 512);
    audioCallback(nullptr, out.data(), 512, nullptr, 0, nullptr);
    EXPECT_EQ(fakebe::instance(1).processed.load(), 1) << "an audible extra output keeps the instrument running";
    EXPECT_EQ(fakebe::instance(1).firstBlocks.load(), 1);
    // Only channel 5's copy (twice the main signal) reaches the master.
    float peak = 0.0f;
    // The output is interleaved, so 2 * i is the left sample. The first extra bus carries 2 * 0.1
    // = 0.2; if the muted main signal leaked in as well, the peak would be near 0.3. One period of
    // 300 Hz is 160 frames, so the block is long enough to contain the peak.
    for (int i = 0; i < 512; ++i)
        peak = std::max(peak, std::fabs(out[2 * i]));
    EXPECT_NEAR(peak, 0.2f, 0.01f);
    // With channel 5 muted too, nothing the instrument makes can be heard, so the next block is a
    // skip and processed stays at 1.
    setChannelMuted(5, true);
    audioCallback(nullptr, out.data(), 512, nullptr, 0, nullptr);
    EXPECT_EQ(fakebe::instance(1).processed.load(), 1);
    EXPECT_EQ(fakebe::instance(1).skipped.load(), 1);
    setChannelMuted(5, false);
    audioCallback(nullptr, out.data(), 512, nullptr, 0, nullptr);
    EXPECT_EQ(fakebe::instance(1).firstBlocks.load(), 2) << "back to audibility is a wake";
    fakebe::uninstall();
}

TEST(ClipChains, aClipRunsThroughItsChainAndIsDroppedWhenItsChannelHasNoInput)
{
    fakebe::install();
    fakebe::makeEffect(9, 2.0f);
    fakebe::makeEffect(10, 1.0f);
    enginetest::playFromStart(48000);
    // Clip 7's chain feeds channel 2, clip 8's a channel beyond the 16 in use.
    ClipSettings s;
    addAudioClipWithId(2, 0.0, enginetest::constantData(48000, { 8000, 8000 }), 2, 48000, -1, s, 1.0, 0.0, 7, nullptr);
    addAudioClipWithId(3, 0.0, enginetest::constantData(48000, { 8000, 8000 }), 2, 48000, -1, s, 1.0, 0.0, 8, nullptr);
    const std::int32_t clipIds[] = { 7, 8 };
    const std::int32_t channels[] = { 2, 20 };
    const std::int32_t counts[] = { 1, 1 };
    // Each clip owns a row of eight ids: entry 0 starts the chain of clip 7, entry 8 that of clip
    // 8. Both name instance 9, so its counter would show it if the second chain ran.
    const std::int32_t ids[16] = { 9, 0, 0, 0, 0, 0, 0, 0, 9 };
    setClipEffectChains(clipIds, channels, counts, ids, 2);
    const auto out = enginetest::runFrames(2048, 512);
    const float clip = 8000.0f / 32768.0f;
    // The clip level is about 0.244, so the doubled value is about 0.488. Clip 8 would add at
    // least another 0.244 if it were mixed in dry. Instance 9 runs once for each of the 2048 / 512
    // = 4 blocks.
    EXPECT_NEAR(out[2 * 1500], 2.0f * clip, 1e-3f) << "clip 7 doubled by its chain, clip 8 dropped";
    EXPECT_EQ(fakebe::instance(9).processed.load(), 4) << "only clip 7's chain runs";
    fakebe::uninstall();
}

TEST(SharedInstruments, theInstrumentStaysOnItsChannelUntilTheSongLeavesItsRanges)
{
    fakebe::install();
    fakebe::makeInstrument(20, 200.0, 0.1f);
    enginetest::playFromStart(48000);
    setSongEndSeconds(60.0);
    setChannelSourceAndInserts(3, 20, nullptr, 0); // its own channel does not render it again
    const std::int32_t ids[] = { 20 };
    const std::int32_t spanCounts[] = { 2 };
    // The arrays are read by position: 0 to 10 seconds on channel 3, and 8 to 20 seconds on
    // channel 5. The ranges overlap from 8 to 10, so a seek to 9 fits both and shows which rule
    // decides.
    const double starts[] = { 0.0, 8.0 };
    const double ends[] = { 10.0, 20.0 };
    const std::int32_t channels[] = { 3, 5 };
    setSharedInstrumentSpans(ids, spanCounts, starts, ends, channels, 1);
    enginetest::runFrames(1024, 512);
    EXPECT_EQ(sharedInstrumentChannel(0), 3);
    EXPECT_EQ(fakebe::instance(20).processed.load(), 2) << "rendered once per block";
    seekSeconds(9.0);
    enginetest::runFrames(1024, 512);
    EXPECT_EQ(sharedInstrumentChannel(0), 3) << "its channel's range still contains the position";
    seekSeconds(25.0);
    enginetest::runFrames(512, 512);
    EXPECT_EQ(sharedInstrumentChannel(0), 3) << "no range contains it: it stays";
    // Another instrument at the position resets the choice: the latest started range wins.
    fakebe::makeInstrument(21, 200.0, 0.1f);
    const std::int32_t other[] = { 21 };
    setSharedInstrumentSpans(other, spanCounts, starts, ends, channels, 1);
    seekSeconds(9.0);
    enginetest::runFrames(512, 512);
    // At 9 seconds instrument 21 has no earlier channel to stay on, so the range that started at 8
    // wins over the one that started at 0.
    EXPECT_EQ(sharedInstrumentChannel(0), 5);
    fakebe::uninstall();
}

TEST(SideTables, limitsAreCutAndUnchangedPushesLeaveTheGenerationAlone)
{
    std::vector<std::int32_t> many(300, 5);
    setMasterInsertChain(many.data(), 300);
    std::int32_t ids[128];
    int count = 0;
    copyMasterInserts(ids, count);
    EXPECT_EQ(count, 128);
    // A null list with a count of 3 is accepted and stored as three empty places.
    setMasterInsertChain(nullptr, 3);
    copyMasterInserts(ids, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ids[0], 0);

    const std::int32_t owners[] = { 4 };
    const std::int32_t counts[] = { 8 };
    // The ids are packed when stored: { 0, 5, 0, 7 } and the trailing zeros become 5 and 7, which
    // is why the count is 2 and ids[1] is 7.
    const std::int32_t auxIds[8] = { 0, 5, 0, 7 };
    setAuxChains(owners, counts, auxIds, 1);
    const std::uint64_t gen = routingGeneration();
    setAuxChains(owners, counts, auxIds, 1);
    // Pushing identical data must not raise the generation, so a caller can repeat its tables
    // without signalling a change.
    EXPECT_EQ(routingGeneration(), gen);
    rtRefreshMixerCopy();
    EXPECT_EQ(sideTableCopy().auxChains[0].count, 2);
    EXPECT_EQ(sideTableCopy().auxChains[0].ids[1], 7);

    EffectRackConfig rack;
    rack.chainCount = 12;
    rack.chains[0].count = 40;
    // Index 64 lies outside the rack table, so the call must be ignored.
    setEffectRack(64, &rack);
    EXPECT_FALSE(hasRackRuntime(64));
    setEffectRack(3, nullptr);
    EXPECT_FALSE(hasRackRuntime(3)) << "a reset before any configuration allocates nothing";
    setEffectRack(3, &rack);
    EffectRackConfig stored[kRackCount];
    copyRackConfigs(stored);
    // Oversized configurations are cut rather than rejected: 12 chains become 8, and the 40
    // entries of the first chain become 32.
    EXPECT_EQ(stored[3].chainCount, 8);
    EXPECT_EQ(stored[3].chains[0].count, 32);
    EXPECT_TRUE(hasRackRuntime(3));
}

TEST(PluginSlots, aReplacedPostEffectFadesInFromDryOverFiveMilliseconds)
{
    fakebe::install();
    fakebe::makeEffect(5, 0.0f); // silent output, so the blend shows
    audiodev::startRenderOnly(48000, 512);
    AuxChain table[1];
    table[0].ownerId = 1;
    table[0].count = 1;
    table[0].ids[0] = 5;
    std::vector<float> l(240, 0.5f), r(240, 0.5f);
    // The first run of instance 5 for this owner counts as a replacement. The fade covers 240
    // frames, 5 ms at 48 kHz, and because the wet signal is zero, the output is simply the dry
    // share: at frame 120 that is half of 0.5.
    runPostFxChain(table, 1, 1, l.data(), r.data(), 240);
    EXPECT_FLOAT_EQ(l[0], 0.5f) << "starts dry";
    EXPECT_NEAR(l[120], 0.25f, 0.01f);
    EXPECT_FLOAT_EQ(l[239], 0.0f) << "fully wet after 5 ms";
    std::fill(l.begin(), l.end(), 0.5f);
    // The second run must start fully wet, which shows that the end of the fade is remembered
    // between calls.
    runPostFxChain(table, 1, 1, l.data(), r.data(), 240);
    EXPECT_FLOAT_EQ(l[0], 0.0f);
    fakebe::uninstall();
}

TEST(MixWorkers, spinAutoCountsAsZero)
{
    ::setenv("MORVELLAN_MIX_SPIN_US", "auto", 1);
    ::unsetenv("MORVELLAN_MIX_THREADS");
    // The workers are started after the variables are set, so that "auto" is in place when the
    // spin time is worked out.
    startMixWorkers(2);
    EXPECT_EQ(mixWorkerPool().spinMicros.load(), 0);
    stopMixWorkers();
}

TEST(Automation, parameterLanesReachTheBackEndClampedForInProcessInstances)
{
    fakebe::install();
    fakebe::makeEffect(3, 1.0f);
    AutomationLaneSpec spec;
    spec.kind = 2;
    spec.pluginId = 3;
    spec.index = 1;
    spec.maxValue = 2.0;
    spec.endSeconds = 10.0;
    spec.pointCount = 1;
    const AutomationPoint point { 0.0, 0.75 };
    publishAutomationSnapshot(&spec, 1, &point, 1);
    applyBlockAutomation(publishedAutomation(), 0.0, 0.01);
    // With a lower end of 0, the point at 0.75 maps to 1.5 in a range up to 2, and the back end
    // must receive it limited to 1. The fake starts with -1, so a value of 1 also proves that the
    // call arrived.
    EXPECT_EQ(fakebe::instance(3).lastParameter.load(), 1.0);
    EXPECT_TRUE(blockAutomation().automationActive);
    fakebe::uninstall();
}
