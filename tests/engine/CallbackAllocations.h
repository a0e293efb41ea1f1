#pragma once
// Counts the allocations made inside the audio callback scope. A test program
// that compiles CallbackAllocations.cpp gets its replacement operator new.

#include <atomic>

namespace enginetest {

/** operator new calls made while engine::isInsideAudioCallback() was true. */
extern std::atomic<int> g_callbackAllocations;

} // namespace enginetest
