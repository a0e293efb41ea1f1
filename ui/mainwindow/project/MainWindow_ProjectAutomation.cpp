// Adding an automation lane, and the automation picker of the project-level
// lane: tempo, master volume and the parameters of plug-ins on no mixer channel.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginId.h"
#include "model/ClipData.h"
#include "model/TempoMap.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/editors/AutomationPicker.h"
#include "ui/mainwindow/plugins/PluginStateCommands.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginParameters.h"
#include "ui/timeline/TimelineView.h"

#include <algorithm>
#include <cstring>

using morvellan::plugins::InHousePluginHost;

namespace {

// The label doubles as the parameter name, which later becomes the lane's name. The value passed
// in is stored as the target's default.
AutomationChoice projectChoice(const QString& label, int kind, double minimum, double maximum, double value)
{
    AutomationChoice c;
    c.label = label;
    c.target.kind = kind;
    c.target.trackIndex = Automation::kGlobalTrackIndex;
    c.target.paramName = label;
    c.target.minimum = minimum;
    c.target.maximum = maximum;
    c.target.defaultValue = value;
    return c;
}

} // namespace

// The gain is held to the lane's range, so a gain of 2.5 starts the target at 2.0.
AutomationChoice masterVolumeTarget(double masterGain)
{
    return projectChoice(QStringLiteral("Master Volume"), Automation::MasterVolume, 0.0, 2.0,
                         std::clamp(masterGain, 0.0, 2.0));
}

// True only when a lane was really added. A tempo target returns false too, although its prompt
// was opened.
bool MainWindow::createAutomationLane(const Automation::Target& target, int owner, int clipUid)
{
    if (!timeline)
        return false;
    // A tempo target asks for a tempo change at the playhead instead of a lane.
    if (target.kind == Automation::Tempo) {
        promptTempoChangeAtPlayhead();
        return false;
    }
    // Master volume counts as project-level whatever owner is passed, so the track range is
    // checked for the other targets only.
    const bool project = target.kind == Automation::MasterVolume || owner == Automation::kGlobalTrackIndex;
    if (!project && (owner < 0 || owner >= timeline->trackCount()))
        return false;

    // A clip-bound lane spans its clip, any other the song.
    double start = 0.0, length = 0.0;
    // An id of 0 stands for no clip. Any other is searched for among the current clips, since the
    // clip may have gone while the choice was being made.
    if (clipUid != 0) {
        const morvellan::ClipData* clip = nullptr;
        for (const morvellan::ClipData* c : std::as_const(timeline->clips))
            if (c && c->id == clipUid) {
                clip = c;
                break;
            }
        if (!clip) {
            flashStatus(QStringLiteral("Automation cancelled - the clip no longer exists"));
            return false;
        }
        start = clip->timelinePositionSeconds;
        length = clip->clipLengthSeconds;
    } else {
        // The second value is a lower bound, so an empty or very short song still gives the lane a
        // usable length.
        length = std::max(timeline->sceneEndSeconds(), timeline->tempoMap().secondsAt(30.0));
    }
    // Written as a negation so that a NaN length is refused along with zero and negative ones.
    if (!(length > 0.0))
        return false;

    Automation::Lane lane;
    lane.target = target;
    lane.name = target.paramName;
    lane.parentTrack = owner;
    lane.expanded = true;
    const int kind = target.kind;
    // Mute and solo targets get curve type 1, all others 0.
    lane.curveType = kind == Automation::TrackMute || kind == Automation::TrackSolo || kind == Automation::PatternMute
        ? 1
        : 0;
    // A project-level lane belongs to no track, so it keeps the colour a new lane starts with.
    if (!project)
        lane.color = trackColorAt(owner);
    lane.clips.append(pluginui::makeAutomationClip(target, start, length, clipUid));

    // An id of 0 means the timeline did not take the lane; nothing has been recorded for undo or
    // marked as modified by then.
    const int id = timeline->addAutomationLane(lane);
    if (id == 0) {
        flashStatus(QStringLiteral("\"%1\" already has an automation lane on this track").arg(target.paramName));
        return false;
    }
    flashStatus(QStringLiteral("Added automation lane: %1").arg(target.paramName));
    // The command gets the lane read back by its id, as the timeline now holds it, instead of the
    // local one. Qt runs a command's redo as soon as it is pushed, so that first redo meets a lane
    // already in place.
    if (undoStack)
        if (const Automation::Lane* added = timeline->laneForId(id))
            undoStack->push(new AddAutomationLaneCommand(timeline, *added));
    markProjectModified();
    return true;
}

void MainWindow::openPickerPopup(const QPoint& globalPos, const QList<AutomationChoice>& choices, const QString& title,
                                 std::function<void(const Automation::Target&)> chosen,
                                 std::function<bool(const Automation::Target&)> present)
{
    // The earlier popup is closed before the new one is stored, so one picker is open at a time.
    if (automationPicker)
        automationPicker->close();
    auto* popup = new AutomationPicker::Popup(choices, title, std::move(chosen), std::move(present), this);
    popup->popupAt(globalPos);
    automationPicker = popup;
}

void MainWindow::openGlobalAutomationPicker(const QPoint& globalPos)
{
    if (!timeline)
        return;
    QList<AutomationChoice> choices;
    // Only the starting value is clamped for the picker: a project at 200 offers 180, and its
    // tempo is not touched.
    choices.append(projectChoice(QStringLiteral("Tempo Change at Playhead"), Automation::Tempo, 60.0, 180.0,
                                 std::clamp(appliedState.metadata.tempo, 60.0, 180.0)));
    // Without a mixer view, unity gain stands in for the master level.
    choices.append(masterVolumeTarget(mixerViewWidget ? mixerViewWidget->masterGain() : 1.0));

    for (const auto& [id, engineName] : listEnginePlugins()) {
        // A plug-in with a mixer channel is left out; only those reporting -1 belong to the
        // project-level list.
        if (mixerChannelOfPlugin(id) != -1)
            continue;
        const QList<PluginParameter> parameters = pluginParameterList(id);
        if (parameters.isEmpty())
            continue;
        // The heading falls back from the instance's display name to the engine's name and then to
        // the id, so id 7 without any name reads "Plugin 7".
        QString group = pluginui::instanceDisplayName(id);
        if (group.isEmpty())
            group = engineName;
        if (group.isEmpty())
            group = QStringLiteral("Plugin %1").arg(id);
        for (const PluginParameter& p : parameters) {
            AutomationChoice c;
            c.label = p.name;
            c.target.kind = Automation::PluginParam;
            c.target.trackIndex = Automation::kGlobalTrackIndex;
            c.target.pluginId = id;
            c.target.paramId = p.id;
            c.target.paramName = p.name;
            c.target.minimum = p.minimum;
            c.target.maximum = p.maximum;
            // The parameter's present value becomes the default, so the lane is made from the
            // current setting.
            c.target.defaultValue = p.value;
            c.ownerName = group;
            choices.append(c);
        }
    }

    // Both callbacks run after this method has returned, so they hold a guarded pointer that turns
    // null once the window is gone, and test it before use.
    QPointer<MainWindow> self(this);
    openPickerPopup(
        globalPos, choices, QStringLiteral("Project"),
        [self](const Automation::Target& target) {
            if (self)
                self->createAutomationLane(target, Automation::kGlobalTrackIndex, 0);
        },
        [self](const Automation::Target& target) {
            // Tells the picker whether a target already has a lane.
            return self && self->timeline && self->timeline->automationLaneFor(target) != nullptr;
        });
}
