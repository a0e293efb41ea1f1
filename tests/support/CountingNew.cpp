/*
 * Replaces the global operator new and delete so that allocations can be counted while a test
 * switches counting on. The plain forms go through counted and the aligned ones through
 * countedAligned; both call count first and then take memory from the C heap. That shared source
 * is what lets every delete form below be a bare std::free.
 */
#include "CountingNew.h"

#include <cstdlib>
#include <new>

namespace testsupport {
std::atomic<bool> gCounting { false };
std::atomic<int> gAllocations { 0 };
} // namespace testsupport

namespace {
void count()
{
    // The atomic add loses no allocation when several threads allocate at once; the relaxed read
    // of the flag orders no other memory.
    if (testsupport::gCounting.load(std::memory_order_relaxed))
        testsupport::gAllocations.fetch_add(1);
}

void* counted(std::size_t size)
{
    count();
    // malloc(0) may answer null, which would be thrown as bad_alloc, so an empty request asks for
    // one byte.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* countedAligned(std::size_t size, std::align_val_t alignment)
{
    count();
    const std::size_t a = static_cast<std::size_t>(alignment);
    // aligned_alloc takes a multiple of the alignment, so the size is rounded up: 100 bytes at
    // alignment 64 give 163 / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function ends the program, so failure becomes null here.
    try { return counted(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return counted(size); } catch (...) { return nullptr; }
}
void* operator new(std::size_t size, std::align_val_t a) { return countedAligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return countedAligned(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return countedAligned(size, a); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try { return countedAligned(size, a); } catch (...) { return nullptr; }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
