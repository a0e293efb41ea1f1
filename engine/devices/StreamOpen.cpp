/*
 * Counts a stream as open when its flag is set or its block size is positive.
 */
#include "engine/devices/StreamOpen.h"

#include "engine/devices/DeviceStreamState.h"

namespace audiodev {

bool isStreamOpen()
{
    const detail::DeviceStreamState& d = detail::state();
    return d.streamOpen.load() || d.blockFrames.load() > 0;
}

} // namespace audiodev
