#pragma once
// The usage of other processes (the plug-in host programs) read from /proc,
// in the units of the CPU meter's hook.

#include <cstdint>

namespace engine {

/** Adds process `pid`'s resident bytes to `workingSet` and its user plus
    system CPU time (100 ns units) to `cpuTime`; false, adding nothing, when
    the process cannot be read. [[ gui_thread ]] */
bool addProcessUsage(std::int32_t pid, std::uint64_t* workingSet, std::uint64_t* cpuTime);

} // namespace engine
