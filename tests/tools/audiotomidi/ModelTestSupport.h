/*
 * Decides which tests can run on this machine and carries float buffers to and from helper scripts
 * as raw binary files. A test takes its paths from scratch, stores the input with writeFloats,
 * starts the script through run and loads the answer with readFloats. Removing the scratch
 * directory is left to the test.
 */
#pragma once
// Shared by the network tests: whether the embedded model and the fetched
// reference packages are there, and running a command.

#include "tools/audiotomidi/Graph.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace a2mtest {

inline const char* kFetchHint = "run `make setup` (scripts/fetch-basic-pitch.sh) and rebuild to embed the model";

inline bool haveModel() { return a2m::embeddedModel() != nullptr; }

inline bool haveTfjs()
{
    return std::filesystem::exists(std::string(A2M_BASIC_PITCH_DIR) + "/node_modules/@tensorflow/tfjs/package.json") &&
           std::system("node --version >/dev/null 2>&1") == 0;
}

inline std::filesystem::path scratch(const std::string& name)
{
    // The process id keeps test programs that run side by side apart, while files of one process
    // share a directory.
    const auto dir = std::filesystem::temp_directory_path() / ("a2m-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

inline void writeFloats(const std::filesystem::path& path, const std::vector<float>& v)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
}

inline std::vector<float> readFloats(const std::filesystem::path& path)
{
    // Opened at the end so that tellg gives the size in bytes.
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f)
        return {};
    const auto size = std::size_t(f.tellg());
    std::vector<float> v(size / sizeof(float));
    f.seekg(0);
    f.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
    return v;
}

inline int run(const std::string& command) { return std::system(command.c_str()); }

} // namespace a2mtest
