#pragma once
// The MVV3 state blob of a VST3 instance: "MVV3", version 1 (32-bit), the component
// and controller lengths (64-bit), then both byte runs; all numbers little-endian.
// Plain C++ without Qt.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vst3common {

/** Replaces out with the MVV3 blob of the two states. */
void packStateBlob(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
                   std::vector<std::uint8_t>& out);

/** Splits a blob into its component and controller parts (pointers into blob). A blob
    that is not a valid MVV3 blob is all component state. False only for a null or
    empty blob. */
bool unpackStateBlob(const std::uint8_t* blob, std::size_t length, const std::uint8_t*& component,
                     std::size_t& componentLength, const std::uint8_t*& controller, std::size_t& controllerLength);

} // namespace vst3common
