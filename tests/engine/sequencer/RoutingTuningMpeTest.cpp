// Routing by PluginId range, tuning arithmetic and the MPE member channels.

#include "FakeInstrument.h"

#include "engine/graph/PluginSlots.h"
#include "engine/instances/PluginInstances.h"
#include "engine/mpe/Mpe.h"
#include "engine/sequencer/LiveEventRing.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/tuning/Tuning.h"

#include <gtest/gtest.h>

using namespace engine;
using seqtest::FakeInstrument;
using seqtest::Received;

TEST(NoteRouting, RangesRefuseWhatNoBackEndRuns)
{
    // Each fake stays registered until the end of the test, so the ids tried below meet exactly
    // these two back ends plus whatever the engine handles itself.
    FakeInstrument inHouse(BackendKind::InHouse, 900000, 999999);
    FakeInstrument inProc(BackendKind::InProcessVst3, 1, 10);
    EXPECT_FALSE(noteOnLive(750000, 60, 100));          // reserved
    EXPECT_FALSE(noteOffSequenced(799999, 60, 1000));
    EXPECT_FALSE(sendControlChange(700000, 1, 1));
    EXPECT_FALSE(noteOnLive(800000, 127, 100));          // no pad maps note 127
    EXPECT_FALSE(noteOnLive(50, 60, 100));               // no such in-process instance
    EXPECT_FALSE(noteOnLive(850000, 60, 100));           // CLAP range, no CLAP back end
    EXPECT_TRUE(noteOnSequenced(900001, 60, 100, 4242));
    // Both numbers are out of MIDI range on purpose: controller 200 must arrive as 127 and value
    // -5 as 0.
    EXPECT_TRUE(sendControlChange(5, 200, -5));
    auto house = inHouse.take();
    // One event in all, so none of the refused calls above left a trace in this back end.
    ASSERT_EQ(house.size(), 1u);
    EXPECT_EQ(house[0].due, 4242u);
    auto ring = inProc.take();
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0].ring.isControlChange, 1);
    EXPECT_EQ(ring[0].ring.data1, 127);
    EXPECT_EQ(ring[0].ring.data2, 0);
    // A controller event still carries the centre bend, 8192.
    EXPECT_EQ(ring[0].ring.bend, 8192);
}

TEST(NoteRouting, NoteOffReachesThePitchItsNoteOnUsed)
{
    FakeInstrument inProc(BackendKind::InProcessVst3, 1, 10);
    // 250 cents are two whole semitones and 50 cents of bend, so pitch 60 sounds as 62.
    setPluginTuneCents(3, 250);
    ASSERT_TRUE(noteOnLive(3, 60, 90));
    setPluginTuneCents(3, 0);
    // The tuning is back to zero, yet this must release 62, the pitch that was really started;
    // releasing 60 would leave the note hanging.
    ASSERT_TRUE(noteOffLive(3, 60));
    ASSERT_TRUE(noteOffLive(3, 61)); // never sent: transposed with the current tuning
    std::vector<int> notes;
    // Tuning changes put bend events on the ring too, and these are filtered out.
    for (const Received& r : inProc.take())
        if (r.id == 3 && !r.ring.isPitchBend && !r.ring.isControlChange)
            notes.push_back(r.ring.noteOn * 1000 + r.ring.data1);
    // Note-ons are marked by adding 1000: 1062 is the start of 62, then come the releases of 62
    // and 61.
    EXPECT_EQ(notes, (std::vector<int> { 1062, 62, 61 }));
}

TEST(NoteRouting, RingEventsCarryTheInProcessGenerationNotTheLiveOne)
{
    FakeInstrument inProc(BackendKind::InProcessVst3, 1, 10);
    // Moves the live generation away from the in-process one, so that an event stamped with the
    // wrong counter can be told apart.
    for (int i = 0; i < 5; ++i)
        raiseLiveEventGeneration();
    allBackEndsNotesOff();
    // If the two were equal, the checks in the loop below would prove nothing.
    ASSERT_NE(liveEventGeneration(), inProcessRingGeneration());
    ASSERT_TRUE(pushRawMidiToRing(2, 0x91, 64, 100, 77));
    ASSERT_TRUE(noteOnLive(2, 60, 100));
    auto ev = inProc.take();
    ASSERT_EQ(ev.size(), 2u);
    for (const Received& r : ev)
        EXPECT_EQ(r.ring.generation, inProcessRingGeneration());
    // The low four bits of the status byte 0x91 are the channel, counted from 0.
    EXPECT_EQ(ev[0].ring.channel, 1);
    EXPECT_EQ(ev[0].ring.dueClock, 77u);
    EXPECT_FALSE(pushRawMidiToRing(2, 0xC0, 5, 0, 0)); // program change: no event
}

TEST(Tuning, ClampsBendsAndSemitoneSplit)
{
    FakeInstrument inProc(BackendKind::InProcessVst3, 1, 10);
    setGlobalTuningCents(1500);
    EXPECT_EQ(globalTuningCents(), 1200);
    setGlobalTuningCents(0);
    setPluginTuneCents(1, 50);
    // With the default range of 2 semitones, 50 cents are a quarter of the way up: 8192 + 8192 *
    // 50 / 200 = 10240.
    EXPECT_EQ(tuningBendValue(1), 10240);
    setPluginTuneCents(2, -250);
    // -250 cents split into -2 semitones and -50 cents, so the bend is 8192 - 2048 and pitch 60
    // moves to 58.
    EXPECT_EQ(tuningBendValue(2), 6144);
    EXPECT_EQ(soundingPitch(2, 60), 58);
    setPluginTuneCents(4, -150);
    // The split rounds toward zero: -150 cents are -1 semitone and -50 cents, not -2 and +50.
    EXPECT_EQ(pluginTransposeSemitones(4), -1);
    EXPECT_EQ(pluginBendRange(9), 2);
    setPluginTuneCents(5, 9000);
    EXPECT_EQ(pluginTuneCents(5), 4800);
    setPluginBendRange(5, 100);
    EXPECT_EQ(pluginBendRange(5), 48);
    // User bend adds to the tuning bend.
    setPluginPitchBend(1, 9192);
    // The user's offset from centre, 9192 - 8192 = 1000, is added to the tuning bend of 10240.
    EXPECT_EQ(tuningBendValue(1), 11240);
    inProc.take();
    setPluginPitchBend(1, 8192);
    auto ev = inProc.take();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].ring.isPitchBend, 1);
    // Centring the user's bend returns to the tuning bend, not to 8192.
    EXPECT_EQ(ev[0].ring.bend, 10240);
}

TEST(Tuning, GlobalSemitoneChangeRefreshesOnlyWhenWholeSemitonesMove)
{
    FakeInstrument inProc(BackendKind::InProcessVst3, 1, 1);
    std::atomic<std::uint64_t>& flushes = sequencerProgress().flushRequests;
    setGlobalTuningCents(40);
    // Read after the first tuning change, so that only the changes below count.
    const std::uint64_t f0 = flushes.load();
    inProc.take();
    // 40 and 90 cents both hold no whole semitone. Sounding notes keep their pitch numbers, and a
    // new bend is enough.
    setGlobalTuningCents(90);
    EXPECT_EQ(flushes.load(), f0);
    auto ev = inProc.take();
    ASSERT_EQ(ev.size(), 1u); // the bend only
    EXPECT_EQ(ev[0].ring.isPitchBend, 1);
    setGlobalTuningCents(90);
    EXPECT_TRUE(inProc.take().empty()); // unchanged: nothing sent
    // 110 cents hold one whole semitone, so pitch numbers shift. Notes already sounding under the
    // old numbers have to be released and the sequencer asked to flush.
    setGlobalTuningCents(110);
    EXPECT_EQ(flushes.load(), f0 + 1);
    EXPECT_EQ(inProc.take().size(), 1u + 128u); // bend, then note-off on every pitch
}

TEST(Mpe, SettingsClampAndDefaults)
{
    std::int32_t range = 0;
    EXPECT_FALSE(pluginMpe(7, &range));
    // The default range is written even though the call reports MPE as off.
    EXPECT_EQ(range, 48);
    // An id outside the in-process range is refused.
    EXPECT_FALSE(setPluginMpe(250000, true, 12));
    EXPECT_TRUE(setPluginMpe(7, true, 200));
    EXPECT_TRUE(pluginMpe(7, &range));
    // Ranges are held within 1 to 96 semitones: 200 becomes 96, and 0 becomes 1 below.
    EXPECT_EQ(range, 96);
    setPluginMpe(7, true, 0);
    pluginMpe(7, &range);
    EXPECT_EQ(range, 1);
    EXPECT_TRUE(isMpeEnabled(7));
    setPluginMpe(7, false, 1);
    EXPECT_FALSE(isMpeEnabled(7));
    // Switching the last instance off must bring the count back to zero.
    EXPECT_EQ(mpeInstanceCount().load(), 0);
}

namespace {
// Rewrites ring events as plain MIDI bytes, so that a test can compare a whole exchange, order
// included. Due clocks and generations are dropped.
std::vector<std::array<int, 3>> messages(const std::vector<Received>& ev)
{
    std::vector<std::array<int, 3>> out;
    for (const Received& r : ev) {
        const auto& e = r.ring;
        int status = 0, d1 = 0, d2 = 0;
        if (e.isControlChange) {
            status = 0xB0;
            d1 = e.data1;
            d2 = e.data2;
        } else if (e.isPitchBend) {
            status = 0xE0;
            // The 14-bit bend is sent low seven bits first: the centre 8192 becomes 0 and 0x40.
            d1 = e.bend & 0x7F;
            d2 = e.bend >> 7;
        } else if (e.isChannelPressure) {
            status = 0xD0;
            // Channel pressure has a single data byte in MIDI, but the ring event keeps it in
            // data2.
            d1 = e.data2;
        } else {
            status = e.noteOn ? 0x90 : 0x80;
            d1 = e.data1;
            d2 = e.data2;
        }
        out.push_back({ status | e.channel, d1, d2 });
    }
    return out;
}
} // namespace

TEST(Mpe, FirstNoteSendsTheConfigurationAndNotesTakeTheirOwnChannels)
{
    FakeInstrument inProc(BackendKind::InProcessVst3, 1, 10);
    setPluginMpe(3, true, 24);
    ASSERT_TRUE(noteOnSequenced(3, 60, 0, 500));
    auto first = messages(inProc.take());
    // RPN 6 on the manager channel announces 15 member channels, and RPN 0 on member channel 1
    // sets the bend range of 24 semitones. Each is closed with the null RPN, so later data entry
    // changes nothing. Bend, pressure and controller 74 are then set to neutral before the note.
    // Velocity 0 goes out as 1, because a note-on with velocity 0 means note-off.
    const std::vector<std::array<int, 3>> expected {
        { 0xB0, 0x65, 0 }, { 0xB0, 0x64, 6 }, { 0xB0, 0x06, 15 }, { 0xB0, 0x65, 0x7F }, { 0xB0, 0x64, 0x7F },
        { 0xB1, 0x65, 0 }, { 0xB1, 0x64, 0 }, { 0xB1, 0x06, 24 }, { 0xB1, 0x26, 0 }, { 0xB1, 0x65, 0x7F },
        { 0xB1, 0x64, 0x7F }, { 0xE1, 0, 0x40 }, { 0xD1, 0, 0 }, { 0xB1, 74, 64 }, { 0x91, 60, 1 },
    };
    EXPECT_EQ(first, expected);
    ASSERT_TRUE(noteOnLive(3, 62, 200));
    // The configuration is not repeated; the note takes channel 2 with its own neutral values, and
    // velocity 200 is capped at 127.
    const std::vector<std::array<int, 3>> second { { 0xE2, 0, 0x40 }, { 0xD2, 0, 0 }, { 0xB2, 74, 64 }, { 0x92, 62, 127 } };
    EXPECT_EQ(messages(inProc.take()), second);
    // Same pitch again: same channel, no steal.
    ASSERT_TRUE(noteOnLive(3, 62, 100));
    EXPECT_EQ(messages(inProc.take()).back(), (std::array<int, 3> { 0x92, 62, 100 }));
    // Fill the other 13 channels, then the 16th note steals the oldest (channel 1, pitch 60).
    for (int p = 0; p < 13; ++p)
        noteOnLive(3, 70 + p, 100);
    inProc.take();
    ASSERT_TRUE(noteOnLive(3, 90, 100));
    auto steal = messages(inProc.take());
    ASSERT_EQ(steal.size(), 5u);
    // The stolen channel first releases its old pitch, then gets the three neutral values and the
    // new note, five messages in all.
    EXPECT_EQ(steal[0], (std::array<int, 3> { 0x81, 60, 0 }));
    EXPECT_EQ(steal[4], (std::array<int, 3> { 0x91, 90, 100 }));
    // A note-off for the stolen pitch goes to the channel it was last given.
    noteOffLive(3, 60);
    EXPECT_EQ(messages(inProc.take()), (std::vector<std::array<int, 3>> { { 0x81, 60, 0 } }));
    // Never played: the manager channel.
    noteOffLive(3, 20);
    EXPECT_EQ(messages(inProc.take()), (std::vector<std::array<int, 3>> { { 0x80, 20, 0 } }));
}

TEST(Mpe, PitchExpressionScalesByTheBendRange)
{
    FakeInstrument inProc(BackendKind::InProcessVst3, 1, 10);
    setPluginMpe(4, true, 48);
    noteOnLive(4, 60, 100);
    inProc.take();
    ASSERT_TRUE(sendNoteExpression(4, 60, 0, 1.0f, 10));
    ASSERT_TRUE(sendNoteExpression(4, 60, 0, -1.0f, 10));
    ASSERT_TRUE(sendNoteExpression(4, 60, 2, 0.5f, 10));
    EXPECT_FALSE(sendNoteExpression(4, 60, 3, 0.5f, 10));
    auto ev = inProc.take();
    ASSERT_EQ(ev.size(), 3u);
    // One semitone of a 48 semitone range is 8192 / 48, about 171 steps, hence 8192 + 171 and 8192
    // - 171 for the next event.
    EXPECT_EQ(ev[0].ring.bend, 8363);
    EXPECT_EQ(ev[1].ring.bend, 8021);
    EXPECT_EQ(ev[2].ring.data1, 74);
    // Expression kind 2 goes out as controller 74, where 0.5 becomes 64; kind 3 was refused and
    // left no event.
    EXPECT_EQ(ev[2].ring.data2, 64);
    EXPECT_FALSE(sendNoteExpression(5, 60, 0, 1.0f, 0)); // MPE off
}

TEST(PluginInstances, ExistsOnlyForHeldInstancesAndRemovalResetsTheirState)
{
    EXPECT_FALSE(pluginExists(0));
    EXPECT_FALSE(pluginExists(250000)); // no VST3 host connection knows it
    FakeInstrument oop(BackendKind::OutOfProcessVst3, 250000, 250010);
    FakeInstrument inHouse(BackendKind::InHouse, 900000, 900005);
    // The same id was unknown two lines earlier; it exists now because a registered back end
    // claims it.
    EXPECT_TRUE(pluginExists(250000));
    EXPECT_FALSE(pluginExists(250011));
    EXPECT_FALSE(pluginExists(750000));
    EXPECT_TRUE(pluginExists(900001));
    EXPECT_FALSE(pluginExists(900006));

    setPluginMix(900001, 0.5f);
    setPluginPitchBend(900001, 100);
    // Makes sure there is state to lose, or the null check after the removal would pass for
    // nothing.
    ASSERT_NE(findControllerState(900001), nullptr);
    removePlugin(900001);
    // A later instance with the same id must start at the default mix, not at the 0.5 set above.
    EXPECT_EQ(pluginMix(900001), 1.0f);
    EXPECT_EQ(findControllerState(900001), nullptr);
}
