/*
 * Builds predicates that answer true for an automation lane a render keeps; both first drop master
 * volume and solo lanes, whatever their track.
 */
#include "ui/mainwindow/plugins/RenderLaneFilters.h"

namespace renderlanes {

namespace {
bool alwaysOut(const Automation::Lane& lane)
{
    return lane.target.kind == Automation::MasterVolume || lane.target.kind == Automation::TrackSolo;
}
} // namespace

Filter singleStrip(int trackIndex)
{
    return [trackIndex](const Automation::Lane& lane) {
        if (alwaysOut(lane))
            return false;
        // Lanes of other strips stay in: for strip 2, a volume lane of track 5 passes and one of
        // track 2 does not.
        if (lane.target.trackIndex != trackIndex)
            return true;
        switch (lane.target.kind) {
        case Automation::TrackVolume:
        case Automation::TrackPan:
        case Automation::TrackMute:
        case Automation::TrackWidth:
        case kSendLevel:
            return false;
        default:
            return true;
        }
    };
}

Filter stripsTogether()
{
    return [](const Automation::Lane& lane) { return !alwaysOut(lane); };
}

} // namespace renderlanes
