#include "platform/FaultGuard.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cxxabi.h>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

struct GuardFrame
{
    sigjmp_buf jump;
    GuardFrame* outer; // the guard this one is nested in, or null
    FaultInfo fault;   // written by the handler before jumping back
};

// Read from the signal handler, so initial-exec: no lazy allocation on first access.
struct ThreadGuardState
{
    GuardFrame* innermost;
    std::uintptr_t stackLow;     // lowest usable address of the thread's stack, 0 if unknown
    bool prepared;               // alternate stack and stack bounds set up
};
__attribute__((tls_model("initial-exec"))) thread_local ThreadGuardState tGuard = {nullptr, 0, false};

// Frees the thread's alternate stack when the thread ends.
struct AltStackOwner
{
    void* base = nullptr;
    std::size_t size = 0;
    ~AltStackOwner()
    {
        if (!base)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(base, size);
    }
};
thread_local AltStackOwner tAltStack;

struct sigaction gPrevious[sizeof(kFaultSignals) / sizeof(kFaultSignals[0])];
std::atomic<bool> gInstalled{false};
std::mutex gInstallMutex;

int slotOf(int sig)
{
    for (int i = 0; i < int(sizeof(kFaultSignals) / sizeof(kFaultSignals[0])); ++i)
        if (kFaultSignals[i] == sig)
            return i;
    return -1;
}

bool sentByProcess(const siginfo_t* info)
{
    return info && (info->si_code <= 0); // SI_USER, SI_TKILL, SI_QUEUE, ...
}

// Hands a fault nobody guards to whoever handled it before us.
void chainToPrevious(int sig, siginfo_t* info, void* ucontext)
{
    const int slot = slotOf(sig);
    const struct sigaction& prev = gPrevious[slot];
    if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
        prev.sa_sigaction(sig, info, ucontext);
        return;
    }
    if (prev.sa_handler == SIG_IGN && sentByProcess(info))
        return;
    if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(sig);
        return;
    }
    // Default action: reset and let the fault happen again (hardware faults re-execute
    // the instruction on return), or send it again when it came from kill/raise.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    if (sentByProcess(info))
        raise(sig);
}

void faultHandler(int sig, siginfo_t* info, void* ucontext)
{
    GuardFrame* frame = tGuard.innermost;
    if (!frame || sentByProcess(info)) {
        chainToPrevious(sig, info, ucontext);
        return;
    }
    std::uint32_t code = exceptionCodeForSignal(sig, info ? info->si_code : 0);
    if (sig == SIGSEGV && info && tGuard.stackLow) {
        const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
        const std::uintptr_t page = 4096;
        // The guard area sits below the lowest usable page; a fault there or in the
        // last page is a stack overflow.
        if (addr < tGuard.stackLow + page && addr + 64 * page >= tGuard.stackLow)
            code = EXCEPTION_STACK_OVERFLOW;
    }
    FaultInfo& fault = frame->fault;
    fault.code = code;
    fault.signal = sig;
    fault.accessedAddress = info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    if (ucontext) {
        const auto* uc = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
        fault.address = std::uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
        const auto error = std::uintptr_t(uc->uc_mcontext.gregs[REG_ERR]);
#elif defined(__i386__)
        fault.address = std::uintptr_t(uc->uc_mcontext.gregs[REG_EIP]);
        const auto error = std::uintptr_t(uc->uc_mcontext.gregs[REG_ERR]);
#else
        const std::uintptr_t error = 0;
#endif
        // Page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        if (sig == SIGSEGV)
            fault.accessKind = (error & 0x10) ? 8u : (error & 0x2) ? 1u : 0u;
    }
    tGuard.innermost = frame->outer;
    siglongjmp(frame->jump, 1);
}

void prepareThread()
{
    tGuard.prepared = true;

    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0)
            tGuard.stackLow = reinterpret_cast<std::uintptr_t>(addr);
        pthread_attr_destroy(&attr);
    }

    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE))
        return; // the thread already has one; keep it
    const long pageSize = sysconf(_SC_PAGESIZE);
    const std::size_t page = pageSize > 0 ? std::size_t(pageSize) : 4096;
    std::size_t size = 64 * 1024;
    const long minimum = sysconf(_SC_MINSIGSTKSZ);
    if (minimum > 0 && std::size_t(minimum) * 4 > size)
        size = std::size_t(minimum) * 4;
    size = (size + page - 1) / page * page;
    // One guard page below the stack so an overflow in the handler itself cannot
    // write into whatever lies below.
    void* base = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (base == MAP_FAILED)
        return;
    mprotect(base, page, PROT_NONE);
    stack_t alt{};
    alt.ss_sp = static_cast<char*>(base) + page;
    alt.ss_size = size;
    alt.ss_flags = 0;
    if (sigaltstack(&alt, nullptr) != 0) {
        munmap(base, size + page);
        return;
    }
    tAltStack.base = base;
    tAltStack.size = size + page;
}

void unblockFaultSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kFaultSignals)
        sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

} // namespace

std::uint32_t exceptionCodeForSignal(int signal, int signalCode)
{
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGILL:
        if (signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG)
            return EXCEPTION_PRIV_INSTRUCTION;
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (signalCode) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default: return EXCEPTION_FLT_INVALID_OPERATION;
        }
    default:
        return EXCEPTION_ACCESS_VIOLATION;
    }
}

void installFaultGuard()
{
    if (gInstalled.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(gInstallMutex);
    if (gInstalled.load(std::memory_order_relaxed))
        return;
    struct sigaction action{};
    action.sa_sigaction = faultHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int sig : kFaultSignals)
        sigaddset(&action.sa_mask, sig);
    // Keep the old actions before ours goes in, so a fault on another thread in
    // between never reads a half-written entry.
    for (int sig : kFaultSignals)
        sigaction(sig, nullptr, &gPrevious[slotOf(sig)]);
    for (int sig : kFaultSignals)
        sigaction(sig, &action, nullptr);
    gInstalled.store(true, std::memory_order_release);
}

bool isFaultGuardArmed()
{
    return tGuard.innermost != nullptr;
}

bool callGuarded(GuardedFunction fn, void* context, std::uint32_t* outCode)
{
    return callGuarded(fn, context, outCode, nullptr);
}

bool callGuarded(GuardedFunction fn, void* context, std::uint32_t* outCode, FaultInfo* outInfo)
{
    if (outCode)
        *outCode = 0;
    if (outInfo)
        *outInfo = FaultInfo{};
    if (!fn)
        return true;
    installFaultGuard();
    if (!tGuard.prepared)
        prepareThread();

    GuardFrame frame;
    frame.outer = tGuard.innermost;
    // Mask not saved: that would cost a system call per guarded call. The fault path
    // unblocks the fault signals the handler left blocked instead.
    if (sigsetjmp(frame.jump, 0) != 0) {
        // The handler already popped this frame.
        unblockFaultSignals();
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (outCode)
            *outCode = frame.fault.code;
        if (outInfo)
            *outInfo = frame.fault;
        return false;
    }
    tGuard.innermost = &frame;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    try {
        fn(context);
    } catch (abi::__forced_unwind&) {
        tGuard.innermost = frame.outer;
        throw;
    } catch (...) {
        tGuard.innermost = frame.outer;
        if (outCode)
            *outCode = EXCEPTION_CPP;
        if (outInfo)
            outInfo->code = EXCEPTION_CPP;
        return false;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tGuard.innermost = frame.outer;
    return true;
}

std::string describeCodeAddress(std::uintptr_t address)
{
    char text[64];
    Dl_info where{};
    if (address && ::dladdr(reinterpret_cast<void*>(address), &where) && where.dli_fname && where.dli_fbase) {
        std::string name = where.dli_fname;
        const auto slash = name.rfind('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        std::snprintf(text, sizeof text, "+0x%llx",
                      static_cast<unsigned long long>(address - reinterpret_cast<std::uintptr_t>(where.dli_fbase)));
        return name + text;
    }
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
    return text;
}

} // namespace platform
