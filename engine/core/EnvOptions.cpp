/*
 * Turns an environment variable into an integer option; a null name counts as an unset variable.
 */
#include "engine/core/EnvOptions.h"

#include <cstdlib>
#include <cstring>

namespace engine {

int envIntOption(const char* name, int defaultValue)
{
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v || !*v)
        return defaultValue;
    if (std::strcmp(v, "auto") == 0 || std::strcmp(v, "AUTO") == 0)
        return -1;
    return std::atoi(v);
}

} // namespace engine
