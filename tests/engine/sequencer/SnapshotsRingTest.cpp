// Snapshot normalisation, the live event ring, sample hits, controllers and the lead.

#include "FakeInstrument.h"

#include "engine/sequencer/LiveEventRing.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/tuning/Tuning.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <thread>

using namespace engine;

namespace {
// Thread-local, so allocations by the sequencer thread or other threads are left out of the count.
// The counter itself is atomic because operator new is shared by every thread.
thread_local bool t_countAllocations = false;
std::atomic<int> g_allocations { 0 };
} // namespace

// Replaces the global allocator for the whole program this is linked into, so it must behave
// normally while the flag is off.
void* operator new(std::size_t n)
{
    if (t_countAllocations)
        g_allocations.fetch_add(1);
    // malloc(0) may return null, which would be mistaken for running out of memory, so a zero size
    // asks for one byte.
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
// Both the plain and the sized form must be replaced, since memory from the malloc above may only
// go back through free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

SeqNote note(double start, double end, int target, int pitch, int velocity)
{
    SeqNote n;
    n.start = start;
    n.end = end;
    n.target = target;
    n.pitch = pitch;
    n.velocity = velocity;
    return n;
}

} // namespace

TEST(SeqSnapshots, StackedNotesMergeIntoTheLoudest)
{
    // Pitch 316 is 256 + 60, so its low byte equals 60 and it joins the stack on target 5. Only
    // the note on target 3 stays apart, which leaves two notes.
    std::vector<SeqNote> notes {
        note(1.0, 2.0, 5, 60, 40), note(1.0, 3.0, 5, 60, 100), note(1.0000005, 2.5, 5, 60, 70),
        note(1.0, 4.0, 5, 60, 20), note(1.0, 5.0, 5, 60, 10), note(1.0, 1.0, 5, 60, 90) /* empty: dropped */,
        note(1.0, 2.0, 3, 60, 50), note(1.0, 2.0, 5, 316, 60) /* same pitch byte as 60 */,
    };
    normaliseSeqNotes(notes, 0);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].target, 3);
    const SeqNote& kept = notes[1];
    EXPECT_EQ(kept.velocity, 100);
    // 90 has start == end and gives nothing; 100 is kept, three stack, 10 and 70 are dropped.
    EXPECT_EQ(kept.stackedVelocities[0], 60);
    EXPECT_EQ(kept.stackedVelocities[1], 40);
    EXPECT_EQ(kept.stackedVelocities[2], 20);
    // The merged end is the latest among the notes that were kept or stacked: 3.0, 2.0, 2.0 and
    // 4.0. The dropped velocity 10 note ends at 5.0 and does not extend it.
    EXPECT_DOUBLE_EQ(kept.end, 4.0);
}

TEST(SeqSnapshots, PublicationClearsBadExpressionRangesAndIndexesSteps)
{
    std::vector<SeqExprPoint> points(12);
    // Times fall from 12 to 1, so the range of b holds 12, 11, 10, 9 and has to start with 9 once
    // sorted.
    for (int i = 0; i < 12; ++i)
        points[i].time = static_cast<float>(12 - i);
    SeqNote a = note(0.0, 1.0, 1, 60, 100);
    // 10 + 3 = 13 runs past the 12 points, so publication clears the whole range to -1 and 0
    // instead of shortening it.
    a.firstPoint = 10;
    a.pointCount = 3;
    SeqNote b = note(0.5, 1.0, 1, 62, 100);
    b.firstPoint = 0;
    b.pointCount = 4;
    const SeqNote list[] = { a, b };
    publishSeqSnapshot(list, 2, nullptr, 0, 0.0, points.data(), 12, nullptr, 0);
    EXPECT_TRUE(sequencerThreadRunning());
    auto snap = currentSeqSnapshot();
    ASSERT_TRUE(snap);
    ASSERT_EQ(snap->songNotes.size(), 2u);
    EXPECT_EQ(snap->songNotes[0].firstPoint, -1);
    EXPECT_EQ(snap->songNotes[0].pointCount, 0);
    EXPECT_EQ(snap->songNotes[1].pointCount, 4);
    EXPECT_FLOAT_EQ(snap->songPoints[0].time, 9.0f); // the range was sorted by time
    EXPECT_DOUBLE_EQ(snap->longestSongNote, 1.0);
    const std::uint64_t gen = seqSnapshotGeneration();

    SeqStepHit hits[5];
    const int steps[5] = { 7, 0, -1, 2, 0 };
    for (int i = 0; i < 5; ++i) {
        hits[i].step = steps[i];
        hits[i].channel = i == 3 ? 70 : -1;
    }
    publishSeqStepSnapshot(hits, 5, 4, 0.125);
    auto st = currentSeqStepSnapshot();
    // Sorted by step the hits are -1, 0, 0, 2, 7. Hits of step s lie from stepIndex[s] up to but
    // not including stepIndex[s + 1]: step 0 has 1 and 2, step 2 has 3, steps 1 and 3 are empty.
    // The out-of-range steps -1 and 7 fall outside every such range.
    EXPECT_EQ(st->stepIndex, (std::vector<std::int32_t> { 1, 3, 3, 4, 4 }));
    EXPECT_TRUE(stepChannelUsed(70));
    EXPECT_FALSE(stepChannelUsed(0));
    EXPECT_EQ(seqSnapshotGeneration(), gen); // only note snapshots raise it
    stopSequencerThread();
    EXPECT_FALSE(currentSeqSnapshot());
}

TEST(LiveEventRing, HoldsAtMost2047Events)
{
    for (int i = 0; i < 2047; ++i)
        ASSERT_TRUE(queueLiveNoteOn(60, 100, 0, 1000 + i, 0.0, true, -1)) << i;
    // A full ring refuses note-offs as well as note-ons, and the refusal leaves the pending count
    // unchanged.
    EXPECT_FALSE(queueLiveNoteOff(60, 0, 5000));
    EXPECT_EQ(pendingLiveEvents(), 2047);
}

namespace {
struct Taken {
    std::vector<std::pair<std::uint64_t, LiveEvent>> list;
    // Set by the loop before each drain, because the callback receives no frame of its own.
    std::uint64_t frame = 0;
};
void takeInto(const LiveEvent& e, void* user)
{
    auto* t = static_cast<Taken*>(user);
    // Growing the vector here would allocate inside the counted section and fail the test.
    if (t->list.size() < t->list.capacity())
        t->list.emplace_back(t->frame, e);
}
} // namespace

TEST(LiveEventRing, TimedEventsAreTakenAtTheirFramesAndStaleNoteOnsDropped)
{
    ASSERT_TRUE(queueSlotNoteOn(2, 60, 100, 3 * 512 + 10, 0.0, 5)); // waits in front
    ASSERT_TRUE(queueLiveNoteOn(64, 90, 0, 600, 0.0, true, -1));
    ASSERT_TRUE(queueLiveNoteOn(65, 90, 3, 0, 0.0, false, -1)); // immediate at offset 3
    Taken taken;
    taken.list.reserve(16);
    t_countAllocations = true;
    // Drains one frame at a time, so each event's recorded frame is exact. The offset is the
    // position within a 512-frame block: frame 515 is the first with offset 3.
    for (std::uint64_t f = 512; f < 512 * 5; ++f) {
        taken.frame = f;
        drainLiveEvents(static_cast<int>(f % 512), f, &takeInto, &taken);
        if (f == 1000) {
            // Counting pauses while events are queued and asserted, so the total covers only
            // draining and its callback.
            t_countAllocations = false;
            // A release before the due frames: the queued note-ons (1546, 1800) never
            // sound; a note-off and a note-on queued after it do.
            ASSERT_TRUE(queueSlotNoteOn(2, 61, 100, 1800, 0.0, 5));
            raiseLiveEventGeneration();
            ASSERT_TRUE(queueSlotNoteOff(2, 61, 1900, 5));
            ASSERT_TRUE(queueSlotNoteOn(2, 62, 100, 2000, 0.0, 5));
            t_countAllocations = true;
        }
    }
    t_countAllocations = false;
    EXPECT_EQ(g_allocations.load(), 0);
    ASSERT_EQ(taken.list.size(), 4u);
    EXPECT_EQ(taken.list[0].first, 515u);  // immediate, first matching offset
    EXPECT_EQ(taken.list[1].first, 600u);  // due earlier than the waiting one in front
    EXPECT_EQ(taken.list[2].first, 1900u);
    EXPECT_EQ(taken.list[2].second.kind, 1);
    EXPECT_EQ(taken.list[3].first, 2000u);
    EXPECT_EQ(taken.list[3].second.channel, 5);
    EXPECT_EQ(taken.list[3].second.pitchedSlotNote, 1);
    EXPECT_EQ(pendingLiveEvents(), 0);
}

TEST(SampleHits, ClampAndRefuse)
{
    EXPECT_FALSE(queueSampleHit(128, 100, 0, 0, 1.0f, 1.0f, 0, 0));
    EXPECT_FALSE(queueSampleHit(3, 100, 0, 0, 0.0f, 1.0f, 0, 0));
    // Gain 40 is limited to 16 and velocity 300 to 127, whereas a gain of zero is refused
    // outright.
    ASSERT_TRUE(queueSampleHit(3, 300, 99, 4, 40.0f, 0.5f, 10, 2));
    ASSERT_TRUE(triggerSampleSlot(3, 0, -5, 0.8f));
    LiveEvent ev[4];
    ASSERT_EQ(peekLiveEvents(ev, 4), 2);
    EXPECT_EQ(ev[0].gain, 16.0f);
    EXPECT_EQ(ev[0].velocity, 127);
    EXPECT_EQ(ev[0].sequenced, 1);
    EXPECT_EQ(ev[0].pitchedSlotNote, 0);
    EXPECT_EQ(ev[1].velocity, 1);
    EXPECT_EQ(ev[1].channel, -1);
    EXPECT_EQ(ev[1].sequenced, 0);
}

TEST(SeqControllers, PanVolumeBendAndLevel)
{
    seqtest::FakeInstrument inHouse(BackendKind::InHouse, 900000, 999999);
    applySeqController(900001, 10, 127);
    ControllerState* c = findControllerState(900001);
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->pan.load(), 1.0f);
    EXPECT_NEAR(c->gainLeft.load(), 0.0f, 1e-6);
    // At full right the gain reaches the square root of 2, about 1.414, not 1.
    EXPECT_NEAR(c->gainRight.load(), std::sqrt(2.0f), 1e-6);
    applySeqController(900001, 7, 64);
    // Volume follows a squared curve, (64 / 127)² = 0.254, while the level set through controller
    // -2 is linear, 64 / 127 = 0.504.
    EXPECT_NEAR(c->volume.load(), 0.254, 0.001);
    applySeqController(900001, -1, 20000);
    EXPECT_EQ(c->pitchBend.load(), 16383);
    applySeqController(900001, -2, 64);
    EXPECT_NEAR(c->level.load(), 64 / 127.0, 1e-6);
    applySeqController(900001, 1, 300);
    auto ev = inHouse.take();
    // Pan, volume and level only change the controller state. The bend and controller 1 reach the
    // instrument, limited to 16383 and 127.
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].kind, seqtest::Received::Bend);
    EXPECT_EQ(ev[0].a, 16383);
    EXPECT_EQ(ev[1].kind, seqtest::Received::Cc);
    EXPECT_EQ(ev[1].b, 127);
}

TEST(SeqControllers, StepRandomIsTheXorshiftSequence)
{
    std::uint32_t x = 2654435769u;
    std::uint32_t ref = 2654435769u;
    for (int i = 0; i < 4; ++i) {
        ref ^= ref << 13;
        ref ^= ref >> 17;
        ref ^= ref << 5;
        // The draw advances x in place, so x must stay in step with ref. The low 24 bits divided
        // by 2^24 give a value from 0 up to but not including 1.
        EXPECT_DOUBLE_EQ(stepRandomDraw(x), (ref % (1u << 24)) / 16777216.0);
    }
}

TEST(SequencerLead, BlocksOfLookAhead)
{
    // 10 ms is 480 frames, plus 384 makes 864; 864 / 256 = 3.375 rounds up to 4. With 2048-frame
    // blocks the quotient is below 1 and the minimum of 4 applies.
    EXPECT_EQ(computeSequencerLead(48000, 256, 0.010, 0), 4u);
    EXPECT_EQ(computeSequencerLead(48000, 2048, 0.010, 0), 4u);
    EXPECT_EQ(computeSequencerLead(48000, 64, 0.010, 0), 14u);  // 864 / 64 = 13.5 -> 14
    EXPECT_EQ(computeSequencerLead(48000, 64, 1.0, 2), 196u);   // latency capped at 0.25 s: 12384 / 64 + 2
    // A block size of zero yields the minimum instead of a division by zero.
    EXPECT_EQ(computeSequencerLead(48000, 0, 0.0, 0), 4u);
    EXPECT_EQ(computeSequencerLead(48000, 256, 0.010, 3), 7u);
}
