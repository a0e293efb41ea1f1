#include "interchange/presets/Vst3StateBlob.h"

#include "platform/Vst3StateBlobFormat.h"

namespace vst3host {

void packState(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
               std::vector<std::uint8_t>& out)
{
    vst3common::packStateBlob(component, controller, out);
}

} // namespace vst3host

namespace vst3state {

bool unpack(const std::uint8_t* blob, std::size_t length, const std::uint8_t*& component, std::size_t& componentLength,
            const std::uint8_t*& controller, std::size_t& controllerLength)
{
    return vst3common::unpackStateBlob(blob, length, component, componentLength, controller, controllerLength);
}

} // namespace vst3state
