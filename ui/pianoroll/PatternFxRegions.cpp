/*
 * Turns a plug-in's on/off ranges into switch events in a pattern's event list and reads them
 * back. setRegions() first calls clear(), then cleans, sorts and merges the ranges and appends on
 * and off events at the list's end. regions() sorts the switch events itself, so it does not rely
 * on their order in the list, and regionsOf() filters its result.
 */
#include "ui/pianoroll/PatternFxRegions.h"

#include <algorithm>
#include <cmath>

using morvellan::MidiCcPoint;
using effecttabs::Region;

namespace PatternFxRegions {

void clear(QList<MidiCcPoint>& events, int pluginId)
{
    events.removeIf([pluginId](const MidiCcPoint& e) { return e.param == kSwitchKind && e.pluginId == pluginId; });
}

void setRegions(QList<MidiCcPoint>& events, int pluginId, std::vector<Region> list)
{
    // Ids of 0 or less are refused before anything is removed; regions() skips such ids too.
    if (pluginId <= 0)
        return;
    clear(events, pluginId);
    for (Region& r : list) {
        r.start = std::max(r.start, 0);
        // A level of 0 would read back as an off event, so it becomes full level.
        if (r.level <= 0)
            r.level = 127;
    }
    // A stop that is not after its start is dropped: an on and an off at one
    // step have no order the player keeps.
    std::erase_if(list, [](const Region& r) { return r.end != -1 && r.end <= r.start; });
    // The old events are already gone here, so an empty list simply removes the plug-in's
    // switches.
    if (list.empty())
        return;
    std::stable_sort(list.begin(), list.end(), [](const Region& a, const Region& b) { return a.start < b.start; });
    std::vector<Region> merged;
    for (const Region& r : list) {
        if (!merged.empty()) {
            Region& last = merged.back();
            if (last.end == -1)
                continue;
            // Touching ranges merge as well: 0..16 and 16..32 become 0..32 with the first one's
            // level.
            if (last.end >= r.start) {
                last.end = r.end == -1 ? -1 : std::max(last.end, r.end);
                continue;
            }
        }
        merged.push_back(r);
    }
    // An off at step 0 states that the effect is silent until its first range; regions() reads no
    // range from it.
    if (merged.front().start > 0)
        events.append(MidiCcPoint {kSwitchKind, 0.0, 0, pluginId});
    for (const Region& r : merged) {
        events.append(MidiCcPoint {kSwitchKind, double(r.start), r.level, pluginId});
        if (r.end != -1)
            events.append(MidiCcPoint {kSwitchKind, double(r.end), 0, pluginId});
    }
}

std::vector<Region> regions(const QList<MidiCcPoint>& events)
{
    std::vector<MidiCcPoint> sw;
    for (const MidiCcPoint& e : events)
        if (e.param == kSwitchKind && e.pluginId > 0)
            sw.push_back(e);
    std::stable_sort(sw.begin(), sw.end(), [](const MidiCcPoint& a, const MidiCcPoint& b) {
        return a.pluginId != b.pluginId ? a.pluginId < b.pluginId : a.step < b.step;
    });
    std::vector<Region> out;
    int current = 0;
    bool open = false;
    for (const MidiCcPoint& e : sw) {
        const int step = int(std::lround(e.step));
        // A new id or a closed range can only start a range here. While one is open, a further on
        // event of the same plug-in is ignored, so the first level stays.
        if (e.pluginId != current || !open) {
            if (e.value > 0) {
                out.push_back(Region {e.pluginId, step, -1, e.value});
                open = true;
            } else if (e.pluginId != current) {
                open = false;
            }
            current = e.pluginId;
        } else if (e.value <= 0) {
            out.back().end = step;
            open = false;
        }
    }
    return out;
}

std::vector<Region> regionsOf(const QList<MidiCcPoint>& events, int pluginId)
{
    std::vector<Region> out;
    for (const Region& r : regions(events))
        if (r.pluginId == pluginId)
            out.push_back(r);
    return out;
}

} // namespace PatternFxRegions
