// Detached starts: the program runs on its own (not our child), in the folder
// asked for, with its arguments untouched; a refused start names the errno.
#include "platform/DetachedProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// mkdtemp writes the final name over the X's, so it needs a writable array. An empty result means
// failure.
std::string makeFolder()
{
    char name[] = "/tmp/detached-XXXXXX";
    return ::mkdtemp(name) ? name : "";
}

// A detached program cannot be waited for, so this polls for its file, up to 3000 times 10 ms or
// about 30 seconds. It reads as soon as the file opens, so the file must appear complete.
std::string readWhenThere(const std::string& path)
{
    for (int i = 0; i < 3000; ++i) {
        std::ifstream in(path);
        if (in) {
            std::stringstream s;
            s << in.rdbuf();
            return s.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<none>";
}

} // namespace

TEST(DetachedProcess, RunsOnItsOwnInTheFolderWithItsArguments)
{
    const std::string dir = makeFolder();
    ASSERT_FALSE(dir.empty());
    const std::string script = dir + "/record.sh";
    {
        std::ofstream out(script);
        // Writing to out.tmp and renaming it makes out.txt appear whole, as readWhenThere needs.
        // Both names are relative, so they land in dir only if the working folder was set.
        out << "#!/bin/sh\n{ pwd; echo \"$PPID\"; for a in \"$@\"; do echo \"$a\"; done; } > out.tmp\nmv out.tmp out.txt\n";
    }
    ::chmod(script.c_str(), 0700);
    ASSERT_EQ(platform::spawnDetached(script, {"/LOG=" + dir + "/a b.log", "two words", "$HOME;*"}, dir), 0);
    const std::string out = readWhenThere(dir + "/out.txt");
    std::istringstream lines(out);
    std::string folder, parent, a, b, c;
    std::getline(lines, folder);
    std::getline(lines, parent);
    std::getline(lines, a);
    std::getline(lines, b);
    std::getline(lines, c);
    EXPECT_EQ(folder, dir);
    EXPECT_NE(parent, std::to_string(::getpid())); // handed on, not our child
    EXPECT_EQ(a, "/LOG=" + dir + "/a b.log");
    EXPECT_EQ(b, "two words");
    EXPECT_EQ(c, "$HOME;*"); // no shell saw it
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(DetachedProcess, ARefusedStartGivesTheErrno)
{
    const std::string dir = makeFolder();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(platform::spawnDetached(dir + "/missing", {}, {}), ENOENT);
    const std::string plain = dir + "/plain";
    {
        std::ofstream out(plain);
        out << "data";
    }
    ::chmod(plain.c_str(), 0600);
    // Mode 0600 has no execute bit, so the start is refused before the content matters.
    EXPECT_EQ(platform::spawnDetached(plain, {}, {}), EACCES);
    ::chmod(plain.c_str(), 0700);
    // Now executable, but the text has neither a binary header nor a #! line. A fallback to the
    // shell, as execvp does, would have run it.
    EXPECT_EQ(platform::spawnDetached(plain, {}, {}), ENOEXEC);
    // The program itself exists here, so ENOENT can only come from the folder.
    EXPECT_EQ(platform::spawnDetached("/bin/true", {}, dir + "/no-such-folder"), ENOENT);
    EXPECT_EQ(platform::spawnDetached("", {}, {}), ENOENT);
    std::system(("rm -rf '" + dir + "'").c_str());
}
