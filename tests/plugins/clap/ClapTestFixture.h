#pragma once
// Shared set-up of the CLAP host tests: captured log lines, the test modules and
// their probes, and a small block renderer.

#include "TestClapProbe.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/core/DebugOut.h"
#include "plugins/clap/ClapHost.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using morvellan::plugins::ClapHost;
using testsupport::ScopedEnv;

class ClapTest : public ::testing::Test
{
protected:
    static std::string modulePath(const char* name) { return std::string(CLAP_TEST_MODULES) + "/" + name; }
    static std::string synthPath() { return modulePath("TestClapSynth.clap"); }
    static std::string faultPath() { return modulePath("TestClapFault.clap"); }

    static constexpr const char* kSynth = "org.morvellan.test.synth";
    static constexpr const char* kMidiSynth = "org.morvellan.test.midisynth";
    static constexpr const char* kEffect = "org.morvellan.test.fx";
    static constexpr const char* kNoteEffect = "org.morvellan.test.noteeffect";

    void SetUp() override
    {
        // The modules stay loaded between tests: each test starts from fresh counters and switches.
        probe(synthPath()) = TestClapProbe{};
        probe(faultPath()) = TestClapProbe{};
        engine::setDebugSink(&ClapTest::capture, this);
        engine::setProcessing(false);
    }
    void TearDown() override
    {
        ClapHost::shutdown();
        engine::setDebugSink(nullptr, nullptr);
    }

    /** Runs body, then shuts the host down, in a fresh run of this test program. */
    static void inFreshProcess(const std::function<void()>& body)
    {
        testsupport::inFreshProcess([&] {
            body();
            ClapHost::shutdown();
        });
    }

    static void capture(const char* line, void* user)
    {
        auto* self = static_cast<ClapTest*>(user);
        std::lock_guard<std::mutex> lock(self->linesMutex_);
        std::string s(line);
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        self->lines_.push_back(s);
    }

    /** Number of captured lines that contain text. */
    int linesWith(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    bool hasLine(const std::string& exact)
    {
        std::lock_guard<std::mutex> lock(linesMutex_);
        return std::find(lines_.begin(), lines_.end(), exact) != lines_.end();
    }

    /** The probe of a test module (loading it when needed; the host gets the same library). */
    static TestClapProbe& probe(const std::string& path)
    {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(h, nullptr) << dlerror();
        auto fn = reinterpret_cast<TestClapProbe* (*)()>(dlsym(h, "testclap_probe"));
        return *fn();
    }

    /** One block through processInChain with the block clock advanced. */
    bool block(PluginId id, int frames = 256, bool allNotesOff = false)
    {
        inL_.assign(static_cast<std::size_t>(frames), 0.25f);
        inR_.assign(static_cast<std::size_t>(frames), 0.25f);
        outL_.assign(static_cast<std::size_t>(frames), 0.0f);
        outR_.assign(static_cast<std::size_t>(frames), 0.0f);
        float* in[2] = {inL_.data(), inR_.data()};
        float* out[2] = {outL_.data(), outR_.data()};
        ClapHost::setBlockPosition(frame_, frames);
        const bool ok = ClapHost::processInChain(id, in, out, frames, allNotesOff, nullptr, nullptr);
        frame_ += frames;
        engine::countProcessedBlock();
        return ok;
    }
    float outPeak() const
    {
        float p = 0.0f;
        for (float v : outL_)
            p = std::max(p, std::abs(v));
        return p;
    }

    std::int64_t frame_ = 1000;
    std::vector<float> inL_, inR_, outL_, outR_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
};
