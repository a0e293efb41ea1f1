#include "hosts/vst3/StateBlob.h"

#include <cstring>

namespace morvellan::vst3host {

namespace {

void putLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t getLe(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

} // namespace

void writeVst3StateBlob(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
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

bool readVst3StateBlob(const std::uint8_t* data, std::size_t size, const std::uint8_t** outComponent,
                       std::size_t* outComponentSize, const std::uint8_t** outController,
                       std::size_t* outControllerSize)
{
    *outComponent = nullptr;
    *outComponentSize = 0;
    *outController = nullptr;
    *outControllerSize = 0;
    if (data == nullptr || size == 0)
        return false;
    if (size >= 24 && std::memcmp(data, "MVV3", 4) == 0 && getLe(data + 4, 4) == 1) {
        const std::uint64_t nc = getLe(data + 8, 8);
        const std::uint64_t nk = getLe(data + 16, 8);
        // Each length is bounded first, so the sum cannot wrap.
        if (nc <= size && nk <= size && 24 + nc + nk == size) {
            *outComponent = data + 24;
            *outComponentSize = static_cast<std::size_t>(nc);
            *outController = data + 24 + nc;
            *outControllerSize = static_cast<std::size_t>(nk);
            return true;
        }
    }
    *outComponent = data;
    *outComponentSize = size;
    return true;
}

} // namespace morvellan::vst3host
