#pragma once
/*
 * Fault guard: the stand-in for a structured-exception guard.
 *
 * callGuarded (fn, context, outCode) runs fn (context) and turns a hardware fault
 * inside it (SIGSEGV, SIGBUS, SIGFPE, SIGILL) or a C++ exception leaving it into a
 * false result plus the exception code Windows would have reported, so that the
 * codes written in logs and crash notices keep their meaning.
 *
 * Design
 * - One process-wide signal handler for the four fault signals (SA_SIGINFO |
 *   SA_ONSTACK), installed once, lazily by the first guarded call or early by
 *   installFaultGuard(). Install it after any crash handler: the guard keeps the
 *   handler it replaced and hands every fault it does not own to it.
 * - Each thread owns a chain of guard frames on its own stack (thread-local, no
 *   lock). The handler only looks at the faulting thread's innermost frame: when
 *   one is armed it pops it and siglongjmps back into callGuarded; when none is
 *   armed it chains to the previous handler (or the default action, which ends
 *   the process), so a crash on an unguarded thread is never swallowed.
 * - Guards nest: a guarded call made from inside another catches its own faults;
 *   the outer guard sees only what escapes the inner one (nothing).
 * - A thread gets its own alternate signal stack on its first guarded call (one
 *   allocation per thread, freed when the thread ends; an existing alternate
 *   stack is kept), so a stack overflow inside the guard is caught too.
 * - The handler is async-signal-safe: it reads thread-local data, calls sigaction
 *   and raise, and siglongjmps. The armed path makes no system call.
 * - Like structured exception handling, a fault may leave locks held or memory
 *   half-written inside the faulting code; callers must never call it again.
 *   Destructors of frames between the fault and the guard do not run.
 *
 * Threads: [[ any_thread ]] for every function here, the audio thread included
 * (after its first guarded call, which allocates the alternate stack).
 */

#include <cstdint>
#include <string>

namespace platform {

/** Exception codes, with the names Windows gives them. */
enum : std::uint32_t
{
    EXCEPTION_ACCESS_VIOLATION = 0xC0000005u,      ///< SIGSEGV, SIGBUS
    EXCEPTION_IN_PAGE_ERROR = 0xC0000006u,         ///< not produced (SIGBUS maps to access violation)
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du,   ///< SIGILL
    EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008Cu, ///< SIGFPE FPE_FLTSUB
    EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008Du,  ///< not produced
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu,    ///< SIGFPE FPE_FLTDIV
    EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu,    ///< SIGFPE FPE_FLTRES
    EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u, ///< SIGFPE FPE_FLTINV and unknown SIGFPE codes
    EXCEPTION_FLT_OVERFLOW = 0xC0000091u,          ///< SIGFPE FPE_FLTOVF
    EXCEPTION_FLT_UNDERFLOW = 0xC0000093u,         ///< SIGFPE FPE_FLTUND
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u,    ///< SIGFPE FPE_INTDIV
    EXCEPTION_INT_OVERFLOW = 0xC0000095u,          ///< SIGFPE FPE_INTOVF
    EXCEPTION_PRIV_INSTRUCTION = 0xC0000096u,      ///< SIGILL ILL_PRVOPC, ILL_PRVREG
    EXCEPTION_STACK_OVERFLOW = 0xC00000FDu,        ///< SIGSEGV just below the thread's stack
    EXCEPTION_CPP = 0xE06D7363u,                   ///< a C++ exception left the guarded function
};

/** The function a guarded call runs; context is passed unchanged. */
using GuardedFunction = void (*)(void* context);

/** Runs fn (context) under the fault guard. Sets *outCode to 0 first (when outCode is
    given). Returns true when fn returned; false when a fault or a C++ exception left
    it, with the exception code in *outCode. Only the call of fn is covered; nothing
    is logged or recorded here. A null fn returns true. Thread cancellation unwinding
    passes through. [[ any_thread ]] */
bool callGuarded(GuardedFunction fn, void* context, std::uint32_t* outCode);

/** What the guard saw of a fault, for the host programs' fault descriptions. */
struct FaultInfo
{
    std::uint32_t code = 0;             ///< the exception code, as callGuarded reports it
    std::int32_t signal = 0;            ///< the signal; 0 for a C++ exception
    std::uintptr_t address = 0;         ///< instruction address of the fault; 0 for a C++ exception
    std::uint32_t accessKind = 0;       ///< access violations: 0 read, 1 write, 8 execute (as Windows reports)
    std::uintptr_t accessedAddress = 0; ///< the address touched (SIGSEGV, SIGBUS) or of the instruction (others)
};

/** callGuarded, also filling *outInfo (when given; cleared first) on a fault.
    [[ any_thread ]] */
bool callGuarded(GuardedFunction fn, void* context, std::uint32_t* outCode, FaultInfo* outInfo);

/** The loaded file that holds address and the offset into it, as "name+0x1a2b"
    (file name without folder), or "0x..." when no loaded file holds it. Not for
    the signal handler. [[ any_thread ]] */
std::string describeCodeAddress(std::uintptr_t address);

/** Installs the process-wide fault handler if not yet installed. Idempotent and
    thread-safe; callGuarded calls it itself. [[ any_thread ]] */
void installFaultGuard();

/** True while the calling thread is inside a guarded call. [[ any_thread ]] */
bool isFaultGuardArmed();

/** The exception code reported for a fault signal and its si_code (from siginfo_t).
    Stack overflow is recognised by the handler from the fault address, not here.
    [[ any_thread ]], async-signal-safe. */
std::uint32_t exceptionCodeForSignal(int signal, int signalCode);

} // namespace platform
