#include "platform/SharedEvent.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <linux/time_types.h>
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

#ifdef SYS_futex_waitv
constexpr long kFutexWaitv = SYS_futex_waitv;
#else
constexpr long kFutexWaitv = 449;
#endif

void futexWakeAll(std::uint32_t* word)
{
    ::syscall(SYS_futex, word, FUTEX_WAKE, 0x7FFFFFFF, nullptr, nullptr, 0);
}

// Word values: 0 not signalled, 1 signalled, 2 not signalled with a waiter that
// may sleep in the kernel. Only a set that finds 2 makes a system call.
constexpr std::uint32_t kClear = 0;
constexpr std::uint32_t kSignalled = 1;
constexpr std::uint32_t kSleeper = 2;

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
    // Nobody sleeps unless a waiter marked the word: no system call otherwise. All
    // sleepers wake; one takes the signal and the others sleep again.
    if (std::atomic_ref<std::uint32_t>(*m_word).exchange(kSignalled, std::memory_order_acq_rel) == kSleeper)
        futexWakeAll(m_word);
}

bool SharedEvent::isSet() const
{
    return m_word != nullptr && std::atomic_ref<std::uint32_t>(*m_word).load(std::memory_order_acquire) == kSignalled;
}

void SharedEvent::reset()
{
    if (!m_word)
        return;
    // Clears a signal; the mark of a sleeping waiter stays.
    std::uint32_t expected = kSignalled;
    std::atomic_ref<std::uint32_t>(*m_word).compare_exchange_strong(expected, kClear, std::memory_order_acq_rel);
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
    const auto take = [&word] {
        std::uint32_t expected = kSignalled;
        return word.compare_exchange_strong(expected, kClear, std::memory_order_acq_rel);
    };
    for (;;) {
        if (take())
            return WaitResult::Signalled;
        if (timeoutMs == 0)
            return WaitResult::TimedOut;
        // Mark the word before sleeping, so that a set wakes this thread.
        std::uint32_t expected = kClear;
        if (!word.compare_exchange_strong(expected, kSleeper, std::memory_order_acq_rel) && expected != kSleeper)
            continue; // signalled meanwhile
        const long rc = futexWaitUntil(m_word, kSleeper, timeoutMs >= 0 ? &deadline : nullptr);
        if (rc == 0 || errno == EAGAIN || errno == EINTR)
            continue;
        // On a time-out the mark stays (another waiter may sleep on it); at worst
        // the next set makes one system call with nobody to wake.
        if (errno == ETIMEDOUT)
            return take() ? WaitResult::Signalled : WaitResult::TimedOut;
        return WaitResult::Failed;
    }
}

bool SharedEvent::waitAny(SharedEvent* const* events, int count, std::int64_t timeoutUs)
{
    count = count < 0 ? 0 : (count > kMaxWaitAny ? kMaxWaitAny : count);
    futex_waitv waiters[kMaxWaitAny] = {};
    int marked = 0;
    bool signalled = false;
    for (int i = 0; i < count && !signalled; ++i) {
        if (events[i] == nullptr || events[i]->m_word == nullptr)
            continue;
        std::uint32_t expected = kClear;
        std::atomic_ref<std::uint32_t> word(*events[i]->m_word);
        if (!word.compare_exchange_strong(expected, kSleeper, std::memory_order_acq_rel) && expected == kSignalled) {
            signalled = true;
            break;
        }
        waiters[marked].val = kSleeper;
        waiters[marked].uaddr = reinterpret_cast<std::uintptr_t>(events[i]->m_word);
        waiters[marked].flags = FUTEX_32;
        ++marked;
    }
    if (!signalled && marked > 0) {
        __kernel_timespec deadline{};
        if (timeoutUs >= 0) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const std::int64_t ns = std::int64_t(now.tv_nsec) + timeoutUs % 1000000 * 1000;
            deadline.tv_sec = now.tv_sec + timeoutUs / 1000000 + ns / 1000000000;
            deadline.tv_nsec = ns % 1000000000;
        }
        const long rc = ::syscall(kFutexWaitv, waiters, marked, 0, timeoutUs >= 0 ? &deadline : nullptr,
                                  CLOCK_MONOTONIC);
        if (rc < 0 && errno == ENOSYS) {
            // Without the vector call: a short sleep on the first word only.
            const std::int64_t us = timeoutUs < 0 || timeoutUs > 1000 ? 1000 : timeoutUs;
            timespec until{};
            ::clock_gettime(CLOCK_MONOTONIC, &until);
            until.tv_nsec += long(us) * 1000L;
            if (until.tv_nsec >= 1000000000L) {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000L;
            }
            futexWaitUntil(reinterpret_cast<std::uint32_t*>(waiters[0].uaddr), kSleeper, &until);
        }
    }
    // Unmark; a word a set has reached meanwhile holds 1 and is left alone.
    for (int i = 0; i < marked; ++i) {
        std::uint32_t expected = kSleeper;
        std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(waiters[i].uaddr))
            .compare_exchange_strong(expected, kClear, std::memory_order_acq_rel);
        if (expected == kSignalled)
            signalled = true;
    }
    return signalled;
}

} // namespace platform
