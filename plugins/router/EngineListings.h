#pragma once
// The engine's listings of the in-house and CLAP plug-ins its hosts know, into
// caller arrays of count slots of len bytes each (any array may be null).
// [[ gui_thread ]]

#include <cstdint>

namespace engine {

/** Per slot the descriptor's id, name and module path (cut at len - 1 bytes and
    terminated) and its kind (1 instrument, 0 effect); returns the slots filled,
    0 when len is below 2 or count below 1. */
int listInHousePluginDescriptors(char* ids, char* names, char* paths, int* kinds, int len, int count);

/** The same for the plug-ins of every loaded CLAP module (the host loads its
    modules on the first request), with the vendor, and the flag 1 for an instrument. */
int listClapPluginDescriptors(char* ids, char* names, char* paths, char* vendors, int* instrumentFlags, int len,
                              int count);

} // namespace engine
