// Transport entry points: clamps, conversions, loops, the tempo map and the stamp.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace engine;

// Drives the transport setters without a sound device and checks the values they leave in the
// shared transport state and the published tempo map. Where frames matter, a render-only start
// first fixes the rate, so seconds and beats convert to exact counts. The later cases call the
// audio callback by hand, because map retirement and the transport stamp advance only with
// processed blocks. Retirement is inspected under the control mutex.
TEST(TransportControl, tempoIsClampedAndSetsThePatternLength)
{
    audiodev::startRenderOnly(48000, 512);
    setTempo(10);
    EXPECT_EQ(transportState().baseTempo, 20.0);
    setTempo(2000);
    EXPECT_EQ(transportState().baseTempo, 999.0);
    EXPECT_EQ(currentTempo(), 999.0);
    setTempo(120);
    changePatternLengthBeats(4);
    EXPECT_EQ(transportState().patternLengthFrames, 96000u);
    changePatternLengthBeats(0.1);
    EXPECT_EQ(transportState().patternLengthBeats, 0.25);
    EXPECT_EQ(publishedTempoMap()->tempo.baseTempo, 120.0);
}

TEST(TransportControl, timeSignatureAcceptsOnlyValidMetres)
{
    setTimeSignature(7, 8);
    EXPECT_EQ(transportState().timeSignatureNumerator, 7);
    EXPECT_EQ(transportState().timeSignatureDenominator, 8);
    // A denominator of 6, a numerator of 0 and one of 33 are each refused whole, so the earlier
    // 7/8 stays in both the state and the map.
    setTimeSignature(7, 6);
    setTimeSignature(0, 4);
    setTimeSignature(33, 4);
    EXPECT_EQ(transportState().timeSignatureNumerator, 7);
    EXPECT_EQ(transportState().timeSignatureDenominator, 8);
    EXPECT_EQ(publishedTempoMap()->meter.segments.front().numerator, 7);
}

TEST(TransportControl, seeksClampNegativeTimesAndPublishAtOnce)
{
    audiodev::startRenderOnly(48000, 512);
    seekSeconds(-3);
    EXPECT_EQ(transportState().songFrame, 0u);
    seekSeconds(2.5);
    // 2.5 s at 48000 Hz is frame 120000, and at 120 BPM it is 5 beats.
    EXPECT_EQ(transportState().publishedSongFrame, 120000u);
    EXPECT_DOUBLE_EQ(positionSeconds(), 2.5);
    EXPECT_DOUBLE_EQ(positionBeats(), 5.0);

    // With an empty pattern there is no length to wrap into, so the seek must end at 0 instead of
    // dividing by zero.
    transportState().patternLengthFrames = 0;
    seekPatternSeconds(1.0);
    EXPECT_EQ(patternPositionSeconds(), 0.0);
}

TEST(TransportControl, loopRangesNeedASpanAbove100Microseconds)
{
    audiodev::startRenderOnly(48000, 512);
    // The span is 50 microseconds, too short to loop: the start comes back as 8.0 but the loop
    // stays off.
    EXPECT_EQ(setSongLoopRange(8, 8.00005, true), 8.0);
    EXPECT_FALSE(transportState().songLoopEnabled);
    setSongLoopRange(-1, 2, true);
    EXPECT_TRUE(transportState().songLoopEnabled);
    EXPECT_EQ(transportState().songLoopStartSeconds, 0.0);

    setLoopRange(1, 2, true);
    EXPECT_TRUE(transportState().patternLoopEnabled);
    EXPECT_EQ(transportState().patternLoopStartFrame, 48000u);
    setLoopRange(5, 6, false);
    EXPECT_FALSE(transportState().patternLoopEnabled);
    EXPECT_EQ(transportState().patternLoopEndFrame, 96000u) << "a disabled loop keeps its frames";
    EXPECT_EQ(setSongEndSeconds(-4), 0.0);
}

TEST(TransportControl, tempoChangesPublishANewMapAndRetireTheOld)
{
    audiodev::startRenderOnly(48000, 512);
    const TempoSegment points[] = { { 0.0, 100.0, false }, { 2.0, 200.0, false } };
    setTempoChanges(points, 2);
    const TempoMeterMap* first = publishedTempoMap();
    EXPECT_EQ(first->tempo.segments.size(), 2u);
    // Two seconds at 100 BPM give 3.33 beats and the third second at 200 BPM gives another 3.33,
    // so about 6.67 in total.
    EXPECT_NEAR(first->tempo.beatsAt(3.0), 2.0 * 100 / 60 + 200.0 / 60, 1e-9);
    setTempoChanges(nullptr, 0);
    EXPECT_NE(publishedTempoMap(), first);
    EXPECT_TRUE(publishedTempoMap()->tempo.isConstant());
    std::lock_guard<std::mutex> lock(controlMutex());
    EXPECT_EQ(retiredCount(), 0u) << "no stream runs: the old map is freed at once";
}

TEST(TransportControl, replacedMapsWaitTwoProcessedBlocksWhileTheEngineRuns)
{
    audiodev::startRenderOnly(48000, 512);
    transportState().streamRunning = true;
    setTempo(100);
    setTempo(110);
    {
        std::lock_guard<std::mutex> lock(controlMutex());
        EXPECT_EQ(retiredCount(), 1u);
    }
    // One processed block is not enough to release the retired map, as the callback may have read
    // it; the sweep after the second block frees it.
    enginetest::runCallback(64);
    {
        std::lock_guard<std::mutex> lock(controlMutex());
        collectRetired();
        EXPECT_EQ(retiredCount(), 1u);
    }
    enginetest::runCallback(64);
    std::lock_guard<std::mutex> lock(controlMutex());
    collectRetired();
    EXPECT_EQ(retiredCount(), 0u);
}

TEST(TransportControl, transportStampReadsAConsistentTriple)
{
    audiodev::startRenderOnly(48000, 512);
    startTransport();
    enginetest::runCallback(300);
    std::uint64_t clock = 0;
    std::uint64_t song = 0;
    ASSERT_TRUE(readTransportStamp(&clock, &song));
    EXPECT_EQ(clock, 300u);
    EXPECT_EQ(song, 300u);
    EXPECT_TRUE(readTransportStamp(nullptr, nullptr));

    transportState().stampSequence.fetch_add(1); // a writer that never finishes
    EXPECT_FALSE(readTransportStamp(&clock, &song));
}

TEST(TransportControl, stampReadersNeverSeeATornTriple)
{
    audiodev::startRenderOnly(48000, 64);
    // The audio thread plays 3000 * 64 = 192000 frames, or 4 s, so an end at 1000 s keeps the song
    // position from stopping or wrapping away from the clock.
    setSongEndSeconds(1000);
    startTransport();
    std::atomic<bool> run { true };
    std::thread audio([&] {
        std::vector<float> out(128);
        for (int i = 0; i < 3000; ++i)
            audioCallback(nullptr, out.data(), 64, nullptr, 0, nullptr);
        run = false;
    });
    // Counts successful reads, so the run cannot pass merely because every read was refused.
    int good = 0;
    while (run) {
        std::uint64_t clock = 0;
        std::uint64_t song = 0;
        if (readTransportStamp(&clock, &song)) {
            ASSERT_EQ(clock, song) << "song position and clock move together while playing from 0";
            ++good;
        }
    }
    audio.join();
    EXPECT_GT(good, 0);
}
