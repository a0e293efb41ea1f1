// CLAP processing: event conversion and timing, the ring, the transport, warm-up
// calls, port layout and aux routes, the instrument bus.

#include "ClapTestFixture.h"

#include "engine/ClapEngineHooks.h"
#include "plugins/clap/ClapInternal.h"

#include "clap/events.h"

#include <cmath>
#include <cstring>

namespace {

// Follows events from the host's note, controller and transport calls through its ring into the
// plug-in's process call, and audio from the plug-in's ports back out. Calls on an instance only
// queue events, and block() then converts those that are due and processes one stretch of frames.
// The probe numbers process calls from 1 and stamps each event with its call, and the helper here
// picks out the events of one call. Instances of the same module share one probe, so a test takes
// the current call number just before the block it wants to look at. Sequenced events carry
// absolute frames, with frame_ as the start of the next block.
std::vector<TestClapEvent> eventsOfCall(const TestClapProbe& p, int call)
{
    std::vector<TestClapEvent> out;
    for (int i = 0; i < p.eventCount; ++i)
        if (p.events[i].call == call)
            out.push_back(p.events[i]);
    return out;
}

} // namespace

TEST_F(ClapTest, NoteOffAndNoteOnOfOneKeyAtOneFrameAreSeparatedByOneFrame)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
    ASSERT_TRUE(block(id)); // first block: warm-up and start
    // Taken after the first block, because an instrument gets an extra warm-up call there that
    // would shift the numbers.
    const int base = p.processCalls;
    ClapHost::noteOffSequenced(id, 60, frame_ + 10);
    // Same key, same frame as the note-off: the note-on moves from 10 to 11, so that the plug-in
    // cannot take the pair in the wrong order and silence the new note.
    ClapHost::noteOnSequenced(id, 60, 127, frame_ + 10);
    ClapHost::noteOffSequenced(id, 62, frame_ + 255);
    // On frame 255 of a 256-frame block there is no later frame to move to, so both keep 255 and
    // only their order in the list separates them.
    ClapHost::noteOnSequenced(id, 62, 64, frame_ + 255);
    ASSERT_TRUE(block(id));
    const auto ev = eventsOfCall(p, base + 1);
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].type, CLAP_EVENT_NOTE_OFF);
    EXPECT_EQ(ev[0].time, 10u);
    EXPECT_EQ(ev[1].type, CLAP_EVENT_NOTE_ON);
    EXPECT_EQ(ev[1].time, 11u);
    EXPECT_DOUBLE_EQ(ev[1].value, 1.0);
    EXPECT_EQ(ev[1].port, 0);
    EXPECT_EQ(ev[1].channel, 0);
    EXPECT_EQ(ev[2].time, 255u);
    EXPECT_EQ(ev[3].type, CLAP_EVENT_NOTE_ON);
    EXPECT_EQ(ev[3].time, 255u); // the last frame: stays after the note-off
}

TEST_F(ClapTest, FutureEventsWaitInTheRingAndOldNoteOnsAreDroppedAfterABump)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
    ASSERT_TRUE(block(id));
    const int base = p.processCalls;
    // The next three blocks cover offsets 0 to 255, 256 to 511 and 512 to 767. Offset 517
    // therefore falls into the third, at 517 - 512 = 5.
    ClapHost::noteOnSequenced(id, 64, 100, frame_ + 2 * 256 + 5); // two blocks ahead
    ClapHost::noteOnLive(id, 65, 100);                             // frame 0: at once
    ASSERT_TRUE(block(id));
    auto ev = eventsOfCall(p, base + 1);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, 65);
    EXPECT_EQ(ev[0].time, 0u);
    ASSERT_TRUE(block(id));
    EXPECT_TRUE(eventsOfCall(p, base + 2).empty());
    ASSERT_TRUE(block(id));
    ev = eventsOfCall(p, base + 3);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, 64);
    EXPECT_EQ(ev[0].time, 5u);

    ClapHost::noteOnSequenced(id, 67, 100, frame_ + 3);
    ClapHost::noteOffSequenced(id, 65, frame_ + 4);
    // The bump makes note-ons queued before it stale, while note-offs still go through. Key 65 has
    // been sounding since the live note above and would hang if its note-off were dropped too.
    ClapHost::bumpNoteGeneration();
    ASSERT_TRUE(block(id));
    ev = eventsOfCall(p, base + 4);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].type, CLAP_EVENT_NOTE_OFF);
    EXPECT_EQ(ev[0].key, 65);
}

TEST_F(ClapTest, EventsFollowThePluginsNoteDialect)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId clapSynth = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
    const PluginId midiSynth = ClapHost::createInstance(synthPath().c_str(), kMidiSynth, 0);
    ASSERT_TRUE(block(clapSynth));
    ASSERT_TRUE(block(midiSynth));

    // Both synths count in the same probe, so the number is taken again before the second half.
    int call = p.processCalls + 1;
    // The highest 14-bit bend. Measured from the centre 8192 it is 8191 steps, and 8191 / 4096
    // gives just under 2 semitones. Key -1 applies it to every key.
    ClapHost::pitchBend(clapSynth, 16383);
    ClapHost::controlChange(clapSynth, 7, 100);
    ClapHost::noteExpression(clapSynth, 60, 1, 0.5, 0);
    // Expression kind 3 is refused at the call, so it never takes a place in the ring.
    EXPECT_FALSE(ClapHost::noteExpression(clapSynth, 60, 3, 0.5, 0));
    // The third argument asks for all notes off, which comes before every queued event. A CLAP
    // instrument gets it as one note-off with key -1.
    ASSERT_TRUE(block(clapSynth, 256, true));
    auto ev = eventsOfCall(p, call);
    ASSERT_EQ(ev.size(), 3u); // all notes off, bend, expression; the CC is dropped
    EXPECT_EQ(ev[0].type, CLAP_EVENT_NOTE_OFF);
    EXPECT_EQ(ev[0].key, -1);
    EXPECT_EQ(ev[1].type, CLAP_EVENT_NOTE_EXPRESSION);
    EXPECT_EQ(ev[1].id, static_cast<std::uint32_t>(CLAP_NOTE_EXPRESSION_TUNING));
    EXPECT_NEAR(ev[1].value, 8191.0 / 4096.0, 1e-12);
    EXPECT_EQ(ev[1].key, -1);
    EXPECT_EQ(ev[2].id, static_cast<std::uint32_t>(CLAP_NOTE_EXPRESSION_PRESSURE));
    EXPECT_EQ(ev[2].key, 60);

    call = p.processCalls + 1;
    ClapHost::noteOnLive(midiSynth, 60, 100);
    ClapHost::noteOffLive(midiSynth, 61);
    ClapHost::pitchBend(midiSynth, 16383);
    // 300 does not fit a MIDI data byte and arrives as 127.
    ClapHost::controlChange(midiSynth, 7, 300);
    ClapHost::noteExpression(midiSynth, 60, 0, 0.5, 0); // dropped for MIDI notes
    ASSERT_TRUE(block(midiSynth, 256, true));
    ev = eventsOfCall(p, call);
    ASSERT_EQ(ev.size(), 5u);
    // The first row is controller 123, all notes off. In the bend row 16383 is split into two
    // 7-bit halves, low one first, and both are 127.
    const std::uint8_t want[5][3] = {{0xB0, 0x7B, 0}, {0x90, 60, 100}, {0x80, 61, 0}, {0xE0, 127, 127}, {0xB0, 7, 127}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ev[static_cast<std::size_t>(i)].type, CLAP_EVENT_MIDI);
        EXPECT_EQ(std::memcmp(ev[static_cast<std::size_t>(i)].midi, want[i], 3), 0) << i;
    }
}

TEST_F(ClapTest, FullRingRefusesTheNextEventAndOneBlockCarriesAtMost512)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
    ASSERT_TRUE(block(id));
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(ClapHost::controlChange(id, 1, i % 128)) << i; // dropped in conversion, but queued
    // The ring holds 512 events, whatever becomes of them later: the 513th is refused although
    // none of the queued controllers will reach this plug-in.
    EXPECT_FALSE(ClapHost::noteOnLive(id, 60, 100));
    ASSERT_TRUE(block(id));
    // The block above emptied the ring, so all 512 places are free again.
    for (int i = 0; i < 512; ++i)
        ClapHost::noteOnLive(id, i % 128, 1);
    const int call = p.processCalls + 1;
    ASSERT_TRUE(block(id, 256, true)); // all-notes-off takes the first slot
    // All notes off and 512 notes would make 513 events. The limit holds for the whole list, so
    // one of the notes does not go out with this call.
    EXPECT_EQ(eventsOfCall(p, call).size(), 512u);
}

TEST_F(ClapTest, TransportCarriesTempoPositionAndTimeSignature)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ClapHost::setTransport(48000.0, 90.0, 96000.0, true); // 2 s
    ASSERT_TRUE(block(id));
    // The probe keeps the raw bytes of the last transport event, so they are copied into a typed
    // struct before being read.
    clap_event_transport_t t;
    std::memcpy(&t, p.lastTransport, sizeof t);
    EXPECT_EQ(p.lastTransportSize, 104u);
    EXPECT_EQ(t.header.type, CLAP_EVENT_TRANSPORT);
    EXPECT_EQ(t.flags, static_cast<std::uint32_t>(CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                                                  CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
                                                  CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING));
    // CLAP stores seconds and beats as fixed-point numbers with 2147483648 (two to the power of
    // 31) for one unit.
    EXPECT_EQ(t.song_pos_seconds, static_cast<std::int64_t>(2.0 * 2147483648.0));
    EXPECT_DOUBLE_EQ(t.tempo, 90.0);
    // 2 s * 90 / 60 = 3 beats. That is less than the 4 beats of a bar, so the bar number is still
    // 0.
    EXPECT_EQ(t.song_pos_beats, static_cast<std::int64_t>(3.0 * 2147483648.0)); // 2 s at 90 BPM
    EXPECT_EQ(t.bar_number, 0);
    EXPECT_EQ(t.tsig_num, 4);
    EXPECT_EQ(t.tsig_denom, 4);
    // A tempo of 0 is replaced by 120, and a sample rate of 0 does not spoil the position, which
    // is still worked out at 48000.
    ClapHost::setTransport(0.0, 0.0, 48000.0 * 12, false); // 12 s at 120 BPM: 24 beats, bar 6
    ASSERT_TRUE(block(id));
    std::memcpy(&t, p.lastTransport, sizeof t);
    EXPECT_EQ(t.flags & CLAP_TRANSPORT_IS_PLAYING, 0u);
    EXPECT_DOUBLE_EQ(t.tempo, 120.0);
    // Bars count from 0: 24 beats / 4 = 6, and the bar starts exactly on beat 24.
    EXPECT_EQ(t.bar_number, 6);
    EXPECT_EQ(t.bar_start, static_cast<std::int64_t>(24.0 * 2147483648.0));
}

TEST_F(ClapTest, InstrumentGetsAnEmptyWarmUpCallOnItsFirstBlockAfterEachActivation)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
    ClapHost::noteOnLive(id, 60, 100);
    ASSERT_TRUE(block(id));
    // One block, two calls: the first is empty, and the waiting note goes only into the second,
    // where its sound is kept.
    EXPECT_EQ(p.processCalls, 2);
    EXPECT_EQ(p.emptyEventCalls, 1);
    EXPECT_EQ(eventsOfCall(p, 1).size(), 0u);
    EXPECT_EQ(eventsOfCall(p, 2).size(), 1u);
    EXPECT_EQ(p.steadyTimes[0], 0);
    // The warm-up call moves the steady time on like any other. The plug-in sees 0, 256, 512
    // without a step back or a repeat.
    EXPECT_EQ(p.steadyTimes[1], 256);
    ASSERT_TRUE(block(id));
    EXPECT_EQ(p.processCalls, 3);
    EXPECT_EQ(p.steadyTimes[2], 512);
    ClapHost::setSampleRate(96000.0);
    ASSERT_TRUE(block(id));
    // A new sample rate activates the instrument again, so this block brings a second warm-up: 3 +
    // 2 = 5 calls.
    EXPECT_EQ(p.processCalls, 5);
    // An effect with audio inputs gets one call.
    const PluginId fx = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ASSERT_TRUE(block(fx));
    EXPECT_EQ(p.processCalls, 6);
}

TEST_F(ClapTest, ExtraOutputPortsBecomeNamedAuxRoutes)
{
    TestClapProbe& p = probe(synthPath());
    // The port layout is set in the probe before each createInstance, so every instance below is
    // built with a layout of its own.
    p.outputPorts = 8;
    const PluginId eight = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    // Port 0 is the main output, and the other seven become routes 0 to 6. Route 0 is named after
    // the second bus, and an index past the last route gives an empty name.
    ASSERT_EQ(ClapHost::auxOutputCount(eight), 7);
    EXPECT_EQ(ClapHost::auxOutputName(eight, 0), "Bus 2");
    EXPECT_EQ(ClapHost::auxOutputName(eight, 6), "Bus 8");
    EXPECT_EQ(ClapHost::auxOutputName(eight, 7), "");

    std::vector<float> l(256), r(256);
    morvellan::plugins::ClapAuxOutputs aux;
    // Asks for routes 0 and 1 but gives buffers only for route 1, so a route without buffers has
    // to be skipped. Route 1 is port 2, which is where the 0.20 comes from.
    aux.requestedCount = 2;
    aux.left[1] = l.data();
    aux.right[1] = r.data();
    float in0[256] = {}, in1[256] = {}, out0[256], out1[256];
    float* in[2] = {in0, in1};
    float* out[2] = {out0, out1};
    ASSERT_TRUE(ClapHost::processInChain(eight, in, out, 256, false, nullptr, &aux));
    EXPECT_FLOAT_EQ(l[0], 0.20f); // port 2, channel 0
    EXPECT_FLOAT_EQ(r[0], 0.21f);

    p.outputPorts = 1;
    // Channels beyond the first pair of a wide main port are offered in pairs too: six channels
    // give the two extra routes 3-4 and 5-6.
    p.mainOutputChannels = 6;
    const PluginId six = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ASSERT_EQ(ClapHost::auxOutputCount(six), 2);
    EXPECT_EQ(ClapHost::auxOutputName(six, 0), "Main 3-4");
    EXPECT_EQ(ClapHost::auxOutputName(six, 1), "Main 5-6");
    EXPECT_TRUE(ClapHost::hasSidechainInput(six));

    // A port of 0 channels still gets a one-channel buffer.
    p.mainOutputChannels = 0;
    const PluginId none = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    EXPECT_TRUE(block(none));
    EXPECT_FLOAT_EQ(outL_[0], 0.25f);
    EXPECT_FLOAT_EQ(outR_[0], 0.25f); // the one channel on both sides
}

TEST_F(ClapTest, ErrorStatusAnswersFalseAndBypassedInstancesOnlyGetFlushes)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    // The error is reported for that block only: once the plug-in answers normally again, the same
    // instance goes on processing.
    p.processStatusError = 1;
    EXPECT_FALSE(block(id));
    p.processStatusError = 0;
    EXPECT_TRUE(block(id));
    EXPECT_FALSE(block(id, 4096)); // larger than every port buffer: refused

    const std::uint64_t counter = ClapHost::changeCounter();
    ClapHost::setBypassed(id, true);
    EXPECT_GT(ClapHost::changeCounter(), counter);
    const int calls = p.processCalls;
    ASSERT_TRUE(ClapHost::setParamNormalized(id, 2, 1.0));
    // False here means that no audio was made. The queued parameter still reaches the plug-in
    // through a flush, so its settings stay current while it is bypassed.
    EXPECT_FALSE(block(id));
    EXPECT_EQ(p.processCalls, calls);
    EXPECT_EQ(p.flushes, 1);
    EXPECT_FALSE(block(id)); // nothing queued: no flush
    EXPECT_EQ(p.flushes, 1);
}

TEST_F(ClapTest, FreeRunningInstrumentsAreSummedIntoTheBus)
{
    const PluginId a = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
    const PluginId b = ClapHost::createInstance(synthPath().c_str(), kMidiSynth, 0);
    const PluginId fx = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ClapHost::noteOnLive(a, 69, 127);
    ClapHost::noteOnLive(b, 69, 127);
    ClapHost::noteOnLive(fx, 69, 127);
    // The bus starts at zero because instruments are added to it. The other two buffers are handed
    // over as working space.
    std::vector<float> busL(256, 0.0f), busR(256, 0.0f), sl(256), sr(256);
    float* bus[2] = {busL.data(), busR.data()};
    // block() is not used here, so the position has to be set by hand before rendering.
    ClapHost::setBlockPosition(0, 256);
    // All three instances got the same note, but only the first may be heard: b is in the list of
    // those left out, and fx is no instrument.
    ClapHost::renderInstruments(bus, sl.data(), sr.data(), 256, &b, 1); // b is processed by a channel
    float peak = 0.0f;
    for (float v : busL)
        peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 0.2f, 0.01f); // one voice of one instrument
}

TEST_F(ClapTest, WithoutAFlaggedMainInputPortZeroIsMainAndPortOneTheSidechain)
{
    probe(synthPath()).noMainInputFlag = 1;
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    {
        // The lookup of an instance is done with the registry locked, and the lock is kept while
        // its fields are read.
        std::lock_guard<std::mutex> lock(ClapHost::registryMutex());
        auto inst = ClapHost::findInstance(id);
        EXPECT_EQ(inst->mainInput, 0);
        EXPECT_EQ(inst->sidechainInput, 1); // never the main input itself
    }
    float sc0[64], sc1[64];
    // The side-chain gets 0.75 and the main input 0.25, so the level at the output tells which of
    // the two was used as main.
    std::fill(std::begin(sc0), std::end(sc0), 0.75f);
    std::fill(std::begin(sc1), std::end(sc1), 0.75f);
    float* sc[2] = {sc0, sc1};
    std::vector<float> l(64, 0.25f), r(64, 0.25f), ol(64), orr(64);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    ASSERT_TRUE(ClapHost::processInChain(id, in, out, 64, false, sc, nullptr));
    EXPECT_FLOAT_EQ(ol[0], 0.25f); // the main input, not the side-chain
}

TEST_F(ClapTest, SkippedBlocksDropDueEventsAndKeepLaterOnes)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
    ASSERT_TRUE(block(id));
    ClapHost::noteOnLive(id, 60, 100);                       // due now
    ClapHost::noteOnSequenced(id, 61, 100, frame_ + 10);     // due in this block
    ClapHost::noteOnSequenced(id, 62, 100, frame_ + 256 + 3); // next block
    ClapHost::noteOnSequenced(id, 63, 100, frame_ + 512 + 3); // the one after
    // These three steps take the place of block() for a block that is not processed: set the
    // position, drop what is due, move frame_ on. Without the last step the next block would start
    // at the old frame.
    ClapHost::setBlockPosition(frame_, 256);
    ClapHost::dropDueEvents(id);
    frame_ += 256;
    const int call = p.processCalls + 1;
    ASSERT_TRUE(block(id));
    auto ev = eventsOfCall(p, call);
    ASSERT_EQ(ev.size(), 1u);
    // Key 62 was queued at offset 259 and arrives at 259 - 256 = 3. Keys 60 and 61 belonged to the
    // skipped block and must not sound late.
    EXPECT_EQ(ev[0].key, 62);
    EXPECT_EQ(ev[0].time, 3u);
    ASSERT_TRUE(block(id));
    ev = eventsOfCall(p, call + 1);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].key, 63);
}

TEST_F(ClapTest, PerformanceLogCountsConvertedNotesAndTheirLengths)
{
    // Fresh: the switch is read once per process and the counts add up over the whole process.
    inFreshProcess([this] {
        // Has to come before the first question about the switch, because the answer is then kept
        // for the rest of the process.
        setenv("MORVELLAN_PERFLOG", "1", 1);
        ASSERT_TRUE(engine::performanceLogOn());
        engine::PerformanceStats& s = engine::performanceStats();
        const PluginId id = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
        ASSERT_TRUE(block(id));
        ClapHost::noteOnSequenced(id, 60, 100, frame_ + 10);
        ASSERT_TRUE(block(id));
        ClapHost::noteOffSequenced(id, 60, frame_ + 20);
        // The same key starts again on the frame where it ends, which is counted separately as a
        // note-on at a note-off.
        ClapHost::noteOnSequenced(id, 60, 100, frame_ + 20);
        ASSERT_TRUE(block(id));
        EXPECT_EQ(s.noteOns.load(), 2u);
        EXPECT_EQ(s.noteOffs.load(), 1u);
        EXPECT_EQ(s.noteOnsAtOff.load(), 1u);
        // From frame 10 of one block to frame 20 of the next is 256 + 10 = 266 frames. Only one
        // note has ended so far, so the shortest and the longest are equal.
        EXPECT_EQ(s.shortestNote.load(), 256 + 10);
        EXPECT_EQ(s.longestNote.load(), 256 + 10);
        // The mask looks at a single bit and leaves open what the others hold.
        EXPECT_EQ(s.backendsWithEvents.load() & 16u, 16u);
        EXPECT_EQ(s.backendsWithOnAtOrBeforeOff.load() & 16u, 16u);
        ClapHost::noteOnLive(id, 61, 100);
        ClapHost::bumpNoteGeneration();
        ASSERT_TRUE(block(id));
        // Live notes go stale as well: the bump came before the block that would have converted
        // this one.
        EXPECT_EQ(s.staleNoteOnsDropped.load(), 1u);

        std::vector<float> busL(256, 0.0f), busR(256, 0.0f), sl(256), sr(256);
        float* bus[2] = {busL.data(), busR.data()};
        // A null list with count 0 leaves no instrument out. The peak is kept in thousandths, so
        // more than 100 means a level above 0.1.
        ClapHost::renderInstruments(bus, sl.data(), sr.data(), 256, nullptr, 0);
        EXPECT_GT(s.peakOutputX1000.load(), 100); // the open note on key 60
    });
}
