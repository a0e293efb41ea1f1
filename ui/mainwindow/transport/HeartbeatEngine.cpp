// The engine's peaks for the heartbeat (the meter header comes before any Qt header).
#include "engine/meters/Meters.h"

#include "ui/mainwindow/transport/UiHeartbeat.h"

namespace heartbeat {

EnginePeaks takeEnginePeaks()
{
    return {int(engine::takeCallbackLoadPeak()), int(engine::takeOutputPeakMilli())};
}

} // namespace heartbeat
