#pragma once
// The 32-byte record that ties a file generated offline to this build's knob
// table and scoring metric.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace a2ie {

constexpr std::uint32_t kEngineSpecVersion = 2;
constexpr std::uint32_t kMetricVersion = 3;
constexpr std::size_t kIdentityBlockSize = 32;
// Start value of the knob-table hash. Files generated for this engine carry hashes
// made from it: never change it.
constexpr std::uint64_t kEngineSpecHashStart = 0x4d6f7276656c6c61ull;

struct ParamSpec;

/** FNV-1a over every row's id, curve, range, power and default. */
std::uint64_t engineSpecHash(std::span<const ParamSpec> rows);
/** The hash of this build's table. */
std::uint64_t engineSpecHash();

/** True when the block matches this build; otherwise the reason goes to message when given. */
bool checkIdentityBlock(const void* block, std::size_t size, std::string* message = nullptr);

} // namespace a2ie
