#pragma once
// Shared by the stem separation tests: running the checkpoint generator and
// reading its files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace stemstest {

// One folder per process (cases run as separate processes, possibly at once),
// removed when the process ends.
inline std::filesystem::path processDir()
{
    static const std::filesystem::path dir = [] {
        const auto d = std::filesystem::path(STEMS_WORK_DIR) / std::to_string(getpid());
        std::filesystem::remove_all(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(STEMS_WORK_DIR) / std::to_string(getpid()), ec);
        });
        return d;
    }();
    return dir;
}

inline std::filesystem::path workDir(const std::string& sub)
{
    std::filesystem::path p = processDir() / sub;
    std::filesystem::create_directories(p);
    return p;
}

/** Runs a python3 command line; true when it exits 0. */
inline bool python(const std::string& args)
{
    const std::string cmd = std::string(STEMS_PYTHON) + " " + args;
    return std::system(cmd.c_str()) == 0;
}

inline bool generator(const std::string& args)
{
    return python(std::string("'") + STEMS_GENERATOR + "' " + args);
}

inline std::vector<unsigned char> readBytes(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& p, const std::vector<unsigned char>& b)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline std::vector<float> readFloats(const std::filesystem::path& p)
{
    std::vector<unsigned char> b = readBytes(p);
    std::vector<float> v(b.size() / 4);
    std::memcpy(v.data(), b.data(), v.size() * 4);
    return v;
}

inline void writeFloats(const std::filesystem::path& p, const std::vector<float>& v)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(v.data()), std::streamsize(v.size() * 4));
}

} // namespace stemstest
