#pragma once

#include <cstdint>

namespace engine {

/** Global tuning in cents, clamped to -1200..1200. [[ gui_thread ]] */
void setGlobalTuningCents(std::int32_t cents);

/** The global tuning in cents. [[ any_thread ]] */
std::int32_t globalTuningCents();

} // namespace engine
