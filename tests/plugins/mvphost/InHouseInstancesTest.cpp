// Instances of in-house plug-ins: the pool and its ids, events with frame
// offsets, processing, and the per-instance operations.
#include "MvpHostFixture.h"

#include "engine/Vst3EngineHooks.h"

#include <cmath>
#include <cstring>

using morvellan::plugins::InHousePluginHost;
using morvellan::plugins::PluginId;

namespace {

// Gives every test a private host with one Probe on channel 4. A test queues events on the host,
// calls render() to have them delivered, and then reads from the library's log what arrived and in
// which order.
class InstanceTest : public MvpHostTest {
protected:
    void SetUp() override
    {
        // The base goes first, since it provides the folder and install() that the next lines use.
        MvpHostTest::SetUp();
        path = install("fake_mvp_good", "Probe.mvp");
        // A host of its own instead of the shared one: pool, ids and sample rate start fresh in
        // each test.
        host = std::make_unique<InHousePluginHost>(folder.string());
        id = host->createInstance("test.probe", 4);
        ASSERT_GE(id, InHousePluginHost::kFirstId);
        log = fakeLog(path);
        ASSERT_NE(log, nullptr);
    }

    void TearDown() override
    {
        // Destroys the remaining instances before the base class takes down its part of the setup.
        host.reset();
        MvpHostTest::TearDown();
    }

    // One block of `frames` at blockStart, processed in the channel chain.
    void render(std::uint64_t blockStart, int frames, PluginId which = 0)
    {
        // Position and length have to be set before processing, because event times are turned
        // into frame offsets relative to this block.
        host->setBlockPosition(blockStart, std::uint32_t(frames));
        std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
        // Input and output are the same silent buffers. Their content is thrown away, as the tests
        // that use render() look at the log.
        float* io[2] = { l.data(), r.data() };
        host->processInChain(which ? which : id, io, io, nullptr, frames, false);
    }

    std::string path;
    std::unique_ptr<InHousePluginHost> host;
    PluginId id = 0;
    // Points into the library's static data; not owned, and usable as long as the library stays
    // loaded.
    FakeLog* log = nullptr;
};

} // namespace

TEST_F(InstanceTest, IdsCountUpAndTheFullPoolRefusesMore)
{
    EXPECT_TRUE(logged("Morvellan MVP: created id " + std::to_string(id) + " (Probe) on channel 4\n"));
    std::vector<PluginId> ids { id };
    // Starts at 1 because SetUp already took one place in the pool.
    for (int i = 1; i < InHousePluginHost::kPoolSize; ++i) {
        const PluginId next = host->createInstance("test.probe", -1);
        ASSERT_EQ(next, ids.back() + 1);
        ids.push_back(next);
    }
    EXPECT_EQ(host->createInstance("test.probe", -1), -1);
    EXPECT_TRUE(logged("Morvellan MVP: create: instance pool exhausted\n"));
    // Removal frees a place but not the number: the next instance gets a new id after the highest
    // one, so a stale id cannot hit a newcomer.
    host->removeInstance(ids[10]);
    EXPECT_FALSE(host->exists(ids[10]));
    EXPECT_EQ(host->createInstance("test.probe", -1), ids.back() + 1);
    EXPECT_EQ(host->instanceList().size(), std::size_t(InHousePluginHost::kPoolSize));
    host->removeAllInstances();
    // A full pool plus the one removed earlier. Reading the log here also relies on the library
    // staying loaded after its last instance has gone.
    EXPECT_EQ(log->destroyed, InHousePluginHost::kPoolSize + 1);
    EXPECT_TRUE(host->instanceList().empty());
}

TEST_F(InstanceTest, UnknownClassesAndRefusedBootstrapsGiveMinusOne)
{
    EXPECT_EQ(host->createInstance("nope", 0), -1);
    EXPECT_TRUE(logged("Morvellan MVP: create: unknown uid nope\n"));
    EXPECT_EQ(host->createInstance(nullptr, 0), -1);
    EXPECT_TRUE(logged("Morvellan MVP: create: unknown uid (null)\n"));
    // Added while the host already exists, and its classes are still found: the log line below is
    // about bootstrap, not about an unknown uid. The library lists test.probe.5 but its bootstrap
    // refuses it.
    install("fake_mvp_many", "Many.mvp");
    EXPECT_EQ(host->createInstance("test.probe.5", 0), -1);
    EXPECT_TRUE(logged("Morvellan MVP: bootstrap returned null for test.probe.5\n"));
}

TEST_F(InstanceTest, EveryInstanceIsPreparedWithTheHostRateAndFixedBlock)
{
    EXPECT_EQ(log->lastPrepareRate, 44100.0);
    // A new rate reaches an instance that already exists, without waiting for the next block.
    host->setSampleRate(96000.0);
    EXPECT_EQ(log->lastPrepareRate, 96000.0);
    // A rate of zero is ignored; both the instance and the transport keep 96000.
    host->setSampleRate(0.0);
    EXPECT_EQ(log->lastPrepareRate, 96000.0);
    EXPECT_EQ(host->transport().sampleRate, 96000.0);
}

TEST_F(InstanceTest, PitchBendsArriveScaledByAQuarterOf16384)
{
    struct Case {
        int requested;
        float expected;
    } cases[] = { { 16383, 1.999756f }, { 0, -2.f }, { 8192, 0.f }, { 20000, 1.999756f }, { -5, -2.f } };
    for (const Case& c : cases)
        ASSERT_TRUE(host->queuePitchBend(id, c.requested));
    render(0, 64);
    ASSERT_EQ(log->eventCount, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(log->events[i].kind, 3);
        EXPECT_NEAR(log->events[i].value, cases[i].expected, 1e-6) << cases[i].requested;
    }
}

TEST_F(InstanceTest, TimedEventsArriveInTheirBlockAtTheirOffset)
{
    // Out-of-order times within one block come out with non-decreasing offsets;
    // an event two blocks ahead waits, also through a skipped block.
    ASSERT_TRUE(host->queueNoteOn(id, 60, 127, 1000 + 40));
    // Due at 1010 but queued after the event for 1040. Events leave in queue order, so its offset
    // is raised from 10 to 40.
    ASSERT_TRUE(host->queueNoteOn(id, 61, 64, 1000 + 10));
    // Controller number and value are both limited to 0 to 127, so they arrive as 127 and 0.
    ASSERT_TRUE(host->queueControlChange(id, 300, -4, 1000 + 50));
    // Due at 1145, while the first block ends before 1128, so it has to wait.
    ASSERT_TRUE(host->queueNoteOff(id, 62, 1000 + 128 + 17));
    ASSERT_TRUE(host->queueNoteOn(id, 63, 1, 0)); // at once
    render(1000, 128);
    ASSERT_EQ(log->eventCount, 4);
    EXPECT_EQ(log->events[0].a, 60);
    EXPECT_EQ(log->events[0].offset, 40);
    EXPECT_FLOAT_EQ(log->events[0].value, 1.f);
    EXPECT_EQ(log->events[1].a, 61);
    EXPECT_EQ(log->events[1].offset, 40);
    EXPECT_FLOAT_EQ(log->events[1].value, 64.f / 127.f);
    EXPECT_EQ(log->events[2].kind, 4);
    EXPECT_EQ(log->events[2].a, 127);
    EXPECT_EQ(log->events[2].b, 0);
    EXPECT_EQ(log->events[2].offset, 50);
    EXPECT_EQ(log->events[3].a, 63);
    // An untimed event does not jump the queue: it comes last and takes over offset 50 from the
    // event before it.
    EXPECT_EQ(log->events[3].offset, 50);

    ASSERT_TRUE(host->queueNoteOn(id, 64, 100, 1000 + 128 + 90));
    ASSERT_TRUE(host->queueNoteOn(id, 65, 100, 1000 + 128 + 5));
    // This block covers 1128 to 1143. Note 65 at 1133 falls into it and is dropped; 1145 and 1218
    // lie later and stay queued.
    host->setBlockPosition(1000 + 128, 16);
    host->dropDueEvents(id); // 65 was due in the skipped block
    render(1000 + 128 + 16, 128);
    ASSERT_EQ(log->eventCount, 6);
    EXPECT_EQ(log->events[4].kind, 0);
    EXPECT_EQ(log->events[4].a, 62);
    // The block starts at 1144, so the note-off for 1145 lands on frame 1 and the note for 1218 on
    // frame 74.
    EXPECT_EQ(log->events[4].offset, 1);
    EXPECT_EQ(log->events[5].a, 64);
    EXPECT_EQ(log->events[5].offset, 90 - 16);
}

TEST_F(InstanceTest, NoteExpressionsReachTheLibrarysReceiver)
{
    EXPECT_TRUE(host->hasNoteExpression(id));
    ASSERT_TRUE(host->queueNoteExpression(id, 64, 2, 0.75f, 0));
    // Negative amounts pass through unlimited, and time 20 in a block starting at 10 gives offset
    // 10.
    ASSERT_TRUE(host->queueNoteExpression(id, 65, 0, -1.5f, 20));
    render(10, 32);
    ASSERT_EQ(log->eventCount, 2);
    EXPECT_EQ(log->events[0].kind, 5);
    EXPECT_EQ(log->events[0].a, 64);
    EXPECT_EQ(log->events[0].b, 2);
    EXPECT_EQ(log->events[0].value, 0.75f);
    EXPECT_EQ(log->events[1].b, 0);
    EXPECT_EQ(log->events[1].value, -1.5f);
    EXPECT_EQ(log->events[1].offset, 10);
}

TEST_F(InstanceTest, BumpedGenerationDropsQueuedNoteOnsButNotNoteOffs)
{
    host->queueNoteOn(id, 60, 100);
    host->queueNoteOff(id, 60);
    // Note-ons queued before this point are stale, but note-offs must still arrive, or a note
    // already sounding would never end.
    host->bumpNoteGeneration();
    host->queueNoteOn(id, 61, 100);
    render(0, 32);
    ASSERT_EQ(log->eventCount, 2);
    EXPECT_EQ(log->events[0].kind, 0);
    EXPECT_EQ(log->events[0].a, 60);
    EXPECT_EQ(log->events[1].kind, 1);
    EXPECT_EQ(log->events[1].a, 61);
}

TEST_F(InstanceTest, AFullRingDropsTheEventAndRemovalEmptiesIt)
{
    // The events are due far in the future and no block is rendered, so nothing leaves the ring
    // while it fills.
    for (int i = 0; i < InHousePluginHost::kRingSize; ++i)
        ASSERT_TRUE(host->queueNoteOn(id, i % 128, 100, 1u << 30));
    EXPECT_FALSE(host->queueNoteOn(id, 1, 100));
    // Refused for a different reason: no instance has this id.
    EXPECT_FALSE(host->queueNoteOn(id + 100, 1, 100));
    EXPECT_FALSE(host->queueNoteExpression(id, 1, 3, 0.5f));

    // Events left for a removed instance do not reach the next one in its slot.
    host->removeInstance(id);
    const PluginId next = host->createInstance("test.probe", 0);
    EXPECT_GT(next, id);
    // Renders exactly at the time the old events were due, so any left in the slot would show up
    // now.
    render(1u << 30, 64, next);
    EXPECT_EQ(log->eventCount, 0);
}

TEST_F(InstanceTest, BypassedInstrumentsAreSkippedAndKeepTheirEvents)
{
    EXPECT_EQ(host->latency(id), 12);
    EXPECT_EQ(host->sidechainChannel(id), 5);
    EXPECT_EQ(host->totalLatency(), 12);
    host->queueNoteOn(id, 60, 100);
    // A bypassed instance adds no delay and asks for no sidechain, whatever the plug-in itself
    // reports.
    host->setBypassed(id, true);
    EXPECT_EQ(host->latency(id), 0);
    EXPECT_EQ(host->sidechainChannel(id), -1);

    std::vector<float> bl(64, 0.f), br(64, 0.f), sl(64), sr(64);
    float* bus[2] = { bl.data(), br.data() };
    float* scratch[2] = { sl.data(), sr.data() };
    host->setBlockPosition(0, 64);
    host->processInstruments(bus, scratch, 64, nullptr, 0);
    EXPECT_EQ(log->processCalls, 0);
    EXPECT_EQ(bl[0], 0.f);

    host->setBypassed(id, false);
    // The list names instances that have run already in this block; running them again would
    // process the same block twice.
    host->processInstruments(bus, scratch, 64, &id, 1); // processed by the graph already
    EXPECT_EQ(log->processCalls, 0);
    host->processInstruments(bus, scratch, 64, nullptr, 0);
    EXPECT_EQ(log->processCalls, 1);
    // The note queued before the bypass is still there, so neither skipped call used it up.
    EXPECT_EQ(log->eventCount, 1);
    // The bus held zeros and the Probe adds 0.25 to silence; the first and last frames checked
    // show that the whole block was covered.
    EXPECT_FLOAT_EQ(bl[63], 0.25f);
    EXPECT_FLOAT_EQ(br[0], 0.25f);
}

TEST_F(InstanceTest, LongBlocksReachThePluginInPiecesOfAtMost2048)
{
    host->queueNoteOn(id, 60, 100, 2500);
    // The 3000 frames are cut into 2048 and 952. Frame 2500 falls into the second piece, so its
    // offset is counted from there: 452.
    render(0, 3000);
    EXPECT_EQ(log->processFrames, 3000);
    EXPECT_EQ(log->largestBlock, 2048);
    ASSERT_EQ(log->eventCount, 1);
    EXPECT_EQ(log->events[0].offset, 2500 - 2048);
}

TEST_F(InstanceTest, ProcessingRefusesWhatItCannotRun)
{
    std::vector<float> l(16), r(16);
    float* io[2] = { l.data(), r.data() };
    float* none[2] = { nullptr, nullptr };
    // The last argument says that the channel resumes after a pause, which puts an all-notes-off
    // ahead of everything else.
    EXPECT_TRUE(host->processInChain(id, io, io, nullptr, 16, true));
    EXPECT_EQ(log->events[0].kind, 2); // all notes off first when the channel resumes
    // Refused in turn: no frames, no input channels, an id below the valid range, and an id in the
    // range that was never created.
    EXPECT_FALSE(host->processInChain(id, io, io, nullptr, 0, false));
    EXPECT_FALSE(host->processInChain(id, none, io, nullptr, 16, false));
    EXPECT_FALSE(host->processInChain(42, io, io, nullptr, 16, false));
    EXPECT_FALSE(host->processInChain(id + 1, io, io, nullptr, 16, false));
}

TEST_F(InstanceTest, OperationsOnUnknownIdsAnswerEmpty)
{
    // Never given out, so each query must fall back to its neutral answer: false, 0, -1, empty or
    // null.
    const PluginId unknown = id + 1000;
    std::vector<std::uint8_t> state { 1, 2 };
    morvellan::mvp::ParameterInfo info;
    EXPECT_FALSE(host->getState(unknown, state));
    EXPECT_FALSE(host->setState(unknown, state));
    EXPECT_EQ(host->parameterCount(unknown), 0);
    EXPECT_FALSE(host->parameterInfo(unknown, 0, info));
    EXPECT_EQ(host->getParameter(unknown, 7), 0.f);
    EXPECT_EQ(host->latency(unknown), 0);
    EXPECT_EQ(host->sidechainChannel(unknown), -1);
    EXPECT_FALSE(host->exists(unknown));
    EXPECT_FALSE(host->exists(0));
    EXPECT_EQ(host->classId(unknown), "");
    EXPECT_EQ(host->createEditor(unknown, nullptr), nullptr);
    EXPECT_FALSE(host->hasNoteExpression(unknown));

    // The same calls with a valid id, to show that the empty answers above come from the id and
    // not from the operations.
    ASSERT_TRUE(host->getState(id, state));
    EXPECT_EQ(state, (std::vector<std::uint8_t> { 'P', 'R', 'B', '1' }));
    EXPECT_TRUE(host->setState(id, state));
    EXPECT_EQ(host->parameterCount(id), 1);
    ASSERT_TRUE(host->parameterInfo(id, 0, info));
    EXPECT_STREQ(info.name, "Level");
    host->setParameter(id, 7, 0.5f);
    EXPECT_EQ(host->getParameter(id, 7), 0.5f);
}

TEST_F(InstanceTest, KeyNamesSkipEmptyNamesAndCutToTheirLength)
{
    std::int32_t keys[4] = {};
    // Four entries of four bytes each, so a name keeps three characters and its terminator, and
    // entry i starts at names + 4 * i.
    char names[4 * 4] = {};
    std::uint32_t colours[4] = {};
    // Key 61 answers true with an empty name and is left out without a gap, so key 62 lands in the
    // second entry.
    EXPECT_EQ(host->keyNames(id, keys, names, 4, colours, 4), 2);
    EXPECT_EQ(keys[0], 60);
    EXPECT_STREQ(names, "Kic");
    // A valid colour gets full opacity in the top byte. Snare's colour is not marked valid and
    // becomes 0, which stays distinct from opaque black.
    EXPECT_EQ(colours[0], 0xFF112233u);
    EXPECT_EQ(keys[1], 62);
    EXPECT_STREQ(names + 4, "Sna");
    EXPECT_EQ(colours[1], 0u);
    EXPECT_EQ(host->keyNames(id, keys, names, 4, colours, 1), 1);
    // One byte has room for the terminator alone, so every name would be empty and none is
    // reported.
    EXPECT_EQ(host->keyNames(id, keys, names, 1, colours, 4), 0);
}

TEST_F(InstanceTest, TheHostObjectReportsTransportAndCreditsEditsToTheirInstance)
{
    morvellan::mvp::IMorvellanHost* first = log->lastHost;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->abiVersion(), 6);
    EXPECT_EQ(first->accentColour(), 0xFF4A90D9u);
    morvellan::mvp::MvpTransport t;
    // Filled with ones so that a field the host fails to write, reserved included, does not pass
    // as zero by chance.
    std::memset(&t, 0xFF, sizeof t);
    first->getTransport(&t);
    EXPECT_EQ(t.sampleRate, 44100.0);
    EXPECT_EQ(t.tempo, 120.0);
    EXPECT_EQ(t.position, 0.0);
    EXPECT_EQ(t.playing, 0);
    EXPECT_EQ(t.reserved, 0);
    // The rate of 0 keeps the current 44100, while tempo, position and playing state are taken
    // over.
    host->setTransport(0.0, 140.0, 4410.0, true);
    first->getTransport(&t);
    EXPECT_EQ(t.sampleRate, 44100.0);
    EXPECT_EQ(t.tempo, 140.0);
    EXPECT_EQ(t.position, 4410.0);
    EXPECT_EQ(t.playing, 1);

    // With the editor of `id` opened last, an edit made by another instance is
    // still credited to that other instance.
    const PluginId other = host->createInstance("test.probe", 0);
    EXPECT_EQ(host->createEditor(id, nullptr), nullptr);
    const auto touchesBefore = engine::parameterTouchCounter();
    // Id 77 makes the Probe report an edit through the host pointer it was given at creation,
    // while setParameter is still running.
    host->setParameter(other, 77, 1.f);
    std::int32_t parameter = -1;
    EXPECT_FALSE(host->lastTouchedParameter(id, parameter));
    ASSERT_TRUE(host->lastTouchedParameter(other, parameter));
    EXPECT_EQ(parameter, 77);
    // The engine-wide record moves along with the host's own: the counter rises by exactly one and
    // names the same instance.
    EXPECT_EQ(engine::parameterTouchCounter(), touchesBefore + 1);
    EXPECT_EQ(engine::lastTouchedPlugin(), other);
    // Opening another editor clears the touched record.
    host->createEditor(other, nullptr);
    EXPECT_FALSE(host->lastTouchedParameter(other, parameter));
}
