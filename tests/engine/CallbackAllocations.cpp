// Replacement operator new/delete that count allocations inside the audio callback.
#include "CallbackAllocations.h"

#include "engine/Engine.h"

#include <cstdlib>
#include <new>

namespace enginetest {
std::atomic<int> g_callbackAllocations { 0 };
} // namespace enginetest

namespace {
void* checkedAlloc(std::size_t size)
{
    if (engine::isInsideAudioCallback())
        enginetest::g_callbackAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return checkedAlloc(size); }
void* operator new[](std::size_t size) { return checkedAlloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try { return checkedAlloc(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return checkedAlloc(size); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
