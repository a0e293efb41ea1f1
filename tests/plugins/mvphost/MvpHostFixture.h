#pragma once
// Shared pieces of the in-house host tests: a private plug-ins folder filled
// with the fake libraries, and a capture of the host's debugger-output lines.

#include "engine/core/DebugOut.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <vector>

struct FakeEvent {
    int kind;
    int a, b;
    float value;
    int offset;
};

struct FakeLog {
    FakeEvent events[1024];
    int eventCount;
    int processCalls;
    int processFrames;
    int largestBlock;
    double lastPrepareRate;
    int prepareCalls;
    int destroyed;
    morvellan::mvp::IMorvellanHost* lastHost;
};

class MvpHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::path(testsupport::sandboxDir()) / "Morvellan Plugins";
        std::filesystem::create_directories(folder);
        engine::setDebugSink(&MvpHostTest::capture, this);
    }

    void TearDown() override { engine::setDebugSink(nullptr, nullptr); }

    static void capture(const char* line, void* user) { static_cast<MvpHostTest*>(user)->lines.emplace_back(line); }

    /** Copies fake library `fake` (e.g. "fake_mvp_good") to `name` below the folder. */
    std::string install(const std::string& fake, const std::string& name)
    {
        const auto target = folder / name;
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::remove(target); // a fresh file, never one a loaded library maps
        std::filesystem::copy_file(std::filesystem::path(MVP_FAKES_DIR) / (fake + ".so"), target,
                                   std::filesystem::copy_options::overwrite_existing);
        return target.string();
    }

    bool logged(const std::string& line) const
    {
        for (const auto& l : lines)
            if (l == line)
                return true;
        return false;
    }

    /** The event log of a loaded fake library. */
    static FakeLog* fakeLog(const std::string& path)
    {
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            return nullptr;
        auto fn = reinterpret_cast<FakeLog* (*)()>(::dlsym(handle, "fakeProbeLog"));
        ::dlclose(handle);
        return fn ? fn() : nullptr;
    }

    std::filesystem::path folder;
    std::vector<std::string> lines;
};
