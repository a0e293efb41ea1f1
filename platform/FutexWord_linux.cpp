/*
 * Hands both operations to the kernel's process-private futex call, which compares the word and
 * queues the sleeper as one step, so a change made just before the sleep is not missed.
 */
#include "platform/FutexWord.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

// The casts below give the kernel the atomic's own four bytes, which needs an atomic without extra
// state or a hidden lock.
static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free);

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

int futexWake(std::atomic<std::uint32_t>& word, int count)
{
    if (count < 1)
        return 0;
    const long woken = ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count,
                                 nullptr, nullptr, 0);
    // A failed call returns -1, reported as nobody woken.
    return woken > 0 ? static_cast<int>(woken) : 0;
}

} // namespace platform
