#pragma once
// How long the user has left the X server alone, from its screen saver
// extension (libXss, loaded at run time). [[ gui_thread ]]

#include <cstdint>

/** Milliseconds since the last input the X server saw, or -1 when it cannot say. */
std::int64_t xServerIdleMs();
