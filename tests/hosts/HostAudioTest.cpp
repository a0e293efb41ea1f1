// One block of the host's audio path: MIDI and parameter rings into the plug-in's
// events and parameter changes, with a recording processor in place of a plug-in.

#include "hosts/vst3/PluginInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace morvellan::vst3host;

namespace {

// Stands in for the plug-in's processor and copies what process() is handed, so the tests can
// compare it after the call. The fixture's midi() and param() fill the rings,
// PluginInstance::processBlock() drains them, and the tests check both the recorded data and the
// read counters. The recorded lists are rebuilt on each process() call and describe the latest
// block only. The last test uses a loaded bundle instead, to check how state calls wait for the
// audio thread.
class Recorder final : public IAudioProcessor
{
public:
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // Nothing is counted: the object is a member of the fixture, so a release must not delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override { return kResultOk; }
    tresult getBusArrangement(BusDirection, int32, SpeakerArrangement&) override { return kResultOk; }
    tresult canProcessSampleSize(int32) override { return kResultOk; }
    uint32 getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup&) override { return kResultOk; }
    tresult setProcessing(TBool) override { return kResultOk; }
    tresult process(ProcessData& data) override
    {
        frames = data.numSamples;
        // -1 tells "no output bus" apart from a bus with zero channels.
        outChannels = data.numOutputs > 0 ? data.outputs[0].numChannels : -1;
        events.clear();
        if (data.inputEvents != nullptr)
            for (int32 i = 0; i < data.inputEvents->getEventCount(); ++i) {
                Event e {};
                data.inputEvents->getEvent(i, e);
                events.push_back(e);
            }
        params.clear();
        for (int32 i = 0; i < data.inputParameterChanges->getParameterCount(); ++i) {
            IParamValueQueue* q = data.inputParameterChanges->getParameterData(i);
            std::vector<double> values;
            for (int32 p = 0; p < q->getPointCount(); ++p) {
                int32 offset = 0;
                double v = 0;
                q->getPoint(p, offset, v);
                values.push_back(v);
            }
            params.emplace_back(q->getParameterId(), values);
        }
        // The fault comes after the recording, inside the call, where processBlock() has to catch
        // it.
        if (crash) {
            volatile int* p = nullptr;
            *p = 1;
        }
        return kResultOk;
    }
    uint32 getTailSamples() override { return 0; }

    // Also serves as a marker: a test sets it back to -1 to see whether process() was called at
    // all.
    int32 frames = -1;
    int32 outChannels = -1;
    bool crash = false;
    std::vector<Event> events;
    std::vector<std::pair<ParamID, std::vector<double>>> params;
};

class HostAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        block = std::make_unique<hostproto::Vst3SharedBlock>();
        hostproto::initBlockHeader(*block, 48000, 512, 2, 2, 1);
        block->header.frames = 64;
        plugin.processor = &recorder;
        plugin.audioInBuses = 1;
        plugin.audioOutBuses = 1;
        plugin.eventInBuses = 1;
        // Controller 7 goes to parameter 70 and pitch-bend to 99, so the two can be told apart in
        // the results.
        plugin.ccMapped[7] = true;
        plugin.ccParam[7] = 70;
        plugin.pitchBendMapped = true;
        plugin.pitchBendParam = 99;
    }
    // Taken out before the PluginInstance is destroyed, so its destructor does not meet the test's
    // own object.
    void TearDown() override { plugin.processor = nullptr; }

    void midi(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int32_t offset = 0)
    {
        block->midiRing[block->midiWrite % hostproto::kRingEntries] = {status, d1, d2, 0, offset};
        // A plain increment is enough, since the test fills and drains the ring on one thread.
        ++block->midiWrite;
    }
    void param(std::uint32_t id, double value)
    {
        block->paramRing[block->paramWrite % hostproto::kRingEntries] = {id, 0, value, 0, 0};
        ++block->paramWrite;
    }

    std::unique_ptr<hostproto::Vst3SharedBlock> block;
    Recorder recorder;
    PluginInstance plugin;
};

} // namespace

TEST_F(HostAudioTest, MidiEntriesBecomeNotesAndMappedParameterPoints)
{
    midi(0x90, 60, 127, 5);
    midi(0x90, 61, 0, 6);   // velocity 0: a note-off
    midi(0x80, 62, 40, 7);
    midi(0x91, 63, 100, 8); // notes on the second channel are dropped
    midi(0xB4, 7, 127);     // a mapped controller on any channel
    midi(0xB0, 8, 127);     // an unmapped one is dropped
    // The two data bytes form a 14-bit value, low byte first: 0 + 64 * 128 = 8192. Divided by the
    // maximum 16383 it lands just above 0.5.
    midi(0xE0, 0, 64);      // pitch-bend centre
    midi(0xA0, 1, 1);       // anything else is dropped
    std::uint32_t code = 0;
    ASSERT_TRUE(plugin.processBlock(*block, &code));
    ASSERT_EQ(3u, recorder.events.size());
    EXPECT_EQ(Event::kNoteOnEvent, recorder.events[0].type);
    EXPECT_EQ(60, recorder.events[0].noteOn.pitch);
    EXPECT_FLOAT_EQ(1.0f, recorder.events[0].noteOn.velocity);
    EXPECT_EQ(5, recorder.events[0].sampleOffset);
    EXPECT_EQ(-1, recorder.events[0].noteOn.noteId);
    EXPECT_EQ(Event::kNoteOffEvent, recorder.events[1].type);
    EXPECT_EQ(61, recorder.events[1].noteOff.pitch);
    EXPECT_EQ(Event::kNoteOffEvent, recorder.events[2].type);
    ASSERT_EQ(2u, recorder.params.size());
    EXPECT_EQ(70u, recorder.params[0].first);
    EXPECT_DOUBLE_EQ(1.0, recorder.params[0].second[0]);
    EXPECT_EQ(99u, recorder.params[1].first);
    EXPECT_DOUBLE_EQ(8192.0 / 16383.0, recorder.params[1].second[0]);
    // Dropped entries count as read too, otherwise they would come back in the next block.
    EXPECT_EQ(block->midiWrite, block->midiRead);
}

TEST_F(HostAudioTest, OverflowingParametersAndPointsAreDropped)
{
    // Ids 0 to 64 are 65 parameters, one more than fits, so id 64 is lost. Id 3 gets one point
    // here and 65 from the next loop, 66 in all, of which 64 are kept.
    for (std::uint32_t id = 0; id < 65; ++id)
        param(id, 0.5);
    for (int p = 0; p < 65; ++p)
        param(3, p / 100.0);
    // An edit from the plug-in's own ring finds the 64 places taken, so 200 does not show up, yet
    // it is consumed.
    plugin.editRing[0] = {200, 0.25, 0};
    plugin.editWrite.store(1);
    std::uint32_t code = 0;
    ASSERT_TRUE(plugin.processBlock(*block, &code));
    ASSERT_EQ(64u, recorder.params.size());
    EXPECT_EQ(63u, recorder.params[63].first);
    EXPECT_EQ(64u, recorder.params[3].second.size());
    EXPECT_EQ(block->paramWrite, block->paramRead);
    EXPECT_EQ(1u, plugin.editRead.load());
}

TEST_F(HostAudioTest, BlockCountsAreBoundedAndFaultsReported)
{
    // Twelve outputs are asked for, and the processor is given eight.
    block->header.numOutputs = 12;
    block->header.frames = 4096;
    std::uint32_t code = 0;
    ASSERT_TRUE(plugin.processBlock(*block, &code));
    EXPECT_EQ(4096, recorder.frames);
    EXPECT_EQ(8, recorder.outChannels);

    recorder.frames = -1;
    // One frame above the largest accepted block: the call still returns true, as nothing faulted,
    // but the processor is skipped and frames stays -1.
    block->header.frames = 4097;
    ASSERT_TRUE(plugin.processBlock(*block, &code));
    EXPECT_EQ(-1, recorder.frames);

    // At most 256 events a block; more than 1024 unread entries keep only the newest.
    block->header.frames = 64;
    for (int i = 0; i < 300; ++i)
        midi(0x90, 60, 100);
    ASSERT_TRUE(plugin.processBlock(*block, &code));
    EXPECT_EQ(256u, recorder.events.size());
    // Only the counter moves, as if the parent had run far ahead. The reader must catch up within
    // one block.
    block->midiWrite += 5000;
    ASSERT_TRUE(plugin.processBlock(*block, &code));
    EXPECT_EQ(block->midiWrite, block->midiRead);

    recorder.crash = true;
    EXPECT_FALSE(plugin.processBlock(*block, &code));
    // The Windows code for an access violation, passed out through the pointer while the test
    // process lives on.
    EXPECT_EQ(0xC0000005u, code);
}

TEST(HostPause, StateCallsWaitForTheAudioThreadAndRefuseWhenItNeverLeaves)
{
    PluginInstance plugin;
    ASSERT_TRUE(plugin.load(OOP_FAULT_PLUGIN_BUNDLE, 48000, 512, {}));
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(plugin.getState(state));
    EXPECT_FALSE(plugin.pauseRequest.load());

    // The audio thread is "inside process" for good: the call gives up after
    // about 500 ms rather than calling the plug-in from two threads.
    plugin.inProcess.store(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(plugin.getState(state));
    EXPECT_FALSE(plugin.setState(state.data(), 0));
    EXPECT_FALSE(plugin.setSampleRate(44100));
    // Three refusals of about 500 ms each take some 1500 ms; a single full wait would stay below
    // 900.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    // The request must be withdrawn after a refusal as well, or the audio thread would be left
    // paused.
    EXPECT_FALSE(plugin.pauseRequest.load());

    // Once the flag clears, the same calls succeed again, so a refusal has no lasting effect.
    plugin.inProcess.store(false);
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(plugin.getState(saved));
    EXPECT_TRUE(plugin.setState(saved.data(), saved.size()));
    EXPECT_TRUE(plugin.setSampleRate(44100));
    plugin.unload();
}
