#pragma once
// The MVV3 blob (component and controller state in one byte run) and the state
// file through which the host program and its parent pass it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "hosts/common/StateFile.h"
#include <vector>

namespace morvellan::vst3host {

using hostproto::readStateFile;
using hostproto::writeStateFile;

/** Replaces out by "MVV3", u32 1, u64 Nc, u64 Nk, then both states. */
void writeVst3StateBlob(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
                        std::vector<std::uint8_t>& out);

/** Splits data into its two parts (pointers into data). A blob that is not MVV3 is
    all component state. False only for null or empty data. */
bool readVst3StateBlob(const std::uint8_t* data, std::size_t size, const std::uint8_t** outComponent,
                       std::size_t* outComponentSize, const std::uint8_t** outController,
                       std::size_t* outControllerSize);

} // namespace morvellan::vst3host
