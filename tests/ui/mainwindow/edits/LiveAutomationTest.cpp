// Automation lanes of plug-in parameters played into plug-ins and written from
// the user's moves: which lanes send, what is not sent again, the write latch,
// its spacing and its end; and a lane driving a real in-process ZamComp over
// two seconds of render-only play.
// The plug-in host's headers come before any Qt header.
#include "engine/Vst3EngineHooks.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/Vst3Host.h"

#include "ui/mainwindow/transport/LiveAutomation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

using namespace liveauto;

namespace {

// Builds a lane with one clip whose curve rises from 0 to 1 over its length. With the defaults the
// value is half the time in seconds, so 1.0 s reads 0.5. The lane id 5 is the one the writing
// tests arm.
Automation::Lane lane(std::int32_t plugin, double start = 0.0, double length = 2.0)
{
    Automation::Lane l;
    l.laneId = 5;
    l.target.kind = Automation::PluginParam;
    l.target.pluginId = plugin;
    l.target.paramId = 3;
    l.target.minimum = 0.0;
    l.target.maximum = 1.0;
    Automation::Clip c;
    c.startSeconds = start;
    c.durationSeconds = length;
    c.points = {{start, 0.0}, {start + length, 1.0}};
    l.clips = {c};
    return l;
}

// Records every attempt, including those it refuses, so the size of the list counts calls and not
// successes. The returned function keeps a pointer to this object, which must outlive it.
struct Sends
{
    QList<std::pair<std::int32_t, double>> made;
    bool accept = true;
    Playback::Send fn()
    {
        return [this](std::int32_t id, std::uint32_t, double v) {
            made.append({id, v});
            return accept;
        };
    }
};

} // namespace

TEST(LiveAutomation, WhichLanesSendHere)
{
    struct Case {
        const char* what;
        std::int32_t plugin;
        bool muted;
        std::int32_t kind;
        int sends;
    };
    // The rows after the first each change one thing: the mute flag, the range the plug-in id
    // falls in, or the target kind.
    const Case cases[] = {
        {"in-process VST3", 12, false, Automation::PluginParam, 1},
        {"muted", 12, true, Automation::PluginParam, 0},
        {"out-of-process VST2", 100004, false, Automation::PluginParam, 0},
        {"reserved: an empty stub", 700001, false, Automation::PluginParam, 0},
        {"a track volume", 12, false, Automation::TrackVolume, 0},
    };
    for (const Case& c : cases) {
        // A new Playback for each row keeps a value sent for one case from suppressing the send in
        // the next.
        Playback play;
        Sends s;
        Automation::Lane l = lane(c.plugin);
        l.muted = c.muted;
        l.target.kind = c.kind;
        play.pass({l}, 1.0, true, s.fn());
        EXPECT_EQ(s.made.size(), c.sends) << c.what;
    }
}

TEST(LiveAutomation, ValuesCloseToTheLastSentAreNotSentAgain)
{
    Playback play;
    Sends s;
    const QList<Automation::Lane> lanes{lane(12)};
    play.pass(lanes, 1.0, true, s.fn());
    play.pass(lanes, 1.0001, true, s.fn()); // 0.00005 further
    EXPECT_EQ(s.made.size(), 1);
    // At 1.001 s the curve reads 0.5005, which is 0.0005 from the last sent 0.5 and enough to go
    // out; the 0.00005 of the pass before was not.
    play.pass(lanes, 1.001, true, s.fn());
    EXPECT_EQ(s.made.size(), 2);
    EXPECT_NEAR(s.made.back().second, 0.5005, 1e-9);

    // Stopped: a still playhead sends nothing, a moved one sends once.
    play.pass(lanes, 0.2, false, s.fn());
    // The position is the same as in the stopped pass before, so only that first one adds to the
    // count.
    play.pass(lanes, 0.2, false, s.fn());
    EXPECT_EQ(s.made.size(), 3);

    // A refused send is tried again on the next tick.
    s.accept = false;
    // The refused value must not be remembered as sent. Both passes read 0.75 at 1.5 s, so the
    // second would be dropped as unchanged if it were. The attempts are therefore numbers four and
    // five.
    play.pass(lanes, 1.5, true, s.fn());
    s.accept = true;
    play.pass(lanes, 1.5, true, s.fn());
    EXPECT_EQ(s.made.size(), 5);
}

TEST(LiveAutomation, TheFirstClipWithPointsUnderThePlayheadCountsAndValuesKeepToTheRange)
{
    Playback play;
    Sends s;
    Automation::Lane l = lane(12);
    l.target.minimum = 20.0;
    l.target.maximum = 40.0;
    Automation::Clip empty;
    empty.durationSeconds = 5.0;
    Automation::Clip high = l.clips[0];
    high.points = {{0.0, 1.7}};
    // The order matters: the first clip covers the playhead but has no points and is passed over,
    // the second decides, and the third would have given 30. Point values are fractions of the
    // target's range, so 1.7 ends at 40; read as a plain value it would have been held to 20.
    l.clips = {empty, high, l.clips[0]};
    play.pass({l}, 1.0, true, s.fn());
    ASSERT_EQ(s.made.size(), 1);
    EXPECT_DOUBLE_EQ(s.made[0].second, 40.0) << "1.7 is held to the maximum; the later clip is not used";
}

namespace {

// Plays the part of the application around the writer: a lane with a clip from 1.0 to 3.0 s and a
// parameter value the test changes by hand. The hooks point back into this object, so it must
// outlive them.
struct WriteScript
{
    // The member hides the helper of the same name, so the call needs the leading colons.
    Automation::Lane lane = ::lane(12, 1.0, 2.0);
    double value = 0.5;
    int finishes = 0;
    Writer::Hooks hooks()
    {
        Writer::Hooks h;
        h.readTarget = [this] { return std::optional<double>(value); };
        // The points go back into the lane, so the next tick works on what the last one wrote.
        h.setPoints = [this](std::int32_t, int index, const QList<Automation::Point>& p) { lane.clips[index].points = p; };
        h.finish = [this](std::int32_t, int, const QList<Automation::Point>&) { ++finishes; };
        return h;
    }
};

} // namespace

TEST(LiveAutomation, WritingLatchesOnAMoveAndSpacesItsPoints)
{
    WriteScript w;
    Writer writer;
    writer.armedLane = 5;
    const Writer::Hooks h = w.hooks();
    // This tick only stores 0.5 as the value to compare with; there is no move yet.
    writer.tick(&w.lane, true, false, 1.10, h); // first readable value
    w.value = 0.503;
    writer.tick(&w.lane, true, false, 1.12, h);
    EXPECT_FALSE(writer.latched) << "a move below 0.004 writes nothing";
    // The move is measured from the first value, 0.5, and not from the tick before: 0.504 is only
    // 0.001 above 0.503 but still latches. The new point joins the clip's own two, which makes
    // three.
    w.value = 0.504;
    writer.tick(&w.lane, true, false, 1.14, h);
    ASSERT_TRUE(writer.latched);
    EXPECT_EQ(w.lane.clips[0].points.size(), 3);
    writer.tick(&w.lane, true, false, 1.15, h);
    EXPECT_EQ(w.lane.clips[0].points.size(), 3) << "points are at least 0.02 s apart";
    w.value = 0.6;
    // 1.16 s is 0.02 s after the last written point, so it is accepted. The clip now has points at
    // 1.0, 1.14, 1.16 and 3.0 s, which puts the new one at index 2.
    writer.tick(&w.lane, true, false, 1.16, h);
    ASSERT_EQ(w.lane.clips[0].points.size(), 4);
    EXPECT_DOUBLE_EQ(w.lane.clips[0].points[2].t, 1.16);
    EXPECT_DOUBLE_EQ(w.lane.clips[0].points[2].v, 0.6);
    EXPECT_DOUBLE_EQ(w.lane.clips[0].points.back().t, 3.0) << "points after the last written time stay";

    writer.tick(&w.lane, true, false, 1.12, h);
    EXPECT_TRUE(writer.latched) << "a jump back of 0.04 s keeps writing";
    // 1.05 s lies 0.07 s behind the previous tick. The pass is finished once, but since playback
    // goes on the lane can latch again on the next move, as the following ticks show.
    writer.tick(&w.lane, true, false, 1.05, h);
    EXPECT_FALSE(writer.latched) << "a jump back of more than 0.05 s ends the pass";
    EXPECT_EQ(w.finishes, 1);
    EXPECT_EQ(writer.armedLane, 5) << "the lane stays armed";

    w.value = 0.9;
    writer.tick(&w.lane, true, false, 1.30, h);
    ASSERT_TRUE(writer.latched);
    writer.tick(&w.lane, true, false, 1.40, h);
    // Stopping while latched finishes the second pass and also disarms, unlike the jump back.
    writer.tick(&w.lane, false, false, 1.40, h);
    EXPECT_EQ(w.finishes, 2);
    EXPECT_EQ(writer.armedLane, 0) << "stopping ends the pass and disarms";
}

TEST(LiveAutomation, MovesWhereNoClipLiesWriteNothing)
{
    WriteScript w;
    Writer writer;
    writer.armedLane = 5;
    const Writer::Hooks h = w.hooks();
    // The clip starts at 1.0 s, so the playhead at 0.2 and 0.3 s is in front of it. The move from
    // 0.5 to 0.9 is far beyond the latch threshold, which leaves the missing clip as the only
    // reason not to write.
    writer.tick(&w.lane, true, false, 0.2, h);
    w.value = 0.9;
    writer.tick(&w.lane, true, false, 0.3, h);
    EXPECT_FALSE(writer.latched);
    writer.tick(&w.lane, false, false, 0.3, h);
    EXPECT_EQ(writer.armedLane, 5) << "stopping before a latch keeps the lane armed";
    writer.tick(nullptr, true, false, 0.4, h);
    EXPECT_EQ(writer.armedLane, 0) << "a lane that is gone disarms";
}

TEST(LiveAutomation, ALaneDrivesARealZamComp)
{
    constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    // The blocks are run by the loop further down, one at a time, so position and block count stay
    // under the test's control.
    engine::setProcessing(false);
    auto& host = vst3host::host();
    const int id = vst3host::loadInProcess(host, kZamComp, -1, 48000.0, nullptr);
    ASSERT_GT(id, 0);
    std::uint32_t pid = 0;
    char name[64];
    ASSERT_TRUE(vst3host::parameterInfo(host, id, 0, name, sizeof name, &pid, nullptr, nullptr));
    // Looks the instance up anew under the lock on every call instead of keeping a pointer. The -1
    // for a missing instance lies outside the normalized range, so it cannot pass for a real
    // value.
    auto readBack = [&] {
        std::lock_guard<std::recursive_mutex> lock(host.instancesLock);
        vst3host::InProcInstance* r = vst3host::findLive(host, id);
        return r && r->controller ? r->controller->getParamNormalized(pid) : -1.0;
    };

    Automation::Lane l = lane(id);
    l.target.paramId = pid;
    // The curve rises by 0.4 a second, so 1.0 s reads 0.5; the seek at the end relies on that.
    l.clips[0].points = {{0.0, 0.1}, {2.0, 0.9}};
    Playback play;
    int sent = 0, refused = 0;
    // Returning the engine's answer lets Playback try a refused value again, while the two
    // counters tell the outcomes apart.
    const Playback::Send send = [&](std::int32_t plugin, std::uint32_t param, double value) {
        const bool ok = engine::setPluginParamNormalized(plugin, std::int32_t(param), value);
        ok ? ++sent : ++refused;
        return ok;
    };

    // Two seconds of render-only play at 48 kHz in 256-frame blocks, one tick per three blocks.
    const int block = 256;
    std::vector<float> inL(block, 0.1f), inR(block, 0.1f), outL(block), outR(block);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    std::vector<double> seen;
    std::uint64_t frame = 0;
    // 96000 frames make 375 blocks and 125 ticks, hence the lower bounds of 100. Ticks are 16 ms
    // apart and move the value by 0.0064, enough to be sent each time. The last tick is at 1.984 s
    // and reads 0.8936, which is why the end value has a tolerance of 0.02.
    for (int b = 0; frame < 2 * 48000; ++b) {
        const double position = double(frame) / 48000.0;
        if (b % 3 == 0) {
            play.pass({l}, position, true, send);
            seen.push_back(readBack());
        }
        engine::BlockTransport t;
        t.blockStartFrame = frame;
        t.blockFrames = block;
        t.songFrame = frame;
        t.playing = true;
        // The transport has to describe this block before the plug-in processes it; the frame and
        // the block count move on only afterwards.
        engine::setBlockTransport(t);
        ASSERT_TRUE(vst3host::processInChain(host, id, ins, outs, block, false, nullptr, nullptr));
        frame += block;
        engine::countProcessedBlock();
    }
    EXPECT_EQ(refused, 0);
    EXPECT_GT(sent, 100);
    ASSERT_GT(seen.size(), 100u);
    EXPECT_NEAR(seen.front(), 0.1, 1e-3);
    EXPECT_NEAR(seen.back(), 0.9, 0.02);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << "the parameter follows the rising curve";

    // Stopped: past the clip nothing is sent; a seek into it sends once, then nothing.
    const int before = sent;
    play.pass({l}, 2.5, false, send);
    EXPECT_EQ(sent, before);
    // The seek reads 0.5, far from the last value sent, so it goes out although playback is
    // stopped. The second pass finds the playhead where it was and stays silent.
    play.pass({l}, 1.0, false, send);
    play.pass({l}, 1.0, false, send);
    EXPECT_EQ(sent, before + 1);
    EXPECT_NEAR(readBack(), 0.5, 1e-3);
    EXPECT_TRUE(vst3host::removeInstance(host, id));
    vst3host::shutdownAll();
}
