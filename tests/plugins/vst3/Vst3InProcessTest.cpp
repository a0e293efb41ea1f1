// In-process VST3 instances of the fault-injection test plug-in: loading, faults and
// quarantine, processing, parameters, removal and modules.

#include "tests/plugins/vst3/FaultPluginFixture.h"

#include "plugins/vst3/StateVault.h"
#include "plugins/vst3/Vst3Module.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/ScopedEnv.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <filesystem>

using namespace vst3host;

namespace {

// The lock covers only the search, so the pointer is good just as long as the record stays in
// live; after a removal it must be looked up again. The mutex is recursive, so a test already
// holding it may call this.
InProcInstance* record(int id)
{
    std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
    for (InProcInstance& r : host().live)
        if (r.id == id)
            return &r;
    return nullptr;
}

// The code is given as hex digits without 0x. The result is compared with the whole captured
// output, so one extra line printed by the loader fails the test.
std::string faultLines(const std::string& path, const char* code)
{
    return std::string("DEBUG: VST3 faulted while loading (0x") + code + "): " + path + "\n";
}

} // namespace

TEST_F(FaultPluginTest, LoadsWithBusesControllerAndMidiMapping)
{
    // The IPDBG line is looked for in the error stream and the variable has to be set before the
    // load that prints it.
    const testsupport::ScopedEnv ipdbg("MORVELLAN_IPDBG", "1");
    testing::internal::CaptureStderr();
    const int id = load();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_GT(id, 0);
    EXPECT_NE(std::string::npos,
              err.find("IPDBG LOAD vst3 id=" + std::to_string(id)
                       + " ready=1 outBuses=1 outCh=2 evBuses=1 sepController=1\n"));
    InProcInstance* r = record(id);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("FaultPlugin", r->name);
    EXPECT_TRUE(r->processingReady);
    EXPECT_FALSE(r->separateController); // the component is its own controller
    EXPECT_EQ(2, r->mainInputChannels);
    // Two mappings with different keys: controller 7 leads to parameter 2 through the plain table,
    // while channel 3, slot 2 leads to parameter 3 through the per-channel one.
    EXPECT_TRUE(r->ccMapped[7]);
    EXPECT_EQ(2u, r->ccParams[7]);
    EXPECT_TRUE(r->channelControllerMapped[3][2]);
    EXPECT_EQ(3u, r->channelControllerParams[3][2]);
    EXPECT_TRUE(r->hasPitchBendParam);
    EXPECT_EQ(-1, instanceIsInstrument(host(), id)); // an event input and an audio input: unknown
    EXPECT_EQ(1, control->entryCalls);

    // Two instances of one module run ModuleEntry once.
    const int second = load();
    // Ids are handed out in sequence, so with no load in between the second is exactly one higher.
    EXPECT_EQ(id + 1, second);
    EXPECT_EQ(1, control->entryCalls);
    std::vector<std::pair<std::int32_t, std::string>> list;
    appendInstanceList(host(), list);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(id, list[0].first);
    // The bundle directory and the binary inside it name the same module, so either path must find
    // it.
    EXPECT_TRUE(isPluginModuleInUse(bundle().c_str()));
    EXPECT_TRUE(isPluginModuleInUse(binary().c_str()));

    // The in-use test never waits for the table: busy elsewhere means "not known in use".
    std::atomic<bool> held{false}, release{false};
    // The lock must be held by another thread: the mutex is recursive, so if this thread held it,
    // a try from here would succeed and show nothing.
    std::thread other([&] {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        held = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Waits until the lock is really taken; otherwise the check could run first and find the table
    // free.
    while (!held)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(isPluginModuleInUse(bundle().c_str()));
    release = true;
    other.join();
}

TEST_F(FaultPluginTest, IdsNeverLeaveTheInProcessRange)
{
    const auto next = host().nextId;
    // 99999 is the last id this host gives out. The load that takes it succeeds, and the next is
    // refused with -10 instead of receiving 100000.
    host().nextId = 99999;
    EXPECT_EQ(99999, load());
    EXPECT_EQ(-10, load());
    host().nextId = next; // the ids after it stay for the later tests of this process
}

TEST_F(FaultPluginTest, LoadResultsForBadRequestsAndModules)
{
    // The process id in the name keeps test processes running side by side out of each other's
    // directories.
    const std::string dir = std::filesystem::temp_directory_path().string() + "/vst3load-"
                            + std::to_string(::getpid());
    // Two broken bundles with different answers: Junk has a file where the binary belongs but it
    // cannot be opened as a library (-2), while Empty has no binary to find (-1).
    std::filesystem::create_directories(dir + "/Junk.vst3/Contents/x86_64-linux");
    std::ofstream(dir + "/Junk.vst3/Contents/x86_64-linux/Junk.so") << "not a library";
    std::filesystem::create_directories(dir + "/Empty.vst3");

    const int firstId = host().nextId;
    EXPECT_EQ(-1, loadInProcess(host(), "", -1, 48000, nullptr));
    // -1 is the value the other loads pass here; anything lower is turned down before the bundle
    // matters, as this path is good.
    EXPECT_EQ(-1, loadInProcess(host(), bundle().c_str(), -2, 48000, nullptr));
    EXPECT_EQ(-1, loadInProcess(host(), (dir + "/Missing.vst3").c_str(), -1, 48000, nullptr));
    EXPECT_EQ(-1, loadInProcess(host(), (dir + "/Empty.vst3").c_str(), -1, 48000, nullptr));
    EXPECT_EQ(-2, loadInProcess(host(), (dir + "/Junk.vst3").c_str(), -1, 48000, nullptr));
    const char* libm = "/usr/lib/x86_64-linux-gnu/libm.so.6";
    // A genuine library that is no plug-in: it opens, but lacks the entry points of a VST3 module,
    // so the answer is -3 and not -2. Skipped where the system keeps it elsewhere.
    if (std::filesystem::exists(libm)) {
        EXPECT_EQ(-3, loadInProcess(host(), libm, -1, 48000, nullptr));
    }
    crash("nullfactory");
    EXPECT_EQ(-4, load());
    crash("entryfalse");
    EXPECT_EQ(-7, load());
    // The fault mode stays set until changed, so it is cleared here; otherwise the class lookup
    // below would not be reached.
    crash("");
    // A class id that the factory does not offer gives -6; the loader does not fall back to
    // another class.
    const std::uint8_t otherClass[16] = {1, 2, 3};
    EXPECT_EQ(-6, loadInProcess(host(), bundle().c_str(), -1, 48000, otherClass));

    testing::internal::CaptureStdout();
    // No instance has id 77: the load is refused because some plug-in call is open, whichever it
    // is. The matching leave is needed or every later load in the test would get -8.
    enterPluginCall(77);
    EXPECT_EQ(-8, load());
    leavePluginCall();
    EXPECT_EQ("DEBUG: VST3 load refused: another plug-in is still being called\n",
              testing::internal::GetCapturedStdout());

    // The failed attempt that reached the table used the next id; ids are never reused.
    const int id = load();
    EXPECT_EQ(firstId + 1, id);
    std::filesystem::remove_all(dir);
}

TEST_F(FaultPluginTest, FaultsWhileLoadingGiveMinusNineAndTheProgramGoesOn)
{
    const testsupport::ScopedEnv ipdbg("MORVELLAN_IPDBG", "1");
    const char* stages[] = {"entry", "factory", "classes", "create", "initialize",
                            "connect", "buses", "setupProcessing", "setActive"};
    // One load per stage, each of which must end in the same three ways: -9 from the load, one
    // line on standard output and the code kept for lastLoadFaultCode.
    for (const char* stage : stages) {
        crash(stage);
        // Only one capture per stream can be open at a time, so both are collected before the next
        // round starts.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(-9, load()) << stage;
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(faultLines(bundle(), "C0000005"), out) << stage;
        EXPECT_NE(std::string::npos, err.find("IPDBG LOAD FAULT 0xC0000005 " + bundle() + "\n")) << stage;
        EXPECT_EQ(0xC0000005u, lastLoadFaultCode());
    }
    // The same stage now throws instead of faulting. The load still answers -9, and only the
    // reported code changes.
    control->throwInsteadOfCrash = true;
    crash("initialize");
    testing::internal::CaptureStdout();
    EXPECT_EQ(-9, load());
    EXPECT_EQ(faultLines(bundle(), "E06D7363"), testing::internal::GetCapturedStdout());
    EXPECT_EQ(0xE06D7363u, lastLoadFaultCode());

    // The faulted module stays loaded, and the next load of it works.
    crash("");
    EXPECT_GT(load(), 0);
}

TEST_F(FaultPluginTest, ProcessFaultSuspendsThenQuarantinesWithTheLastAppliedState)
{
    const int id = load();
    ASSERT_GT(id, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        // Set by hand to a recognisable value, so the check after the fault can tell that this
        // state was kept for saving.
        record(id)->lastAppliedState = {1, 2, 3};
    }
    ASSERT_TRUE(chainBlock(id, 256));
    EXPECT_FLOAT_EQ(0.25f, out[0][10]); // in x 2 x 0.5

    crash("process");
    // The failed block must come out silent; the buffer held 0.25 from the good block and stale
    // sound would otherwise be repeated.
    EXPECT_FALSE(chainBlock(id, 256));
    for (float v : out[0])
        ASSERT_EQ(0.0f, v);
    // The audio side only sets the suspended flag and records the fault. The quarantine, which
    // moves the state aside, waits for an operation that works on the table.
    InProcInstance* r = record(id);
    EXPECT_TRUE(r->suspended.load());
    EXPECT_TRUE(isPluginFaulted(id));
    EXPECT_EQ(kFaultProcessing, pluginFaultKind(id));

    // The next table operation turns the audio thread's suspension into a quarantine.
    EXPECT_EQ(0, parameterCount(host(), id));
    EXPECT_TRUE(r->quarantined);
    EXPECT_EQ(r->lastAppliedState, r->vaultedState);
    // Taken after the fault, with the plug-in's crash then switched off: a further call would
    // succeed and raise the count, so an unchanged count proves that the plug-in was left alone.
    const int calls = control->processCalls;
    crash("");
    EXPECT_FALSE(chainBlock(id, 256));
    std::vector<float> l(64, 0.0f), rr(64, 0.0f), wl(64), wr(64);
    float* dst[2] = {l.data(), rr.data()};
    beginBlock(64);
    // Adding has no result to check, so the call count is what shows that it skipped the
    // quarantined instance too.
    processAdding(host(), nullptr, dst, wl.data(), wr.data(), 64, nullptr, 0);
    EXPECT_EQ(calls, control->processCalls);
    // Entries for a quarantined instance fail with their usual answers, false here and -1 below,
    // rather than with a special code.
    EXPECT_FALSE(setParameterFromHost(host(), id, 0, 0.3));
    EXPECT_EQ(-1, instanceIsInstrument(host(), id));

    // Removing a quarantined instance calls nothing; its module stays loaded.
    const int terminated = control->terminateCalls;
    EXPECT_TRUE(removeInstance(host(), id));
    EXPECT_EQ(terminated, control->terminateCalls);
}

TEST_F(FaultPluginTest, AThrowingProcessIsHandledLikeAnAccessViolation)
{
    const int id = load();
    control->throwInsteadOfCrash = true;
    crash("process");
    // The exception must not leave the block call; it ends in the same recorded fault kind as a
    // memory fault.
    EXPECT_FALSE(chainBlock(id, 128));
    EXPECT_EQ(kFaultProcessing, pluginFaultKind(id));
}

TEST_F(FaultPluginTest, NoEntryCallsThePluginOutsideTheGuard)
{
    const int id = load();
    ASSERT_GT(id, 0);
    // From here on whatever the plug-in is asked may crash, so the test passes if each call
    // returns its failure value and the process survives.
    crash("all");
    // Every entry that reaches plug-in code survives the crash.
    EXPECT_EQ(0, parameterCount(host(), id));
    const int second = load(); // the module is loaded: the class walk faults
    EXPECT_EQ(-9, second);
    EXPECT_FALSE(chainBlock(id, 64));
    EXPECT_FALSE(setParameterFromHost(host(), id, 0, 0.5));
    char name[32];
    EXPECT_FALSE(parameterInfo(host(), id, 0, name, sizeof name, nullptr, nullptr, nullptr));
    EXPECT_TRUE(removeInstance(host(), id));

    // The third instance has to load cleanly before the crash is switched on again, so that the
    // shutdown has a healthy instance to fault on.
    crash("");
    const int third = load();
    ASSERT_GT(third, 0);
    crash("all");
    testing::internal::CaptureStdout();
    shutdownAll(host()); // terminate faults: abandoned, and ModuleExit faults too
    EXPECT_EQ("DEBUG: VST3 faulted while being freed; abandoned\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, control->exitCalls); // an abandoned instance keeps its module's count
}

TEST_F(FaultPluginTest, RendersOneSecondInChainAndAddingWithNotesAndParameters)
{
    const int id = load();
    ASSERT_GT(id, 0);
    const std::uint32_t block = 512;
    // 48000 / 512 is 93, plus one makes 94 blocks or 48128 frames: just over a second. Notes are
    // queued at blocks 0, 10 and so on to 90, ten times.
    const int blocks = 48000 / block + 1;
    int notesQueued = 0;
    for (int b = 0; b < blocks; ++b) {
        if (b % 10 == 0) {
            // Due times are absolute frames. Counting from the start of the coming block, 100 and
            // 400 fall inside its 512 frames and must arrive as those same offsets.
            ASSERT_TRUE(queueMidiEvent(host(), id, note(true, 60, nextBlockStart() + 100)));
            ASSERT_TRUE(queueMidiEvent(host(), id, note(false, 60, nextBlockStart() + 400)));
            ++notesQueued;
        }
        if (b == 20) {
            // Set before block 20 is rendered, so the change arrives as one point at offset 0 and
            // applies from that block's first sample.
            ASSERT_TRUE(setParameterFromHost(host(), id, 0, 0.25));
        }
        ASSERT_TRUE(chainBlock(id, block, 0.5f)) << b;
        if (b == 20) {
            ASSERT_EQ(1, control->lastPointCount);
            EXPECT_EQ(0, control->lastPoints[0].offset);
            EXPECT_DOUBLE_EQ(0.25, control->lastPoints[0].value);
        }
        if (b % 10 == 0) {
            ASSERT_EQ(2, control->lastEventCount) << b;
            EXPECT_EQ(100, control->lastEvents[0].offset);
            EXPECT_EQ(400, control->lastEvents[1].offset);
        }
        // Input 0.5 x 2 x gain: 0.5 with the initial gain of 0.5, then 0.25 once the gain is 0.25.
        // The last left and first right sample are checked, so both ends of a block are covered.
        const float expected = b < 20 ? 0.5f : 0.25f;
        ASSERT_FLOAT_EQ(expected, out[0][block - 1]) << b;
        ASSERT_FLOAT_EQ(expected, out[1][0]) << b;
    }
    EXPECT_EQ(notesQueued, control->noteOns);
    EXPECT_EQ(notesQueued, control->noteOffs);

    // The same instance summed into a bus, unless the graph runs it itself.
    std::vector<float> l(block, 1.0f), r(block, 1.0f), wl(block), wr(block), inL(block, 0.5f), inR(block, 0.5f);
    // The buses start at 1.0 rather than 0, so overwriting would show: 94 blocks of 0.25 bring
    // them to 24.5.
    float* in[2] = {inL.data(), inR.data()};
    float* dst[2] = {l.data(), r.data()};
    for (int b = 0; b < blocks; ++b) {
        beginBlock(block);
        processAdding(host(), in, dst, wl.data(), wr.data(), static_cast<std::int32_t>(block), nullptr, 0);
        // The test plays the engine here: it opens the block before processing and counts it
        // afterwards.
        engine::countProcessedBlock();
    }
    EXPECT_NEAR(1.0f + blocks * 0.25f, l[7], 1e-3);
    EXPECT_NEAR(1.0f + blocks * 0.25f, r[block - 1], 1e-3);
    // An id on this list is left out of the sum, which keeps an instance run elsewhere from being
    // heard twice; the total stays at 24.5.
    const std::int32_t excluded[1] = {id};
    beginBlock(block);
    processAdding(host(), in, dst, wl.data(), wr.data(), static_cast<std::int32_t>(block), excluded, 1);
    EXPECT_NEAR(1.0f + blocks * 0.25f, l[7], 1e-3);
}

TEST_F(FaultPluginTest, NotesKeepTheirOrderAndTiming)
{
    const int id = load();
    const std::uint64_t start = nextBlockStart();
    // Note-off and note-on of one key at one frame: offsets n and n + 1.
    queueMidiEvent(host(), id, note(false, 64, start + 10));
    // The note-on would share frame 10 with the note-off of the same key, so it is moved to 11 and
    // cannot be cut off by that note-off.
    queueMidiEvent(host(), id, note(true, 64, start + 10));
    // Same at the block's last frame: the note-on moves to the next block.
    queueMidiEvent(host(), id, note(false, 65, start + 127));
    // Here the same shift gives 128, one past the last frame of this block, so the note-on is held
    // over and arrives at offset 0 of the next one.
    queueMidiEvent(host(), id, note(true, 65, start + 127));
    // Due two blocks ahead: waits.
    queueMidiEvent(host(), id, note(true, 70, start + 2 * 128 + 5));
    // Type 1 is a note-off and type 0 a note-on. Three of the five queued events fit this block:
    // 64 off at 10, 64 on at 11 and 65 off at 127.
    ASSERT_TRUE(chainBlock(id, 128));
    ASSERT_EQ(3, control->lastEventCount);
    EXPECT_EQ(1, control->lastEvents[0].type);
    EXPECT_EQ(10, control->lastEvents[0].offset);
    EXPECT_EQ(0, control->lastEvents[1].type);
    EXPECT_EQ(11, control->lastEvents[1].offset);
    EXPECT_EQ(1, control->lastEvents[2].type);
    EXPECT_EQ(127, control->lastEvents[2].offset);

    ASSERT_TRUE(chainBlock(id, 128));
    ASSERT_EQ(1, control->lastEventCount);
    EXPECT_EQ(65, control->lastEvents[0].pitch);
    EXPECT_EQ(0, control->lastEvents[0].offset);

    // 2 x 128 + 5 frames after the start is the third block at offset 5; the event stayed queued
    // through two blocks.
    ASSERT_TRUE(chainBlock(id, 128));
    ASSERT_EQ(1, control->lastEventCount);
    EXPECT_EQ(70, control->lastEvents[0].pitch);
    EXPECT_EQ(5, control->lastEvents[0].offset);

    // Decreasing due frames within one block still give non-decreasing offsets.
    const std::uint64_t s2 = nextBlockStart();
    // The queue order is kept, not sorted: the second note is due at 20 but follows one at 50, so
    // it is raised to 50.
    queueMidiEvent(host(), id, note(true, 40, s2 + 50));
    queueMidiEvent(host(), id, note(true, 41, s2 + 20));
    ASSERT_TRUE(chainBlock(id, 128));
    ASSERT_EQ(2, control->lastEventCount);
    EXPECT_EQ(50, control->lastEvents[0].offset);
    EXPECT_EQ(50, control->lastEvents[1].offset);

    // Queued before a stop: the note-on is dropped, the note-off still arrives.
    queueMidiEvent(host(), id, note(true, 50, 0));
    queueMidiEvent(host(), id, note(false, 51, 0));
    // The bump stands for the stop and has to follow both queue calls, as only notes queued before
    // it are stale. Dropping the note-off as well could leave a key sounding.
    bumpNoteGeneration();
    ASSERT_TRUE(chainBlock(id, 128));
    ASSERT_EQ(1, control->lastEventCount);
    EXPECT_EQ(1, control->lastEvents[0].type);
    EXPECT_EQ(51, control->lastEvents[0].pitch);

    // Far beyond the look-ahead: a note-off is delivered at once, a note-on dropped.
    queueMidiEvent(host(), id, note(false, 52, nextBlockStart() + 10000 * 128));
    // 10000 x 128 is 1,280,000 frames ahead. Keeping such events would leave them waiting; a
    // note-off given early does less harm than one lost.
    queueMidiEvent(host(), id, note(true, 53, nextBlockStart() + 10000 * 128));
    ASSERT_TRUE(chainBlock(id, 128));
    ASSERT_EQ(1, control->lastEventCount);
    EXPECT_EQ(52, control->lastEvents[0].pitch);
    EXPECT_EQ(0, control->lastEvents[0].offset);

    // All-notes-off sends 128 note-offs first.
    ASSERT_TRUE(chainBlock(id, 128, 0.0f, true));
    EXPECT_EQ(64, control->lastEventCount); // the plug-in keeps the first 64
    // The stored events end at 64, so the 128 is proved with the running count of note-offs over a
    // second block.
    const int offsBefore = control->noteOffs;
    ASSERT_TRUE(chainBlock(id, 128, 0.0f, true));
    EXPECT_EQ(offsBefore + 128, control->noteOffs);
}

TEST_F(FaultPluginTest, ControllersFollowTheMidiMapping)
{
    const int id = load();
    // One object is refilled for three queue calls; the points below still show separate values,
    // so each call takes a copy.
    MidiRingEvent cc;
    cc.controlChange = 1;
    cc.channel = 3;
    cc.number = 7; // unmapped on channel 3: dropped
    cc.value = 127;
    queueMidiEvent(host(), id, cc);
    cc.number = 74; // channel 3, slot 2: parameter 3
    cc.value = 127;
    queueMidiEvent(host(), id, cc);
    cc.channel = 0;
    cc.number = 7; // channel 0: parameter 2
    cc.value = 0;
    queueMidiEvent(host(), id, cc);
    MidiRingEvent bend;
    bend.pitchBend = 1;
    // The highest 14-bit bend value, which becomes 1.0 just as controller value 127 does. The bend
    // goes to parameter 4.
    bend.bendValue = 16383;
    queueMidiEvent(host(), id, bend);
    ASSERT_TRUE(chainBlock(id, 128));
    // Four events give three points, since the unmapped one is dropped, and they keep the queue
    // order: parameters 3, 2, 4.
    ASSERT_EQ(3, control->lastPointCount);
    EXPECT_EQ(3u, control->lastPoints[0].paramId);
    EXPECT_DOUBLE_EQ(1.0, control->lastPoints[0].value);
    EXPECT_EQ(2u, control->lastPoints[1].paramId);
    EXPECT_DOUBLE_EQ(0.0, control->lastPoints[1].value);
    EXPECT_EQ(4u, control->lastPoints[2].paramId);
    EXPECT_DOUBLE_EQ(1.0, control->lastPoints[2].value);
}

TEST_F(FaultPluginTest, TheFiveHundredThirteenthEventOfABlockIsDroppedAndCounted)
{
    const int id = load();
    const std::uint64_t dropped = droppedEventCount().load();
    // Due frame 0 has passed, so they all belong to the next block. The ring accepts all 513; the
    // limit of 512 applies when the block's event list is filled. The modulo keeps the pitches
    // within 0 to 127.
    for (int i = 0; i < 513; ++i)
        ASSERT_TRUE(queueMidiEvent(host(), id, note(true, i % 128, 0)));
    ASSERT_TRUE(chainBlock(id, 128));
    EXPECT_EQ(512, control->noteOns);
    EXPECT_EQ(dropped + 1, droppedEventCount().load());
}

TEST_F(FaultPluginTest, OutputIsSanitisedAndMonoIsCopiedToTheRight)
{
    // Set before the load, because the channel layout is fixed while loading.
    control->nanOutput = true;
    control->mono = true;
    const int id = load();
    ASSERT_GT(id, 0);
    EXPECT_EQ(1, record(id)->mainOutputChannels);
    ASSERT_TRUE(chainBlock(id, 64, 0.5f));
    EXPECT_EQ(0.0f, out[0][0]); // NaN became 0
    EXPECT_FLOAT_EQ(0.5f, out[0][1]);
    // Compares whole buffers. It also depends on the cleaning, since a NaN does not equal itself.
    EXPECT_EQ(out[0], out[1]);

    // A plain failure result, without a fault, is enough to make the chain call fail.
    control->processResult = kResultFalse;
    EXPECT_FALSE(chainBlock(id, 64, 0.5f));
    std::vector<float> l(64, 0.0f), r(64, 0.0f), wl(64), wr(64);
    float* dst[2] = {l.data(), r.data()};
    beginBlock(64);
    processAdding(host(), nullptr, dst, wl.data(), wr.data(), 64, nullptr, 0);
    EXPECT_EQ(0.0f, l[1]);
}

TEST_F(FaultPluginTest, ASlowProcessCallIsLogged)
{
    const testsupport::ScopedEnv ipdbg("MORVELLAN_IPDBG", "1");
    const int id = load();
    // 64 frames last about 1.3 ms at 48000 Hz, so 15 ms is far over the time available for the
    // block.
    control->slowProcessMs = 15;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(chainBlock(id, 64));
    const std::string err = testing::internal::GetCapturedStderr();
    // Position 0 means that the slow-call line is the first thing printed; its duration varies, so
    // only the text around it is checked.
    EXPECT_EQ(0u, err.find("IPDBG SLOW process(chain) id=" + std::to_string(id) + " ")) << err;
    EXPECT_NE(std::string::npos, err.find("ms for 64 smp\n"));
}

TEST_F(FaultPluginTest, ExtraOutputBusesGiveLabelledPairs)
{
    struct Case
    {
        int channels;
        std::vector<std::string> labels;
    };
    // Eight channels make four numbered pairs, two make one pair that needs no number, and with
    // three the last channel stands alone as "Aux 3".
    const Case cases[] = {{8, {"Aux 1-2", "Aux 3-4", "Aux 5-6", "Aux 7-8"}}, {2, {"Aux"}}, {3, {"Aux 1-2", "Aux 3"}}};
    for (const Case& c : cases) {
        // Buses are read while loading, so each case needs a new instance; earlier ones stay
        // loaded and are told apart by id.
        control->extraOutputChannels = c.channels;
        const int id = load();
        ASSERT_GT(id, 0);
        std::vector<std::string> labels;
        for (const OutputPair& p : record(id)->outputPairs) {
            // Bus 0 is the main output and is not listed here; the pairs belong to the extra bus.
            EXPECT_EQ(1, p.bus);
            labels.push_back(p.label);
        }
        EXPECT_EQ(c.labels, labels) << c.channels;
    }
}

TEST_F(FaultPluginTest, HostSetsReachTheProcessorOnceAndRaiseNoTouch)
{
    const int id = load();
    // The plug-in reports each host set back as an edit of its own. Without a filter that echo
    // would count as the user touching the control and reach the processor twice.
    control->echoParamEdits = true;
    const std::uint64_t touches = engine::parameterTouchCounter();
    ASSERT_TRUE(setParameterFromHost(host(), id, 0, 0.2));
    // 1.7 is limited to 1.0. Both sets are made before one block, so they merge into a single
    // point at offset 0 that carries the later value.
    ASSERT_TRUE(setParameterFromHost(host(), id, 0, 1.7)); // clamped
    std::uint32_t touched = 0;
    EXPECT_FALSE(lastTouchedParameter(host(), id, &touched));
    EXPECT_EQ(touches, engine::parameterTouchCounter());
    ASSERT_TRUE(chainBlock(id, 64));
    ASSERT_EQ(1, control->lastPointCount);
    EXPECT_EQ(0, control->lastPoints[0].offset);
    EXPECT_DOUBLE_EQ(1.0, control->lastPoints[0].value);

    // An edit made in the plug-in's own editor.
    record(id)->hostContext->componentHandler()->performEdit(3, 0.6);
    // Unlike a host set, this edit counts as a touch: the parameter and plug-in are remembered,
    // the counter rises by one and the value is still sent to the processor.
    EXPECT_TRUE(lastTouchedParameter(host(), id, &touched));
    EXPECT_EQ(3u, touched);
    EXPECT_EQ(touches + 1, engine::parameterTouchCounter());
    EXPECT_EQ(id, engine::lastTouchedPlugin());
    ASSERT_TRUE(chainBlock(id, 64));
    ASSERT_EQ(1, control->lastPointCount);
    EXPECT_EQ(3u, control->lastPoints[0].paramId);

    EXPECT_TRUE(setParameterNormalized(host(), id, 1, 0.5));
    // Here the plug-in's own refusal comes back as false, while the call below fails because no
    // instance has that id.
    EXPECT_FALSE(setParameterNormalized(host(), id, 99, 0.5)); // the plug-in refuses
    EXPECT_FALSE(setParameterFromHost(host(), 4242, 0, 0.5));
}

TEST_F(FaultPluginTest, ParameterInfoNamesUntitledParametersAndCutsNames)
{
    const int id = load();
    EXPECT_EQ(5, parameterCount(host(), id));
    char name[32];
    std::uint32_t pid = 99;
    double def = -1;
    std::int32_t flags = 0;
    ASSERT_TRUE(parameterInfo(host(), id, 0, name, sizeof name, &pid, &def, &flags));
    EXPECT_STREQ("Gain", name);
    EXPECT_EQ(0u, pid);
    EXPECT_DOUBLE_EQ(0.5, def);
    // Index 4 has no title, so a name is made from its position counted from 1: "Param 5". The
    // outputs for default and flags may be null.
    ASSERT_TRUE(parameterInfo(host(), id, 4, name, sizeof name, &pid, nullptr, nullptr));
    EXPECT_STREQ("Param 5", name);
    char small[4];
    // Four bytes hold three letters and the terminator, so the name is cut to "Par" and the call
    // still succeeds.
    ASSERT_TRUE(parameterInfo(host(), id, 4, small, sizeof small, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Par", small);
    EXPECT_FALSE(parameterInfo(host(), id, 5, name, sizeof name, nullptr, nullptr, nullptr));
    EXPECT_FALSE(parameterInfo(host(), id, -1, name, sizeof name, nullptr, nullptr, nullptr));

    // Asked from inside a call into the same plug-in: refused.
    enterPluginCall(id);
    // The instance is healthy; these answers come only from the open call, so a plug-in calling
    // back into the host is not entered a second time.
    EXPECT_EQ(0, parameterCount(host(), id));
    EXPECT_FALSE(setParameterFromHost(host(), id, 0, 0.5));
    leavePluginCall();
}

TEST_F(FaultPluginTest, RemovalWaitsTwoBlocksWhileTheEngineRuns)
{
    const int a = load();
    const int b = load();
    EXPECT_FALSE(removeInstance(host(), 0));
    EXPECT_FALSE(removeInstance(host(), 999));

    // Stopped: released before removeInstance returns.
    int terminated = control->terminateCalls;
    EXPECT_TRUE(removeInstance(host(), a));
    EXPECT_EQ(terminated + 1, control->terminateCalls);
    EXPECT_FALSE(removeInstance(host(), a));
    EXPECT_FALSE(chainBlock(a, 64));

    // Running: released only once two more blocks were processed.
    engine::setProcessing(true);
    terminated = control->terminateCalls;
    // The removal is reported as done at once, though terminate has not run: the record has moved
    // to retired and new events for it are refused.
    EXPECT_TRUE(removeInstance(host(), b));
    EXPECT_EQ(terminated, control->terminateCalls);
    EXPECT_FALSE(queueMidiEvent(host(), b, note(true, 60, 0)));
    // One block is not enough: an audio call that began before the removal could still be using
    // the record.
    engine::countProcessedBlock();
    {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        // reclaimRetired works on the shared table, so the lock is taken around it; it frees only
        // records whose two blocks have passed.
        reclaimRetired(host());
    }
    EXPECT_EQ(terminated, control->terminateCalls);
    engine::countProcessedBlock();
    {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        reclaimRetired(host());
    }
    EXPECT_EQ(terminated + 1, control->terminateCalls);
    EXPECT_TRUE(host().retired.empty());
}

TEST_F(FaultPluginTest, AFaultingTerminateIsAbandonedAndTheNextInstanceStillGoes)
{
    const int a = load();
    const int b = load();
    ASSERT_GT(b, a);
    // Set after both loads, so only the freeing of the first instance is hit. The removal still
    // answers true, because the instance is gone from the table either way.
    crash("terminate");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(removeInstance(host(), a));
    EXPECT_EQ("DEBUG: VST3 faulted while being freed; abandoned\n", testing::internal::GetCapturedStdout());
    crash("");
    const int terminated = control->terminateCalls;
    // The abandoned neighbour must not block this one: it is terminated normally although both
    // share a module.
    EXPECT_TRUE(removeInstance(host(), b));
    EXPECT_EQ(terminated + 1, control->terminateCalls);
    shutdownAll(host());
    EXPECT_EQ(0, control->exitCalls); // the abandoned instance keeps the module in use
}

// Fresh: earlier tests of a process leave the module in use for good (faulted or abandoned).
TEST_F(FaultPluginTest, PinnedModulesExitOnlyAtShutDown)
{
    testsupport::inFreshProcess([this] {
        const int a = load();
        const int b = load();
        EXPECT_TRUE(removeInstance(host(), a));
        EXPECT_TRUE(removeInstance(host(), b));
        // Without the pin setting a module stays loaded after its last instance, so ModuleExit
        // waits for shutdownAll, which runs it once.
        EXPECT_EQ(0, control->exitCalls);
        shutdownAll(host());
        EXPECT_EQ(1, control->exitCalls);
        shutdownAll(host()); // finds nothing left
        EXPECT_EQ(1, control->exitCalls);
    });
}

TEST_F(FaultPluginTest, UnpinnedModulesExitAfterTheirLastInstance)
{
    testsupport::inFreshProcess([this] {
        // Must be in place before the removals: this value turns pinning off, so the module goes
        // with its last instance.
        const testsupport::ScopedEnv pin("MORVELLAN_PIN_VST3_MODULES", "0x");
        const int a = load();
        const int b = load();
        EXPECT_EQ(1, control->entryCalls);
        // The other instance still uses the module, so ModuleExit must wait.
        EXPECT_TRUE(removeInstance(host(), a));
        EXPECT_EQ(0, control->exitCalls);
        EXPECT_TRUE(removeInstance(host(), b));
        EXPECT_EQ(1, control->exitCalls);
        // The module had been left, so loading it again has to run ModuleEntry a second time.
        EXPECT_GT(load(), 0);
        EXPECT_EQ(2, control->entryCalls);
        shutdownAll(host());
    });
}

TEST(Vst3Modules, BundlesResolveToTheirLinuxBinary)
{
    const std::string bundle = FAULT_PLUGIN_BUNDLE;
    const std::string binary = bundle + "/Contents/x86_64-linux/FaultPlugin.so";
    EXPECT_EQ(toUtf16(binary), bundleBinaryPath(bundle));
    // A path that already names the binary gives the same result as its bundle; a missing bundle
    // or an empty path gives an empty string.
    EXPECT_EQ(toUtf16(binary), bundleBinaryPath(binary));
    EXPECT_TRUE(bundleBinaryPath(bundle + "/Nothing.vst3").empty());
    EXPECT_TRUE(bundleBinaryPath("").empty());

    // A trailing slash, "." and "x/.." are resolved, so both spellings give one key and one module
    // is not loaded under two. Letter case is kept: Foo and foo differ.
    EXPECT_EQ(moduleKey(u"/usr/lib/vst3/Foo.vst3/"), moduleKey(u"/usr/lib/./vst3/x/../Foo.vst3"));
    EXPECT_NE(moduleKey(u"/usr/lib/vst3/Foo.vst3"), moduleKey(u"/usr/lib/vst3/foo.vst3"));
    EXPECT_FALSE(isPluginModuleInUse(nullptr));
    EXPECT_FALSE(isPluginModuleInUse(bundle.c_str()));
}

TEST_F(FaultPluginTest, AFaultingStateReadAnswersTheLastGoodStateNotTheLoadTimeOne)
{
    const testsupport::ScopedEnv ipdbg("MORVELLAN_IPDBG", "1");
    const int id = load();
    std::vector<std::uint8_t> state;
    // Read before anything changes, so that the answer after the fault can be told from the
    // load-time state.
    EXPECT_TRUE(statevault::captureOne(host(), id, state));
    const std::vector<std::uint8_t> loadTime = state;

    // Applied later (e.g. the project's state), then edited further in the plug-in.
    control->gain = 0.125;
    ASSERT_TRUE(statevault::captureOne(host(), id, state));
    // Makes the state with gain 0.125 the last applied one. The capture at 0.75 below is newer,
    // and that is the one a fault must fall back on.
    ASSERT_TRUE(statevault::restoreOne(host(), id, state.data(), static_cast<std::int64_t>(state.size())));
    control->gain = 0.75;
    std::vector<std::uint8_t> edited;
    ASSERT_TRUE(statevault::captureOne(host(), id, edited));
    EXPECT_NE(loadTime, edited);

    crash("getState");
    testing::internal::CaptureStderr();
    std::vector<std::uint8_t> answered;
    // The capture succeeds although the plug-in faulted: it answers with the state of the last
    // good read, so a save keeps gain 0.75.
    EXPECT_TRUE(statevault::captureOne(host(), id, answered));
    EXPECT_EQ(edited, answered);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos,
              err.find("IPDBG GETSTATE FAULT id=" + std::to_string(id)
                       + " name=FaultPlugin code=0xC0000005 -- saving the last applied state ("
                       + std::to_string(edited.size()) + " bytes); the plugin keeps running\n"))
        << err;
    EXPECT_TRUE(hasStateReadFault(id));
    // A fault while reading the state is recorded separately and does not quarantine the instance,
    // so it goes on sounding.
    EXPECT_FALSE(isPluginFaulted(id));
    // The plug-in keeps running and is not asked again.
    crash("");
    EXPECT_TRUE(chainBlock(id, 64));
    // With the crash off, a real read would now give gain 0.3. Getting the earlier bytes again
    // proves that the plug-in was not asked.
    control->gain = 0.3;
    EXPECT_TRUE(statevault::captureOne(host(), id, answered));
    EXPECT_EQ(edited, answered);
}

TEST_F(FaultPluginTest, AFaultingStateApplyQuarantinesWithTheStateBeingApplied)
{
    const int id = load();
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(statevault::captureOne(host(), id, state));
    crash("setState");
    // Other than a faulting read, a faulting apply leaves the plug-in half set, so the instance is
    // quarantined under its own fault kind.
    EXPECT_FALSE(statevault::restoreOne(host(), id, state.data(), static_cast<std::int64_t>(state.size())));
    EXPECT_EQ(kFaultStateLoad, pluginFaultKind(id));
    std::vector<std::uint8_t> answered;
    // The answer comes from the host's kept copy: the state whose apply failed, so saving
    // afterwards does not lose it.
    EXPECT_TRUE(statevault::captureOne(host(), id, answered));
    EXPECT_EQ(state, answered);
    EXPECT_FALSE(statevault::restoreOne(host(), id, state.data(), static_cast<std::int64_t>(state.size())));
    EXPECT_FALSE(chainBlock(id, 64));
}

TEST_F(FaultPluginTest, ALateFaultQuarantinesARetiredRecordWhichIsThenNeverCalled)
{
    const int id = load();
    // The engine has to count as running, or the removal would free the record at once and leave
    // nothing in retired.
    engine::setProcessing(true);
    ASSERT_TRUE(removeInstance(host(), id));
    ASSERT_FALSE(host().retired.empty());
    recordPluginFault(id, kFaultProcessing); // the audio thread's fault arrives after the removal
    const int terminated = control->terminateCalls;
    // The two blocks a retired record waits for, so the reclaim below is allowed to let it go.
    engine::countProcessedBlock();
    engine::countProcessedBlock();
    {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        reclaimRetired(host());
    }
    EXPECT_TRUE(host().retired.empty());
    // The record is gone, yet terminate was not called: the fault recorded after the removal was
    // noticed before freeing.
    EXPECT_EQ(terminated, control->terminateCalls);
}

TEST_F(FaultPluginTest, RetiringEverythingEmptiesTheTableAndTheRings)
{
    const int a = load();
    const int b = load();
    const int terminated = control->terminateCalls;
    retireAllInProcessInstances(host());
    EXPECT_EQ(terminated + 2, control->terminateCalls); // the engine is stopped: released at once
    EXPECT_TRUE(host().live.empty());
    EXPECT_TRUE(host().ringsById.empty());
    // The audio side reads the published snapshot, not the table, so that must be replaced by an
    // empty one as well.
    EXPECT_EQ(emptySnapshot()->size(), host().published.load()->size());
    EXPECT_FALSE(queueMidiEvent(host(), a, note(true, 1, 0)));
    EXPECT_FALSE(chainBlock(b, 64));
}

TEST_F(FaultPluginTest, SuspendGivesUpWhenNoBlocksArrive)
{
    const int id = load();
    // The engine claims to run but nothing counts blocks, so the wait for the audio side has no
    // natural end and must time out.
    engine::setProcessing(true);
    const auto t0 = std::chrono::steady_clock::now();
    suspendInstance(*record(id));
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, std::chrono::seconds(5));
    // Giving up the wait does not undo the suspension: blocks are refused until the instance is
    // resumed.
    EXPECT_TRUE(record(id)->suspended.load());
    EXPECT_FALSE(chainBlock(id, 64));
    resumeInstance(*record(id));
    EXPECT_TRUE(chainBlock(id, 64));
}

TEST_F(FaultPluginTest, ProcessingSetUpResultsDecideWhetherTheInstanceSounds)
{
    struct Case
    {
        std::int32_t setActive;
        std::int32_t setProcessing;
        bool ready;
        // The full text expected on standard output; it is empty for a load without complaints.
        std::string lines;
    };
    // kNotImplemented from setProcessing is accepted, as such a plug-in merely does not care about
    // the call. A failed setActive or any real error from setProcessing leaves the instance loaded
    // but silent.
    const Case cases[] = {
        {kResultOk, kResultOk, true, ""},
        {kResultOk, kNotImplemented, true, ""},
        {kResultFalse, kResultOk, false,
         "DEBUG: component->setActive(true) failed result=0x1\n"
         "DEBUG: Plugin loaded without active audio processing path.\n"},
        {kResultOk, kInternalError, false,
         "DEBUG: processor->setProcessing(true) failed result=0x4\n"
         "DEBUG: Plugin loaded without active audio processing path.\n"},
    };
    for (const Case& c : cases) {
        control->setActiveResult = c.setActive;
        control->setProcessingResult = c.setProcessing;
        testing::internal::CaptureStdout();
        const int id = load();
        EXPECT_EQ(c.lines, testing::internal::GetCapturedStdout());
        ASSERT_GT(id, 0); // added either way
        EXPECT_EQ(c.ready, record(id)->processingReady);
        EXPECT_EQ(c.ready, chainBlock(id, 32));
    }
}

TEST_F(FaultPluginTest, TheClassWalkSkipsAControllerClassAndHonoursAGivenClassId)
{
    // The first class offered is then a controller, which cannot process; the walk must pass over
    // it to find the component.
    control->controllerClassFirst = true;
    const int id = load();
    ASSERT_GT(id, 0);
    EXPECT_TRUE(record(id)->hasClassId);
    std::uint8_t cid[16];
    std::memcpy(cid, record(id)->classId, 16);
    // Asking for that class by id names the instance after the class.
    const int named = loadInProcess(host(), bundle().c_str(), -1, 48000, cid);
    ASSERT_GT(named, 0);
    // The two spellings tell the load paths apart: "FaultPlugin" without a class id, "Fault
    // Plugin" with one.
    EXPECT_EQ("Fault Plugin", record(named)->name);
    // The pending id of the engine is taken once.
    engine::setPendingVst3ClassId(cid);
    // This load uses up the pending id. The one below finds none left and gets the plain name
    // again.
    const int pending = loadVst3InProcess(bundle().c_str(), -1);
    EXPECT_EQ("Fault Plugin", record(pending)->name);
    EXPECT_EQ("FaultPlugin", record(loadVst3InProcess(bundle().c_str(), -1))->name);
}

TEST_F(FaultPluginTest, InitialisationOnAWorkerThreadIsGuardedToo)
{
    const testsupport::ScopedEnv initOnThread("MORVELLAN_VST3_INIT_ON_THREAD", "1");
    const int id = load();
    ASSERT_GT(id, 0);
    // Initialisation ran on a thread other than this one, while the processing below is called
    // from here.
    EXPECT_NE(static_cast<unsigned long>(pthread_self()), faultPluginInitializeThread(control));
    EXPECT_TRUE(chainBlock(id, 64));

    // A fault on the worker must be caught there and carried back, so the caller sees the same -9
    // and the same line as without a worker.
    crash("initialize");
    testing::internal::CaptureStdout();
    EXPECT_EQ(-9, load());
    EXPECT_EQ(faultLines(bundle(), "C0000005"), testing::internal::GetCapturedStdout());
    crash("");
    initOnThread.set("0");
    EXPECT_GT(load(), 0);
    EXPECT_EQ(static_cast<unsigned long>(pthread_self()), faultPluginInitializeThread(control));
}

TEST_F(FaultPluginTest, LoadsAndRemovalsRaceAnAudioThreadWithoutHarm)
{
    engine::setProcessing(true);
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> l(64), r(64), wl(64), wr(64);
        float* dst[2] = {l.data(), r.data()};
        while (running.load()) {
            // Runs without the table lock, as the real audio thread would, while the main thread
            // adds and removes instances.
            processAdding(host(), nullptr, dst, wl.data(), wr.data(), 64, nullptr, 0);
            // These counts are what lets retired instances go; without them the removals below
            // would pile up in retired.
            engine::countProcessedBlock();
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const int terminatedBefore = control->terminateCalls;
    const int faultsBefore = pluginFaultCount();
    int loads = 0;
    for (int i = 0; i < 20; ++i) {
        const int id = load();
        ASSERT_GT(id, 0);
        ++loads;
        const int seen = blocks.load();
        // Three counts, not one: the first may belong to a block begun before the load, and the
        // later ones give the new instance time to be processed.
        while (blocks.load() < seen + 3)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        ASSERT_TRUE(removeInstance(host(), id));
    }
    // Everything retired is released once two more blocks have gone by.
    const int seen = blocks.load();
    // The engine's count is raised just before this one, so the first of the three may already be
    // in; the other two are certain to come after the last removal.
    while (blocks.load() < seen + 3)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    {
        std::lock_guard<std::recursive_mutex> lock(host().instancesLock);
        reclaimRetired(host());
    }
    running = false;
    audio.join();
    EXPECT_TRUE(host().retired.empty());
    // One terminate for each load: none is freed twice and none is left behind.
    EXPECT_EQ(terminatedBefore + loads, control->terminateCalls);
    EXPECT_GT(control->processCalls, 0);
    EXPECT_EQ(faultsBefore, pluginFaultCount());
}

TEST_F(FaultPluginTest, RoutedOutputPairsReceiveTheirBusChannels)
{
    control->extraOutputChannels = 8;
    const int id = load();
    ASSERT_GT(id, 0);
    // Bit n stands for output bus n, so this enables bus 1, the extra one.
    record(id)->activeOutputBusMask = 1u << 1; // as the engine's aux-bus set-up leaves it
    // 9.0 is a value the plug-in does not produce, so it shows whether a buffer was written.
    std::vector<float> l12(64, 9.0f), r12(64, 9.0f), l56(64, 9.0f), r56(64, 9.0f);
    OutputRouteTable routes;
    // Three entries, but entry 1 gets no buffers: a gap in the table must be skipped without
    // shifting entry 2.
    routes.count = 3;
    routes.left[0] = l12.data();
    routes.right[0] = r12.data();
    routes.left[2] = l56.data();
    routes.right[2] = r56.data();
    std::vector<float> inL(64, 0.5f), inR(64, 0.5f), outL(64), outR(64);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    beginBlock(64);
    ASSERT_TRUE(processInChain(host(), id, ins, outs, 64, false, nullptr, &routes));
    // The values show the source: channel n of the extra bus carries n x 0.1, so entry 0 gets
    // channels 1 and 2 and entry 2 gets channels 5 and 6.
    EXPECT_FLOAT_EQ(0.1f, l12[5]);
    EXPECT_FLOAT_EQ(0.2f, r12[5]);
    EXPECT_FLOAT_EQ(0.5f, l56[5]);
    EXPECT_FLOAT_EQ(0.6f, r56[5]);
    EXPECT_FLOAT_EQ(0.5f, outL[5]); // the main pair is untouched by the routing

    // An inactive bus is not routed.
    record(id)->activeOutputBusMask = 0;
    // Refilled with the marker, since the first call wrote 0.1 here; with the bus off it must
    // still read 9.0.
    std::fill(l12.begin(), l12.end(), 9.0f);
    beginBlock(64);
    ASSERT_TRUE(processInChain(host(), id, ins, outs, 64, false, nullptr, &routes));
    EXPECT_EQ(9.0f, l12[5]);
}

TEST_F(FaultPluginTest, OffsetsNeverReachPastTheFramesOfTheCall)
{
    const int id = load();
    const std::uint64_t start = nextBlockStart();
    beginBlock(512); // the transport announces a longer block than the call renders
    // Frame 300 lies inside the announced 512 but past the 64 being rendered, so an offset taken
    // from the announced length would point beyond the buffers.
    ASSERT_TRUE(queueMidiEvent(host(), id, note(true, 60, start + 300)));
    std::vector<float> inL(64), inR(64), outL(64), outR(64);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    ASSERT_TRUE(processInChain(host(), id, ins, outs, 64, false, nullptr, nullptr));
    EXPECT_EQ(0, control->lastEventCount); // waits for a later call
}

TEST_F(FaultPluginTest, BlocksLongerThanTheProcessStorageAreRenderedInParts)
{
    const int id = load();
    const std::uint64_t start = nextBlockStart();
    ASSERT_TRUE(queueMidiEvent(host(), id, note(true, 60, start + 3000)));
    const int calls = control->processCalls;
    // The storage holds 2048 frames, so 4100 are rendered as 2048 + 2048 + 4: three calls. The
    // note falls in the second, and the last event list is the third's, so the total of note-ons
    // is checked.
    ASSERT_TRUE(chainBlock(id, 4100, 0.5f));
    EXPECT_EQ(calls + 3, control->processCalls);
    EXPECT_EQ(1, control->noteOns);
    ASSERT_TRUE(queueMidiEvent(host(), id, note(true, 61, nextBlockStart() + 3000)));
    // 4096 makes exactly two parts, so the last event list is that of the part with the note: 3000
    // - 2048 = 952.
    ASSERT_TRUE(chainBlock(id, 4096, 0.5f));
    ASSERT_EQ(1, control->lastEventCount); // in the second part, at its own offset
    EXPECT_EQ(3000 - 2048, control->lastEvents[0].offset);
    // Each sample is checked on both sides, so a gap or a wrong position where the parts meet
    // would show.
    for (float v : out[0])
        ASSERT_FLOAT_EQ(0.5f, v);
    for (float v : out[1])
        ASSERT_FLOAT_EQ(0.5f, v);

    std::vector<float> l(5000, 0.0f), r(5000, 0.0f), wl(5000), wr(5000), in(5000, 0.5f);
    float* ins[2] = {in.data(), in.data()};
    float* dst[2] = {l.data(), r.data()};
    beginBlock(5000);
    // Adding splits in the same way: 5000 is 2048 + 2048 + 904. The samples checked are the first
    // of parts one and two and the last of part three.
    processAdding(host(), ins, dst, wl.data(), wr.data(), 5000, nullptr, 0);
    EXPECT_FLOAT_EQ(0.5f, l[0]);
    EXPECT_FLOAT_EQ(0.5f, l[2048]);
    EXPECT_FLOAT_EQ(0.5f, r[4999]);
}
