#pragma once

namespace engine {

/** Reads an environment variable as an integer: unset or empty gives
    `defaultValue`; exactly "auto" or "AUTO" gives -1; anything else is read
    like atoi (no leading digits give 0). [[ any_thread ]] */
int envIntOption(const char* name, int defaultValue);

} // namespace engine
