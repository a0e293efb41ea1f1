/*
 * Builds and splits the byte container that holds a plug-in's two states. Packing writes a 24-byte
 * header with putLe and appends both runs; unpacking reads the header back with getLe and returns
 * pointers into the caller's bytes, so the blob must outlive them.
 */
#include "platform/Vst3StateBlobFormat.h"

#include <cstring>

namespace vst3common {

namespace {

// Shifting the value keeps the byte order independent of the processor: putLe(out, 1, 4) appends
// 01 00 00 00.
void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

std::uint64_t getLe(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

} // namespace

// out is cleared before the inputs are read, so it must not be the same vector as either.
void packStateBlob(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
                   std::vector<std::uint8_t>& out)
{
    out.clear();
    out.reserve(24 + component.size() + controller.size());
    out.insert(out.end(), {'M', 'V', 'V', '3'});
    putLe(out, 1, 4);
    putLe(out, component.size(), 8);
    putLe(out, controller.size(), 8);
    out.insert(out.end(), component.begin(), component.end());
    out.insert(out.end(), controller.begin(), controller.end());
}

bool unpackStateBlob(const std::uint8_t* blob, std::size_t length, const std::uint8_t*& component,
                     std::size_t& componentLength, const std::uint8_t*& controller, std::size_t& controllerLength)
{
    component = nullptr;
    controller = nullptr;
    componentLength = 0;
    controllerLength = 0;
    if (blob == nullptr || length == 0)
        return false;
    if (length >= 24 && std::memcmp(blob, "MVV3", 4) == 0 && getLe(blob + 4, 4) == 1) {
        const std::uint64_t nc = getLe(blob + 8, 8);
        const std::uint64_t nk = getLe(blob + 16, 8);
        // Each length is bounded first, so the sum cannot wrap.
        if (nc <= length && nk <= length && 24 + nc + nk == length) {
            component = blob + 24;
            componentLength = static_cast<std::size_t>(nc);
            // With lengths 6 and 4 the blob must be exactly 34 bytes, and the controller run
            // starts at offset 30.
            controller = blob + 24 + nc;
            controllerLength = static_cast<std::size_t>(nk);
            return true;
        }
    }
    component = blob;
    componentLength = length;
    return true;
}

} // namespace vst3common
