#pragma once
// The Audio Unit identifier of a plug-in instance. Linux has no Audio Units,
// so no instance has one.

#include <cstdint>

namespace engine {

/** Writes the instance's identifier as UTF-8 into the buffer and returns its
    length; -1 when it has none, which on this platform is always. Callers take
    only a result from 1 to capacity - 1 as an identifier. */
int pluginAuId(std::int32_t id, char* buffer, int capacity);

} // namespace engine
