#pragma once
// Switching a plug-in instance off and on again, routed by the id's range to
// the back end that runs it. A bypassed instance is not processed: in an
// insert chain the signal passes unchanged, an instrument is silent.
//
// Real-time safety: the call runs on the GUI thread and may take the back
// ends' table locks; the audio side only reads each instance's atomic flag,
// so a block never waits for it.

#include <cstdint>

namespace engine {

/** Sets the bypass of an instance: in-house and CLAP in their hosts, reserved ids
    nothing, else the in-process instance (under the registry lock) and then the
    VST3 and VST2 host connections, each ignoring ids it does not hold. [[ gui_thread ]] */
void setPluginBypassed(std::int32_t id, bool bypassed);

} // namespace engine
