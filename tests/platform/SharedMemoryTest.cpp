#include "platform/ChildProcess.h"
#include "platform/MonotonicClock.h"
#include "platform/SharedEvent.h"
#include "platform/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <set>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

std::string freshName(const char* prefix)
{
    return uniqueObjectName(std::string("/MorvellanTest") + prefix);
}

} // namespace

TEST(SharedMemory, NamesCannotBeGuessedAndTwoObjectsCannotShareOne)
{
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i)
        names.insert(uniqueObjectName("/MorvellanVST3Shm_1_1"));
    EXPECT_EQ(names.size(), 100u);
    const std::string name = *names.begin();
    EXPECT_EQ(name.size(), std::string("/MorvellanVST3Shm_1_1_").size() + 32);
    EXPECT_EQ(name.find('/', 1), std::string::npos);

    std::string error;
    SharedMemory first = SharedMemory::create(name, 4096, &error);
    ASSERT_TRUE(first.isValid()) << error;
    EXPECT_FALSE(SharedMemory::create(name, 4096, &error).isValid()) << "the name is taken";
    EXPECT_FALSE(error.empty());
}

TEST(SharedMemory, TheOpenerSeesTheCreatorsBytesAndTheCreatorRemovesTheName)
{
    const std::string name = freshName("Shm");
    std::string error;
    {
        SharedMemory created = SharedMemory::create(name, 295296, &error);
        ASSERT_TRUE(created.isValid()) << error;
        EXPECT_EQ(created.size(), 295296u);
        auto* bytes = static_cast<unsigned char*>(created.data());
        EXPECT_EQ(bytes[0], 0u);
        EXPECT_EQ(bytes[295295], 0u);

        struct stat st{};
        const int fd = shm_open(name.c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(fstat(fd, &st), 0);
        close(fd);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        SharedMemory opened = SharedMemory::open(name, 295296, &error);
        ASSERT_TRUE(opened.isValid()) << error;
        EXPECT_FALSE(opened.ownsName());
        bytes[100] = 0x5A;
        EXPECT_EQ(static_cast<unsigned char*>(opened.data())[100], 0x5A);

        // Asking for more than the object holds fails instead of mapping past its end.
        EXPECT_FALSE(SharedMemory::open(name, 4008768, &error).isValid());
        EXPECT_NE(error.find("below"), std::string::npos) << error;
        opened.close();
        EXPECT_TRUE(SharedMemory::open(name, 0, &error).isValid()) << "an opener never removes the name";
    }
    EXPECT_FALSE(SharedMemory::open(name, 0, &error).isValid()) << "the creator removed the name";
}

TEST(SharedMemory, AnObjectOpenToOtherUsersIsRefused)
{
    const std::string name = freshName("Open");
    const int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    close(fd);
    std::string error;
    EXPECT_FALSE(SharedMemory::open(name, 4096, &error).isValid());
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
    shm_unlink(name.c_str());

    EXPECT_FALSE(SharedMemory::create("/has/slash", 16, &error).isValid());
    EXPECT_FALSE(SharedMemory::create("noslash", 16, &error).isValid());
}

TEST(SharedEvent, AutoResetSemantics)
{
    std::string error;
    SharedEvent event = SharedEvent::create(freshName("Req"), &error);
    ASSERT_TRUE(event.isValid()) << error;
    SharedEvent other = SharedEvent::open(event.name(), &error);
    ASSERT_TRUE(other.isValid()) << error;

    EXPECT_EQ(other.wait(0), SharedEvent::WaitResult::TimedOut) << "created not signalled";
    event.set();
    event.set(); // an event already signalled stays signalled once
    EXPECT_EQ(other.wait(0), SharedEvent::WaitResult::Signalled);
    EXPECT_EQ(other.wait(0), SharedEvent::WaitResult::TimedOut) << "the wait took the signal";
    event.set();
    event.reset();
    EXPECT_EQ(other.wait(0), SharedEvent::WaitResult::TimedOut);

    EXPECT_EQ(SharedEvent().wait(0), SharedEvent::WaitResult::Failed);
    EXPECT_FALSE(SharedEvent::open(freshName("Missing"), &error).isValid());
}

TEST(SharedEvent, SleepingWaitersAreWokenAndAResetKeepsTheirMark)
{
    alignas(4) std::uint32_t word = 0;
    SharedEvent event = SharedEvent::attach(&word);
    event.set();
    EXPECT_EQ(word, 1u) << "a set with nobody waiting only marks the word";
    EXPECT_EQ(event.wait(0), SharedEvent::WaitResult::Signalled);

    // Two sleepers, two signals: each waiter takes one. A reset between them clears
    // no signal and must not hide the sleepers from the next set.
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            if (event.wait(20000) == SharedEvent::WaitResult::Signalled)
                woken.fetch_add(1);
        });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::atomic_ref<std::uint32_t>(word).load() != 2u && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(std::atomic_ref<std::uint32_t>(word).load(), 2u) << "a sleeping waiter marks the word";
    event.reset();
    for (int round = 0; round < 2; ++round) {
        event.set();
        while (woken.load() <= round && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 2);
}

TEST(SharedEvent, WaitTimesOutAfterItsTimeout)
{
    std::string error;
    SharedEvent event = SharedEvent::create(freshName("Resp"), &error);
    ASSERT_TRUE(event.isValid()) << error;
    const std::uint64_t start = monotonicNanoseconds();
    EXPECT_EQ(event.wait(60), SharedEvent::WaitResult::TimedOut);
    const std::uint64_t elapsedMs = (monotonicNanoseconds() - start) / 1000000u;
    EXPECT_GE(elapsedMs, 60u);
    EXPECT_LT(elapsedMs, 5000u);
}

TEST(SharedEvent, ASetFromAnotherProcessWakesTheWaiter)
{
    std::string error;
    SharedEvent request = SharedEvent::create(freshName("Req"), &error);
    SharedEvent response = SharedEvent::create(freshName("Resp"), &error);
    SharedMemory block = SharedMemory::create(freshName("Shm"), 8, &error);
    ASSERT_TRUE(request.isValid() && response.isValid() && block.isValid()) << error;
    auto* words = static_cast<volatile std::uint32_t*>(block.data());

    // The child opens everything by name, as a host program does.
    const std::string shmName = block.name(), reqName = request.name(), respName = response.name();
    const int rounds = 200;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        SharedMemory b = SharedMemory::open(shmName, 8, nullptr);
        SharedEvent req = SharedEvent::open(reqName, nullptr);
        SharedEvent resp = SharedEvent::open(respName, nullptr);
        if (!b.isValid() || !req.isValid() || !resp.isValid())
            _exit(10);
        auto* w = static_cast<volatile std::uint32_t*>(b.data());
        for (int i = 0; i < rounds; ++i) {
            if (req.wait(5000) != SharedEvent::WaitResult::Signalled)
                _exit(11);
            w[1] = w[0] * 2;
            resp.set();
        }
        _exit(0);
    }
    int answered = 0;
    for (int i = 1; i <= rounds; ++i) {
        words[0] = std::uint32_t(i);
        response.reset();
        request.set();
        if (response.wait(5000) != SharedEvent::WaitResult::Signalled)
            break;
        if (words[1] == std::uint32_t(i) * 2)
            ++answered;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(answered, rounds);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

namespace {

// Runs 50 blocks with the child program at childPath, as the block exchange does.
void runBlockExchangeWith(const std::string& childPath)
{
    std::string error;
    SharedEvent request = SharedEvent::create(freshName("Req"), &error);
    SharedEvent response = SharedEvent::create(freshName("Resp"), &error);
    SharedMemory block = SharedMemory::create(freshName("Shm"), 4096, &error);
    ASSERT_TRUE(request.isValid() && response.isValid() && block.isValid()) << error;
    auto* words = static_cast<volatile std::uint32_t*>(block.data());
    ChildProcess child =
        ChildProcess::spawn(childPath, {"shm", block.name(), request.name(), response.name(), "50"}, {}, &error);
    ASSERT_TRUE(child.isValid()) << error;
    int answered = 0;
    for (int i = 1; i <= 50; ++i) {
        words[0] = std::uint32_t(i);
        request.set();
        if (response.wait(5000) != SharedEvent::WaitResult::Signalled)
            break;
        if (words[1] == std::uint32_t(i) + 1000)
            ++answered;
    }
    EXPECT_EQ(answered, 50);
    ASSERT_TRUE(child.waitForExit(5000));
    EXPECT_EQ(child.exitCode(), 0u);
}

} // namespace

TEST(SharedEvent, AHostProgramRunsTheBlockExchange)
{
    runBlockExchangeWith(PLATFORM_TEST_CHILD);
}

TEST(SharedEvent, A32BitHostProgramRunsTheBlockExchange)
{
    if (std::string(PLATFORM_TEST_CHILD32).empty())
        GTEST_SKIP() << "no 32-bit compiler here";
    runBlockExchangeWith(PLATFORM_TEST_CHILD32);
}
