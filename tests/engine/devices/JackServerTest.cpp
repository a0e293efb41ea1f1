// The test server itself: a server killed with its test process leaves JACK's
// entries behind, and the next start of the build tree waits for it to be gone
// and takes them back, more often than JACK has room for servers.
#include "JackServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using devtest::JackServer;

namespace {

/** Starts a server in a child process that then ends without stopping it; its server dies with it. */
pid_t killedServer()
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        JackServer server;
        std::string why;
        const pid_t pid = server.start(&why, 60) ? server.pid() : -1;
        (void)!write(pipeFds[1], &pid, sizeof pid);
        _exit(0);
    }
    close(pipeFds[1]);
    pid_t server = -1;
    if (child < 0 || read(pipeFds[0], &server, sizeof server) != sizeof server)
        server = -1;
    close(pipeFds[0]);
    if (child > 0)
        waitpid(child, nullptr, 0);
    return server; // possibly still on its way out when the next start comes

}

} // namespace

TEST(JackTestServer, ServersKilledWithTheirTestsDoNotStopTheNextStart)
{
    if (!JackServer::available())
        GTEST_SKIP() << "jackd is not installed";
    // JACK has eight places for servers; nine kills in a row need each start to take back the last one's.
    for (int i = 0; i < 9; ++i)
        ASSERT_GT(killedServer(), 0) << "start " << i;

    JackServer server;
    std::string why;
    ASSERT_TRUE(server.start(&why)) << why;
    const std::string name = server.name();
    EXPECT_EQ(name.rfind("morvellan-test-", 0), 0u);
    server.stop();
    // Stopped, the server has left nothing under its name.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
        EXPECT_EQ(entry.path().filename().string().find(name), std::string::npos) << entry.path();
}
