/*
 * Passes the plug-in state's packing and splitting on to the shared format code in vst3common, so
 * the host holds no second copy of the layout.
 */
#include "hosts/vst3/StateBlob.h"

#include "platform/Vst3StateBlobFormat.h"

namespace morvellan::vst3host {

void writeVst3StateBlob(const std::vector<std::uint8_t>& component, const std::vector<std::uint8_t>& controller,
                        std::vector<std::uint8_t>& out)
{
    vst3common::packStateBlob(component, controller, out);
}

// The out pointers are dereferenced unconditionally, so all four must be valid; the parts returned
// point into data and last only as long as it does.
bool readVst3StateBlob(const std::uint8_t* data, std::size_t size, const std::uint8_t** outComponent,
                       std::size_t* outComponentSize, const std::uint8_t** outController,
                       std::size_t* outControllerSize)
{
    return vst3common::unpackStateBlob(data, size, *outComponent, *outComponentSize, *outController,
                                       *outControllerSize);
}

} // namespace morvellan::vst3host
