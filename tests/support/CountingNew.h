#pragma once
// A replacement operator new that counts allocations while counting is on. A test
// program that compiles tests/support/CountingNew.cpp gets it for the whole program.

#include <atomic>

namespace testsupport {

/** While true, every operator new call (plain, array, aligned, nothrow) adds one to gAllocations. */
extern std::atomic<bool> gCounting;
extern std::atomic<int> gAllocations;

} // namespace testsupport
