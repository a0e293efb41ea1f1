#include "hosts/common/PrivateDisplayUse.h"

#include "platform/PrivateDisplay.h"

namespace hostcommon {

bool usePrivateDisplay()
{
    // Never ended here: a plug-in's threads may keep their connections until the
    // process ends, and the server ends with it.
    static platform::PrivateDisplay* display = [] {
        auto* d = new platform::PrivateDisplay();
        if (d->start())
            d->makeCurrent();
        return d;
    }();
    return display->isRunning();
}

} // namespace hostcommon
