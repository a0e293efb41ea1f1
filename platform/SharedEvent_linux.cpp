#include "platform/SharedEvent.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::required_alignment == 4);

// Shared (not FUTEX_PRIVATE_FLAG) operations: the word lives in memory mapped by
// several processes.
long futexWaitUntil(std::uint32_t* word, std::uint32_t expected, const timespec* absoluteMonotonic)
{
#if defined(SYS_futex_time64) && !defined(__LP64__)
    // 32-bit programs built with a 64-bit time_t need the time64 call.
    if constexpr (sizeof(time_t) == 8)
        return ::syscall(SYS_futex_time64, word, FUTEX_WAIT_BITSET, expected, absoluteMonotonic, nullptr,
                         FUTEX_BITSET_MATCH_ANY);
#endif
    return ::syscall(SYS_futex, word, FUTEX_WAIT_BITSET, expected, absoluteMonotonic, nullptr,
                     FUTEX_BITSET_MATCH_ANY);
}

void futexWakeOne(std::uint32_t* word)
{
    ::syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

} // namespace

SharedEvent::SharedEvent(SharedEvent&& other) noexcept
    : m_memory(std::move(other.m_memory)), m_word(other.m_word)
{
    other.m_word = nullptr;
}

SharedEvent& SharedEvent::operator=(SharedEvent&& other) noexcept
{
    if (this != &other) {
        m_memory = std::move(other.m_memory);
        m_word = other.m_word;
        other.m_word = nullptr;
    }
    return *this;
}

SharedEvent SharedEvent::create(const std::string& name, std::string* error)
{
    SharedEvent event;
    event.m_memory = SharedMemory::create(name, sizeof(std::uint32_t), error);
    if (event.m_memory.isValid())
        event.m_word = static_cast<std::uint32_t*>(event.m_memory.data()); // zero-filled: not signalled
    return event;
}

SharedEvent SharedEvent::open(const std::string& name, std::string* error)
{
    SharedEvent event;
    event.m_memory = SharedMemory::open(name, sizeof(std::uint32_t), error);
    if (event.m_memory.isValid())
        event.m_word = static_cast<std::uint32_t*>(event.m_memory.data());
    return event;
}

SharedEvent SharedEvent::attach(std::uint32_t* word)
{
    SharedEvent event;
    if (word && (reinterpret_cast<std::uintptr_t>(word) % 4) == 0)
        event.m_word = word;
    return event;
}

void SharedEvent::set()
{
    if (!m_word)
        return;
    // Only the change 0 -> 1 can have a sleeper to wake: nobody sleeps on 1.
    if (std::atomic_ref<std::uint32_t>(*m_word).exchange(1, std::memory_order_acq_rel) == 0)
        futexWakeOne(m_word);
}

void SharedEvent::reset()
{
    if (m_word)
        std::atomic_ref<std::uint32_t>(*m_word).store(0, std::memory_order_release);
}

SharedEvent::WaitResult SharedEvent::wait(int timeoutMs)
{
    if (!m_word)
        return WaitResult::Failed;
    std::atomic_ref<std::uint32_t> word(*m_word);
    timespec deadline{};
    if (timeoutMs >= 0) {
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    for (;;) {
        if (word.exchange(0, std::memory_order_acq_rel) != 0)
            return WaitResult::Signalled;
        const long rc = futexWaitUntil(m_word, 0, timeoutMs >= 0 ? &deadline : nullptr);
        if (rc == 0 || errno == EAGAIN || errno == EINTR)
            continue;
        if (errno == ETIMEDOUT)
            return word.exchange(0, std::memory_order_acq_rel) != 0 ? WaitResult::Signalled : WaitResult::TimedOut;
        return WaitResult::Failed;
    }
}

} // namespace platform
