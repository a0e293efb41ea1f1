#pragma once
// Loads the fault-injection test plug-in's control block and drives a fake engine
// (processing flag, block counter, block transport) around in-process instances.

#include "engine/Vst3EngineHooks.h"
#include "plugins/vst3/InProcHost.h"
#include "tests/plugins/vst3/FaultPluginControl.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string>
#include <vector>

class FaultPluginTest : public ::testing::Test
{
protected:
    static std::string bundle() { return FAULT_PLUGIN_BUNDLE; }
    static std::string binary() { return bundle() + "/Contents/x86_64-linux/FaultPlugin.so"; }

    void SetUp() override
    {
        handle_ = ::dlopen(binary().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle_) << ::dlerror();
        auto fn = reinterpret_cast<FaultPluginControl* (*)()>(::dlsym(handle_, "faultPluginControl"));
        ASSERT_NE(nullptr, fn);
        control = fn();
        // The module stays loaded between tests: each starts from fresh commands and counters.
        auto reset = reinterpret_cast<void (*)()>(::dlsym(handle_, "faultPluginResetControl"));
        ASSERT_NE(nullptr, reset);
        reset();
        // A process's host shuts down once, at the end of each test here: each test starts with one
        // that has not, as in a process of its own.
        vst3host::host().shuttingDown.store(false);
        engine::setProcessing(false);
    }

    void TearDown() override
    {
        setFaultPluginCrash(control, "");
        vst3host::shutdownAll(vst3host::host());
        engine::setProcessing(false);
    }

    void crash(const char* what) { setFaultPluginCrash(control, what); }

    int load() { return vst3host::loadInProcess(vst3host::host(), bundle().c_str(), -1, 48000.0, nullptr); }

    /** Starts the next block of frames at blockStart, as the audio callback does. */
    void beginBlock(std::uint32_t frames)
    {
        engine::BlockTransport t;
        t.blockStartFrame = nextBlockStart_;
        t.blockFrames = frames;
        t.songFrame = nextBlockStart_;
        t.sampleRate = 48000.0;
        t.tempo = 120.0;
        engine::setBlockTransport(t);
        nextBlockStart_ += frames;
    }

    /** One block through processInChain; counts the block. */
    bool chainBlock(int id, std::uint32_t frames, float inValue = 0.25f, bool notesOff = false)
    {
        beginBlock(frames);
        in_[0].assign(frames, inValue);
        in_[1].assign(frames, inValue);
        out[0].assign(frames, 0.0f);
        out[1].assign(frames, 0.0f);
        float* ins[2] = {in_[0].data(), in_[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        const bool ok = vst3host::processInChain(vst3host::host(), id, ins, outs, static_cast<std::int32_t>(frames),
                                                 notesOff, nullptr, nullptr);
        engine::countProcessedBlock();
        return ok;
    }

    /** Frame at which the next block starts. */
    std::uint64_t nextBlockStart() const { return nextBlockStart_; }

    vst3host::MidiRingEvent note(bool on, int key, std::uint64_t due, int velocity = 100, int channel = 0)
    {
        vst3host::MidiRingEvent e;
        e.noteOn = on ? 1 : 0;
        e.number = static_cast<std::uint8_t>(key);
        e.value = static_cast<std::uint8_t>(velocity);
        e.dueFrame = due;
        e.channel = static_cast<std::uint8_t>(channel);
        return e;
    }

    FaultPluginControl* control = nullptr;
    std::vector<float> out[2];

private:
    void* handle_ = nullptr;
    std::uint64_t nextBlockStart_ = 1000;
    std::vector<float> in_[2];
};
