#include "app/PluginBackends.h"

// The back-end headers come before any Qt header: they have members named
// like Qt's keyword macros.
#include "plugins/router/BackendRouter.h"
#include "plugins/router/HostProgramPids.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/vst3/Vst3Host.h"
#include "plugins/scan/TimingMarks.h"

#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceHooks.h"
#include "engine/devices/EngineMeasurements.h"
#include "engine/devices/HostProcessUsage.h"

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

    // The CPU meter and memory text count the host programs too.
    engine::setHostProcessUsage([](std::uint64_t* workingSet, std::uint64_t* cpuTime) {
        for (const std::int32_t pid : oophost::hostProgramPids())
            engine::addProcessUsage(pid, workingSet, cpuTime);
    });

    // The catalogue's and the scan's timing marks go to the start-up marks.
    pluginscan::setTimingHooks([] { return std::int64_t(appElapsedMs()); },
                               [](const QString& mark) { addStartupTimingMark(mark); });
}

} // namespace app
