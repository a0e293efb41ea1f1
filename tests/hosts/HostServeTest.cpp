// Serve mode's command handlers and audio threads, driven in this process through a
// fake parent's blocks.

#include "hosts/common/HostCommon.h"
#include "hosts/vst3/StateBlob.h"
#include "hosts/vst3/Vst3HostProgram.h"
#include "tests/hosts/FakeParentBlock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace morvellan::vst3host;

namespace {

// Runs the serve-mode server inside the test process, with the test acting as the parent. Commands
// go in as text lines and are finished when handlePipeCommand returns, so the block and the log
// can be checked straight away. Audio takes another path: requestBlock hands input to the
// instance's audio thread through the shared block and waits for the answer. The plug-in is a test
// bundle with a starting gain of 0.5 that changes latency or faults on certain notes.
const std::string kBundle = OOP_FAULT_PLUGIN_BUNDLE;
constexpr const char* kToken = "0badc0de";

class ServeTest : public ::testing::Test
{
protected:
    void SetUp() override { hostcommon::setLogIdentity("MorvellanVST3Child: ", "MorvellanVST3Host_"); }

    std::uint32_t pid() const { return static_cast<std::uint32_t>(::getpid()); }

    std::string log() const { return readWholeFile(hostcommon::logFilePath()); }

    // The zeros for rate and block size ask for the defaults, 44100 Hz and 2048 frames. A failed
    // assertion in here ends this helper but not the calling test, so callers check the block's
    // state themselves.
    void load(FakeParentBlock& block, std::int32_t id, const std::string& path = kBundle)
    {
        ASSERT_TRUE(block.create(pid(), id, kToken));
        server.handlePipeCommand("LOAD " + std::to_string(id) + " 0 0 " + path);
    }

    // Has the same pid and token as the blocks made in the tests; without that match LOAD could
    // not find them.
    Vst3Server server{static_cast<std::uint32_t>(::getpid()), kToken};
};

} // namespace

TEST_F(ServeTest, LoadedInstanceProcessesBlocksAndTakesNotesAndControllers)
{
    FakeParentBlock block;
    load(block, 7);
    ASSERT_EQ(hostproto::kStateReady, block.state());
    EXPECT_NE(std::string::npos, log().find("MorvellanVST3Child: LOAD id=7 Ready"));
    InstanceEntry* e = server.find(7);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(44100, e->sampleRate);
    EXPECT_EQ(2048, e->maxBlock);

    // Gain 0.5 turns 0.8 into 0.4, checked at the first frame of one channel and the last frame of
    // the other.
    ASSERT_TRUE(block.requestBlock(128, 0.8f));
    EXPECT_FLOAT_EQ(0.4f, block.b->output[0][0]);
    EXPECT_FLOAT_EQ(0.4f, block.b->output[1][127]);
    EXPECT_EQ(1u, block.b->header.responseSeq);

    // Controller 7 on MIDI channel 5 reaches the gain through the plug-in's mapping.
    block.midi(0xB4, 7, 127);
    ASSERT_TRUE(block.requestBlock(64, 0.8f));
    EXPECT_FLOAT_EQ(0.8f, block.b->output[0][10]);

    // The heartbeat moves with no audio flowing.
    const std::uint32_t beat = hostproto::loadAcquire(block.b->header.heartbeat);
    // Needs at least three more beats, so a single late update is not enough.
    EXPECT_TRUE(block.waitFor([&] { return hostproto::loadAcquire(block.b->header.heartbeat) > beat + 2; }));

    // The latency change shows in the block within a few wakes.
    block.midi(0x90, 4, 100);
    ASSERT_TRUE(block.requestBlock(64, 0.0f));
    EXPECT_TRUE(block.waitFor([&] { return hostproto::loadAcquire(block.b->header.latency) == 64; }));
    EXPECT_GE(hostproto::loadAcquire(block.b->header.latencySeq), 2u);
}

TEST_F(ServeTest, CountsFromTheParentNeverRunPastTheBuffers)
{
    FakeParentBlock block;
    load(block, 8);
    ASSERT_EQ(hostproto::kStateReady, block.state());
    // Both counts are out of range on purpose: more outputs than there are buffers, and a negative
    // number of inputs.
    block.b->header.numOutputs = 1000;
    block.b->header.numInputs = -5;
    // Marks the buffer, so the zero below shows that the host wrote silence and did not just leave
    // it alone.
    std::fill_n(block.b->output[0], 16, 9.0f);
    // The request is still answered, otherwise the parent would wait for its timeout.
    ASSERT_TRUE(block.requestBlock(5000, 0.8f));
    EXPECT_EQ(0.0f, block.b->output[0][0]);
    block.b->header.numOutputs = 2;
    block.b->header.numInputs = 2;
    // 4096 frames is twice the 2048 the instance was loaded with, yet the last frame is processed
    // as well.
    ASSERT_TRUE(block.requestBlock(4096, 0.8f));
    EXPECT_FLOAT_EQ(0.4f, block.b->output[1][4095]);
    EXPECT_EQ(hostproto::kStateReady, block.state());
}

TEST_F(ServeTest, AFaultInProcessMarksTheInstanceDeadAndLeavesTheSequence)
{
    FakeParentBlock block;
    load(block, 9);
    ASSERT_TRUE(block.requestBlock(32, 0.5f));
    // Note 1 makes the plug-in fault while it processes the next block.
    block.midi(0x90, 1, 100);
    EXPECT_FALSE(block.requestBlock(32, 0.5f));
    EXPECT_EQ(hostproto::kStateDead, block.state());
    EXPECT_EQ(0xC0000005u, block.b->header.faultCode);
    // Still 1 from the good block: the faulted one is not acknowledged, which is how the parent
    // notices.
    EXPECT_EQ(1u, block.b->header.responseSeq);

    // A faulted plug-in is never called again; commands answer failure.
    const std::uint32_t ack = block.b->header.stateAck;
    server.handlePipeCommand("SAVESTATE 9");
    // The acknowledgement moves on failure too, so a waiting parent is released and then reads the
    // result, where 1 means failed.
    EXPECT_EQ(ack + 1, block.b->header.stateAck);
    EXPECT_EQ(1, block.b->header.stateResult);
    server.handlePipeCommand("UNLOAD 9");
    // A dead instance can still be unloaded.
    EXPECT_EQ(nullptr, server.find(9));
}

TEST_F(ServeTest, StateRoundTripsThroughTheStateFile)
{
    FakeParentBlock block;
    load(block, 10);
    // Gain 1 differs from the starting 0.5, so a restore that did nothing could not pass.
    block.midi(0xB0, 7, 127);
    ASSERT_TRUE(block.requestBlock(16, 1.0f));

    std::uint32_t ack = block.b->header.stateAck;
    server.handlePipeCommand("SAVESTATE 10");
    ASSERT_EQ(ack + 1, block.b->header.stateAck);
    EXPECT_EQ(0, block.b->header.stateResult);
    std::vector<std::uint8_t> blob;
    // The blob goes through a file named after the parent pid and the instance id; the command
    // line carries just the id.
    ASSERT_TRUE(readStateFile(hostproto::vst3StateFile(pid(), 10), blob));
    const std::uint8_t *comp = nullptr, *ctl = nullptr;
    std::size_t nc = 0, nk = 0;
    ASSERT_TRUE(readVst3StateBlob(blob.data(), blob.size(), &comp, &nc, &ctl, &nk));
    // The component part is the four-letter tag plus four more bytes.
    ASSERT_EQ(8u, nc);
    EXPECT_EQ(0, std::memcmp(comp, "OFP1", 4));
    EXPECT_NE(std::string::npos, log().find("SAVESTATE id=10 status=0 (" + std::to_string(blob.size()) + " bytes)"));

    // Back to gain 0.5, then the saved state restores gain 1.
    block.midi(0xB0, 7, 0);
    ASSERT_TRUE(block.requestBlock(16, 1.0f));
    ASSERT_TRUE(block.requestBlock(16, 1.0f));
    EXPECT_FLOAT_EQ(0.0f, block.b->output[0][0]);
    ack = block.b->header.stateAck;
    server.handlePipeCommand("LOADSTATE 10");
    ASSERT_EQ(ack + 1, block.b->header.stateAck);
    EXPECT_EQ(0, block.b->header.stateResult);
    ASSERT_TRUE(block.requestBlock(16, 1.0f));
    EXPECT_FLOAT_EQ(1.0f, block.b->output[0][0]);

    // An empty state file fails; a missing one is logged.
    ASSERT_TRUE(writeStateFile(hostproto::vst3StateFile(pid(), 10), {}));
    server.handlePipeCommand("LOADSTATE 10");
    EXPECT_EQ(1, block.b->header.stateResult);
    std::filesystem::remove(hostproto::vst3StateFile(pid(), 10));
    server.handlePipeCommand("LOADSTATE 10");
    EXPECT_EQ(1, block.b->header.stateResult);
    EXPECT_NE(std::string::npos, log().find("LOADSTATE id=10 temp file missing/unreadable"));

    // A state that faults while it is applied kills the instance.
    ASSERT_TRUE(writeStateFile(hostproto::vst3StateFile(pid(), 10), {'C', 'R', 'S', 'H', 0, 0, 0, 0}));
    server.handlePipeCommand("LOADSTATE 10");
    EXPECT_EQ(1, block.b->header.stateResult);
    EXPECT_EQ(hostproto::kStateDead, block.state());
    EXPECT_NE(std::string::npos, log().find("LOADSTATE id=10 FAULTED seh=0xC0000005"));

    std::filesystem::remove(hostproto::vst3StateFile(pid(), 10));
}

TEST_F(ServeTest, CommandLinesThatDoNotMatchAreLoggedOrIgnored)
{
    FakeParentBlock block;
    load(block, 11);
    const std::uint32_t ack = block.b->header.stateAck;
    // Covers an unknown command, an empty line, wrong letter case, a missing argument, a value
    // that is not a number, and well-formed commands for an id that was not loaded.
    for (const char* line : {"PARAMINFO 11", "", "load 11 0 0 x", "SHOW 11", "SETRATE x", "HIDE 99", "SHOW 99 5",
                             "SETRATE 99 48000"})
        server.handlePipeCommand(line);
    const std::string text = log();
    // Unknown commands are dropped without a log line, while known ones with bad arguments are
    // logged as malformed.
    EXPECT_EQ(std::string::npos, text.find("PARAMINFO"));
    EXPECT_NE(std::string::npos, text.find("SHOW malformed: SHOW 11"));
    EXPECT_NE(std::string::npos, text.find("SETRATE malformed: SETRATE x"));
    EXPECT_NE(std::string::npos, text.find("HIDE id=99"));
    EXPECT_NE(std::string::npos, text.find("SHOW id=99 no such instance"));
    EXPECT_NE(std::string::npos, text.find("SETRATE id=99 no such instance"));
    // None of these lines may touch the acknowledgement of the loaded instance.
    EXPECT_EQ(ack, block.b->header.stateAck);

    // A fractional rate is accepted and shows up in the log as the whole number 96000.
    server.handlePipeCommand("SETRATE 11 96000.5");
    EXPECT_EQ(ack + 1, block.b->header.stateAck);
    EXPECT_EQ(0, block.b->header.stateResult);
    EXPECT_NE(std::string::npos, log().find("SETRATE id=11 hz=96000 status=0"));
}

TEST_F(ServeTest, LoadsThatFailKeepOrDropTheirEntry)
{
    // No path: the load fails and the entry stays.
    FakeParentBlock block;
    ASSERT_TRUE(block.create(pid(), 12, kToken));
    server.handlePipeCommand("LOAD 12 0 0 ");
    EXPECT_EQ(hostproto::kStateDead, block.state());
    // The block was opened before the path failed, so the entry remains and the parent can read
    // the dead state.
    EXPECT_NE(nullptr, server.find(12));
    EXPECT_NE(std::string::npos, log().find("load: could not resolve binary from "));

    // A block of another id is refused: no entry.
    FakeParentBlock other;
    ASSERT_TRUE(other.create(pid(), 13, kToken));
    // The block can still be found under id 13, but its header now claims 14, and the server
    // compares the two.
    other.b->header.instanceId = 14;
    server.handlePipeCommand("LOAD 13 0 0 " + kBundle);
    EXPECT_EQ(nullptr, server.find(13));
    EXPECT_NE(std::string::npos, log().find("LOAD id=13 ipc.open FAILED"));

    // A block without the token cannot be found by a host that has one.
    FakeParentBlock plain;
    ASSERT_TRUE(plain.create(pid(), 15, ""));
    server.handlePipeCommand("LOAD 15 0 0 " + kBundle);
    EXPECT_EQ(nullptr, server.find(15));

    // A second LOAD of an id replaces the first instance.
    FakeParentBlock again;
    load(again, 16);
    ASSERT_EQ(hostproto::kStateReady, again.state());
    // The new path cannot be loaded, so the replacement ends up dead in the same block and the
    // first instance is gone.
    server.handlePipeCommand("LOAD 16 0 0 /nowhere");
    EXPECT_EQ(hostproto::kStateDead, again.state());
    // Of the earlier loads only id 12 left an entry, as 13 and 15 were refused. Taking it away
    // leaves one entry for id 16, not two.
    EXPECT_EQ(1u, server.size() - (server.find(12) != nullptr ? 1 : 0));
}
