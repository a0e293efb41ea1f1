/*
 * Passes the monitor panel's ring reads straight to the engine's scope history, caching nothing.
 */
#include "ui/topbar/MonitorRings.h"

#include "engine/meters/Meters.h"

namespace lcdmonitor {

void readScopeMid(std::vector<float>& mid) { mid = engine::scopeHistory(); }

void readScopePair(std::vector<float>& mid, std::vector<float>& side) { engine::scopeHistoryPair(mid, side); }

} // namespace lcdmonitor
