#include "engine/devices/AudioDevices.h"

namespace audiodev {

// Nothing runs yet: the device layer and the back ends add their teardown here.
void stopEngine()
{
}

} // namespace audiodev
