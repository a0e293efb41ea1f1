#pragma once

// The drawing table `g` that every draw function records into, and the
// `panels` table of an extension's `morvellan` table. GUI thread only.

#include <cstdint>

struct lua_State;

namespace Scripts {

/** Makes the drawing table and keeps it in the state's registry under
    "morvellan.panels.g". */
void installDrawTable(lua_State* L);

/** Sets "panels" (the twelve panel functions) in the table on top. */
void setPanelsTable(lua_State* L);

/** RRGGBBAA from a 0xRRGGBB colour and an alpha, clamped to 0..1. */
std::uint32_t packColour(long long colour, double alpha);

} // namespace Scripts
