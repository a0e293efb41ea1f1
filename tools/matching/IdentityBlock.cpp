/*
 * Decides whether a file generated offline fits this build. The knob table is folded row by row
 * into a 64-bit FNV-1a hash, and checkIdentityBlock compares that hash, the spec version, the knob
 * count and the metric version with the ones the block carries. Its tests go from size and magic
 * to layout, engine and metric, and the first that fails supplies the message.
 */
#include "tools/matching/IdentityBlock.h"

#include "tools/matching/KnobTable.h"

#include <cstdio>
#include <cstring>

namespace a2ie {
namespace {

struct Fnv {
    std::uint64_t h = kEngineSpecHashStart;
    void byte(std::uint8_t b)
    {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    void word(std::uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Hashes the bit pattern rather than a rounded text, so the slightest change of a range counts
    // and an infinite default needs no special case.
    void real(double d)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        word(bits, 8);
    }
};

std::uint32_t readU32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

} // namespace

std::uint64_t engineSpecHash()
{
    return engineSpecHash(parameterTable());
}

std::uint64_t engineSpecHash(std::span<const ParamSpec> rows)
{
    Fnv f;
    // Row order matters as well as content. Names and units stay out of the hash, so relabelling a
    // knob keeps existing files valid.
    for (const ParamSpec& row : rows) {
        f.word(static_cast<std::uint32_t>(row.id), 4);
        f.byte(row.curve);
        f.real(row.minimum);
        f.real(row.maximum);
        f.real(row.power);
        f.real(row.defaultValue);
    }
    return f.h;
}

bool checkIdentityBlock(const void* block, std::size_t size, std::string* message)
{
    // The texts are predicates without a subject, because Network::load puts "the network was " in
    // front of them. On success the message is left untouched.
    const auto fail = [message](const char* text) {
        if (message)
            *message = text;
        return false;
    };
    if (!block || size < kIdentityBlockSize)
        return fail("too short to carry the engine's identity block");
    const auto* p = static_cast<const unsigned char*>(block);
    if (std::memcmp(p, "A2IE", 4) != 0)
        return fail("not made for the matchable engine (no A2IE identity block)");
    if (readU32(p + 4) != 1 || readU32(p + 20) != 0)
        return fail("an identity block of an unknown layout");

    // All fields are little-endian: spec at 8, knob count at 12, metric at 16, and the hash at 24
    // with its low half first.
    const std::uint32_t spec = readU32(p + 8);
    const auto knobs = static_cast<std::int32_t>(readU32(p + 12));
    const std::uint32_t metric = readU32(p + 16);
    const std::uint64_t hash = std::uint64_t(readU32(p + 24)) | std::uint64_t(readU32(p + 28)) << 32;
    const std::uint64_t ownHash = engineSpecHash();
    const auto ownKnobs = static_cast<std::int32_t>(parameterTable().size());
    char text[320];
    if (hash != ownHash || spec != kEngineSpecVersion || knobs != ownKnobs) {
        std::snprintf(text, sizeof text,
                      "made for engine spec v%d (hash %016llx, %d knobs); this build's engine is spec v%d (hash %016llx, "
                      "%d knobs) -- regenerate it for this engine",
                      static_cast<int>(spec), static_cast<unsigned long long>(hash), knobs,
                      static_cast<int>(kEngineSpecVersion), static_cast<unsigned long long>(ownHash), ownKnobs);
        return fail(text);
    }
    if (metric != kMetricVersion) {
        std::snprintf(text, sizeof text, "made under metric v%d; this build scores with metric v%d -- regenerate it under v%d",
                      static_cast<int>(metric), static_cast<int>(kMetricVersion), static_cast<int>(kMetricVersion));
        return fail(text);
    }
    return true;
}

} // namespace a2ie
