/*
 * Passes faulting functions to callGuarded and checks that it returns false with a Windows
 * exception code while the thread carries on. The helpers take a void pointer because that is the
 * signature the guard calls. Where a fault should end the process, the test forks, lets the child
 * die and reads its wait status in the parent. Such a child calls childExit on the paths it should
 * not reach, so a swallowed fault shows up as an ordinary exit.
 */
#include "platform/FaultGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Leaves 7 behind so that a caller can tell the function really ran.
void returnsNormally(void* context)
{
    *static_cast<int*>(context) = 7;
}

void dereferencesNull(void*)
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void dividesByZero(void* context)
{
    // Reading the zero through the context and a volatile keeps the compiler from working out the
    // division in advance; the volatile result keeps it from being dropped.
    volatile int zero = *static_cast<int*>(context);
    volatile int result = 10 / zero;
    (void)result;
}

void executesIllegalInstruction(void*)
{
    __builtin_trap(); // ud2 on x86
}

void throwsException(void*)
{
    throw std::runtime_error("plug-in error");
}

void writesReadOnlyPage(void* context)
{
    *static_cast<volatile char*>(context) = 1;
}

void readsPastEndOfMappedFile(void* context)
{
    volatile char value = *static_cast<volatile char*>(context);
    (void)value;
}

// Exits the child process of a fork test without running the parent's exit handlers.
[[noreturn]] void childExit(int code)
{
    // _exit does not flush stdio, so pending output is written first.
    std::fflush(nullptr);
    _exit(code);
}

// Meant for a forked child about to crash. It lowers the hard limit too, which an ordinary process
// cannot raise again, so the parent must not call it.
void disableCoreDumps()
{
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

int waitForChild(pid_t pid)
{
    int status = 0;
    // A signal can interrupt the wait before the child has ended; only that error is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

TEST(FaultGuard, GuardedNullDereferenceReportsAccessViolationAndTheThreadGoesOn)
{
    // Repeated because one recovery is not enough: if the signal stayed blocked after the first
    // fault, the second would kill the process.
    for (int round = 0; round < 3; ++round) {
        std::uint32_t code = 1;
        EXPECT_FALSE(callGuarded(dereferencesNull, nullptr, &code));
        EXPECT_EQ(code, EXCEPTION_ACCESS_VIOLATION);
        EXPECT_FALSE(isFaultGuardArmed());
    }
    int value = 0;
    // Starts at 1 so that the 0 expected below proves the code is written on success too.
    std::uint32_t code = 1;
    EXPECT_TRUE(callGuarded(returnsNormally, &value, &code));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(callGuarded(dereferencesNull, nullptr, nullptr)); // no code wanted
}

TEST(FaultGuard, EachKindOfFaultReportsItsWindowsExceptionCode)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    void* readOnly = mmap(nullptr, std::size_t(pageSize), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(readOnly, MAP_FAILED);
    // A mapping of an empty file: touching it raises SIGBUS.
    char path[] = "/tmp/morvellan-faultguard-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The name is removed at once, so no file is left behind if the test stops early; the
    // descriptor keeps the file alive.
    unlink(path);
    void* pastEnd = mmap(nullptr, std::size_t(pageSize), PROT_READ, MAP_SHARED, fd, 0);
    ASSERT_NE(pastEnd, MAP_FAILED);
    int zero = 0;

    const struct
    {
        const char* what;
        GuardedFunction fn;
        void* context;
        std::uint32_t code;
    } cases[] = {
        {"null dereference", dereferencesNull, nullptr, EXCEPTION_ACCESS_VIOLATION},
        {"write to a read-only page", writesReadOnlyPage, readOnly, EXCEPTION_ACCESS_VIOLATION},
        {"read past the end of a mapped file (SIGBUS)", readsPastEndOfMappedFile, pastEnd, EXCEPTION_ACCESS_VIOLATION},
        {"integer division by zero", dividesByZero, &zero, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {"illegal instruction", executesIllegalInstruction, nullptr, EXCEPTION_ILLEGAL_INSTRUCTION},
        {"C++ exception", throwsException, nullptr, EXCEPTION_CPP},
    };
    // The cases run in turn on one thread, so each recovery must leave the guard ready for a
    // different kind of fault.
    for (const auto& c : cases) {
        std::uint32_t code = 0;
        EXPECT_FALSE(callGuarded(c.fn, c.context, &code)) << c.what;
        EXPECT_EQ(code, c.code) << c.what;
    }
    munmap(pastEnd, std::size_t(pageSize));
    close(fd);
    munmap(readOnly, std::size_t(pageSize));
}

namespace {

void readsAddress16(void*)
{
    // An address other than 0 shows that the reported one is taken from the fault; volatile hides
    // the constant from the compiler.
    volatile std::uintptr_t where = 16;
    volatile int* low = reinterpret_cast<volatile int*>(std::uintptr_t(where));
    volatile int value = *low;
    (void)value;
}

void jumpsIntoData(void* context)
{
    reinterpret_cast<void (*)()>(context)();
}

} // namespace

TEST(FaultGuard, FaultInfoNamesTheAccessAndWhereItHappened)
{
    FaultInfo info;
    std::uint32_t code = 0;
    EXPECT_FALSE(callGuarded(dereferencesNull, nullptr, &code, &info));
    EXPECT_EQ(info.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(info.signal, SIGSEGV);
    // The kinds are numbered as in a Windows access violation record: 0 for a read, 1 for a write
    // and 8 for an instruction fetch.
    EXPECT_EQ(info.accessKind, 1u) << "a write";
    EXPECT_EQ(info.accessedAddress, 0u);
    // The faulting function is part of the test program, so its address is described as that
    // module's name plus an offset.
    EXPECT_NE(describeCodeAddress(info.address).find("platform_tests+0x"), std::string::npos)
        << describeCodeAddress(info.address);

    EXPECT_FALSE(callGuarded(readsAddress16, nullptr, &code, &info));
    EXPECT_EQ(info.accessKind, 0u) << "a read";
    EXPECT_EQ(info.accessedAddress, 16u);

    static const unsigned char data[16] = {0xC3}; // "ret", in a page that cannot run
    EXPECT_FALSE(callGuarded(jumpsIntoData, const_cast<unsigned char*>(data), &code, &info));
    EXPECT_EQ(info.accessKind, 8u) << "an instruction fetch";
    // The jump itself succeeded and the fetch failed, so the code address is the target, not the
    // caller.
    EXPECT_EQ(info.address, reinterpret_cast<std::uintptr_t>(data));

    EXPECT_FALSE(callGuarded(throwsException, nullptr, &code, &info));
    EXPECT_EQ(info.code, EXCEPTION_CPP);
    // A C++ exception has no faulting instruction. info still held the address of the previous
    // fault, so 0 shows it was overwritten.
    EXPECT_EQ(info.address, 0u);

    int value = 0;
    EXPECT_TRUE(callGuarded(returnsNormally, &value, &code, &info));
    // Success must clear the code left by the exception above.
    EXPECT_EQ(info.code, 0u);
    EXPECT_EQ(describeCodeAddress(0), "0x0");
}

namespace {

// What outerCall saw. The defaults are the opposite of what the test expects, so a step that did
// not run fails its check.
struct NestedRun
{
    std::uint32_t innerCode = 0;
    bool innerResult = true;
    bool armedInside = false;
    bool armedAfterInner = false;
};

void outerCall(void* context)
{
    auto* run = static_cast<NestedRun*>(context);
    run->armedInside = isFaultGuardArmed();
    run->innerResult = callGuarded(dereferencesNull, nullptr, &run->innerCode);
    // The inner guard must hand back to the outer one when it ends, even after a fault, instead of
    // leaving the thread unguarded.
    run->armedAfterInner = isFaultGuardArmed();
}

} // namespace

TEST(FaultGuard, NestedGuardsEachCatchTheirOwnFaults)
{
    // The inner guard catches the inner fault; the outer call then finishes normally.
    NestedRun run;
    std::uint32_t outerCode = 1;
    EXPECT_TRUE(callGuarded(outerCall, &run, &outerCode));
    EXPECT_EQ(outerCode, 0u);
    EXPECT_TRUE(run.armedInside);
    EXPECT_FALSE(run.innerResult);
    EXPECT_EQ(run.innerCode, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_TRUE(run.armedAfterInner);
    EXPECT_FALSE(isFaultGuardArmed());

    // A fault in the outer call after the inner guard has ended goes to the outer guard.
    NestedRun faulting;
    struct Divide
    {
        static void run(void* context)
        {
            auto* r = static_cast<NestedRun*>(context);
            int value = 0;
            // This inner guard ends without a fault. If ending it had disarmed the outer guard
            // too, the division below would kill the process.
            r->innerResult = callGuarded(returnsNormally, &value, nullptr) && value == 7;
            int zero = 0;
            dividesByZero(&zero);
        }
    };
    EXPECT_FALSE(callGuarded(Divide::run, &faulting, &outerCode));
    EXPECT_EQ(outerCode, EXCEPTION_INT_DIVIDE_BY_ZERO);
    EXPECT_TRUE(faulting.innerResult);
    EXPECT_FALSE(isFaultGuardArmed());
}

TEST(FaultGuard, ManyThreadsFaultingAtOnceEachGetTheirOwnCode)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 500;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while threads run. wrong can be shared by
        // reference, as the threads are joined before it goes away.
        threads.emplace_back([t, &wrong] {
            int zero = 0;
            for (int i = 0; i < kRounds; ++i) {
                std::uint32_t code = 0;
                // Neighbouring threads use different faults in the same round: in round 0, thread
                // 0 divides and thread 1 dereferences null. A code that leaked between threads
                // would therefore usually be the wrong one.
                const bool divide = (i + t) % 2 == 0;
                const bool ok = divide ? callGuarded(dividesByZero, &zero, &code)
                                       : callGuarded(dereferencesNull, nullptr, &code);
                const std::uint32_t expected = divide ? EXCEPTION_INT_DIVIDE_BY_ZERO : EXCEPTION_ACCESS_VIOLATION;
                if (ok || code != expected)
                    wrong.fetch_add(1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace {

// Deep enough to overflow any stack the test gives it.
__attribute__((noinline)) int recurseDeeply(int depth)
{
    // Each call takes at least 512 bytes, so 256 KiB is used up within 512 calls. The depth limit
    // is far out of reach and only gives the recursion an end.
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth > 100000000)
        return frame[0];
    // The addition after the call keeps it from being a tail call, which could become a loop that
    // uses no stack.
    return recurseDeeply(depth + 1) + frame[0];
}

void overflowsTheStack(void*)
{
    recurseDeeply(0);
}

} // namespace

TEST(FaultGuard, StackOverflowInsideTheGuardIsCaught)
{
    // A small stack keeps the run short.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    struct Result
    {
        bool ok = true;
        std::uint32_t code = 0;
        bool afterwards = false;
    } result;
    pthread_t thread;
    // Without captures the lambda converts to the plain function pointer pthread_create takes, so
    // the result travels through arg.
    auto body = [](void* arg) -> void* {
        auto* r = static_cast<Result*>(arg);
        r->ok = callGuarded(overflowsTheStack, nullptr, &r->code);
        int value = 0;
        // Runs on the same thread, to show that its stack and guard are usable after the overflow.
        r->afterwards = callGuarded(returnsNormally, &value, nullptr) && value == 7;
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &result), 0);
    // result lives on this stack and is written by the thread, so it may be read only after the
    // join.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, EXCEPTION_STACK_OVERFLOW);
    EXPECT_TRUE(result.afterwards);
}

TEST(FaultGuard, FaultOnAnUnguardedThreadIsNotSwallowed)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        disableCoreDumps();
        // The main thread sits inside a guard while another thread faults outside one.
        struct Waiter
        {
            static void run(void*)
            {
                // Guards belong to the thread that entered them. The new thread has none, so its
                // fault must end the process even though the main thread is waiting inside one.
                std::thread faulting([] { dereferencesNull(nullptr); });
                faulting.join();
            }
        };
        callGuarded(Waiter::run, nullptr, nullptr);
        childExit(0); // reached only if the fault was swallowed
    }
    const int status = waitForChild(pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

namespace {

void previousHandler(int, siginfo_t*, void*)
{
    // _exit may be called from a signal handler, and 42 tells the parent that this handler ran.
    _exit(42);
}

} // namespace

TEST(FaultGuard, UnguardedFaultGoesToTheHandlerInstalledBefore)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        disableCoreDumps();
        struct sigaction action{};
        action.sa_sigaction = previousHandler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, nullptr);
        // Must follow the sigaction call: the guard can pass faults on only to a handler that was
        // there before it.
        installFaultGuard();
        std::uint32_t code = 0;
        if (callGuarded(dereferencesNull, nullptr, &code) || code != EXCEPTION_ACCESS_VIOLATION)
            childExit(1); // the guard must still win inside a guarded call
        // The same fault outside the guard should now end in previousHandler with 42; the 2 below
        // would mean that execution went on.
        dereferencesNull(nullptr);
        childExit(2);
    }
    const int status = waitForChild(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST(FaultGuard, SignalSentWithKillIsNotTakenForAFault)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        disableCoreDumps();
        struct Raiser
        {
            // raise delivers SIGSEGV without a faulting instruction. Though the guard is armed,
            // the signal must still end the process; exit code 0 would mean it was taken for a
            // fault.
            static void run(void*) { raise(SIGSEGV); }
        };
        callGuarded(Raiser::run, nullptr, nullptr);
        childExit(0);
    }
    const int status = waitForChild(pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}
