// The main program's side of the VST2 host programs: depth rules, the parameter
// file, the block exchange and the event scheduler against a block played by the
// test, and loads, audio, state, placement and crash recovery through the real
// host programs with the test plug-ins.

#include "plugins/oopvst2/Vst2OopProcess.h"

#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

using namespace morvellan::plugins;
using namespace hostproto;

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/** An instance with a block of its own whose "host" is the test. */
struct LocalInstance
{
    platform::SharedMemory shm;
    std::shared_ptr<Vst2OopInstance> inst = std::make_shared<Vst2OopInstance>();

    explicit LocalInstance(std::uint32_t depth)
    {
        shm = platform::SharedMemory::create(platform::uniqueObjectName("/vst2test"), kVst2BlockBytes);
        inst->block = static_cast<Vst2SharedBlock*>(shm.data());
        inst->id = 100000;
        initVst2Block(*inst->block, 44100, 2048, 2, 2, 100000);
        storeRelease(inst->block->header.state, std::int32_t{kStateReady});
        inst->depth.store(depth);
    }
    /** Plays the host for request seq: output = value, done number written. */
    void answer(std::uint64_t seq, float value)
    {
        Vst2Slot& s = inst->block->slots[seq % kVst2Slots];
        ASSERT_EQ(s.submitSeq, seq);
        for (int c = 0; c < 2; ++c)
            std::fill_n(s.output[c], s.frames, value);
        storeRelease(s.doneSeq, seq);
    }
    bool exchange(float* left, float* right, int frames = 64)
    {
        float* outs[2] = {left, right};
        float in[64] = {};
        const float* ins[2] = {in, in};
        return inst->processBlock(ins, 2, outs, 2, frames, 120, 0, false);
    }
};

std::vector<Vst2SlotEvent> takeEvents(Vst2OopInstance& i)
{
    std::vector<Vst2SlotEvent> out(i.events, i.events + i.eventCount);
    i.eventCount = 0;
    return out;
}

void queue(Vst2OopInstance& i, std::uint8_t status, std::uint8_t d1, std::uint8_t d2, std::int64_t time,
           std::int32_t generation = 0)
{
    const std::uint32_t w = i.midiWrite.load();
    i.midiRing[w % Vst2OopInstance::kRing] = Vst2QueuedMidi{status, d1, d2, time, generation};
    i.midiWrite.store(w + 1);
}

} // namespace

TEST(Vst2OopRules, PipelineDepthFromTheRunway)
{
    struct Case
    {
        std::int32_t frames;
        std::uint32_t rate;
        std::int32_t depth;
    };
    for (const Case& c : {Case{64, 44100, 9}, Case{128, 44100, 5}, Case{256, 44100, 3}, Case{512, 44100, 2},
                          Case{1024, 44100, 1}, Case{2048, 44100, 1}, Case{32, 96000, 22}, Case{0, 44100, 2},
                          Case{512, 0, 2}})
        EXPECT_EQ(pipelineDepthFor(12.0, c.frames, c.rate), c.depth) << c.frames << " at " << c.rate;
    EXPECT_EQ(parseDepthOverride("30"), 22);
    EXPECT_EQ(parseDepthOverride("5x"), 5);
    EXPECT_EQ(parseDepthOverride("0"), 0);
    EXPECT_EQ(parseDepthOverride("letters"), 0);
    EXPECT_EQ(parseDepthOverride("12345678"), 0);
    EXPECT_EQ(parseDepthOverride(nullptr), 0);
}

TEST(Vst2OopRules, ParameterFileLines)
{
    const auto list = parseParameterFile("0.500000\tCutoff\nno tab here\n1.0\tSemis\t7\t-24\t24\t1\n0.25\tLast");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Cutoff");
    EXPECT_DOUBLE_EQ(list[0].value, 0.5);
    EXPECT_EQ(list[0].index, 0);
    EXPECT_DOUBLE_EQ(list[0].maximum, 1.0);
    EXPECT_FALSE(list[0].stepped);
    EXPECT_EQ(list[1].index, 7);
    EXPECT_DOUBLE_EQ(list[1].minimum, -24);
    EXPECT_DOUBLE_EQ(list[1].maximum, 24);
    EXPECT_TRUE(list[1].stepped);
    EXPECT_EQ(list[2].index, 2); // the skipped line used up no index
    EXPECT_EQ(list[2].name, "Last");
}

TEST(Vst2OopRules, FileArchitectureFromTheElfHeader)
{
    EXPECT_EQ(vst2FileArch(VST2_FIXTURE_FX), 2);
    if (std::strlen(VST2_FIXTURE_FX32) > 0) {
        EXPECT_EQ(vst2FileArch(VST2_FIXTURE_FX32), 1);
    }
    EXPECT_EQ(vst2FileArch("/etc/hostname"), 0);
    EXPECT_EQ(vst2FileArch("/nonexistent"), 0);
    EXPECT_EQ(loadVst2("", -1), -1);
    EXPECT_EQ(loadVst2(VST2_FIXTURE_FX, -2), -1);
}

TEST(Vst2OopExchange, PrimingLateBlocksFadeOutAndIn)
{
    LocalInstance l(2);
    float left[64], right[64];
    EXPECT_FALSE(l.exchange(left, right)); // submits 1
    EXPECT_FALSE(l.exchange(left, right)); // submits 2
    EXPECT_EQ(left[5], 0.0f);
    l.answer(1, 1.0f);
    EXPECT_TRUE(l.exchange(left, right)); // collects 1, submits 3
    EXPECT_EQ(left[10], 1.0f);
    // Block 2 is late: the last audio fades out from full to zero.
    EXPECT_TRUE(l.exchange(left, right)); // submits 4
    EXPECT_FLOAT_EQ(left[0], 1.0f);
    EXPECT_FLOAT_EQ(left[63], 0.0f);
    EXPECT_GT(left[30], left[40]);
    // Block 3 late too: silence.
    l.answer(2, 0.5f); // too late to be heard
    EXPECT_FALSE(l.exchange(left, right));
    EXPECT_EQ(left[0], 0.0f);
    EXPECT_EQ(l.inst->missCount.load(), 2u);
    // Block 4 arrives: it fades in from zero.
    l.answer(3, 1.0f);
    l.answer(4, 1.0f);
    EXPECT_TRUE(l.exchange(left, right));
    EXPECT_FLOAT_EQ(left[0], 0.0f);
    EXPECT_FLOAT_EQ(left[63], 1.0f);
    // A slot the child has not finished is not reused: an overrun.
    EXPECT_EQ(l.inst->overrunCount.load(), 0u);
}

// A block copies the frames of the channels it was given, and tells the host how
// many it filled and how many outputs it reads; the other channels are left alone.
TEST(Vst2OopExchange, OnlyTheGivenChannelsAndFramesAreCopied)
{
    LocalInstance l(2);
    Vst2Slot& slot = l.inst->block->slots[1];
    for (auto& ch : slot.input)
        std::fill(std::begin(ch), std::end(ch), 7.0f);
    float in[64];
    for (int i = 0; i < 64; ++i)
        in[i] = 0.25f * static_cast<float>(i);
    const float* ins[1] = {in};
    float left[64], right[64];
    float* outs[2] = {left, right};
    l.inst->processBlock(ins, 1, outs, 2, 48, 120, 0, false);
    EXPECT_EQ(slot.frames, 48u);
    EXPECT_EQ(slot.channels, 1u | 2u << 16);
    EXPECT_EQ(slot.input[0][47], 0.25f * 47);
    EXPECT_EQ(slot.input[0][48], 7.0f) << "frames after the block are not written";
    EXPECT_EQ(slot.input[1][0], 7.0f) << "a channel not given is not cleared";
}

TEST(Vst2OopExchange, ChildStateTwoMarksTheInstanceCrashed)
{
    LocalInstance l(1);
    int crashes = 0;
    l.inst->onCrashed = [&](std::int32_t) { ++crashes; };
    float left[64], right[64];
    storeRelease(l.inst->block->header.state, std::int32_t{kStateDead});
    l.exchange(left, right);
    EXPECT_EQ(l.inst->crashed.load(), 1);
    EXPECT_FALSE(l.inst->active.load());
    EXPECT_FALSE(l.exchange(left, right));
    l.inst->markCrashed();
    EXPECT_EQ(crashes, 1);
}

TEST(Vst2OopExchange, StarvationWithAStillHeartbeatIsAHang)
{
    // 44,100 Hz and 64 frames: 1 + 2.3 x 44100 / 64 = 1585 misses in a row.
    LocalInstance l(1);
    int crashes = 0;
    l.inst->onCrashed = [&](std::int32_t) { ++crashes; };
    float left[64], right[64];
    auto missFor = [&](int n) {
        for (int k = 0; k < n; ++k)
            l.exchange(left, right); // nothing is ever answered
    };
    // A moving heartbeat: starving, but alive.
    for (int round = 0; round < 3; ++round) {
        l.inst->block->header.heartbeat += 7;
        missFor(1585);
    }
    EXPECT_FALSE(l.inst->hangFlag.load());
    EXPECT_EQ(crashes, 0);
    // A heartbeat that stands still over two thresholds: hung and crashed.
    missFor(1585);
    missFor(1585);
    EXPECT_TRUE(l.inst->hangFlag.load());
    EXPECT_EQ(crashes, 1);
}

TEST(Vst2OopEvents, WindowPlacementAndNoteRules)
{
    LocalInstance l(3);
    Vst2OopInstance& i = *l.inst;
    const std::uint64_t B = 10000;
    const Vst2BlockRecord record{B, 512, 0};
    queue(i, 0x90, 60, 100, static_cast<std::int64_t>(B + 1000)); // late: offset 0
    queue(i, 0x90, 61, 100, static_cast<std::int64_t>(B + 1600)); // offset 64
    queue(i, 0x90, 62, 100, static_cast<std::int64_t>(B + 2100)); // next block
    queue(i, 0x90, 63, 100, static_cast<std::int64_t>(B + 512ull * 10000)); // beyond the horizon: now
    i.flushEvents(record);
    auto ev = takeEvents(i);
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[0].bytes[1], 60);
    EXPECT_EQ(ev[0].frameOffset, 0);
    EXPECT_EQ(ev[1].bytes[1], 61);
    EXPECT_EQ(ev[1].frameOffset, 64);
    EXPECT_EQ(ev[2].bytes[1], 63);
    EXPECT_EQ(ev[2].frameOffset, 64); // offsets never go back within a block
    EXPECT_EQ(i.stagedCount, 1);
    i.flushEvents(Vst2BlockRecord{B + 512, 512, 0});
    ev = takeEvents(i);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].bytes[1], 62);
    EXPECT_EQ(ev[0].frameOffset, 2100 - 512 * 4);

    // Note-offs for the same note: the second is dropped; off, on, off all pass.
    queue(i, 0x80, 70, 0, -1);
    queue(i, 0x80, 70, 0, -1);
    queue(i, 0x80, 71, 0, -1);
    queue(i, 0x90, 71, 90, -1);
    queue(i, 0x80, 71, 0, -1);
    i.flushEvents(record);
    EXPECT_EQ(takeEvents(i).size(), 4u);

    // A note-on of an older generation is dropped; its note-off passes.
    queue(i, 0x90, 72, 90, -1, 0);
    queue(i, 0x80, 72, 0, -1, 0);
    i.flushEvents(Vst2BlockRecord{B, 512, 1});
    ev = takeEvents(i);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].bytes[0], 0x80);

    // 300 due events: 256 now, 44 in the next block.
    for (int k = 0; k < 300; ++k)
        queue(i, 0xB0, 1, static_cast<std::uint8_t>(k % 128), -1);
    i.flushEvents(record);
    EXPECT_EQ(takeEvents(i).size(), 256u);
    i.flushEvents(record);
    EXPECT_EQ(takeEvents(i).size(), 44u);
}

namespace {

/** Drives processOne until it gives audio; the number of exchanges, or -1. */
int exchangesUntilAudio(Vst2OopProcess& p, std::int32_t id, int limit, float* peakOut = nullptr)
{
    float inL[256], inR[256], outL[256], outR[256];
    for (int i = 0; i < 256; ++i)
        inL[i] = inR[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    const float* ins[2] = {inL, inR};
    float* outs[2] = {outL, outR};
    for (int n = 1; n <= limit; ++n) {
        const bool ok = p.processOne(id, ins, outs, 256, false);
        float peak = 0;
        for (float v : outL)
            peak = std::max(peak, std::fabs(v));
        if (ok && peak > 0.1f) {
            if (peakOut != nullptr)
                *peakOut = peak;
            return n;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    return -1;
}

} // namespace

TEST(Vst2OopHosts, X64LoadGivesTheFirstIdAndAudioAfterTheDepth)
{
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    const std::int32_t id = loadVst2(VST2_FIXTURE_FX, -1);
    ASSERT_EQ(id, 100000);
    Vst2OopProcess* p = vst2ProcessOf(id);
    ASSERT_EQ(p, vst2Processes()[0]);
    ASSERT_TRUE(waitUntil([&] { return p->isReady(id); }, 20000));
    const std::uint32_t depth = p->depthOf(id);
    EXPECT_EQ(depth, 2u); // 12 ms at 512 frames
    // Silence while the pipeline fills; the first submission is heard depth
    // exchanges later unless the host was late (a miss), which only delays it.
    const int first = exchangesUntilAudio(*p, id, 50);
    std::uint64_t misses = 0, overruns = 0;
    ASSERT_TRUE(p->blockStatistics(id, misses, overruns));
    if (misses == 0)
        EXPECT_EQ(first, static_cast<int>(depth) + 1);
    else
        EXPECT_GT(first, static_cast<int>(depth) + 1);
    EXPECT_EQ(p->latencyOf(id, false, 512), 64u);
    EXPECT_EQ(p->latencyOf(id, true, 512), 64u + depth * 512);

    std::vector<std::uint8_t> state;
    ASSERT_TRUE(p->saveState(id, state));
    ASSERT_EQ(state.size(), 24u);
    EXPECT_EQ(std::memcmp(state.data(), "MPF0", 4), 0);
    EXPECT_TRUE(p->loadState(id, state));
    std::vector<Vst2ParameterEntry> params;
    ASSERT_TRUE(p->fetchParameterInfo(id, params));
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[3].name, "Crash");
    EXPECT_EQ(p->setSampleRate(48000), 1);
    EXPECT_TRUE(p->requestState(id));
    std::vector<std::uint8_t> later;
    ASSERT_TRUE(waitUntil([&] { return p->collectState(id, later) != 0 || !later.empty(); }, 10000));
    EXPECT_EQ(later.size(), 24u);
    EXPECT_FALSE(p->showEditor(id, 1234)); // the test plug-in has no editor

    EXPECT_TRUE(p->unload(id));
    EXPECT_FALSE(p->unload(id));
    p->shutdown();
    EXPECT_FALSE(p->isHostAlive());
}

TEST(Vst2OopHosts, ThirtyTwoBitFilesGoToTheX86HostsByThePlacementRules)
{
    if (std::strlen(VST2_HOST_X86) == 0)
        GTEST_SKIP() << "no 32-bit compiler: the x86 host program was not built";
    ::setenv("MORVELLAN_VST2_HOST_EXE_X86", VST2_HOST_X86, 1);
    std::vector<std::int32_t> ids;
    for (int k = 0; k < 9; ++k) {
        const std::int32_t id = loadVst2(VST2_FIXTURE_FX32, -1);
        ASSERT_GE(id, 100000);
        ids.push_back(id);
    }
    const auto all = vst2Processes();
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(vst2ProcessOf(ids[static_cast<std::size_t>(k)]), all[1]);
    EXPECT_EQ(vst2ProcessOf(ids[8]), all[2]);
    EXPECT_EQ(all[1]->arch(), 1);
    ASSERT_TRUE(waitUntil([&] { return all[1]->isReady(ids[0]); }, 20000));
    EXPECT_GT(exchangesUntilAudio(*all[1], ids[0], 50), 0);
    for (Vst2OopProcess* p : all)
        p->shutdown();
}

TEST(Vst2OopHosts, CrashingHostIsRebuiltAndAudioGoesOn)
{
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    Vst2OopProcess p(2);
    std::atomic<int> crashes{0};
    p.crashListener = [&](std::int32_t, std::int32_t) { ++crashes; };
    Vst2OopInstance::Config config;
    config.path = VST2_FIXTURE_FX;
    const std::int32_t id = p.load(config);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitUntil([&] { return p.isReady(id); }, 20000));
    ASSERT_GT(exchangesUntilAudio(p, id, 50), 0);
    const std::int32_t firstHost = p.hostPid();
    const std::int32_t firstSeq = p.hostSeq();

    // The plug-in ends its process: the monitor starts a new host and reloads it.
    ASSERT_TRUE(p.queueParameter(id, 3, 0.5));
    ASSERT_TRUE(waitUntil([&] {
        exchangesUntilAudio(p, id, 1);
        return p.hostSeq() != firstSeq && p.isReady(id);
    }, 20000));
    EXPECT_NE(p.hostPid(), firstHost);
    EXPECT_GT(exchangesUntilAudio(p, id, 100), 0);

    // A fault inside processing: the instance is declared crashed; a reload brings it back.
    ASSERT_TRUE(p.queueParameter(id, 3, 1.0));
    ASSERT_TRUE(waitUntil([&] {
        exchangesUntilAudio(p, id, 1);
        return crashes.load() > 0;
    }, 20000));
    EXPECT_TRUE(p.isCrashed(id));
    EXPECT_EQ(crashes.load(), 1);
    ASSERT_TRUE(p.reloadInstance(id));
    ASSERT_TRUE(waitUntil([&] { return p.isReady(id); }, 20000));
    EXPECT_GT(exchangesUntilAudio(p, id, 100), 0);
    p.shutdown();
}

TEST(Vst2OopHosts, AKilledHostGivesTheInstanceItsLastStateBack)
{
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    Vst2OopProcess p(2);
    Vst2OopInstance::Config config;
    config.path = VST2_FIXTURE_FX;
    const std::int32_t id = p.load(config);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitUntil([&] { return p.isReady(id); }, 20000));
    // The fixture's output is input x 2 x Gain: with a peak input of 0.5, the peak is the gain.
    ASSERT_TRUE(p.queueParameter(id, 0, 0.9));
    float peak = 0;
    ASSERT_TRUE(waitUntil([&] { return exchangesUntilAudio(p, id, 1, &peak) > 0 && peak > 0.85f; }, 10000));
    std::vector<std::uint8_t> state;
    ASSERT_TRUE(p.saveState(id, state));
    const std::int32_t seq = p.hostSeq();

    ASSERT_EQ(0, ::kill(p.hostPid(), SIGKILL));
    const std::string line = "reload: id=" + std::to_string(id) + " state restored (" + std::to_string(state.size())
                             + " bytes)";
    const auto logged = [&] {
        for (const std::string& l : p.logLines())
            if (l.find(line) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return p.hostSeq() != seq && p.isReady(id) && logged(); }, 20000));
    std::vector<Vst2ParameterEntry> params;
    ASSERT_TRUE(p.fetchParameterInfo(id, params));
    ASSERT_FALSE(params.empty());
    EXPECT_NEAR(params[0].value, 0.9, 1e-6);
    peak = 0;
    ASSERT_GT(exchangesUntilAudio(p, id, 100, &peak), 0);
    EXPECT_NEAR(peak, 0.9f, 0.02f);
    p.shutdown();
}

TEST(Vst2OopHosts, HungHostIsDetectedAndItsReloadGoesThroughTheMonitor)
{
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    Vst2OopProcess p(2);
    std::atomic<int> crashes{0};
    p.crashListener = [&](std::int32_t, std::int32_t) { ++crashes; };
    Vst2OopInstance::Config config;
    config.path = VST2_FIXTURE_FX;
    const std::int32_t id = p.load(config);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitUntil([&] { return p.isReady(id); }, 20000));
    ASSERT_GT(exchangesUntilAudio(p, id, 50), 0);
    std::vector<std::pair<std::int32_t, std::string>> names;
    p.instanceNames(names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].second, "vst2_fixture_fx");
    const std::int32_t seq = p.hostSeq();

    // The plug-in stops returning from process: the heartbeat stands still.
    ASSERT_TRUE(p.queueParameter(id, 3, 0.15));
    float in[256] = {}, outL[256], outR[256];
    const float* ins[2] = {in, in};
    float* outs[2] = {outL, outR};
    ASSERT_TRUE(waitUntil([&] {
        for (int k = 0; k < 50; ++k)
            p.processOne(id, ins, outs, 256, false);
        return crashes.load() > 0;
    }, 30000));
    EXPECT_TRUE(p.isCrashed(id));
    // Its reload ends the host; the monitor starts a new one and rebuilds it.
    ASSERT_TRUE(p.reloadInstance(id));
    ASSERT_TRUE(waitUntil([&] { return p.hostSeq() != seq && p.isReady(id); }, 20000));
    EXPECT_GT(exchangesUntilAudio(p, id, 100), 0);
    p.shutdown();
}

TEST(Vst2OopHosts, NotesReachTheInstrumentAndIdsAreNeverReused)
{
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    Vst2OopProcess p(2);
    Vst2OopInstance::Config config;
    config.path = "/nonexistent/missing-vst.so";
    const std::int32_t failed = p.load(config); // LOAD does not wait: the block tells
    ASSERT_GT(failed, 0);
    ASSERT_TRUE(waitUntil([&] { return p.isCrashed(failed); }, 20000));
    config.path = VST2_FIXTURE_SYNTH;
    const std::int32_t id = p.load(config);
    EXPECT_EQ(id, failed + 1);
    ASSERT_TRUE(waitUntil([&] { return p.isReady(id); }, 20000));
    const std::int32_t seq = p.hostSeq();

    float in[256] = {}, outL[256], outR[256];
    const float* ins[2] = {in, in};
    float* outs[2] = {outL, outR};
    auto level = [&] {
        p.processOne(id, ins, outs, 256, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return outL[200];
    };
    ASSERT_TRUE(p.sendNoteOn(id, 60, 100));
    EXPECT_TRUE(waitUntil([&] { return level() == 0.25f; }, 10000));
    ASSERT_TRUE(p.sendNoteOff(id, 60));
    EXPECT_TRUE(waitUntil([&] { return level() == 0.0f; }, 10000));
    EXPECT_FALSE(p.sendMidi(id, 0xF8, 0, 0, -1));
    EXPECT_TRUE(p.sendPitchBend(id, 20000));
    EXPECT_FALSE(p.sendNoteOn(4242, 60, 100));

    // After unloadAll a load starts a new host with a new number.
    p.unloadAll();
    EXPECT_FALSE(p.hasInstance(id));
    EXPECT_FALSE(p.isHostAlive());
    config.path = VST2_FIXTURE_FX;
    const std::int32_t again = p.load(config);
    ASSERT_GT(again, id);
    EXPECT_GT(p.hostSeq(), seq);
    EXPECT_TRUE(waitUntil([&] { return p.isReady(again); }, 20000));
    p.shutdown();
    EXPECT_FALSE(p.hasInstance(again));
    EXPECT_EQ(p.load(config), -1); // shut down for good
}

TEST(Vst2OopHosts, RealEffectThroughTheClient)
{
    const char* zam = "/usr/lib/vst/ZamComp-vst.so";
    if (vst2FileArch(zam) != 2)
        GTEST_SKIP() << zam << " is not installed";
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    Vst2OopProcess p(2);
    Vst2OopInstance::Config config;
    config.path = zam;
    const std::int32_t id = p.load(config);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(waitUntil([&] { return p.isReady(id); }, 20000));
    EXPECT_GT(exchangesUntilAudio(p, id, 100), 0);
    std::vector<std::uint8_t> state;
    EXPECT_TRUE(p.saveState(id, state));
    EXPECT_TRUE(p.loadState(id, state));
    p.shutdown();
}
