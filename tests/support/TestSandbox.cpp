/*
 * Creates a uniquely named temporary folder, points the environment variables for user folders at
 * subfolders of it, and removes the whole tree at exit. g_dir is the shared state: it is empty
 * until enterSandbox has made the folder, which makes a repeated call return at once.
 */
#include "TestSandbox.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {
namespace {

std::string g_dir;

void removeSandbox()
{
    if (g_dir.empty())
        return;
    // With an error code, remove_all reports a file system error without throwing; an exception
    // leaving an exit handler would end the program.
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

// The umask decides the mode of a created folder, so it is then set to owner only, as
// XDG_RUNTIME_DIR requires.
void makeFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), 0700);
}

} // namespace

void enterSandbox()
{
    if (!g_dir.empty())
        return;
    std::string base = std::filesystem::temp_directory_path().string() + "/morvellan-test-XXXXXX";
    // mkdtemp writes the final name over the X's in base, so g_dir is set only afterwards.
    if (::mkdtemp(base.data()) == nullptr)
        throw std::runtime_error("cannot create the test sandbox");
    g_dir = base;

    const std::pair<const char*, const char*> vars[] = {
        { "HOME", "/home" },
        { "XDG_CONFIG_HOME", "/config" },
        { "XDG_DATA_HOME", "/data" },
        { "XDG_CACHE_HOME", "/cache" },
        { "XDG_RUNTIME_DIR", "/runtime" },
        { "MORVELLAN_SETTINGS_DIR", "/settings" },
    };
    for (const auto& [name, sub] : vars) {
        const std::string path = g_dir + sub;
        makeFolder(path);
        ::setenv(name, path.c_str(), 1);
    }
    makeFolder(g_dir + "/tmp");
    std::atexit(removeSandbox);
}

const std::string& sandboxDir()
{
    return g_dir;
}

std::string dataDir()
{
    return MORVELLAN_TEST_DATA_DIR;
}

} // namespace testsupport
