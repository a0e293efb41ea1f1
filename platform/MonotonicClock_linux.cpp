/*
 * Takes all three readings from a single nanosecond clock read, dividing for milliseconds and
 * cutting to 32 bits.
 */
#include "platform/MonotonicClock.h"

#include <ctime>

namespace platform {

std::uint64_t monotonicNanoseconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

std::uint64_t getTickCount64()
{
    return monotonicNanoseconds() / 1000000ull;
}

// A count of 4294967296 ms gives 0, and 4294967301 gives 5.
std::uint32_t getTickCount()
{
    return static_cast<std::uint32_t>(getTickCount64());
}

} // namespace platform
