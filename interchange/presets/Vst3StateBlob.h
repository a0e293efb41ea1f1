#pragma once
// The MVV3 state blob of a VST3 instance: "MVV3", version 1 (32-bit), the component
// and controller lengths (64-bit), then both byte runs; all numbers little-endian.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vst3host {

/** Replaces out with the MVV3 blob of the two states. */
void packState(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
               std::vector<std::uint8_t>& out);

} // namespace vst3host

namespace vst3state {

/** Splits a blob into its component and controller parts. A blob that is not a valid
    MVV3 blob is all component state. False only for a null or empty blob. */
bool unpack(const std::uint8_t* blob, std::size_t length, const std::uint8_t*& component, std::size_t& componentLength,
            const std::uint8_t*& controller, std::size_t& controllerLength);

} // namespace vst3state
