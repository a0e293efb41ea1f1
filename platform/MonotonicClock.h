#pragma once
/*
 * Monotonic clock: the stand-in for GetTickCount / GetTickCount64 and the
 * performance counter. All readings come from CLOCK_MONOTONIC, which never jumps
 * with the wall clock; its zero is some unspecified moment before the program
 * started (system start on Linux).
 *
 * Threads: [[ any_thread ]], the audio thread included (a vDSO call, no system
 * call, no lock).
 */

#include <cstdint>

namespace platform {

/** Nanoseconds on the monotonic clock. */
std::uint64_t monotonicNanoseconds();

/** Milliseconds on the monotonic clock (GetTickCount64). */
std::uint64_t getTickCount64();

/** The same, truncated to 32 bits: wraps after about 49.7 days (GetTickCount). */
std::uint32_t getTickCount();

} // namespace platform
