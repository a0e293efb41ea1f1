#pragma once
// Before a project's plug-ins load: the out-of-process plug-in host is started
// on a background thread when a plug-in of the project runs isolated, so that
// its start overlaps the rest of the apply. [[ gui_thread ]]

#include "model/ProjectState.h"

#include <functional>

class MainWindow;

namespace projectwarmup {

/** True when the stored choice runs the module in a host process of its own. */
bool pluginRunsIsolated(const QString& path);

/** The first record that asks for the host: a module path, no in-house or CLAP id, not a
    VST2 module (".dll" or ".so"), isolated by `isolated`; -1 when none. Later records are
    not looked at. */
int warmUpCandidate(const QList<morvellan::PluginState>& plugins,
                    const std::function<bool(const QString&)>& isolated = pluginRunsIsolated);

/** Starts the host's warm-up (`work`, by default configuring the host client and making
    sure its program runs) on a thread the window holds, after joining an earlier one;
    false when no record asks for it. */
bool warmUpHost(MainWindow& window, const QList<morvellan::PluginState>& plugins,
                const std::function<bool(const QString&)>& isolated = pluginRunsIsolated,
                std::function<void()> work = {});

} // namespace projectwarmup
