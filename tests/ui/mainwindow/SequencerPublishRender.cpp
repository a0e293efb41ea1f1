// What the builder publishes plays: the fixture's looping clip rendered
// offline at 48 kHz into a fake instrument, every note-on on its exact frame.
#include "SequencerPublishSupport.h"

#include "../../engine/sequencer/FakeInstrument.h"
#include "../../engine/sequencer/TakenLiveEvents.h"

#include "engine/callback/AudioCallback.h"
#include "engine/devices/DeviceState.h"
#include "engine/offline/OfflineRender.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/sources/SampleVoices.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/transport/TransportState.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pubtest;

namespace {

constexpr double kRate = 48000.0;

// The void pointer is whatever was registered beside this callback, so it must be a
// FakeInstrument. Each sub-block hands over its clock and frame count, the window the fake
// delivers for.
void onSubBlock(const engine::BlockTransportInfo& info, void* user)
{
    static_cast<seqtest::FakeInstrument*>(user)->deliver(info.clock, info.frames);
}

using Taken = seqtest::TakenHit;
using seqtest::onLiveEvent;

/** The fake host handing its snapshots to the engine. */
struct EngineHost : FakeHost {
    // Replaces the base override without calling it, so note and controller publishes reach the
    // engine but leave no entry in calls. The other hand-overs are still only recorded.
    void publishNotes(const engine::SeqSnapshot& s) override
    {
        engine::publishSeqSnapshot(s);
    }
    void publishControllers(const engine::SeqCtrlSnapshot& s) override
    {
        engine::publishSeqCtrlSnapshot(s);
    }
};

TEST(SequencerPublishRender, NoteOnsLandOnTheirFrames)
{
    // The rate has to match kRate, since every expected frame below is computed from it.
    audiodev::startRenderOnly(48000, 512);
    seqtest::FakeInstrument fake(engine::BackendKind::InHouse, 900000, 999999);
    engine::setSubBlockListener(&onSubBlock, &fake);

    EngineHost host;
    // pluginExists answers from this set, so the clip's instrument has to be listed to count as
    // existing.
    host.live = {900001};
    ClipData* clip = host.add(0, 0.0, 16, 900001);
    clip->patternId = QStringLiteral("looping");
    // The pattern is 8 steps long and starts 4 steps in, so the note at step 2 first sounds at
    // step 6 (2 - 4 + 8) and again at step 14. At 0.125 s a step that is 0.75 s and 1.75 s, both
    // inside the 2 s clip.
    clip->patternOffsetSteps = 4;
    host.libraryInfo[clip->patternId] = {true, 8, false};
    // The note names plugin 0 and still reaches the fake, through the clip's own 900001. Velocity
    // 90 differs from the helper's default of 100, so a lost value would show.
    clip->midiNotes = {note(60, 2, 1, 0, 90)};
    clip->midiEvents = {{7, 4, 96, 0}};
    // A clip that plays its own sample (engine slot 3) on track 1 for its notes without an instrument.
    ClipData* sampled = host.add(1, 2.0, 16);
    sampled->samplePath = QStringLiteral("/samples/tone.wav");
    // Without this entry sampleSlot would answer -1 for the path.
    host.sampleSlots[sampled->samplePath] = 3;
    sampled->midiNotes = {note(60, 2, 1)};
    seqpub::State state;
    seqpub::Snapshot built;
    ASSERT_TRUE(seqpub::publish(host, state, &built));

    // The engine holds what was built: the same notes and controller rows, in time order.
    const auto notes = engine::currentSeqSnapshot();
    const auto rows = engine::currentSeqCtrlSnapshot();
    ASSERT_TRUE(notes && rows);
    // A size mismatch ends the test here, which keeps the indexing into the built list within
    // range.
    ASSERT_EQ(notes->songNotes.size(), built.notes.songNotes.size());
    for (std::size_t i = 0; i < notes->songNotes.size(); ++i) {
        EXPECT_DOUBLE_EQ(notes->songNotes[i].start, built.notes.songNotes[i].start);
        EXPECT_EQ(notes->songNotes[i].target, built.notes.songNotes[i].target);
    }
    ASSERT_EQ(rows->songRows.size(), built.controllers.songRows.size());
    for (std::size_t i = 0; i < rows->songRows.size(); ++i) {
        EXPECT_DOUBLE_EQ(rows->songRows[i].time, built.controllers.songRows[i].time);
        EXPECT_EQ(rows->songRows[i].value, built.controllers.songRows[i].value);
    }
    EXPECT_DOUBLE_EQ(notes->patternLength, 0.0);

    std::vector<Taken> taken;
    taken.reserve(64);
    engine::setLiveEventObserver(&onLiveEvent, &taken);
    ASSERT_TRUE(engine::beginOfflineRender(0.0, 2.5, 0.0, false));
    // Read after the render is set up and before the first block is pulled. Event frames are on
    // the engine clock, so subtracting this start turns them into song frames.
    const std::uint64_t bodyStart = engine::transportState().engineClock.load() + engine::offlinePrerollFrames();
    // Room for 512 frames of two channels.
    std::vector<float> buffer(2 * 512);
    std::uint64_t frames = 0;
    for (int n; (n = engine::renderOffline(buffer.data(), 512)) > 0;)
        frames += std::uint64_t(n);
    engine::finishOfflineRender();
    // Both listeners hold pointers to locals of this test, so they are cleared before those go out
    // of scope.
    engine::setSubBlockListener(nullptr, nullptr);
    engine::setLiveEventObserver(nullptr, nullptr);
    // 2.5 s at 48 kHz; pre-roll frames must not be part of the returned counts.
    EXPECT_EQ(frames, 120000u);

    // The sample clip's note through the song sampler: slot 3, channel 1, at 2.25 s.
    std::vector<std::int64_t> sampleOns;
    for (const Taken& t : taken) {
        if (t.event.kind == 0 && t.event.slot == &engine::sampleSlot(3)) {
            EXPECT_EQ(t.event.channel, 1);
            sampleOns.push_back(std::int64_t(t.event.clockFrame - bodyStart));
        }
    }
    // Comparing the whole list also catches a missing or doubled hit. Step 2 of a clip starting at
    // 2.0 s is 2.25 s, frame 108000.
    EXPECT_EQ(sampleOns, std::vector<std::int64_t>{std::llround(2.25 * kRate)});

    std::vector<std::int64_t> ons;
    for (const seqtest::Received& e : fake.take()) {
        if (e.kind == seqtest::Received::NoteOn && e.a == 60) {
            EXPECT_EQ(e.b, 90);
            ons.push_back(std::int64_t(e.due - bodyStart));
        }
    }
    // Only the frames are under test, not the order in which the fake reports them. They should be
    // 36000 and 84000.
    std::sort(ons.begin(), ons.end());
    const std::vector<std::int64_t> expected = {std::llround(0.75 * kRate), std::llround(1.75 * kRate)};
    EXPECT_EQ(ons, expected);
    engine::stopSequencerThread();
}

} // namespace
