#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TestSandbox.h"

using namespace platform;

namespace {

unsigned modeOf(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return unsigned(st.st_mode & 07777);
}

} // namespace

TEST(PrivateFolder, MissingFoldersAreCreatedPrivate)
{
    const std::string path = testsupport::sandboxDir() + "/a/b/c";
    std::string error;
    ASSERT_TRUE(ensurePrivateFolder(path + "/", &error)) << error;
    EXPECT_EQ(modeOf(path), 0700u);
    EXPECT_EQ(modeOf(testsupport::sandboxDir() + "/a"), 0700u);
    EXPECT_TRUE(ensurePrivateFolder(path, &error)) << error; // a second call finds it
}

TEST(PrivateFolder, FoldersOthersCouldUseAreRefusedAndLeftAsTheyAre)
{
    const std::string base = testsupport::sandboxDir();
    const std::string open = base + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    const std::string shared = base + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string link = base + "/link";
    ASSERT_EQ(::symlink((base + "/a-private-target").c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkdir((base + "/a-private-target").c_str(), 0700), 0);
    const std::string file = base + "/file";
    { FILE* f = std::fopen(file.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }

    for (const std::string& path : {open, shared, link, file}) {
        std::string error;
        EXPECT_FALSE(ensurePrivateFolder(path, &error)) << path;
        EXPECT_FALSE(error.empty()) << path;
        EXPECT_FALSE(checkPrivateFolder(path).empty()) << path;
    }
    EXPECT_EQ(modeOf(open), 0755u);
    EXPECT_FALSE(ensurePrivateFolder("relative/folder"));
}

TEST(PrivateFolder, RuntimeFolderPrefersThePrivateRuntimeDirectory)
{
    std::string error;
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(privateRuntimeFolder(&error), runtime + "/morvellan") << error;
    EXPECT_EQ(modeOf(runtime + "/morvellan"), 0700u);
}

TEST(PrivateFolder, RuntimeFolderFallsBackBelowTheCacheFolderNeverToTmp)
{
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string cache = std::getenv("XDG_CACHE_HOME");
    const std::string home = std::getenv("HOME");
    std::string error;

    // A runtime directory open to others is not used.
    ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
    EXPECT_EQ(privateRuntimeFolder(&error), cache + "/morvellan/run") << error;

    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(privateRuntimeFolder(&error), cache + "/morvellan/run") << error;

    ::unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(privateRuntimeFolder(&error), home + "/.cache/morvellan/run") << error;
    EXPECT_EQ(modeOf(home + "/.cache/morvellan/run"), 0700u);

    // A fallback folder that exists with the wrong mode is refused, not repaired.
    ASSERT_EQ(::chmod((home + "/.cache/morvellan/run").c_str(), 0777), 0);
    EXPECT_EQ(privateRuntimeFolder(&error), "");
    EXPECT_NE(error.find("0777"), std::string::npos) << error;
}
