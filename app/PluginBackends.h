#pragma once

namespace app {

/** Fills the engine's per-id tables with every plug-in back end and gives the
    device layer the steps that release them when the engine stops (VST3 host,
    VST2 hosts, in-house, CLAP, in-process VST3, in that order). Call once,
    before any block runs. [[ gui_thread ]] */
void connectPluginBackends();

} // namespace app
