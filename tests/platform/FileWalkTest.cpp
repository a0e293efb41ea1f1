#include "platform/FileWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/TestSandbox.h"

using namespace platform;

namespace {

void touch(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

std::vector<std::string> walked(const std::string& root)
{
    std::vector<std::string> out;
    EXPECT_TRUE(walkFiles(root, [&](std::string_view relative, std::size_t nameAt) {
        EXPECT_TRUE(nameAt == 0 || relative[nameAt - 1] == '/') << relative;
        EXPECT_EQ(relative.substr(nameAt).find('/'), std::string_view::npos) << relative;
        out.emplace_back(relative);
    }));
    return out;
}

} // namespace

TEST(FileWalk, ListsFilesAndLinksToThemButNoHiddenLinkedOrSpecialEntries)
{
    const std::string root = testsupport::sandboxDir() + "/walk";
    for (const char* dir : { "", "/Drums", "/Drums/Deep", "/.cache", "/Other" })
        ASSERT_EQ(::mkdir((root + dir).c_str(), 0700), 0) << dir;
    for (const char* file : { "/top.wav", "/.hidden.wav", "/Drums/kick.wav", "/Drums/Deep/snare.wav",
                              "/.cache/inside.wav", "/Other/far.wav" })
        touch(root + file);
    ASSERT_EQ(::symlink((root + "/top.wav").c_str(), (root + "/linked.wav").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/Other").c_str(), (root + "/OtherLink").c_str()), 0);
    ASSERT_EQ(::symlink((root + "/gone.wav").c_str(), (root + "/broken.wav").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "/pipe.wav").c_str(), 0600), 0);

    std::vector<std::string> got = walked(root);
    std::vector<std::string> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string> { "Drums/Deep/snare.wav", "Drums/kick.wav", "Other/far.wav",
                                                   "linked.wav", "top.wav" }));
    // A folder's files come together, its subfolders' right where the folder was met.
    auto inDrums = [](const std::string& p) { return p.rfind("Drums/", 0) == 0; };
    const auto first = std::find_if(got.begin(), got.end(), inDrums);
    ASSERT_NE(first, got.end());
    EXPECT_TRUE(std::all_of(first, first + 2, inDrums));
    EXPECT_EQ(walked(root + "/"), got) << "a trailing slash changes nothing";
}

TEST(FileWalk, AFolderThatCannotBeOpenedGivesNothing)
{
    const std::string base = testsupport::sandboxDir();
    touch(base + "/plain");
    int calls = 0;
    auto count = [&](std::string_view, std::size_t) { ++calls; };
    EXPECT_FALSE(walkFiles(base + "/missing", count));
    EXPECT_FALSE(walkFiles(base + "/plain", count));
    EXPECT_FALSE(walkFiles("", count));
    EXPECT_EQ(calls, 0);
}
