// CLAP instances: creation and its failures, quarantine, re-activation, removal.

#include "ClapTestFixture.h"

#include "plugins/clap/ClapInternal.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

using morvellan::plugins::ClapInstance;

// Creates, runs and removes CLAP instances through ClapHost and checks the returned ids, the log
// and the counters that the test modules share through probe. One module holds healthy plug-ins,
// the other ones that fail or fault at a chosen point. A positive result is an id, -1 a failure or
// refusal, and -9 a fault caught during creation. A fault marks the whole module and not just the
// plug-in, so a test has to create what it needs from that module before provoking one.
TEST_F(ClapTest, InstrumentsAndEffectsAreCreatedWithIdsFrom810000)
{
    // Earlier tests of this process may have taken ids: the first id is checked where they run out.
    const PluginId synth = ClapHost::createInstance(synthPath().c_str(), kSynth, 3);
    EXPECT_GE(synth, 810000);
    EXPECT_TRUE(hasLine("Morvellan CLAP: created id " + std::to_string(synth) +
                        " (Test Synth) on channel 3 [instrument]"));
    const PluginId fx = ClapHost::createInstance(synthPath().c_str(), kEffect, 4);
    EXPECT_EQ(fx, synth + 1);
    EXPECT_TRUE(hasLine("Morvellan CLAP: created id " + std::to_string(fx) +
                        " (Test Effect) on channel 4 [effect]"));
    // No clap id: the module's first plug-in.
    const PluginId first = ClapHost::createInstance(synthPath().c_str(), "", 0);
    EXPECT_EQ(ClapHost::instanceClapId(first), kSynth);
    // An effect with a note input and no audio input is played as an instrument.
    const PluginId noteFx = ClapHost::createInstance(synthPath().c_str(), kNoteEffect, 0);
    EXPECT_TRUE(ClapHost::instanceIsInstrument(noteFx));
    EXPECT_FALSE(ClapHost::instanceIsInstrument(fx));

    EXPECT_EQ(ClapHost::createInstance(synthPath().c_str(), "no.such.id", 0), -1);
    EXPECT_TRUE(hasLine("Morvellan CLAP: create: unknown class 'no.such.id' in " + synthPath()));
    EXPECT_EQ(ClapHost::createInstance("", kSynth, 0), -1);
    EXPECT_EQ(ClapHost::createInstance("/nowhere/None.clap", kSynth, 0), -1);
    EXPECT_TRUE(hasLine("Morvellan CLAP: create: cannot load module /nowhere/None.clap"));

    std::vector<std::pair<PluginId, std::string>> rows;
    ClapHost::enumerateInstances(rows);
    // The rows come in order of creation, so the effect, created second, is found at index 1.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], std::make_pair(fx, std::string("Test Effect")));
    EXPECT_EQ(ClapHost::instancePath(fx), synthPath());
    EXPECT_TRUE(ClapHost::instanceExists(fx));
    EXPECT_FALSE(ClapHost::instanceExists(809999));

    TestClapProbe& p = probe(synthPath());
    EXPECT_EQ(p.lastRate, 44100.0);
    EXPECT_EQ(p.lastMaxFrames, 2048u);
    ClapHost::removeInstance(fx);
    EXPECT_FALSE(ClapHost::instanceExists(fx));
    // Removal has destroyed the plug-in itself by the time it returns, not merely dropped the id.
    EXPECT_EQ(p.destroys, 1);
    ClapHost::removeInstance(fx); // unknown now: nothing
    // Four instances took synth to synth + 3. The next id is synth + 4, so the three failed
    // creations above used none up, and the id freed by the removal was not handed out again.
    EXPECT_EQ(ClapHost::createInstance(synthPath().c_str(), kEffect, 0), synth + 4); // ids are never reused
}

TEST_F(ClapTest, HostDescriptorNamesMorvellanAndClap1_2_10)
{
    ASSERT_GT(ClapHost::createInstance(synthPath().c_str(), kSynth, 0), 0);
    // Read through the probe, so what is checked is the descriptor exactly as a plug-in receives
    // it.
    const auto* host = static_cast<const clap_host_t*>(probe(synthPath()).lastHost);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->clap_version.major, 1u);
    EXPECT_EQ(host->clap_version.minor, 2u);
    EXPECT_EQ(host->clap_version.revision, 10u);
    EXPECT_STREQ(host->name, "Morvellan");
    EXPECT_STREQ(host->vendor, "Morvellan");
    EXPECT_STREQ(host->url, "");
    EXPECT_STREQ(host->version, "1.0");
}

TEST_F(ClapTest, FailedInitIsDestroyedAndFaultingInitMarksTheModuleCrashed)
{
    TestClapProbe& p = probe(faultPath());
    EXPECT_EQ(ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.initfalse", 0), -1);
    EXPECT_TRUE(hasLine("Morvellan CLAP: init() failed for org.morvellan.test.fault.initfalse"));
    // A plug-in whose init returns false is still destroyed, but this is an ordinary failure: the
    // module stays usable, as the next creation shows by getting as far as running init.
    EXPECT_EQ(p.destroys, 1);
    EXPECT_FALSE(ClapHost::moduleCrashed(faultPath()));

    EXPECT_EQ(ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.init", 0), -9);
    EXPECT_TRUE(hasLine(
        "Morvellan CLAP: create: CRASHED while being set up (caught; never called again): org.morvellan.test.fault.init"));
    EXPECT_EQ(lastLoadFaultCode(), 0xC0000005u);
    EXPECT_EQ(pluginFaultCount(), 0); // no PluginId yet: not in the faulted list

    // Another plug-in of the same module, which has done nothing wrong. The result is -1 and not
    // -9 because it is turned away before any of its code runs.
    EXPECT_EQ(ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.process", 0), -1);
    EXPECT_TRUE(hasLine("Morvellan CLAP: create: refused, a plug-in from this module crashed earlier: " + faultPath()));
}

TEST_F(ClapTest, FaultWhileBeingSwitchedOnGivesMinus9)
{
    EXPECT_EQ(ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.activate", 0), -9);
    EXPECT_TRUE(hasLine("Morvellan CLAP: CRASHED while being switched on (caught, quarantined): Fault Activate"));
    // A fault in activate marks the module just as one in init does, although the log line now
    // gives the plug-in's name instead of its id.
    EXPECT_TRUE(ClapHost::moduleCrashed(faultPath()));
}

TEST_F(ClapTest, ProcessingFaultQuarantinesTheInstanceAndRefusesItsModule)
{
    TestClapProbe& p = probe(faultPath());
    const PluginId id = ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.process", 0);
    ASSERT_GT(id, 0);
    // A good block first: it proves that the plug-in works and that the later silence comes from
    // the fault.
    EXPECT_TRUE(block(id));
    EXPECT_FLOAT_EQ(outL_[10], 0.25f);
    p.crashInProcess = 1;
    EXPECT_FALSE(block(id));
    // The faulting block is delivered as silence, so nothing half written by the plug-in is heard.
    EXPECT_EQ(outPeak(), 0.0f);
    EXPECT_TRUE(isPluginFaulted(id));
    EXPECT_EQ(pluginFaultKind(id), kFaultProcessing);
    const int calls = p.processCalls;
    EXPECT_FALSE(block(id)); // skipped from now on
    // An unchanged call count proves that the plug-in is no longer entered; a false result alone
    // could also mean that it had failed again.
    EXPECT_EQ(p.processCalls, calls);

    EXPECT_EQ(ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.state", 0), -1);
    EXPECT_TRUE(hasLine("Morvellan CLAP: create: refused, a plug-in from this module crashed earlier: " + faultPath()));

    const int destroys = p.destroys;
    ClapHost::removeInstance(id);
    EXPECT_TRUE(hasLine("Morvellan CLAP: not freed (it crashed, or crashed while being freed): Fault Process"));
    // A plug-in that crashed is not called again even to destroy it. Its memory is given up, and
    // only the id goes away.
    EXPECT_EQ(p.destroys, destroys);
}

TEST_F(ClapTest, SampleRateChangeReactivatesEveryInstance)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    // Processing starts with the first block. Without it there would be nothing to stop, and the
    // stop count below would remain 0.
    ASSERT_TRUE(block(id));
    const std::uint64_t counter = ClapHost::changeCounter();
    ClapHost::setSampleRate(48000.0);
    EXPECT_EQ(p.stops, 1);
    EXPECT_EQ(p.deactivates, 1);
    // Two activations: one from creation and one for the new rate.
    EXPECT_EQ(p.activates, 2);
    EXPECT_EQ(p.lastRate, 48000.0);
    EXPECT_GT(ClapHost::changeCounter(), counter);
    ClapHost::setSampleRate(0.0); // ignored
    EXPECT_EQ(p.activates, 2);
    EXPECT_TRUE(block(id));
    // The second start is checked only after another block: re-activation on its own need not
    // start processing again.
    EXPECT_EQ(p.starts, 2);
}

TEST_F(ClapTest, RemovalWaitsForTheAudioThreadToLeaveThePlugin)
{
    // Tells the engine that audio is running. Together with the blocks counted by the thread
    // below, this gives removal a live audio thread to wait for.
    engine::setProcessing(true);
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ASSERT_GT(id, 0);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> l(128), r(128);
        float* pair[2] = {l.data(), r.data()};
        while (!stop) {
            // Goes on with the same id after the instance is gone, so this call must also cope
            // with an id that no longer exists.
            ClapHost::processInChain(id, pair, pair, 128, false, nullptr, nullptr);
            engine::countProcessedBlock();
        }
    });
    // Gives the thread time to be in the middle of its blocks when removal begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ClapHost::removeInstance(id);
    // Set only after removal has returned. Stopping the thread earlier would leave nothing to wait
    // for, and the test would pass without checking anything.
    stop = true;
    audio.join();
    // This is engine-wide state that later tests would inherit. It is reset after the join, when
    // no more blocks can be counted.
    engine::setProcessing(false);
    EXPECT_EQ(probe(synthPath()).destroys, 1);
    EXPECT_FALSE(ClapHost::instanceExists(id));
}

TEST_F(ClapTest, IdsEndBelow900000)
{
    // Fresh: the first id of a process is checked, and using up the ids leaves none for later tests.
    inFreshProcess([this] {
        const PluginId first = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
        EXPECT_EQ(first, 810000);
        PluginId last = first;
        ClapHost::removeInstance(first);
        // Removing each instance at once keeps a single one alive, so it is the ids that run out
        // and not memory. last is updated only after a successful round and so keeps the final
        // good id. From 810000 to 899999 there are 90000 ids: one was taken above and 89999 are
        // taken here.
        for (PluginId id; (id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0)) > 0; last = id)
            ClapHost::removeInstance(id);
        EXPECT_EQ(last, 899999);
        EXPECT_TRUE(hasLine("Morvellan CLAP: create: CLAP id space exhausted"));
        EXPECT_EQ(ClapHost::createInstance(synthPath().c_str(), kEffect, 0), -1);
        // One line from the creation that ended the loop and one from the attempt just above.
        EXPECT_EQ(linesWith("create: CLAP id space exhausted"), 2);
    });
}
