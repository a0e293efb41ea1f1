#pragma once
// The name the back end that holds an instance gives it. [[ gui_thread ]]

#include <cstdint>
#include <string>

namespace engine {

/** The instance's name in its back end (in-process and host-program VST3, VST2,
    CLAP, in-house); empty when none holds it or it has none. */
std::string backendInstanceName(std::int32_t id);

} // namespace engine
