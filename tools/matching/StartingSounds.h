#pragma once
// The sounds a match starts from without a picked sound: fitted instrument
// sounds, the synth archetypes and a neutral start with all three layers on.

#include "tools/matching/KnobTable.h"

#include <cstdint>
#include <span>
#include <vector>

namespace a2ie {

struct StartingSound {
    const char* name = "";
    KnobVector knobs{};
};

/** The 47 sounds, built once. [[ any_thread ]] */
const std::vector<StartingSound>& startingSounds();

/** The list as it comes out against table (the process's list uses this build's table). */
std::vector<StartingSound> buildStartingSounds(std::span<const ParamSpec> table);

/** FNV-1a of a row's id, curve and range, what a fitted position was made against. */
std::uint64_t knobRowFingerprint(const ParamSpec& row);

} // namespace a2ie
