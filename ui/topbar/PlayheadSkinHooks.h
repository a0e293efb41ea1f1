#pragma once

// The playhead head's skin hooks: the rulers' head painter asks the worn
// skin's `playhead` slot for its picture through these four functions, which
// are stored in its hook table at program start.

#include <QPixmap>

#include <cstdint>

bool playheadSkinReady();
std::uint64_t playheadSkinGeneration();
std::uint64_t playheadSkinChangeGeneration();
/** Renders the head into `out` when the slot is ready; false leaves `out` as it was. */
bool renderPlayheadSkin(bool roll, int width, int height, double ratio, QPixmap* out);

/** Stores the four hooks in the head painter's table. */
void installPlayheadSkinHooks();
