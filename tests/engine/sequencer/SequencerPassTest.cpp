// The sequencer thread driven by a hand-made transport stamp: seeks, stops,
// republished snapshots and the sounding-note read-outs.

#include "FakeInstrument.h"

#include "engine/devices/DeviceState.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/transport/TransportState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace engine;
using seqtest::FakeInstrument;
using seqtest::Received;

namespace {

// Lies inside the in-house range that the fixture's fake accepts.
constexpr std::int32_t kFake = 900002;

/** Plays the song from `frame` at clock `clock` and waits for two sequencer passes. */
void stampAndWait(std::uint64_t clock, std::uint64_t frame)
{
    publishTransportStamp(clock, frame, 0);
    // Two more passes are awaited, because the first one counted may already have been under way
    // when the stamp was published and may have used the old position.
    const std::uint64_t passes = sequencerProgress().passCount.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // On a timeout the wait just ends, and the caller's own expectations have to report the
    // failure.
    while (sequencerProgress().passCount.load() < passes + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int count(const std::vector<Received>& ev, Received::Kind kind, int pitch)
{
    int n = 0;
    for (const Received& e : ev)
        n += e.kind == kind && e.a == pitch;
    return n;
}

// Starts each test one second into a single long note on a playing transport. The fake is a
// member, so it is registered before SetUp publishes the song and outlives the thread that
// TearDown stops.
class SequencerPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        setSampleRate(48000);
        SeqNote n;
        n.start = 0.0;
        // Long enough that each position used by the tests, up to 10 s, falls inside the note; a
        // note-off therefore never comes from the note simply ending.
        n.end = 100.0;
        n.target = kFake;
        n.pitch = 60;
        n.velocity = 77;
        notes_.push_back(n);
        publishSeqSnapshot(notes_.data(), 1, nullptr, 0, 0.0, nullptr, 0, nullptr, 0);
        TransportState& t = transportState();
        t.playing.store(true);
        // At 48000 frames per second, frame 48000 is 1 s. The note began earlier, so it can sound
        // only by being chased.
        stampAndWait(1000000, 48000); // 1 s into the long note: chased
    }
    void TearDown() override
    {
        transportState().playing.store(false);
        // Must happen before fake_ is destroyed, since the thread calls into it.
        stopSequencerThread();
    }
    FakeInstrument fake_ { BackendKind::InHouse, 900000, 999999 };
    std::vector<SeqNote> notes_;
};

} // namespace

TEST_F(SequencerPass, ChasedNoteIsHeldOnceAcrossRepublication)
{
    auto ev = fake_.take();
    EXPECT_EQ(count(ev, Received::NoteOn, 60), 1);
    EXPECT_TRUE(isNoteSounding(kFake, 60));
    std::uint8_t pitches[4], velocities[4];
    ASSERT_EQ(soundingNotes(kFake, pitches, velocities, 4), 1);
    EXPECT_EQ(pitches[0], 60);
    EXPECT_EQ(velocities[0], 77);
    // The same note again in a new snapshot: no second note-on.
    publishSeqSnapshot(notes_.data(), 1, nullptr, 0, 0.0, nullptr, 0, nullptr, 0);
    // Clock and frame advance by the same 480, so this is plain playback and the only change is
    // the new snapshot.
    stampAndWait(1000000 + 480, 48000 + 480);
    EXPECT_EQ(count(fake_.take(), Received::NoteOn, 60), 0);
    // Stopped: the read-outs say nothing even while the table is filled.
    transportState().playing.store(false);
    EXPECT_EQ(soundingNotes(kFake, pitches, velocities, 4), 0);
    EXPECT_FALSE(isNoteSounding(kFake, 60));
}

TEST_F(SequencerPass, SeekReleasesAndRechases)
{
    fake_.take();
    // Taken after the fixture's own start, so that only the stamps in this test are measured.
    const std::uint64_t seeks = seqSeekCount();
    stampAndWait(1000000 + 512, 48000 + 512); // advances with the clock: no seek
    EXPECT_EQ(seqSeekCount(), seeks);
    // The clock moves on by 512 frames while the song position goes from 48512 to 480000; this
    // mismatch is what makes it a seek.
    stampAndWait(1000000 + 1024, 480000);     // a jump of 9 s
    EXPECT_EQ(seqSeekCount(), seeks + 1);
    auto ev = fake_.take();
    // Released (note-off now), then chased again from the new position.
    ASSERT_GE(ev.size(), 2u);
    int firstOff = -1, lastOn = -1;
    for (int i = 0; i < static_cast<int>(ev.size()); ++i) {
        // Keeps the first release and the last start, so the order check holds even if other
        // events lie between them.
        if (ev[i].kind == Received::NoteOff && ev[i].a == 60 && firstOff < 0)
            firstOff = i;
        if (ev[i].kind == Received::NoteOn && ev[i].a == 60)
            lastOn = i;
    }
    EXPECT_GE(firstOff, 0);
    EXPECT_GT(lastOn, firstOff);
}

TEST_F(SequencerPass, StopPendingReleasesBeforeTheTransportStops)
{
    fake_.take();
    // The transport is still marked as playing here, so the release can come only from the pending
    // stop.
    transportState().stopPending.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<Received> ev;
    while (count(ev, Received::NoteOff, 60) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // take() empties the record, so the pieces are collected here; the final count then covers
        // the whole wait.
        for (const Received& e : fake_.take())
            ev.push_back(e);
    }
    EXPECT_EQ(count(ev, Received::NoteOff, 60), 1);
    // The transport state is shared by the tests, so the flag must not stay set for the next one.
    transportState().stopPending.store(false);
}

TEST_F(SequencerPass, ChannelWakeRestartsNotesThatBeganBeforeIt)
{
    fake_.take();
    const std::int32_t ids[] = { kFake };
    // The wake clock lies between the fixture's stamp and the next one, when the note was already
    // sounding.
    postChannelWake(3, ids, 1, 1000000 + 256);
    stampAndWait(1000000 + 512, 48000 + 512);
    auto ev = fake_.take();
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, Received::NoteOff);
    EXPECT_EQ(ev[0].a, 60);
    EXPECT_EQ(ev[1].kind, Received::NoteOn);
    // The restarted note keeps its velocity, and due 0 below means it is played at once, not at a
    // later clock frame.
    EXPECT_EQ(ev[1].b, 77);
    EXPECT_EQ(ev[1].due, 0u);
    EXPECT_TRUE(isNoteSounding(kFake, 60));
}
