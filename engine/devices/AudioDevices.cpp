#include "engine/devices/AudioDevices.h"

#include "engine/core/ControlMutex.h"
#include "engine/offline/OfflineRender.h"
#include "engine/transport/CommandRing.h"
#include "engine/transport/RetireList.h"
#include "engine/transport/TransportState.h"

namespace audiodev {

// The device layer and the plug-in back ends add their own steps here.
void stopEngine()
{
    if (engine::transportState().streamRunning.load())
        engine::onStreamStopped();
    std::lock_guard<std::mutex> lock(engine::controlMutex());
    engine::collectRetired();
}

} // namespace audiodev
