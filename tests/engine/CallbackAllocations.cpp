// Replacement operator new/delete (plain, array, aligned and nothrow) and wrapped
// malloc, calloc and realloc that count the allocations made on a real-time thread:
// inside the audio callback scope, which the device callback and the mix workers
// enter. The C calls are wrapped at link time (-Wl,--wrap, see CMakeLists.txt), so
// every call from the program's own code and static libraries is seen.
#include "CallbackAllocations.h"

#include "engine/Engine.h"

#include <cstdlib>
#include <new>

namespace enginetest {
std::atomic<int> g_callbackAllocations { 0 };
} // namespace enginetest

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* p, std::size_t size);
}

namespace {
void countIfRealtime()
{
    if (engine::isInsideAudioCallback())
        enginetest::g_callbackAllocations.fetch_add(1, std::memory_order_relaxed);
}

void* checkedAlloc(std::size_t size)
{
    countIfRealtime();
    if (void* p = __real_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* checkedAlignedAlloc(std::size_t size, std::align_val_t alignment)
{
    countIfRealtime();
    const std::size_t a = static_cast<std::size_t>(alignment);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C" {
void* __wrap_malloc(std::size_t size)
{
    countIfRealtime();
    return __real_malloc(size);
}
void* __wrap_calloc(std::size_t count, std::size_t size)
{
    countIfRealtime();
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* p, std::size_t size)
{
    countIfRealtime();
    return __real_realloc(p, size);
}
}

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
void* operator new(std::size_t size, std::align_val_t a) { return checkedAlignedAlloc(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return checkedAlignedAlloc(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return checkedAlignedAlloc(size, a); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return checkedAlignedAlloc(size, a); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
