/*
 * Creates the shared mutex on the first call, which C++ makes thread-safe.
 */
#include "engine/core/ControlMutex.h"

namespace engine {

std::mutex& controlMutex()
{
    static std::mutex m;
    return m;
}

} // namespace engine
