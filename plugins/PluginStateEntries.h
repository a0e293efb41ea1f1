#pragma once
// The engine's per-id state entries: read and apply the state of any plug-in
// instance, the back end chosen by the id's range. [[ gui_thread ]]

#include <cstdint>

namespace engine {

/** Two-call read: the state's size (copied when buffer holds it), 0 for an
    empty state, -1 on failure. A size asked without room is kept so the next
    call with a big enough buffer does not read the plug-in again. */
std::int32_t getPluginState(std::int32_t id, std::uint8_t* buffer, std::int32_t capacity);

/** Hands a copy of the bytes to the instance's back end; false when refused. */
bool applyPluginState(std::int32_t id, const std::uint8_t* bytes, std::int32_t length);

/** Asks the host program of an out-of-process VST2 instance to save its state
    now, without waiting; false for every other id. */
bool requestFreshVst2State(std::int32_t id);

/** Sets one parameter from a normalized value (clamped to 0..1); false for ids
    no back end holds, the reserved range, out-of-process VST3 and the pad
    sampler, and for values that are not finite. */
bool setPluginParamNormalized(std::int32_t id, std::int32_t parameter, double value);

/** Reads one parameter's normalized value (0..1); false for ids no back end can read
    (the reserved range, out-of-process instances, the pad sampler) and unknown parameters. */
bool pluginParamNormalized(std::int32_t id, std::int32_t parameter, double* value);

} // namespace engine
