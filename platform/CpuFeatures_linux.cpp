/*
 * Probes the processor on first use and keeps the answer in a function-local static, whose
 * initialisation is thread-safe. On other architectures both answers are false.
 */
#include "platform/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {
namespace {

#if defined(__x86_64__) || defined(__i386__)
struct Features
{
    bool avx = false;
    bool avx2Fma = false;
};

Features probe()
{
    Features f;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return f;
    const unsigned highest = a;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return f;
    const bool fma = (c & (1u << 12)) != 0;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    // XGETBV raises an invalid-opcode fault unless OSXSAVE is set, so this test has to come first.
    if (!osxsave || !avx)
        return f;
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    if ((lo & 6u) != 6u) // XMM and YMM state saved by the system
        return f;
    f.avx = true;
    // Leaf 7 is read only if leaf 0 reported it. Returning here leaves avx true, so AVX without
    // FMA answers true and false.
    if (highest < 7 || !fma)
        return f;
    __cpuid_count(7, 0, a, b, c, d);
    f.avx2Fma = (b & (1u << 5)) != 0;
    return f;
}
#else
struct Features
{
    bool avx = false;
    bool avx2Fma = false;
};
Features probe() { return {}; }
#endif

const Features& features()
{
    static const Features f = probe();
    return f;
}

} // namespace

bool cpuHasAvx() { return features().avx; }

bool cpuHasAvx2Fma() { return features().avx2Fma; }

} // namespace platform
