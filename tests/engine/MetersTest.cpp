// Meter takes, load and overrun records, read-outs.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace engine;

// Feeds the engine known audio or made-up block timings and checks what the read-outs hand back. A
// take returns what has gathered since the previous take and resets it, so the order of takes
// inside a test matters, and a repeated take reads zero or finds no records. Timings enter through
// rtRecordBlockTiming as frames, nanoseconds, an offline flag, a playing flag and a block count.
// The slowest plugin call noted by raiseSlowestCall ends up in the overrun record of a later
// block.
TEST(Meters, takesHandThePeaksOverAndRestart)
{
    enginetest::playFromStart(48000);
    addAudioClip(1, 0, enginetest::constantData(100, { 16384, -8192 }), 2, 48000, -1, {}, 1, 0);
    takeMasterPeaks(nullptr, nullptr);
    takeChannelPeaks(nullptr, 0);
    takeChannelBlockPeaks();
    enginetest::runCallback(50);
    float left = 0;
    float right = 0;
    takeMasterPeaks(&left, &right);
    EXPECT_NEAR(left, 0.5f, 1e-4f);
    EXPECT_NEAR(right, 0.25f, 1e-4f);
    takeMasterPeaks(&left, nullptr);
    takeMasterPeaks(nullptr, &right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);

    float peaks[200] = {};
    EXPECT_EQ(takeChannelPeaks(peaks, 200), 128);
    EXPECT_NEAR(peaks[1], 0.5f, 1e-4f);
    EXPECT_EQ(takeChannelPeaks(nullptr, 4), 0);
    EXPECT_EQ(takeChannelSidePeaks(peaks, nullptr, 4), 0);

    // Block peaks are kept apart from the channel peaks: channel 1 was already taken above, yet
    // its 0.5 is still here.
    const auto block = takeChannelBlockPeaks();
    ASSERT_EQ(block.size(), 128u);
    EXPECT_NEAR(block[1], 0.5f, 1e-4f);
    const auto again = takeChannelBlockPeaks();
    for (float v : again)
        ASSERT_EQ(v, 0.0f);
}

TEST(Meters, blockPeaksDoNotWaitForAHeldControlMutex)
{
    transportState().streamRunning = true;
    setTempo(100);
    setTempo(101); // one map waits in the retire list
    std::mutex& m = controlMutex();
    std::thread holder;
    std::atomic<bool> locked { false };
    std::atomic<bool> release { false };
    holder = std::thread([&] {
        std::lock_guard<std::mutex> lock(m);
        locked = true;
        while (!release)
            std::this_thread::yield();
    });
    // Going on before the holder has the mutex would let the take below lock it and prove nothing.
    while (!locked)
        std::this_thread::yield();
    transportState().streamRunning = false;
    // The holder lets go only after this line, so a take that waited for the mutex would hang the
    // test here.
    EXPECT_EQ(takeChannelBlockPeaks().size(), 128u);
    release = true;
    holder.join();
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(retiredCount(), 1u) << "the sweep was skipped";
}

TEST(Meters, loadAndOverrunRecords)
{
    audiodev::startRenderOnly(48000, 512);
    // 512 frames at 48 kHz last 10.667 ms, so 12 ms is 112.5 % and is stored as 112. The 10 ms
    // block below is 93.75 % and leaves no record.
    rtRecordBlockTiming(512, 12'000'000, false, true, 7);
    rtRecordBlockTiming(512, 10'000'000, false, true, 8);
    rtRecordBlockTiming(512, 200'000'000, true, true, 9); // offline: no record
    OverrunRecord records[4];
    ASSERT_EQ(takeOverrunRecords(records, 4), 1);
    EXPECT_EQ(records[0].loadPercent, 112);
    EXPECT_EQ(records[0].deviceFrames, 512);
    EXPECT_EQ(records[0].callbackMicros, 12000u);
    EXPECT_EQ(records[0].playing, 1u);
    EXPECT_EQ(records[0].blockCount, 7u);
    // 999 is a ceiling, not a measurement: none of the three blocks works out at that load.
    EXPECT_EQ(takeCallbackLoadPeak(), 999u);
    EXPECT_EQ(takeCallbackLoadPeak(), 0u);
    EXPECT_EQ(takeOverrunRecords(records, 4), 0);
}

TEST(Meters, aReaderFarBehindGetsThe64Newest)
{
    audiodev::startRenderOnly(48000, 512);
    for (int i = 0; i < 100; ++i)
        rtRecordBlockTiming(512, 20'000'000, false, false, static_cast<std::uint64_t>(i));
    std::vector<OverrunRecord> records(100);
    // The record store holds 64 entries, so of blocks 0 to 99 the first 36 are overwritten and
    // reading starts at 36, oldest first.
    ASSERT_EQ(takeOverrunRecords(records.data(), 100), 64);
    EXPECT_EQ(records[0].blockCount, 36u);
    EXPECT_EQ(records[63].blockCount, 99u);
}

TEST(Meters, tuningRemainderKeepsTheSign)
{
    setGlobalTuningCents(250);
    EXPECT_EQ(tuningCentsRemainder(), 50);
    // The remainder is taken towards zero: -150 is one semitone down and -50 cents, not two down
    // and +50.
    setGlobalTuningCents(-150);
    EXPECT_EQ(tuningCentsRemainder(), -50);
    setGlobalTuningCents(-5000);
    EXPECT_EQ(globalTuningCents(), -1200);
    EXPECT_EQ(tuningCentsRemainder(), 0);
    EXPECT_GT(processPrivateBytes(), 0u);
}

TEST(Meters, slowestCallKeepsTheLongestAndSaturates)
{
    rtClearSlowestCall();
    PluginCallTimer quick;
    quick.pluginId = 12;
    raiseSlowestCall(quick);
    EXPECT_EQ(slowestCall() & 0xFFFFFFFFu, 12u);
    PluginCallTimer slow;
    slow.pluginId = 900001;
    // Moving the start back makes the call look five seconds long without waiting.
    slow.start -= std::chrono::seconds(5);
    raiseSlowestCall(slow);
    // The high 32 bits hold the duration in nanoseconds and the low 32 the plugin id. Five seconds
    // is 5,000,000,000 ns, more than 32 bits can hold, so the duration stops at 4,294,967,295
    // instead of wrapping to a small value that a shorter call could beat.
    EXPECT_EQ(slowestCall(), (0xFFFFFFFFull << 32) | 900001u);
    raiseSlowestCall(quick);
    EXPECT_EQ(slowestCall() & 0xFFFFFFFFu, 900001u);

    audiodev::startRenderOnly(48000, 512);
    rtRecordBlockTiming(512, 20'000'000, false, false, 1);
    OverrunRecord record;
    ASSERT_EQ(takeOverrunRecords(&record, 1), 1);
    EXPECT_EQ(record.slowestCallId, 900001u);
    // The saturated 4,294,967,295 ns divided by 1000, fraction dropped.
    EXPECT_EQ(record.slowestCallMicros, 4294967u);
}

TEST(Meters, midiSlotsStartWithTheValueAndNoPerformanceLog)
{
    MidiSlotsRecord record;
    // A marker: if the init cleared or filled the slots, the 5 would be gone.
    record.slots[3] = 5;
    midiSlotsInit(record, 77);
    EXPECT_EQ(record.value, 77u);
    EXPECT_EQ(record.slots[3], 5) << "slots are untouched without the performance log";
}
