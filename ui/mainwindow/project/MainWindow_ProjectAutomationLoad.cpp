// A loaded project's automation: the lanes of the applied state come to life on
// the timeline with the restore's plug-in ids, the editor tabs that were open are
// queued, and the user hears which lanes cannot drive anything yet.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginWindowReopen.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Translates the plug-in id a project was saved with into the id of the instance loaded this time.
// No reference, no map and an unmapped id all give 0, so callers test one value: with a map of 3
// to 12, refId 3 gives 12 and refId 4 gives 0.
std::int32_t liveIdOf(const std::shared_ptr<QMap<std::int32_t, std::int32_t>>& map, std::int32_t refId)
{
    return refId != 0 && map ? map->value(refId, 0) : 0;
}

// Places value on a 0 to 1 scale within its range: 5 in a range of 0 to 20 gives 0.25, and 25 is
// clamped to 1.
double normalised(double value, double minimum, double maximum)
{
    // A range without width would divide by zero, so it reads as 0.
    if (std::abs(maximum - minimum) < 1e-12)
        return 0.0;
    return std::clamp((value - minimum) / (maximum - minimum), 0.0, 1.0);
}

} // namespace

// Can run twice for one load. The first pass adds the lanes; a later pass finds them by lane id
// and only repoints them, so nothing is added double. Saved plug-in ids are turned into live ones
// throughout, and lanes whose address cannot be turned yet are remembered in
// unresolvedLaneAddresses for the next save.
void MainWindow::finishProjectAutomation()
{
    twinTables.failed.clear(); // a new load tries every twin again
    twinTables.settled = false;
    if (mixerViewWidget)
        mixerViewWidget->refreshAllStrips();
    remapPluginIds(false);
    reportNotLoadedPlugins();

    morvellan::ProjectState& state = appliedState;
    // The controller learns each loaded instance's tab alias and track.
    if (pluginIdMap && m_pluginController)
        for (const morvellan::PluginState& p : std::as_const(state.plugins)) {
            const std::int32_t live = liveIdOf(pluginIdMap, p.refId);
            if (live == 0)
                continue;
            if (!p.tabAlias.isEmpty())
                m_pluginController->setTabAlias(live, p.tabAlias);
            // Channel 0 is a real channel; only a negative number means that none was saved.
            if (p.mixerChannel >= 0)
                m_pluginController->setMixerChannel(live, p.mixerChannel);
        }
    // Cleared even when the project has no lanes. The entries are keyed by lane id alone, so one
    // left from an earlier project could overwrite the address of an unrelated lane on save.
    unresolvedLaneAddresses.clear();
    if (timeline && !state.automation.isEmpty()) {
        QStringList idle;  // lanes that drive nothing until their plug-in loads
        int refused = 0;
        QSet<int> collapsed;
        // Lane ids in use on the timeline, extended as lanes are added, so a new id can be checked
        // and chosen without a clash.
        QSet<int> taken;
        for (const Automation::Lane& lane : std::as_const(timeline->automationLanes))
            taken.insert(lane.laneId);
        const int trackCount = timeline->trackCount();
        // Tells a second pass apart from a duplicate id within one state. Two records with id 4 on
        // an empty timeline: the first is added as 4; the second is in seen, so it does not
        // overwrite the first but goes on to get id 5.
        QSet<int> seen; // ids of this state's records so far
        for (morvellan::AutomationLaneState& stored : state.automation) {
            // Work is done on a copy, so the applied state keeps the address, range and colour it
            // was loaded with. Only a changed lane id is written back to stored.
            morvellan::AutomationLaneState record = stored;
            const std::int32_t live = liveIdOf(pluginIdMap, record.pluginRefId);
            // Taken before the parameter address is rewritten below; this is the form that a save
            // puts back while the plug-in is absent.
            const morvellan::AutomationLaneState saved = record;
            bool resolved = true;
            if (record.targetKind == Automation::PluginParam) {
                // An index of 0 or more is a parameter saved by its position, which needs the live
                // plug-in's list to become an id. Index 2 in a list of five takes the id and range
                // of the third parameter; the index then becomes -1, which marks the address as
                // resolved.
                if (record.paramIndex >= 0) {
                    // Without a live plug-in the list is empty, so the index test below fails and
                    // the lane counts as unresolved.
                    const QList<PluginParameter> params = live > 0 ? pluginParameterList(live) : QList<PluginParameter>();
                    if (record.paramIndex < params.size()) {
                        const PluginParameter& p = params[record.paramIndex];
                        record.paramId = p.id;
                        record.paramIndex = -1;
                        record.minValue = p.minimum;
                        record.maxValue = p.maximum;
                    } else {
                        resolved = false;
                    }
                } else if (live <= 0 && record.pluginRefId != 0) {
                    // Saved by id already, so nothing needs translating, but the lane has no
                    // instance to drive. A record that refers to no plug-in at all is not counted
                    // here.
                    resolved = false;
                }
            }
            if (!resolved)
                idle << record.name;
            // Such a lane sits under the master row, which has no entry in trackColors and lies
            // outside the track range checked further down.
            const bool projectLane = record.parentTrack == TimelineRows::kMasterTrack;
            if (record.colorHex.isEmpty() && !projectLane && record.parentTrack >= 0
                && record.parentTrack < trackColors.size() && trackColors[record.parentTrack].isValid())
                record.colorHex = trackColors[record.parentTrack].name(QColor::HexRgb);

            Automation::Lane lane = arrangements::laneFromState(record);
            // Set after the conversion because the record knows just the saved reference. It is 0
            // while the plug-in is absent.
            lane.target.pluginId = live;
            lane.target.paramName = record.name;
            Automation::Lane* existing = seen.contains(lane.laneId) ? nullptr : timeline->laneForId(lane.laneId);
            if (existing) {
                // Applied again (the second pass of a restore): the lane follows the final ids.
                existing->target = lane.target;
                // Target and clips are replaced whole; the lane's other settings stay as they are
                // on the timeline.
                existing->clips = lane.clips;
                seen.insert(lane.laneId);
                if (!resolved)
                    unresolvedLaneAddresses.insert(existing->laneId, saved);
                // Skips the range check and the collapsing, so a second pass leaves the lanes'
                // visibility alone.
                continue;
            }
            // A lane whose id is unusable gets a fresh one rather than being lost.
            if (lane.laneId < 1 || taken.contains(lane.laneId)) {
                // One above the highest id in use: 2 and 7 give 8, and no ids at all give 1.
                int fresh = 1;
                for (int id : std::as_const(taken))
                    fresh = std::max(fresh, id + 1);
                lane.laneId = fresh;
                stored.laneId = fresh; // a second pass finds it under its new id
            }
            // Tempo and master volume belong to no single track, so their parent row is not
            // checked.
            const bool master = lane.target.kind == Automation::Tempo || lane.target.kind == Automation::MasterVolume;
            if (!master && !projectLane && (lane.parentTrack < 0 || lane.parentTrack >= trackCount)) {
                ++refused;
                continue;
            }
            if (!timeline->addAutomationLaneWithId(lane)) {
                ++refused;
                continue;
            }
            // Noted only once the timeline has accepted the lane, so a refused one uses up no id.
            taken.insert(lane.laneId);
            seen.insert(lane.laneId);
            if (!resolved)
                unresolvedLaneAddresses.insert(lane.laneId, saved);
            // One lane saved as not expanded hides the lanes of its whole track. The tracks are
            // gathered in a set and hidden after the loop, when every lane is in place.
            if (!record.expanded)
                collapsed.insert(lane.parentTrack);
        }
        QStringList messages;
        if (!idle.isEmpty())
            messages << QStringLiteral("%1 automation lane(s) drive nothing until their plugin loads: %2")
                            .arg(idle.size())
                            .arg(idle.join(QStringLiteral(", ")));
        if (refused > 0)
            messages << QStringLiteral("%1 automation lane(s) were left out: their track is not in this project")
                            .arg(refused);
        if (!messages.isEmpty())
            flashStatus(messages.join(QStringLiteral("; ")));
        for (int track : std::as_const(collapsed))
            timeline->setLaneVisible(track, false);

        // Comes after lanes and visibility are settled, so the clip items are placed against the
        // final rows.
        for (ClipItem* item : timeline->clipItems())
            item->syncGeometry();
        timeline->relayoutClips();
        timeline->syncFromModel();
        syncAutomationHeaders();
    }
    // Outside the lane block, so a project without automation gets its arrangements and patterns
    // too.
    setArrangementList(appliedState);
    refreshPatternBin();

    // The editors open when the project was saved open again, none in a headless render.
    windowReopen.queue.clear();
    // Reset together with the queue, so no window waiting from an earlier load is opened for this
    // one.
    windowReopen.front = 0;
    if (!headlessRender)
        windowReopen.fill(state.plugins, [this](std::int32_t refId) { return liveIdOf(pluginIdMap, refId); });
    // The zero timer waits until control is back in the event loop, so editors open after the load
    // has unwound.
    if (!windowReopen.queue.isEmpty())
        QTimer::singleShot(0, this, [guard = QPointer<MainWindow>(this)] {
            if (guard)
                pluginreopen::reopenPluginWindows(*guard);
        });
}

// Gives a target's present value on a 0 to 1 scale. When it returns false, *value has not been
// touched.
bool MainWindow::readAutomationTargetValue(const Automation::Target& target, double* value) const
{
    if (!value)
        return false;
    const MixerView* mixer = mixerViewWidget.data();
    switch (target.kind) {
    case Automation::TrackVolume:
    case Automation::TrackPan:
    case Automation::TrackWidth: {
        if (!mixer || target.trackIndex < 0)
            return false;
        // Mixer values are scaled by the range stored in the target, whereas plug-in parameters
        // further down use the range the live plug-in reports.
        const double v = target.kind == Automation::TrackVolume ? mixer->stripGain(target.trackIndex)
                       : target.kind == Automation::TrackPan    ? mixer->stripPan(target.trackIndex)
                                                                : mixer->stripWidth(target.trackIndex);
        *value = normalised(v, target.minimum, target.maximum);
        return true;
    }
    case Automation::MasterVolume:
        if (!mixer)
            return false;
        *value = normalised(mixer->masterGain(), target.minimum, target.maximum);
        return true;
    case Automation::PluginParam: {
        // An index of 0 or more is an address that finishProjectAutomation has not turned into a
        // parameter id, so there is nothing to match on.
        if (target.pluginId <= 0 || target.paramIndex >= 0)
            return false;
        for (const PluginParameter& p : pluginParameterList(target.pluginId))
            if (p.id == target.paramId) {
                *value = normalised(p.value, p.minimum, p.maximum);
                return true;
            }
        return false;
    }
    default:
        return false;
    }
}
