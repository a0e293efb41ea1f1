#include "CountingNew.h"

#include <cstdlib>
#include <new>

namespace testsupport {
std::atomic<bool> gCounting { false };
std::atomic<int> gAllocations { 0 };
} // namespace testsupport

void* operator new(std::size_t size)
{
    if (testsupport::gCounting.load(std::memory_order_relaxed))
        testsupport::gAllocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
