#pragma once
// Effect regions of a pattern: the ranges of steps where one of its effects
// is switched on. The clip keeps them as switch events (kind -2, the effect's
// plug-in id, a level where it turns on and 0 where it turns off); these
// calls turn ranges into those events and back, leaving every other event
// where it is. Plain data, any thread.

#include "model/StepLanes.h"

#include <QList>

#include <vector>

namespace effecttabs {

struct Region
{
    int pluginId = 0;
    int start = 0; // steps, 0 or more
    int end = -1;  // steps, exclusive; -1 = on to the pattern's end
    int level = 127;
    bool operator==(const Region&) const = default;
};

} // namespace effecttabs

namespace PatternFxRegions {

inline constexpr int kSwitchKind = -2;

/** Replaces the switch events of the plug-in with ones for the regions (sorted, merged, empty ones dropped). */
void setRegions(QList<morvellan::MidiCcPoint>& events, int pluginId, std::vector<effecttabs::Region> regions);
/** The regions of every plug-in, by plug-in id and then by start. */
std::vector<effecttabs::Region> regions(const QList<morvellan::MidiCcPoint>& events);
/** The regions of one plug-in. */
std::vector<effecttabs::Region> regionsOf(const QList<morvellan::MidiCcPoint>& events, int pluginId);
/** Removes every switch event of the plug-in. */
void clear(QList<morvellan::MidiCcPoint>& events, int pluginId);

} // namespace PatternFxRegions
