/*
 * Tracks per thread whether the audio callback is running, and sets the processor's denormal
 * handling where SSE exists; elsewhere setDenormalMode does nothing.
 */
#include "engine/core/RtThread.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace engine {
namespace {
thread_local bool t_insideCallback = false;
}

bool isInsideAudioCallback() { return t_insideCallback; }

AudioCallbackScope::AudioCallbackScope() : previous_(t_insideCallback) { t_insideCallback = true; }
// Restoring the earlier value keeps the flag true when a nested scope ends.
AudioCallbackScope::~AudioCallbackScope() { t_insideCallback = previous_; }

void setDenormalMode()
{
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
}

} // namespace engine
