// The VST2 host program driven as the main program drives it: pipe commands,
// shared blocks, slots, state files, probes and exit codes. The same cases run
// against the x64 program with the 64-bit test plug-ins and against the x86
// program with their 32-bit builds.

#include "tests/hosts/vst2/Vst2FakeParent.h"

#include "hosts/common/StateFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace hostproto;

namespace {

// One build of the host program with the test plug-ins of the same word size. An empty host path
// means that build does not exist.
struct Arch
{
    // Ends up in the test's name and the id file's name, and selects the expected "arch=" text in
    // the log.
    const char* name;
    const char* host;
    const char* effect;
    const char* synth;
};

const Arch kArchs[] = {
    {"x64", VST2_HOST_X64, VST2_FIXTURE_FX, VST2_FIXTURE_SYNTH},
    {"x86", VST2_HOST_X86, VST2_FIXTURE_FX32, VST2_FIXTURE_SYNTH32},
};

// Skipping in SetUp keeps the test bodies from running with an empty program path, while the tests
// still show up as skipped.
class Vst2HostArchTest : public ::testing::TestWithParam<Arch>
{
protected:
    void SetUp() override
    {
        if (std::strlen(GetParam().host) == 0)
            GTEST_SKIP() << "no 32-bit compiler: the x86 host program was not built";
    }
};

// Runs one probe to its end and returns its exit code, or -1 when it did not start or took over 20
// s. An empty idFile leaves out --id-out.
int runProbe(const std::string& host, const std::string& plugin, const std::string& idFile,
             std::vector<std::string> env = {})
{
    std::vector<std::string> args = {"--probe", plugin};
    if (!idFile.empty()) {
        args.push_back("--id-out");
        args.push_back(idFile);
    }
    platform::SpawnOptions options;
    options.environment = std::move(env);
    platform::ChildProcess p = platform::ChildProcess::spawn(host, args, options);
    if (!p.isValid() || !p.waitForExit(20000))
        return -1;
    return static_cast<int>(p.exitCode());
}

} // namespace

// Walks one effect through its whole life. The steps build on each other: the parameter list, for
// instance, shows the gain that the state file set.
TEST_P(Vst2HostArchTest, LoadProcessStateParamsRateUnloadAndExitOnPipeClose)
{
    Vst2FakeParent parent(GetParam().host);
    ASSERT_TRUE(parent.start());
    // The block must exist before LOAD, since the host opens it by name while loading.
    Vst2TestBlock* blk = parent.createBlock(100000);
    ASSERT_NE(blk, nullptr);
    ASSERT_TRUE(parent.load(100000, GetParam().effect, *blk));
    EXPECT_EQ(blk->h().pluginInputs, 2);
    EXPECT_EQ(blk->h().pluginOutputs, 2);
    EXPECT_EQ(blk->h().editorKind, 2);
    EXPECT_EQ(blk->h().latency, 64);
    EXPECT_EQ(blk->h().latencySeq, 1u);

    for (std::uint64_t s = 1; s <= 3; ++s) {
        blk->submit(s, 512);
        ASSERT_TRUE(blk->waitDone(s)) << s;
        // 512 frames at 0.05 radians each cover about four periods, so the peak comes close to the
        // amplitude of 0.5.
        EXPECT_GT(blk->peak(s, 0), 0.4f);
        EXPECT_EQ(blk->slot(s).output[0][100], blk->slot(s).input[0][100]); // gain 0.5 x 2
        // The plug-in has two outputs; the third channel of the slot must stay silent.
        EXPECT_EQ(blk->peak(s, 2), 0.0f);
    }

    // Parameter form of the state: "MPF0", count, values.
    ASSERT_EQ(parent.command(*blk, "SAVESTATE 100000"), 0);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(readStateFile(vst2StateFilePath(parent.pid(), 100000), state));
    // Eight bytes of head and four floats make 24 bytes, one float for each of Gain, Offset, Spare
    // and Crash.
    ASSERT_EQ(state.size(), 8u + 4 * 4);
    EXPECT_EQ(std::memcmp(state.data(), "MPF0", 4), 0);
    float gain = 0;
    std::memcpy(&gain, state.data() + 8, 4);
    EXPECT_EQ(gain, 0.5f);

    // Changes only the first value and leaves the head alone, so the file stays valid. The plug-in
    // doubles its gain: 0.25 gives half the input, against an exact copy before, which shows that
    // the file was applied.
    gain = 0.25f;
    std::memcpy(state.data() + 8, &gain, 4);
    ASSERT_TRUE(writeStateFile(vst2StateFilePath(parent.pid(), 100000), state));
    ASSERT_EQ(parent.command(*blk, "LOADSTATE 100000"), 0);
    blk->submit(4, 256);
    ASSERT_TRUE(blk->waitDone(4));
    EXPECT_FLOAT_EQ(blk->slot(4).output[1][50], blk->slot(4).input[1][50] * 0.5f);

    // Parameter list.
    const std::uint32_t infoBefore = blk->h().paramInfoAck;
    // PARAMINFO has its own acknowledge counter, so command(), which watches stateAck, cannot be
    // used here.
    ASSERT_TRUE(parent.send("PARAMINFO 100000"));
    ASSERT_TRUE(waitUntil([&] { return loadAcquire(blk->h().paramInfoAck) != infoBefore; }, 10000));
    EXPECT_EQ(blk->h().paramInfoResult, 0);
    EXPECT_EQ(readTextFile(vst2ParamsFilePath(parent.pid(), 100000)),
              "0.250000\tGain\n0.000000\tOffset\n0.000000\tSpare\n0.000000\tCrash\n");

    // The fraction is cut off, not rounded: 48000.9 becomes 48000.
    EXPECT_EQ(parent.command(*blk, "SETRATE 100000 48000.9"), 0);
    EXPECT_TRUE(parent.waitLog("SETRATE id=100000 hz=48000 status=0"));

    // Commands for an id without an instance answer nothing.
    ASSERT_TRUE(parent.send("SAVESTATE 4242"));
    ASSERT_TRUE(parent.send("lower case is ignored"));
    EXPECT_TRUE(parent.waitLog("SAVESTATE id=4242 no such instance"));

    ASSERT_TRUE(parent.send("UNLOAD 100000"));
    EXPECT_TRUE(parent.waitLog("UNLOAD id=100000"));
    EXPECT_EQ(parent.closeAndWait(), 0);
    EXPECT_NE(parent.logText().find("arch=" + std::string(std::strcmp(GetParam().name, "x64") == 0 ? "64" : "32")
                                    + "-bit"),
              std::string::npos);
}

TEST_P(Vst2HostArchTest, InstrumentEventsAndChunkState)
{
    Vst2FakeParent parent(GetParam().host);
    ASSERT_TRUE(parent.start());
    Vst2TestBlock* blk = parent.createBlock(100001);
    ASSERT_NE(blk, nullptr);
    ASSERT_TRUE(parent.load(100001, GetParam().synth, *blk));
    // The input is silent, so whatever comes out is made by the synth. The note is sent with slot
    // 1 alone, and the level is checked in slot 2, which brings no events: the plug-in's sound has
    // to carry on from one slot to the next.
    blk->submit(1, 512, 0.0f, {Vst2SlotEvent{{0x90, 60, 100}, 0, 5000}});
    ASSERT_TRUE(blk->waitDone(1));
    blk->submit(2, 512, 0.0f);
    ASSERT_TRUE(blk->waitDone(2));
    EXPECT_FLOAT_EQ(blk->slot(2).output[0][10], 0.25f);

    ASSERT_EQ(parent.command(*blk, "SAVESTATE 100001"), 0);
    std::vector<std::uint8_t> chunk;
    ASSERT_TRUE(readStateFile(vst2StateFilePath(parent.pid(), 100001), chunk));
    // A plug-in with a state of its own has its bytes stored as they are, without the "MPF0" head
    // of the parameter form.
    EXPECT_EQ(std::string(chunk.begin(), chunk.end()), "fixture-chunk");

    // A fault while applying a state marks the instance faulted.
    const std::string crash = "CRASH-me";
    ASSERT_TRUE(writeStateFile(vst2StateFilePath(parent.pid(), 100001), {crash.begin(), crash.end()}));
    // Unlike a timeout, which gives -1, a fault is answered with result 1. The block's state then
    // turns to 2 as well.
    EXPECT_EQ(parent.command(*blk, "LOADSTATE 100001"), 1);
    EXPECT_EQ(blk->state(), 2);
    // Faults are reported with the Windows code for an access violation, on this platform too.
    EXPECT_TRUE(parent.waitLog("LOADSTATE id=100001 FAULTED seh=0xC0000005"));
    // The host outlives the plug-in's fault and still ends normally when the pipe closes.
    EXPECT_EQ(parent.closeAndWait(), 0);
}

TEST_P(Vst2HostArchTest, ProcessingFaultStopsTheInstanceButNotTheHost)
{
    Vst2FakeParent parent(GetParam().host);
    ASSERT_TRUE(parent.start());
    Vst2TestBlock* blk = parent.createBlock(100002);
    Vst2TestBlock* other = parent.createBlock(100003);
    ASSERT_TRUE(blk != nullptr && other != nullptr);
    ASSERT_TRUE(parent.load(100002, GetParam().effect, *blk));
    ASSERT_TRUE(parent.load(100003, GetParam().synth, *other));
    // Both changes wait in the ring until slot 1 is processed. Index 3 is the fourth parameter;
    // 9999 is far beyond the four this plug-in has.
    blk->pushParameter(3, 1.0); // Crash: null write in process
    blk->pushParameter(9999, 1.0);
    blk->submit(1, 128);
    // Watches the state instead of waitDone, because a slot whose processing faulted is never
    // marked done.
    ASSERT_TRUE(waitUntil([&] { return blk->state() == 2; }, 10000));
    EXPECT_EQ(blk->h().faultCode, 0xC0000005u);
    EXPECT_EQ(blk->slot(1).doneSeq, 0u);
    EXPECT_TRUE(parent.waitLog("process FAULTED id=100002 0xC0000005"));
    // The other instance of the same host goes on.
    other->submit(1, 128);
    EXPECT_TRUE(other->waitDone(1));
    // A faulted instance must still accept UNLOAD.
    ASSERT_TRUE(parent.send("UNLOAD 100002"));
    EXPECT_TRUE(parent.waitLog("UNLOAD id=100002"));
    EXPECT_EQ(parent.closeAndWait(), 0);
}

TEST_P(Vst2HostArchTest, MissingRequestsAreSkippedWithAResyncLine)
{
    Vst2FakeParent parent(GetParam().host);
    ASSERT_TRUE(parent.start());
    Vst2TestBlock* blk = parent.createBlock(100004);
    ASSERT_TRUE(parent.load(100004, GetParam().effect, *blk));
    blk->submit(1, 64);
    ASSERT_TRUE(blk->waitDone(1));
    // The host expects 2 next and finds 5. It has to go on from there rather than wait for blocks
    // that will not come.
    blk->submit(5, 64); // 2 to 4 never arrive
    ASSERT_TRUE(blk->waitDone(5));
    EXPECT_TRUE(parent.waitLog("audio id=100004 resync #1: block 2 was dropped by the host, resuming at 5"));
    blk->submit(6, 64);
    EXPECT_TRUE(blk->waitDone(6));
    // Every gap is skipped; only resyncs 1 to 3 and each hundredth are logged.
    std::uint64_t seq = 6;
    // Each round leaves out one number: 8 follows 6, and the hundredth gap ends at 204. Waiting
    // for each slot keeps two gaps from being seen as one.
    for (int gap = 2; gap <= 100; ++gap) {
        seq += 2;
        blk->submit(seq, 16);
        ASSERT_TRUE(blk->waitDone(seq)) << gap;
    }
    EXPECT_TRUE(parent.waitLog("audio id=100004 resync #100: "));
    const std::string log = parent.logText();
    EXPECT_NE(log.find("resync #3: "), std::string::npos);
    // Silence between the third and the hundredth line keeps a long run of dropouts from filling
    // the log.
    EXPECT_EQ(log.find("resync #4: "), std::string::npos);
    EXPECT_EQ(log.find("resync #99: "), std::string::npos);
    // The heartbeat moves without requests.
    const std::uint32_t beat = loadAcquire(blk->h().heartbeat);
    // No slot is submitted here, so the counter has to advance while the instance is idle.
    EXPECT_TRUE(waitUntil([&] { return loadAcquire(blk->h().heartbeat) >= beat + 3; }, 5000));
    EXPECT_EQ(parent.closeAndWait(), 0);
}

TEST_P(Vst2HostArchTest, BlocksThatDoNotMatchAreRefused)
{
    Vst2FakeParent parent(GetParam().host);
    // The variable makes the test plug-in fault in its entry point. The first two loads are
    // refused while the block is opened, so only the third gets that far.
    ASSERT_TRUE(parent.start({"MORVELLAN_VST2_FIXTURE_FAULT=entry"}));
    Vst2TestBlock* wrongSize = parent.createBlock(100005, kVst2BlockBytes + 1);
    Vst2TestBlock* wrongId = parent.createBlock(100006, kVst2BlockBytes, 7);
    Vst2TestBlock* faulting = parent.createBlock(100007);
    ASSERT_TRUE(wrongSize && wrongId && faulting);
    // Sent directly because load() would wait its full 20 s: a refused block never leaves state 0.
    ASSERT_TRUE(parent.send(std::string("LOAD 100005 0 0 ") + GetParam().effect));
    ASSERT_TRUE(parent.send(std::string("LOAD 100006 0 0 ") + GetParam().effect));
    EXPECT_TRUE(parent.waitLog("ipc.open: blockBytes mismatch host=" + std::to_string(kVst2BlockBytes + 1)
                               + " child=" + std::to_string(kVst2BlockBytes)));
    EXPECT_TRUE(parent.waitLog("LOAD id=100006 ipc.open FAILED"));
    // Checked after both log lines have arrived, when the host is done with these commands. It
    // must not write a status into a block that it refused.
    EXPECT_EQ(wrongSize->state(), 0);
    EXPECT_EQ(wrongId->state(), 0);
    // An entry point that faults: status 2 and the fault text.
    EXPECT_FALSE(parent.load(100007, GetParam().effect, *faulting));
    EXPECT_EQ(faulting->state(), 2);
    EXPECT_TRUE(parent.waitLog("LOAD id=100007 FAULTED seh=0xC0000005 at "));
    ASSERT_TRUE(parent.send("LOAD malformed"));
    EXPECT_TRUE(parent.waitLog("LOAD malformed: LOAD malformed"));
    EXPECT_EQ(parent.closeAndWait(), 0);
}

TEST_P(Vst2HostArchTest, SecondLoadOfAnIdReplacesTheFirst)
{
    Vst2FakeParent parent(GetParam().host);
    ASSERT_TRUE(parent.start());
    Vst2TestBlock* blk = parent.createBlock(5);
    ASSERT_NE(blk, nullptr);
    // The failure leaves a status other than 0 in the block. Without the reset below, the next
    // load() would return at once with that old answer.
    ASSERT_FALSE(parent.load(5, "/nonexistent/first.so", *blk));
    EXPECT_TRUE(parent.waitLog("LOAD id=5 FAILED"));
    // The parent resets the block before it sends LOAD again.
    initVst2Block(*blk->b, 44100, 2048, 2, 2, 5);
    ASSERT_TRUE(parent.load(5, GetParam().effect, *blk));
    blk->submit(1, 64);
    EXPECT_TRUE(blk->waitDone(1));
    ASSERT_TRUE(parent.send("SHOW 5 12345"));
    ASSERT_TRUE(parent.send("HIDE 77"));
    EXPECT_TRUE(parent.waitLog("SHOW id=5 failed")); // no editor
    EXPECT_TRUE(parent.waitLog("HIDE id=77"));
    // SHOW and HIDE answer through the log here and must leave the state counter alone, or a
    // waiting SAVESTATE could mistake it for its own answer.
    EXPECT_EQ(blk->h().stateAck, 0u);
    EXPECT_EQ(parent.closeAndWait(), 0);
}

TEST_P(Vst2HostArchTest, ProbeExitCodesAndIdFile)
{
    const std::string folder = hostTempFolder();
    const std::string idFile = folder + "vst2probe_" + std::to_string(::getpid()) + "_" + GetParam().name + ".id";
    std::filesystem::remove(idFile);
    // The probe tells the kind of plug-in by its code: 10 for the instrument, 11 for the effect.
    // The id file holds the plug-in's id as eight hex digits with no line end.
    EXPECT_EQ(runProbe(GetParam().host, GetParam().synth, idFile), 10);
    EXPECT_EQ(readTextFile(idFile), "4d765379");
    EXPECT_EQ(runProbe(GetParam().host, GetParam().effect, idFile), 11);
    EXPECT_EQ(readTextFile(idFile), "4d764678");
    // Removed so that its absence after the failing probes below shows that they did not write
    // one.
    std::filesystem::remove(idFile);
    EXPECT_EQ(runProbe(GetParam().host, "/nonexistent/plugin.so", idFile), 2);
    EXPECT_FALSE(std::filesystem::exists(idFile));
    // A fault in the entry point gives 3, before any id was read.
    EXPECT_EQ(runProbe(GetParam().host, GetParam().effect, idFile, {"MORVELLAN_VST2_FIXTURE_FAULT=entry"}), 3);
    EXPECT_FALSE(std::filesystem::exists(idFile));
}

TEST_P(Vst2HostArchTest, CommandLineWithoutPipeExitsWithOne)
{
    // The first line has everything but --pipe, the second gives --probe without a plug-in path.
    // Both must end at once with 1 instead of waiting for a parent.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--host-id", "3", "--host-pid", "1", "--sample-rate", "48000", "--max-block", "64"},
          std::vector<std::string>{"--host-id", "3", "--probe"}}) {
        platform::ChildProcess p = platform::ChildProcess::spawn(GetParam().host, args);
        ASSERT_TRUE(p.isValid());
        ASSERT_TRUE(p.waitForExit(10000));
        EXPECT_EQ(p.exitCode(), 1u);
    }
}

TEST_P(Vst2HostArchTest, EndsWhenTheParentProcessEnds)
{
    // A sleeping process stands in for the main program, so it can be ended without ending the
    // test. Its 30 s are longer than the test needs.
    platform::ChildProcess fakeMain = platform::ChildProcess::spawn("/bin/sleep", {"30"});
    ASSERT_TRUE(fakeMain.isValid());
    Vst2FakeParent parent(GetParam().host);
    // The pipe is never connected, so a closing pipe cannot be what ends the host; only the loss
    // of the watched process is left.
    ASSERT_TRUE(parent.start({}, false, fakeMain.pid()));
    // Gives the host time to start and find the process still alive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fakeMain.terminate(0);
    // On Linux an ended child keeps its process id until its parent has collected it, so this wait
    // comes before the host is expected to notice.
    ASSERT_TRUE(fakeMain.waitForExit(5000));
    ASSERT_TRUE(parent.child().waitForExit(5000));
    EXPECT_EQ(parent.child().exitCode(), 0u);
}

// The suffix of each test name is x64 or x86; it must be unique within the suite and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Builds, Vst2HostArchTest, ::testing::ValuesIn(kArchs),
                         [](const ::testing::TestParamInfo<Arch>& info) { return std::string(info.param.name); });
