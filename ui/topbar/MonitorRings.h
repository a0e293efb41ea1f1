#pragma once

// The engine's output rings as the monitor panel reads them (kept apart from
// the Qt headers, whose keywords clash with the engine's names).

#include <vector>

namespace lcdmonitor {

/** The mid ring, oldest sample first. */
void readScopeMid(std::vector<float>& mid);
/** Both rings, oldest sample first. */
void readScopePair(std::vector<float>& mid, std::vector<float>& side);

} // namespace lcdmonitor
