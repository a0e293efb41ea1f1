#pragma once
/*
 * Shared events: the stand-in for the named auto-reset events that pace the block
 * exchange between the program and its plug-in host programs.
 *
 * An event is one 32-bit word in process-shared memory, 0 (not signalled), 1
 * (signalled) or 2 (not signalled, a waiter may sleep on it), used as a
 * process-shared futex semaphore that never counts above one: set() signals and
 * wakes the sleepers (one takes the signal), wait() takes the signal (back to 0) or
 * times out, reset() clears a signal. Setting an event that is already signalled
 * does nothing, as with a Windows auto-reset event. Only a set that finds a waiter's
 * mark makes a system call, so an audio thread that signals a host thread which is
 * still busy (or spinning) stays in user space.
 * A sem_t is not used because glibc lays it out differently in 32-bit and 64-bit
 * programs; the futex word is the same in both, so a 32-bit host program and the
 * 64-bit parent can share it.
 *
 * Ownership: create() makes a small shared-memory object of its own under the
 * given name (see SharedMemory.h; the creator removes the name); open() maps an
 * existing one. attach() uses a word inside memory someone else owns.
 *
 * Threads: set/reset/wait [[ any_thread ]] in any of the processes, the audio
 * thread included (no allocation, no lock; wait blocks in the kernel).
 */

#include "platform/SharedMemory.h"

#include <cstdint>
#include <string>

namespace platform {

class SharedEvent
{
public:
    enum class WaitResult { Signalled, TimedOut, Failed };

    SharedEvent() = default;
    SharedEvent(SharedEvent&& other) noexcept;
    SharedEvent& operator=(SharedEvent&& other) noexcept;

    /** Creates the event name, not signalled. Invalid on failure (reason in *error). */
    static SharedEvent create(const std::string& name, std::string* error = nullptr);
    /** Opens the event name made by create() in another process. */
    static SharedEvent open(const std::string& name, std::string* error = nullptr);
    /** An event on a 4-byte-aligned word in shared memory owned elsewhere; the word
        must outlive the event and start at 0 or 1. */
    static SharedEvent attach(std::uint32_t* word);

    bool isValid() const { return m_word != nullptr; }
    const std::string& name() const { return m_memory.name(); }

    /** Signals the event (SetEvent). */
    void set();
    /** True while the event is signalled; changes nothing. */
    bool isSet() const;
    /** Clears the signal (ResetEvent). */
    void reset();
    /** Waits up to timeoutMs (negative: no limit) for the signal and takes it
        (WaitForSingleObject). A signal delivered to this thread does not shorten
        the wait. */
    WaitResult wait(int timeoutMs);

    /** Most events one waitAny takes. */
    static constexpr int kMaxWaitAny = 128;
    /** Sleeps until one of count events (at most kMaxWaitAny) is set, for at most
        timeoutUs microseconds (negative: no limit). Takes no signal: a set event
        stays set. Each word is marked while the caller sleeps and unmarked before
        the return, so the caller must keep every event's memory mapped until
        then, and nobody else may sleep on these events meanwhile. True when an
        event is set, false on a time-out. */
    static bool waitAny(SharedEvent* const* events, int count, std::int64_t timeoutUs);

private:
    SharedMemory m_memory;
    std::uint32_t* m_word = nullptr;
};

} // namespace platform
