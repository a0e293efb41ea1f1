#pragma once
// The process ids of the running plug-in host programs.

#include <cstdint>
#include <vector>

namespace oophost {

/** The VST3 host program's id, then those of the VST2 hosts; only running ones. [[ gui_thread ]] */
std::vector<std::int32_t> hostProgramPids();

} // namespace oophost
