#pragma once
/*
 * Processor features the vector kernels choose between, each probed once per
 * process (CPUID, and XGETBV for the register state the system saves).
 * Threads: [[ any_thread ]].
 */

namespace platform {

/** AVX with the XMM and YMM state enabled by the system. */
bool cpuHasAvx();

/** AVX2 and FMA on top of cpuHasAvx(). */
bool cpuHasAvx2Fma();

} // namespace platform
