// The in-house host's audio side: no allocation, and removal or a sample-rate
// change never pulls an instance away from under a running block.
#include "MvpHostFixture.h"

#include "mvp/dynamiceq/DynEqParameters.h"
#include "support/CountingNew.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using morvellan::plugins::InHousePluginHost;

using testsupport::gAllocations;
using testsupport::gCounting;

// Checks the calls made from the audio thread in two ways. One test queues notes, then runs twenty
// blocks through the chain and instrument paths while the replaced operator new counts
// allocations. The other keeps a second thread processing while the main thread swaps instances
// and sample rates under it. In both, instances are addressed by id, so the host has to resolve an
// id and keep its instance alive for the length of a block.
TEST_F(MvpHostTest, ProcessingInstancesWithQueuedEventsDoesNotAllocate)
{
    install("fake_mvp_good", "Probe.mvp");
    InHousePluginHost host(folder.string());
    host.openModule(QString::fromStdString(std::string(MVP_PLUGIN_DIR) + "/MorvellanDynamicEq.mvp"));
    const auto eq = host.createInstance("morvellan.dynamiceq", 0);
    const auto probe = host.createInstance("test.probe", 1);
    ASSERT_GT(eq, 0);
    ASSERT_GT(probe, 0);
    const auto& preset = mvde::factoryPresetRows()[1];
    for (int i = 0; i < mvde::kParamCount; ++i)
        host.setParameter(eq, i, preset.values[std::size_t(i)]);
    // Every third note has time 0 and the others lie 40 samples apart per step, from 140 (i = 1)
    // to 1620 (i = 38), so they fall due over the first four blocks of 512.
    for (int i = 0; i < 40; ++i)
        host.queueNoteOn(probe, 60 + i % 12, 100, i % 3 == 0 ? 0 : std::uint64_t(100 + i * 40));

    // The buffers are allocated before counting starts, so that the total holds just what happens
    // inside the loop.
    std::vector<float> l(512, 0.1f), r(512, 0.1f), bl(512), br(512), sl(512), sr(512);
    float* io[2] = { l.data(), r.data() };
    float* bus[2] = { bl.data(), br.data() };
    float* scratch[2] = { sl.data(), sr.data() };
    gCounting = true;
    for (int block = 0; block < 20; ++block) {
        host.setBlockPosition(std::uint64_t(block) * 512, 512);
        host.setTransport(48000.0, 120.0, block * 512.0, true);
        host.processInChain(eq, io, io, nullptr, 512, false);
        host.processInstruments(bus, scratch, 512, &eq, 1);
        host.dropDueEvents(probe);
        host.setParameter(eq, 3, float(block));
        host.latency(eq);
        host.sidechainChannel(probe);
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
}

TEST_F(MvpHostTest, RemovalWaitsForTheAudioSideToLeave)
{
    const std::string path = install("fake_mvp_good", "Probe.mvp");
    InHousePluginHost host(folder.string());
    std::atomic<int> current { host.createInstance("test.probe", 0) };
    std::atomic<bool> stop { false };
    std::atomic<long> processed { 0 };
    std::thread audio([&] {
        std::vector<float> l(64), r(64);
        float* io[2] = { l.data(), r.data() };
        while (!stop.load()) {
            // The id is loaded anew for each call, so the note and the block may go to different
            // instances, and either id may already be removed.
            host.queueNoteOn(current.load(), 60, 100);
            if (host.processInChain(current.load(), io, io, nullptr, 64, false))
                processed.fetch_add(1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        const int old = current.load();
        if (round % 2)
            host.setSampleRate(44100.0 + round);
        // The new id is published before the old one is removed, yet the audio thread may still
        // hold the old id. removeInstance then has to wait for its block or make the next call
        // fail.
        current.store(host.createInstance("test.probe", 0));
        host.removeInstance(old);
    }
    // Let the audio side run on the survivor for a while before stopping.
    const long before = processed.load();
    while (processed.load() < before + 100)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
    // 201 instances were created and 200 removed; the count shows that each removal really
    // destroyed its instance and that the last one lives on.
    EXPECT_EQ(fakeLog(path)->destroyed, 200);
    EXPECT_EQ(host.instanceList().size(), 1u);
}
