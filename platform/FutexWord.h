#pragma once
// A futex word inside one process: threads sleep while the word holds a value and
// are woken, as many as asked, by whoever changed it. No allocation, no lock.
// [[ any_thread ]], the audio thread and mix workers included.

#include <atomic>
#include <cstdint>

namespace platform {

/** Sleeps while word holds expected; may return early (a wake, a signal, a change). */
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected);
/** Wakes up to count threads sleeping on word; returns how many were woken. */
int futexWake(std::atomic<std::uint32_t>& word, int count);

} // namespace platform
