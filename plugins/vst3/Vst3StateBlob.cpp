/*
 * Joins a plug-in's component and controller state into one blob and splits it again. packState
 * writes a 24-byte header, made of a tag, a version and two lengths in little-endian order, and
 * then both parts. unpack copies nothing: it returns pointers into the caller's blob, which
 * therefore has to outlive them.
 */
#include "plugins/vst3/Vst3StateBlob.h"

#include <cstring>

namespace {

void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

std::uint64_t getLe(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    // Widened before the shift, as a byte promoted to int could not be shifted by 32 or more.
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

} // namespace

namespace vst3host {

void packState(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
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

} // namespace vst3host

namespace vst3state {

bool unpack(const std::uint8_t* blob, std::size_t length, const std::uint8_t*& component, std::size_t& componentLength,
            const std::uint8_t*& controller, std::size_t& controllerLength)
{
    component = nullptr;
    controller = nullptr;
    componentLength = 0;
    controllerLength = 0;
    if (blob == nullptr || length == 0)
        return false;
    if (length > 23 && std::memcmp(blob, "MVV3", 4) == 0 && getLe(blob + 4, 4) == 1) {
        const std::uint64_t a = getLe(blob + 8, 8);
        const std::uint64_t b = getLe(blob + 16, 8);
        // Compared part by part so that huge lengths cannot wrap the sum.
        if (a <= length && b <= length && a + b == length - 24) {
            // With parts of 3 and 2 bytes the blob is 29 long: component at 24, controller at 27.
            component = blob + 24;
            componentLength = static_cast<std::size_t>(a);
            controller = blob + 24 + a;
            controllerLength = static_cast<std::size_t>(b);
            return true;
        }
    }
    // Anything without a fitting header is passed on whole as component state, with a null
    // controller.
    component = blob;
    componentLength = length;
    return true;
}

} // namespace vst3state
