// Mixer setters: clamps, solo count, records and the routing generation.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

// Drives the mixer setters with good, extreme and invalid arguments and checks what was stored.
// Plain values are read back through getters, while routes, sends and inserts are read from a copy
// of the whole structure made under mixerStateMutex. The routing generation tells whether a setter
// counted as a change. The ChannelActivity tests go one step further: they call rtRefreshMixerCopy
// after the setters and before reading the per-channel values or computing activity, so that order
// has to be kept.
MixerChannelRecord record(int channel)
{
    static MixerChannelRecord records[kMaxChannels];
    static ChannelMask masks[kMaxChannels];
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    copyMixerStructure(records, masks);
    return records[channel];
}

// The mask is returned by value and copied before the lock is released, so it stays as it was when
// later setters run. The static arrays are overwritten on each call, so no reference into them
// should leave this function.
ChannelMask groupMask(int channel)
{
    static MixerChannelRecord records[kMaxChannels];
    static ChannelMask masks[kMaxChannels];
    std::lock_guard<std::mutex> lock(mixerStateMutex());
    copyMixerStructure(records, masks);
    return masks[channel];
}

} // namespace

TEST(MixerState, levelsAreClampedAndBadChannelsIgnored)
{
    setChannelVolume(5, 7.5f);
    EXPECT_EQ(channelVolume(5), 4.0f);
    setChannelVolume(5, -1.0f);
    EXPECT_EQ(channelVolume(5), 0.0f);
    setChannelVolume(128, 0.3f);
    setChannelVolume(-1, 0.3f);
    // Channel 127 still has its default of 1.0, so index 128 was dropped rather than clamped onto
    // the last channel.
    EXPECT_EQ(channelVolume(127), 1.0f);
    setChannelPan(2, -3.0f);
    EXPECT_EQ(channelPan(2), -1.0f);
    setTrackWidth(2, 3.0f);
    EXPECT_EQ(channelWidth(2), 2.0f);
}

TEST(MixerState, soloCountFollowsFlagChanges)
{
    setChannelSoloed(3, true);
    // Setting a flag that is already set must not count twice, or one unsolo would leave the count
    // at 1 with nothing soloed.
    setChannelSoloed(3, true);
    EXPECT_EQ(soloCount(), 1);
    setChannelSoloed(3, false);
    EXPECT_EQ(soloCount(), 0);
    setChannelSoloed(4, true);
    resetMuteSolo();
    EXPECT_EQ(soloCount(), 0);
    EXPECT_FALSE(channelSoloedFlag(4));
}

TEST(MixerState, channelCountIsClampedAndAlwaysBumpsTheGeneration)
{
    const auto g = routingGeneration();
    setChannelCount(0);
    EXPECT_EQ(channelCount(), 1);
    setChannelCount(500);
    EXPECT_EQ(channelCount(), 128);
    // The same count again still bumps the generation, which makes three bumps for three calls.
    // The extra-source and mask setters behave differently and ignore a repeat.
    setChannelCount(128);
    EXPECT_EQ(routingGeneration(), g + 3);
}

TEST(MixerState, routesRejectSelfAndOutOfRangeTargets)
{
    // A bad target does not void the call: the route becomes -1 while the depth is still stored,
    // clamped to 0..128.
    setChannelRoute(4, 4, 2);
    EXPECT_EQ(record(4).routeTarget, -1);
    EXPECT_EQ(record(4).groupDepth, 2);
    setChannelRoute(4, 200, -5);
    EXPECT_EQ(record(4).routeTarget, -1);
    EXPECT_EQ(record(4).groupDepth, 0);
    setChannelRoute(4, 7, 300);
    EXPECT_EQ(record(4).routeTarget, 7);
    EXPECT_EQ(record(4).groupDepth, 128);
}

TEST(MixerState, sendsKeepTheFirstEightValidTargets)
{
    // Channel 3 may not send to itself, so both 3s go, and so does -1. The other eight close up in
    // their order, with no gaps where the dropped ones stood.
    const int targets[] = { 9, 3, -1, 3, 12, 13, 14, 15, 16, 17, 18 };
    // Without a level array each send gets level 1.0. The last argument turns the main output off.
    setChannelSends(3, targets, nullptr, nullptr, 11, 0);
    const MixerChannelRecord r = record(3);
    EXPECT_EQ(r.sendCount, 8);
    const int expected[] = { 9, 12, 13, 14, 15, 16, 17, 18 };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(r.sends[i].target, expected[i]);
        EXPECT_EQ(r.sends[i].level, 1.0f);
    }
    EXPECT_EQ(r.mainOutput, 0);
}

TEST(MixerState, insertsAreCappedAt128)
{
    std::vector<int> ids(200, 7);
    setChannelSourceAndInserts(1, 55, ids.data(), 200);
    const MixerChannelRecord r = record(1);
    EXPECT_EQ(r.insertCount, 128);
    EXPECT_EQ(r.sourceId, 55);
    // A null id array with a count of 2 must not be read, and the earlier 7s must not stay behind:
    // the slot reads 0.
    setChannelSourceAndInserts(1, 55, nullptr, 2);
    EXPECT_EQ(record(1).insertIds[0], 0);
}

TEST(MixerState, repeatedExtraSourcesAndMasksLeaveTheGenerationAlone)
{
    // Zero and negative ids are dropped, which leaves 5 and 9.
    const int ids[] = { 0, 5, -2, 9 };
    setChannelExtraSources(2, ids, 4);
    EXPECT_EQ(record(2).extraSourceCount, 2);
    const int chans[] = { 2, 6, 300 };
    setChannelLinkedMask(2, chans, 3);
    setChannelGroupMask(2, chans, 3);
    EXPECT_FALSE(groupMask(2).test(2)) << "own bit cleared";
    EXPECT_TRUE(groupMask(2).test(6));
    // Taken after the first round of calls, so it already includes their bumps and the repeats
    // below have to add none.
    const auto g = routingGeneration();
    setChannelExtraSources(2, ids, 4);
    setChannelLinkedMask(2, chans, 3);
    setChannelGroupMask(2, chans, 3);
    EXPECT_EQ(routingGeneration(), g);
}

TEST(ChannelActivity, panLawAndGroupPans)
{
    float l = 0;
    float r = 0;
    panGains(0.0, l, r);
    EXPECT_NEAR(l, 1.0f, 1e-6f);
    EXPECT_NEAR(r, 1.0f, 1e-6f);
    // Centre gives 1 and 1, a hard side gives 0 and the square root of 2: the squares add up to 2
    // in both cases, so the power stays the same across the pan range.
    panGains(1.0, l, r);
    EXPECT_NEAR(l, 0.0f, 1e-6f);
    EXPECT_NEAR(r, std::sqrt(2.0f), 1e-6f);

    setChannelPan(0, 0.7f);
    setChannelPan(1, 0.6f);
    const int group[] = { 1 };
    setChannelGroupMask(0, group, 1);
    rtRefreshMixerCopy();
    // The group's 0.6 is added and takes the pan over the edge, as 0.5 + 0.6 = 1.1, so the result
    // is held at 1.0.
    EXPECT_EQ(channelPanAt(0, 0.5f), 1.0f);
    // Channels out of range get neutral values, pan 0 and volume 1, and not the values passed in.
    EXPECT_EQ(channelPanAt(200, 0.5f), 0.0f);
    EXPECT_EQ(channelVolumeAt(-3, 0.0f), 1.0f);
}

TEST(ChannelActivity, hasInputRules)
{
    setChannelCount(16);
    setChannelRoute(2, 5, 0);
    const int sends[] = { 200, -1 };
    setChannelSends(7, sends, nullptr, nullptr, 2, 1);
    const int racks[] = { 1800000064, 1800000003 };
    setChannelSourceAndInserts(8, 0, racks, 2);
    setChannelSends(9, nullptr, nullptr, nullptr, 0, 0); // main output off, nothing feeding it
    // Channel 10 is set up just like 9. The one difference is the route from 11 on the next line,
    // so the pair shows that being fed is what counts.
    setChannelSends(10, nullptr, nullptr, nullptr, 0, 0);
    setChannelRoute(11, 10, 0);
    rtRefreshMixerCopy();
    rtComputeChannelActivity(16);
    const ChannelActivity& a = channelActivity();
    EXPECT_FALSE(a.hasInput[9]) << "its output goes nowhere and nothing feeds it";
    EXPECT_TRUE(a.hasInput[10]) << "fed by channel 11";
    // Nothing feeds channel 2; its own route to 5 is enough to mark it, and it marks the target as
    // well.
    EXPECT_TRUE(a.hasInput[2]);
    EXPECT_TRUE(a.hasInput[5]);
    EXPECT_TRUE(a.pdcExempt[5]);
    EXPECT_FALSE(a.hasInput[7]) << "sends to 200 or -1 mark nothing";
    EXPECT_TRUE(a.hasInput[8]);
    ASSERT_EQ(a.processCount, 1) << "a disabled rack adds nothing; 1,800,000,064 stands for itself";
    EXPECT_EQ(a.processList[0], 1800000064);
    // An untouched channel has no source, insert, route or feed and stays unmarked.
    EXPECT_FALSE(a.hasInput[0]);
}
