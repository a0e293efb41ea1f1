#include "platform/ChildProcess.h"
#include "platform/LocalSocket.h"
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "support/TestSandbox.h"

using namespace platform;

namespace {

std::string socketFolder()
{
    std::string error;
    const std::string folder = privateRuntimeFolder(&error);
    EXPECT_FALSE(folder.empty()) << error;
    return folder;
}

std::string receiveLine(LocalSocket& socket)
{
    std::string line;
    char c = 0;
    while (socket.receive(&c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

TEST(LocalSocket, PeerCheckAcceptsOnlyOurUidAndTheExpectedPid)
{
    const std::uint32_t me = std::uint32_t(::geteuid());
    const struct
    {
        PeerCredentials peer;
        std::int32_t expectedPid;
        bool allowed;
    } cases[] = {
        {{1234, me, 0}, 0, true},
        {{1234, me, 0}, 1234, true},
        {{1234, me + 1, 0}, 0, false},   // another user
        {{1234, me + 1, 0}, 1234, false},
        {{1234, 0xFFFFFFFFu, 0}, 0, false},
        {{999, me, 0}, 1234, false},     // our user, but not the process we started
    };
    for (const auto& c : cases) {
        const std::string problem = checkPeer(c.peer, me, c.expectedPid);
        EXPECT_EQ(problem.empty(), c.allowed) << "uid " << c.peer.uid << " pid " << c.peer.pid << ": " << problem;
    }
}

TEST(LocalSocket, BytesTravelBothWaysAndTheListenerSeesWhoConnected)
{
    const std::string path = socketFolder() + "/MorvellanVST3Pipe_1_1";
    std::string error;
    LocalServer server = LocalServer::listenAt(path, &error);
    ASSERT_TRUE(server.isListening()) << error;

    LocalSocket client = LocalSocket::connectTo(path, &error);
    ASSERT_TRUE(client.isOpen()) << error;
    LocalSocket accepted = server.accept(2000, ::getpid(), &error);
    ASSERT_TRUE(accepted.isOpen()) << error;
    EXPECT_EQ(accepted.peer().uid, std::uint32_t(::geteuid()));
    EXPECT_EQ(accepted.peer().pid, ::getpid());
    EXPECT_EQ(client.peer().uid, std::uint32_t(::geteuid()));

    EXPECT_EQ(accepted.waitReadable(0), LocalSocket::Wait::TimedOut);
    const std::string line = "LOAD 1 48000 512 /x.vst3\n";
    ASSERT_TRUE(client.sendAll(line.data(), line.size()));
    EXPECT_EQ(accepted.waitReadable(2000), LocalSocket::Wait::Readable);
    EXPECT_EQ(accepted.bytesAvailable(), long(line.size()));
    EXPECT_EQ(receiveLine(accepted), "LOAD 1 48000 512 /x.vst3");
    ASSERT_TRUE(accepted.sendAll("ok\n", 3));
    EXPECT_EQ(receiveLine(client), "ok");

    // The peer going away is a broken pipe on both kinds of look; writing to it
    // fails without SIGPIPE.
    client.close();
    EXPECT_NE(accepted.waitReadable(2000), LocalSocket::Wait::TimedOut);
    char c;
    EXPECT_EQ(accepted.receive(&c, 1), 0);
    EXPECT_EQ(accepted.waitReadable(0), LocalSocket::Wait::Broken);
    EXPECT_FALSE(accepted.sendAll("x", 1) && accepted.sendAll("x", 1));

    server.close();
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket file is removed";
}

TEST(LocalSocket, AcceptRejectsAPeerThatIsNotTheExpectedProcess)
{
    const std::string path = socketFolder() + "/pipe";
    std::string error;
    LocalServer server = LocalServer::listenAt(path, &error);
    ASSERT_TRUE(server.isListening()) << error;
    LocalSocket client = LocalSocket::connectTo(path, &error);
    ASSERT_TRUE(client.isOpen()) << error;
    LocalSocket accepted = server.accept(2000, ::getpid() + 1, &error);
    EXPECT_FALSE(accepted.isOpen());
    EXPECT_NE(error.find("peer pid"), std::string::npos) << error;
    char c;
    EXPECT_EQ(client.receive(&c, 1), 0) << "the rejected peer is disconnected";

    EXPECT_FALSE(server.accept(50, 0, &error).isOpen());
    EXPECT_EQ(error, "timed out");
}

TEST(LocalSocket, UnsafeOrUnusablePlacesAreRefused)
{
    const std::string base = testsupport::sandboxDir();
    const std::string open = base + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    const std::string folder = socketFolder();
    const std::string regularFile = folder + "/not-a-socket";
    { FILE* f = std::fopen(regularFile.c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }

    const struct
    {
        std::string path;
        const char* reasonPart;
    } cases[] = {
        {open + "/pipe", "socket folder refused"},
        {"/tmp/pipe-in-a-shared-folder", "socket folder refused"},
        {"relative/pipe", "not absolute"},
        {folder + "/" + std::string(120, 'x'), "too long"},
        {regularFile, "not a socket"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(LocalServer::listenAt(c.path, &error).isListening()) << c.path;
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << c.path << ": " << error;
    }
    std::string error;
    EXPECT_FALSE(LocalSocket::connectTo(open + "/pipe", &error).isOpen());
    EXPECT_NE(error.find("socket folder refused"), std::string::npos) << error;
    EXPECT_FALSE(LocalSocket::connectTo(folder + "/nobody-listens", &error).isOpen());
    EXPECT_EQ(::access(regularFile.c_str(), F_OK), 0) << "a file that is not ours to replace stays";
}

TEST(LocalSocket, AStaleSocketFileOfAnEarlierRunIsReplaced)
{
    const std::string path = socketFolder() + "/pipe";
    // A socket file nobody listens on any more, as a crashed program leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    ASSERT_EQ(::access(path.c_str(), F_OK), 0);

    std::string error;
    LocalServer server = LocalServer::listenAt(path, &error);
    ASSERT_TRUE(server.isListening()) << error;
    EXPECT_TRUE(LocalSocket::connectTo(path, &error).isOpen()) << error;
}

TEST(LocalSocket, ChildProgramsConnectAndTalk)
{
    std::vector<std::string> children = {PLATFORM_TEST_CHILD};
    if (!std::string(PLATFORM_TEST_CHILD32).empty())
        children.push_back(PLATFORM_TEST_CHILD32); // a 32-bit host program
    for (const std::string& program : children) {
        const std::string path = socketFolder() + "/MorvellanVST2Pipe_1_1";
        std::string error;
        LocalServer server = LocalServer::listenAt(path, &error);
        ASSERT_TRUE(server.isListening()) << error;
        ChildProcess child = ChildProcess::spawn(program, {"socket", path, "hello host"}, {}, &error);
        ASSERT_TRUE(child.isValid()) << error;
        LocalSocket accepted = server.accept(5000, child.pid(), &error);
        ASSERT_TRUE(accepted.isOpen()) << program << ": " << error;
        EXPECT_EQ(receiveLine(accepted), "hello host");
        ASSERT_TRUE(accepted.sendAll("ok\n", 3));
        ASSERT_TRUE(child.waitForExit(5000));
        EXPECT_EQ(child.exitCode(), 0u) << program;
    }
}
