#include "app/PluginBackends.h"

// The back-end headers come before any Qt header: they have members named
// like Qt's keyword macros.
#include "plugins/router/BackendRouter.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/vst3/Vst3Host.h"
#include "plugins/scan/TimingMarks.h"

#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceHooks.h"

#include "app/StartupTiming.h"

namespace app {

void connectPluginBackends()
{
    morvellan::plugins::registerPluginBackends();

    audiodev::DeviceHooks hooks = audiodev::deviceHooks();
    hooks.shutdownVst3Host = &oophost::shutdownVst3Host;
    hooks.shutdownVst2Hosts = &oophost::shutdownVst2Hosts;
    hooks.shutdownInHouse = [] { morvellan::plugins::InHousePluginHost::instance().unloadAll(); };
    hooks.shutdownClap = [] { morvellan::plugins::ClapHost::shutdown(); };
    hooks.shutdownInProcessVst3 = &vst3host::shutdownAll;
    audiodev::setDeviceHooks(hooks);

    // The catalogue's and the scan's timing marks go to the start-up marks.
    pluginscan::setTimingHooks([] { return std::int64_t(appElapsedMs()); },
                               [](const QString& mark) { addStartupTimingMark(mark); });
}

} // namespace app
