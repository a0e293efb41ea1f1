// The out-of-process VST3 client with the real host program: loads, the block
// exchange, state, crashes, hangs and reloads.

#include "engine/Vst3EngineHooks.h"
#include "plugins/oop/Vst3OopProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

using morvellan::plugins::Vst3OopInstance;
using morvellan::plugins::Vst3OopProcess;

namespace {

// Drives a Vst3OopProcess against a real host program that loads a test plug-in made to misbehave
// on request. The plug-in multiplies its input by a gain, 0.5 as loaded and value/127 after
// controller 7, so one output sample tells which state an instance is in. Note-ons of pitch 1, 2
// and 3 make it fault, hang or abort, and an input of 7.0 makes it report the events it received.
// Tests load an instance, wait until it is ready, send blocks from the test thread and poll the
// client's state and log for what happens in the background.
const std::string kBundle = OOP_FAULT_PLUGIN_BUNDLE;

// Asks the condition first and looks at the clock afterwards, so one that already holds succeeds
// even with a time-out of 0. The steady clock keeps the limit independent of changes to the system
// time.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Gives each test its own client, and with it a host process and ids that start again at 200000.
// The helpers hide the block protocol: block() plays steady values, eventsOfBlock() reads events
// back, and playsAgain() bridges the gap after a reload.
class OopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("MORVELLAN_VST3_HOST_EXE", VST3_HOST_EXE, 1);
        engine::setProcessing(false);
        client = std::make_unique<Vst3OopProcess>();
        client->onInstanceCrashed = [this](std::int32_t, std::int32_t) { crashes.fetch_add(1); };
    }
    void TearDown() override
    {
        if (client)
            client->shutdown();
        // Destroyed here and not with the fixture: members go in reverse order, so crashes would
        // be gone before the client whose callback counts into it.
        client.reset();
    }

    Vst3OopInstance::Config config(const std::string& path = kBundle)
    {
        Vst3OopInstance::Config c;
        c.path = path;
        c.sampleRate = 48000;
        c.responseTimeoutMs = 1000; // generous: a loaded machine must not turn answers into misses
        return c;
    }

    // load() returns an id before the instance can play, hence the wait. The checks are EXPECTs
    // because a function that returns a value cannot use ASSERT, so after a failure the id is
    // still handed back.
    std::int32_t loadReady()
    {
        const std::int32_t id = client->load(config());
        EXPECT_GE(id, 200000);
        EXPECT_TRUE(waitUntil([&] { return client->isReady(id); }));
        return id;
    }

    /** One block of 128 frames through processOne with every input = value. */
    bool block(std::int32_t id, float value, float* outLeft = nullptr)
    {
        // The outputs start at -1, which tells a buffer the client cleared to silence from one it
        // never touched.
        std::vector<float> inL(128, value), inR(128, value), l(128, -1.0f), r(128, -1.0f);
        const float* ins[2] = {inL.data(), inR.data()};
        float* outs[2] = {l.data(), r.data()};
        client->blockFrames.store(128);
        const bool ok = client->processOne(id, ins, outs, 128, false);
        // The position moves on even after a failed block, as the engine's time would, so
        // consecutive calls form one continuous timeline.
        client->blockStartSample.fetch_add(128);
        if (outLeft != nullptr)
            *outLeft = l[0];
        return ok;
    }

    // Searches the lines kept so far for a piece of text. A line from an earlier crash still
    // matches, so a test that expects a message repeatedly has to count it.
    bool logged(const std::string& text)
    {
        for (const std::string& line : client->logLines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    struct Seen
    {
        bool on;
        int pitch;
        int offset;
        bool operator==(const Seen& o) const { return on == o.on && pitch == o.pitch && offset == o.offset; }
    };

    /** One block that asks the test plug-in for the events it received. */
    std::vector<Seen> eventsOfBlock(std::int32_t id, std::uint64_t blockStart)
    {
        // The constant 7.0 is the plug-in's cue to answer with events in place of audio: their
        // number in the first right sample, one code per event on the left. The caller sets the
        // position, and unlike block() this helper does not advance it.
        std::vector<float> in(128, 7.0f), l(128), r(128);
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {l.data(), r.data()};
        client->blockStartSample.store(blockStart);
        client->blockFrames.store(128);
        std::vector<Seen> seen;
        // No answer gives an impossible event, so that it cannot be mistaken for a block without
        // events.
        if (!client->processOne(id, ins, outs, 128, false))
            return {{false, -1, -1}};
        for (int i = 0; i < static_cast<int>(r[0]); ++i) {
            // A code is pitch * 10000 + offset, plus 1000000 for a note-off. So 660005 is note-on
            // 66 at frame 5, and 1610000 is note-off 61 at frame 0. Floats hold whole numbers of
            // this size exactly.
            const int v = static_cast<int>(l[i]);
            seen.push_back({v < 1000000, (v % 1000000) / 10000, v % 10000});
        }
        return seen;
    }

    /** Plays blocks until one answers with output (bounded). */
    bool playsAgain(std::int32_t id, float* out)
    {
        // Allows at least two seconds of pauses, since an instance that reports ready after a
        // reload may still miss its first blocks.
        for (int i = 0; i < 400; ++i) {
            if (block(id, 0.5f, out))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::unique_ptr<Vst3OopProcess> client;
    // Atomic, so the crash callback may count from whatever thread it is called on.
    std::atomic<int> crashes{0};
};

} // namespace

TEST_F(OopTest, LoadsIntoOneHostAndPipelinesTheAudio)
{
    const std::int32_t first = loadReady();
    EXPECT_EQ(200000, first);
    const std::int32_t pid = client->hostPid();
    ASSERT_GT(pid, 0);
    const std::int32_t second = loadReady();
    EXPECT_EQ(200001, second);
    EXPECT_EQ(pid, client->hostPid());

    // The first block is silence; each later block carries the previous input.
    float out = -1;
    // The call reports false because no earlier block exists to answer with. After that the output
    // trails by one: 0.2 * 0.5 = 0.1 arrives with the second block and 0.6 * 0.5 = 0.3 with the
    // third.
    EXPECT_FALSE(block(first, 0.2f, &out));
    EXPECT_EQ(0.0f, out);
    EXPECT_TRUE(block(first, 0.6f, &out));
    EXPECT_FLOAT_EQ(0.1f, out);
    EXPECT_TRUE(block(first, 0.6f, &out));
    EXPECT_FLOAT_EQ(0.3f, out);
    // The delay of pipelining is one block, so the reported latency equals the block size passed
    // in.
    EXPECT_EQ(128, client->latencyOf(first, true, 128));
    EXPECT_EQ(0, client->latencyOf(first, false, 128));

    std::vector<std::pair<std::int32_t, std::string>> names;
    client->instanceNames(names);
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ("OopFaultPlugin", names[0].second);
    EXPECT_TRUE(client->unload(second));
    EXPECT_FALSE(client->hasInstance(second));
    // Hiding the editor of an id that does not exist counts as success.
    EXPECT_TRUE(client->hideEditor(424242));
}

TEST_F(OopTest, WithoutPipeliningEachBlockAnswersItsOwnInput)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0ff", 1);
    const std::int32_t id = loadReady();
    float out = -1;
    EXPECT_TRUE(block(id, 0.4f, &out));
    EXPECT_FLOAT_EQ(0.2f, out);
    EXPECT_EQ(0, client->latencyOf(id, true, 128));

    // processAll leaves out instances on the skip list and mixes the others in.
    std::vector<float> in(64, 0.8f), mixL(64, 0.0f), mixR(64, 0.0f), sL(64), sR(64);
    const float* ins[2] = {in.data(), in.data()};
    // The instance is the sole entry on the skip list, so the mix keeps its zeros; without the
    // list the same call adds 0.8 * 0.5 = 0.4.
    client->processAll(ins, mixL.data(), mixR.data(), sL.data(), sR.data(), 64, &id, 1);
    EXPECT_EQ(0.0f, mixL[0]);
    client->processAll(ins, mixL.data(), mixR.data(), sL.data(), sR.data(), 64, nullptr, 0);
    EXPECT_FLOAT_EQ(0.4f, mixL[63]);
}

// Four instances share one call, each contributing something different at an input of 0.5: 0.5 at
// gain 1, 0.25 as loaded, 0.25 one call late, and nothing from the one that faults. The sums show
// that no answer is lost or added twice.
TEST_F(OopTest, ProcessAllSendsTheRequestsTogetherAndMixesEveryAnswerOnce)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    const std::int32_t loud = loadReady();
    const std::int32_t plain = loadReady();
    const std::int32_t pipelined = loadReady();
    const std::int32_t faulting = loadReady();
    ASSERT_TRUE(client->sendControlChange(loud, 7, 127)); // gain 1
    ASSERT_TRUE(client->setPipelined(pipelined, true));
    ASSERT_TRUE(client->sendNoteOn(faulting, 1, 100)); // a null write in its host's processing
    std::vector<float> in(64, 0.5f), sL(64), sR(64);
    const float* ins[2] = {in.data(), in.data()};
    // The mix buffers are new and zeroed for each call because processAll adds to what they hold;
    // the scratch buffers can be reused.
    const auto mixOnce = [&] {
        std::vector<float> mixL(64, 0.0f), mixR(64, 0.0f);
        client->processAll(ins, mixL.data(), mixR.data(), sL.data(), sR.data(), 64, nullptr, 0);
        return mixL[63];
    };
    // The pipelined instance answers one call late; the faulting one never.
    EXPECT_FLOAT_EQ(0.5f + 0.25f, mixOnce());
    EXPECT_TRUE(client->isCrashed(faulting));
    EXPECT_EQ(1, crashes.load());
    // The pipelined instance now delivers its answer to the first call, which adds the second
    // 0.25. The crashed one still adds nothing.
    EXPECT_FLOAT_EQ(0.5f + 0.25f + 0.25f, mixOnce());
    EXPECT_FALSE(client->isCrashed(plain));
}

TEST_F(OopTest, PipelineSwitchReadsOnlyShortValuesStartingWithZero)
{
    struct Case
    {
        const char* value;
        bool on;
    };
    // A leading zero digit switches pipelining off, as in "0" and "0ff", but the eight zeros are
    // too long to count. An unset variable (null) leaves it on.
    const Case cases[] = {{nullptr, true}, {"0", false}, {"0ff", false}, {"false", true},
                          {"1", true},     {"", true},   {"00000000", true}};
    for (const Case& c : cases)
        EXPECT_EQ(c.on, Vst3OopProcess::pipelineSwitchFor(c.value)) << (c.value ? c.value : "(unset)");
}

TEST_F(OopTest, StateRoundTripsThroughTheHost)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    const std::int32_t id = loadReady();
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(client->saveState(id, saved));
    // The saved block is at least 32 bytes long and begins with the four characters checked below.
    ASSERT_GE(saved.size(), 24u + 8u);
    EXPECT_EQ(0, std::memcmp(saved.data(), "MVV3", 4));

    // The gain is raised after the save, so loading the state has a visible effect: the output
    // goes from 0.5 back to 0.5 * 0.5 = 0.25.
    ASSERT_TRUE(client->sendControlChange(id, 7, 127));
    float out = -1;
    ASSERT_TRUE(block(id, 0.5f, &out));
    EXPECT_FLOAT_EQ(0.5f, out);

    ASSERT_TRUE(client->loadState(id, saved.data(), saved.size()));
    ASSERT_TRUE(block(id, 0.5f, &out));
    EXPECT_FLOAT_EQ(0.25f, out);
    EXPECT_EQ(1, client->setSampleRate(96000));
    EXPECT_FALSE(client->saveState(999999, saved));
}

TEST_F(OopTest, PathsThatWouldSplitTheCommandLineAreRefused)
{
    EXPECT_EQ(-1, client->load(config("")));
    // A line break in the path would let the rest of it pass as a command of its own, here one
    // that unloads an instance.
    EXPECT_EQ(-1, client->load(config(kBundle + "\nUNLOAD 200000")));
    EXPECT_EQ(-1, client->load(config(kBundle + "\rx")));
    EXPECT_EQ(-1, client->load(config("/" + std::string(600, 'a'))));
    // The paths are refused before a host process is started.
    EXPECT_EQ(0, client->hostPid());
    // The empty path took no id; the refused ones did.
    EXPECT_EQ(200003, loadReady());
}

TEST_F(OopTest, AKilledHostIsRebuiltAndPlaysAgain)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    const std::int32_t id = loadReady();
    float out = -1;
    ASSERT_TRUE(block(id, 0.5f, &out));
    // The editor was shown (this plug-in has none to give): the rebuild shows it again.
    ASSERT_TRUE(client->showEditor(id, 4242));
    const std::int32_t pid = client->hostPid();
    // Each host writes a log named after its process id. A file that is not there yet reads as an
    // empty string, so the waits below simply keep polling.
    const auto hostLog = [](std::int32_t hostPid) {
        std::ifstream in(hostproto::hostTempFolder() + "MorvellanVST3Host_" + std::to_string(hostPid) + ".log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string showLine = "SHOW id=" + std::to_string(id) + " failed";
    // The first host must have handled the request before it is killed; the same line in the
    // second host's log then proves that the show was repeated there.
    ASSERT_TRUE(waitUntil([&] { return hostLog(pid).find(showLine) != std::string::npos; }));
    ASSERT_EQ(0, ::kill(pid, SIGKILL));
    // 137 is 128 + 9, the usual code for a process ended by SIGKILL. The log is awaited before
    // isReady, which could still be true from before the crash was noticed.
    ASSERT_TRUE(waitUntil([&] { return logged("host process crashed (exit=137); auto-reloading instances"); }));
    ASSERT_TRUE(waitUntil([&] { return client->isReady(id); }));
    const std::int32_t newPid = client->hostPid();
    EXPECT_NE(pid, newPid);
    EXPECT_TRUE(waitUntil([&] { return hostLog(newPid).find(showLine) != std::string::npos; }));
    ASSERT_TRUE(playsAgain(id, &out));
    EXPECT_FLOAT_EQ(0.25f, out);
}

TEST_F(OopTest, AKilledHostGivesEveryInstanceItsLastKnownStateBack)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    const std::int32_t saved = loadReady();   // its state was collected by a save
    const std::int32_t applied = loadReady(); // its state was applied to it
    const std::int32_t plain = loadReady();   // never had one: comes back as loaded
    // About 0.906, so the output is about 0.453: distinct from the 0.25 of a fresh instance and
    // from the 0.5 of full gain.
    const float gain = 115.0f / 127.0f;
    float out = -1;
    ASSERT_TRUE(client->sendControlChange(saved, 7, 115));
    ASSERT_TRUE(block(saved, 0.5f, &out));
    ASSERT_FLOAT_EQ(0.5f * gain, out);
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(client->saveState(saved, state));
    // This instance gets its gain from the state alone and no controller change, so the client
    // must remember states it applied as well as those it collected.
    ASSERT_TRUE(client->loadState(applied, state.data(), state.size()));
    ASSERT_TRUE(block(applied, 0.5f, &out));
    ASSERT_FLOAT_EQ(0.5f * gain, out);

    const std::int32_t pid = client->hostPid();
    ASSERT_EQ(0, ::kill(pid, SIGKILL));
    ASSERT_TRUE(waitUntil([&] { return logged("host process crashed (exit=137); auto-reloading instances"); }));
    for (const std::int32_t id : {saved, applied}) {
        const std::string line = "reload: id=" + std::to_string(id) + " state restored (" + std::to_string(state.size())
                                 + " bytes)";
        EXPECT_TRUE(waitUntil([&] { return logged(line); }, 20000)) << line;
    }
    // Checked after both other instances were restored. An instance with no known state is loaded
    // again without a restore line.
    EXPECT_FALSE(logged("reload: id=" + std::to_string(plain)));
    const struct
    {
        std::int32_t id;
        float expected;
    } cases[] = {{saved, 0.5f * gain}, {applied, 0.5f * gain}, {plain, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(waitUntil([&] { return client->isReady(c.id); }));
        ASSERT_TRUE(playsAgain(c.id, &out));
        EXPECT_FLOAT_EQ(c.expected, out);
    }
    EXPECT_NE(pid, client->hostPid());
}

TEST_F(OopTest, AReloadAskedForGivesTheInstanceItsStateBack)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    const std::int32_t id = loadReady();
    float out = -1;
    ASSERT_TRUE(client->sendControlChange(id, 7, 127));
    // The block carries the controller change to the plug-in, so that the state saved next holds
    // gain 1.
    ASSERT_TRUE(block(id, 0.5f, &out));
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(client->saveState(id, state));
    // A fault in processing: the instance is declared crashed; its reload restores it.
    ASSERT_TRUE(client->sendNoteOn(id, 1, 100));
    // The fault happens while this block is processed, so the call fails and the crash is known as
    // soon as it returns.
    EXPECT_FALSE(block(id, 0.5f, &out));
    ASSERT_TRUE(client->isCrashed(id));
    ASSERT_TRUE(client->reloadInstance(id));
    // There is no wait here: the restore must be logged by the time reloadInstance returns.
    EXPECT_TRUE(logged("reload: id=" + std::to_string(id) + " state restored"));
    ASSERT_TRUE(waitUntil([&] { return client->isReady(id); }));
    ASSERT_TRUE(playsAgain(id, &out));
    EXPECT_FLOAT_EQ(0.5f, out);
}

TEST_F(OopTest, APluginFaultInTheHostCostsOnlyThatInstance)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    const std::int32_t id = loadReady();
    const std::int32_t other = loadReady();
    float out = -1;
    ASSERT_TRUE(client->sendNoteOn(id, 1, 100));
    // config() allows an answer 1000 ms, so returning in less than 500 ms means the fault was
    // noticed and the time-out not sat through.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(block(id, 0.5f, &out));
    EXPECT_EQ(0.0f, out);
    // The audio call came back within its time-out, not stuck on the crash.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(client->isCrashed(id));
    // Later blocks to a crashed instance fail too, but the callback is not called a second time.
    EXPECT_FALSE(block(id, 0.5f, &out));
    EXPECT_EQ(1, crashes.load());
    ASSERT_TRUE(block(other, 0.5f, &out));
    EXPECT_FLOAT_EQ(0.25f, out);

    ASSERT_TRUE(client->reloadInstance(id));
    ASSERT_TRUE(waitUntil([&] { return client->isReady(id); }));
    ASSERT_TRUE(playsAgain(id, &out));
    // No state was ever saved or applied here, so the reloaded instance plays at its initial gain
    // of 0.5.
    EXPECT_FLOAT_EQ(0.25f, out);
}

TEST_F(OopTest, AFaultOrAHangInAHostServing32OthersCostsOnlyThatInstance)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    // 1: a null write inside process; 2: a process call that never returns.
    for (const int pitch : {1, 2}) {
        SCOPED_TRACE(pitch);
        std::vector<std::int32_t> ids;
        for (int i = 0; i < 32; ++i)
            ids.push_back(loadReady());
        Vst3OopInstance::Config c = config();
        // Just the bad instance gets the short time-out, so its misses cost little time while the
        // other 32 keep the generous limit.
        c.responseTimeoutMs = 2;
        c.spinCount = 10;
        const std::int32_t bad = client->load(c);
        ASSERT_TRUE(waitUntil([&] { return client->isReady(bad); }));
        // Placed in the middle, it has 16 instances before it and 16 after it in each block, so
        // trouble in either direction would show.
        ids.insert(ids.begin() + 16, bad);
        ASSERT_TRUE(client->sendNoteOn(bad, pitch, 100));
        // Blocks as the mix graph sends them: every other instance answers each one.
        for (int b = 0; b < 30; ++b) {
            for (const std::int32_t id : ids) {
                float out = -1;
                const bool answered = block(id, 0.5f, &out);
                if (id == bad) {
                    EXPECT_FALSE(answered);
                    continue;
                }
                ASSERT_TRUE(answered) << "block " << b << " id " << id;
                EXPECT_FLOAT_EQ(0.25f, out);
            }
        }
        // The fault is reported at once. The hang is not a crash yet, because 30 missed blocks are
        // fewer than the 125 in a row after which an instance is given up.
        EXPECT_EQ(pitch == 1 ? 1 : 0, crashes.load());
        for (const std::int32_t id : ids)
            EXPECT_EQ(id == bad && pitch == 1, client->isCrashed(id)) << id;
        // Each pitch starts with a new client and host, so a call still hanging in the old host
        // cannot affect the next round. The callback belongs to the client and has to be set
        // again.
        client->shutdown();
        client = std::make_unique<Vst3OopProcess>();
        crashes.store(0);
        client->onInstanceCrashed = [this](std::int32_t, std::int32_t) { crashes.fetch_add(1); };
    }
}

// A hang gives no signal of its own; it shows only as blocks without an answer, and enough of them
// count as a crash. Since the stuck call never returns, the reload has to replace the whole host
// process.
TEST_F(OopTest, AHungInstanceIsDeclaredCrashedAndItsHostRebuilt)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    Vst3OopInstance::Config c = config();
    c.responseTimeoutMs = 2;
    c.spinCount = 10;
    const std::int32_t id = client->load(c);
    ASSERT_TRUE(waitUntil([&] { return client->isReady(id); }));
    ASSERT_TRUE(client->sendNoteOn(id, 2, 100));
    int silent = 0;
    // The loop ends when the instance is declared crashed, which happens with the 125th silent
    // block; 400 merely keeps a broken build from looping forever.
    while (!client->isCrashed(id) && silent < 400) {
        EXPECT_FALSE(block(id, 0.5f));
        ++silent;
    }
    EXPECT_EQ(125, silent);
    ASSERT_TRUE(client->reloadInstance(id));
    ASSERT_TRUE(waitUntil([&] { return logged("host process crashed (exit=-559087615); auto-reloading instances"); }));
    ASSERT_TRUE(waitUntil([&] { return client->isReady(id); }));
    float out = -1;
    ASSERT_TRUE(playsAgain(id, &out));
    EXPECT_FLOAT_EQ(0.25f, out);
}

// Four aborts are each followed by an automatic reload, and killing the host makes the fifth
// crash. All five must fall within 15 seconds, so the waits between them have to stay short.
TEST_F(OopTest, TheFifthCrashWithinFifteenSecondsIsNotReloaded)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    const std::int32_t id = loadReady();
    for (int crash = 1; crash <= 4; ++crash) {
        // A plug-in that aborts takes its host down.
        ASSERT_TRUE(client->sendNoteOn(id, 3, 100));
        block(id, 0.5f);
        // Earlier messages stay in the log, so the lines are counted: after crash n there must be
        // exactly n. logged() would already be satisfied by the first.
        ASSERT_TRUE(waitUntil([&] {
            int n = 0;
            for (const std::string& l : client->logLines())
                n += l.find("auto-reloading instances") != std::string::npos ? 1 : 0;
            return n == crash;
        })) << crash;
        ASSERT_TRUE(waitUntil([&] { return client->isReady(id); })) << crash;
    }
    ::kill(client->hostPid(), SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return logged("auto-reload throttled (too many crashes in 15s); giving up, marking crashed"); }));
    // After giving up, the client marks the instance itself as crashed, and blocks to it fail
    // without waiting for another host.
    EXPECT_TRUE(client->isCrashed(id));
    EXPECT_FALSE(block(id, 0.5f));
}

TEST_F(OopTest, QueuedEventsReachTheHostAtTheirFramesInOrder)
{
    ::setenv("MORVELLAN_OOP_PIPELINE", "0", 1);
    const std::int32_t id = loadReady();
    const std::uint64_t start = 48000;
    using V = std::vector<Seen>;

    // A note-on from before a generation change is dropped; a note-off is not.
    client->sendNoteOn(id, 60, 100);
    client->sendNoteOff(id, 61);
    // Raising the generation makes notes queued earlier stale. Note-offs survive it, as dropping
    // one could leave a note sounding.
    client->generation.fetch_add(1);
    EXPECT_EQ((V{{false, 61, 0}}), eventsOfBlock(id, start));

    // Repeated note-offs of one pitch are sent once, unless a note-on comes between.
    client->sendNoteOff(id, 62);
    client->sendNoteOff(id, 62);
    client->sendNoteOn(id, 63, 100);
    client->sendNoteOff(id, 63);
    client->sendNoteOn(id, 63, 100);
    client->sendNoteOff(id, 63);
    // Six calls give five events: the second note-off for 62 is left out, while the note-on
    // between the two for 63 keeps both.
    EXPECT_EQ((V{{false, 62, 0}, {true, 63, 0}, {false, 63, 0}, {true, 63, 0}, {false, 63, 0}}),
              eventsOfBlock(id, start + 128));

    // Offsets never go backwards within a block.
    client->sendNoteOnAt(id, 64, 100, start + 256 + 100);
    client->sendNoteOnAt(id, 65, 100, start + 256 + 10);
    // Note 65 asked for frame 10 but was queued after frame 100, so it is moved to 100 and the
    // queue order holds.
    EXPECT_EQ((V{{true, 64, 100}, {true, 65, 100}}), eventsOfBlock(id, start + 256));

    // An event two blocks ahead waits for its block; one past the horizon goes at once.
    client->sendNoteOnAt(id, 66, 100, start + 384 + 256 + 5);
    client->sendNoteOnAt(id, 67, 100, start + 384 + 128 * 1000);
    // Note 66 stays queued without holding up note 67 behind it. 67 lies 128000 samples ahead, too
    // far to wait for, and is sent at frame 0.
    EXPECT_EQ((V{{true, 67, 0}}), eventsOfBlock(id, start + 384));
    EXPECT_EQ((V{}), eventsOfBlock(id, start + 512));
    // 384 + 256 + 5 = 645, which is frame 5 of the block that begins at 640.
    EXPECT_EQ((V{{true, 66, 5}}), eventsOfBlock(id, start + 640));

    // A block the engine does not process drops what is due; later events stay.
    client->sendNoteOnAt(id, 68, 100, start + 768 + 3);
    client->sendNoteOnAt(id, 69, 100, start + 768 + 128 + 3);
    // No block is played here, so the position is set by hand; dropDueEvents needs it to tell what
    // is due. Note 68 at 771 lies in the block from 768 to 895 and goes, note 69 at 899 stays.
    client->blockStartSample.store(start + 768);
    client->dropDueEvents(id);
    EXPECT_EQ((V{{true, 69, 3}}), eventsOfBlock(id, start + 896));
}
