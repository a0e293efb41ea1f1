// The automation picker of the project-level lane: tempo, master volume and the
// parameters of plug-ins on no mixer channel.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginId.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/editors/AutomationPicker.h"
#include "ui/mainwindow/PluginStateCommands.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TimelineView.h"

#include <algorithm>
#include <cstring>

using morvellan::plugins::InHousePluginHost;

namespace {

// Offers the targets of the project-level lane in a popup and turns the chosen one into an
// undoable lane. The list holds tempo, master volume and the parameters of plug-ins without a
// mixer channel, all under the global track index. The choice comes back through a callback into
// createAutomationLane, which pushes a command or, for tempo, prompts for a tempo change. A target
// that already has a lane does not get a second one.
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

// The present gain becomes the default value, kept within the lane's range: 2.5 would become 2.0.
AutomationChoice masterVolumeTarget(double masterGain)
{
    return projectChoice(QStringLiteral("Master Volume"), Automation::MasterVolume, 0.0, 2.0,
                         std::clamp(masterGain, 0.0, 2.0));
}

// True only when a lane was pushed; a missing timeline, a tempo target and a target that already
// has a lane all give false.
bool MainWindow::createAutomationLane(const Automation::Target& target, int owner, int clipUid)
{
    if (!timeline)
        return false;
    // A tempo target asks for a tempo change at the playhead instead of a lane.
    if (target.kind == Automation::Tempo) {
        promptTempoChangeAtPlayhead();
        return false;
    }
    if (timeline->automationLaneFor(target))
        return false;
    Automation::Lane lane;
    int next = 1;
    // Ends one above the highest id in use, so lanes 1 and 4 give 5 and gaps are not refilled.
    // With no lanes the id is 1.
    for (const Automation::Lane& l : timeline->automationLanes)
        next = std::max(next, l.laneId + 1);
    lane.laneId = next;
    lane.target = target;
    lane.name = target.paramName;
    lane.parentTrack = owner;
    Q_UNUSED(clipUid);
    undoStack->push(new AddAutomationLaneCommand(timeline, lane));
    return true;
}

void MainWindow::openPickerPopup(const QPoint& globalPos, const QList<AutomationChoice>& choices, const QString& title,
                                 std::function<void(const Automation::Target&)> chosen,
                                 std::function<bool(const Automation::Target&)> present)
{
    // An earlier popup is closed before the new one takes its place in the member.
    if (automationPicker)
        automationPicker->close();
    // The callbacks move into the popup and may run after the caller has returned, so they must
    // not capture its locals by reference.
    auto* popup = new AutomationPicker::Popup(choices, title, std::move(chosen), std::move(present), this);
    popup->popupAt(globalPos);
    automationPicker = popup;
}

void MainWindow::openGlobalAutomationPicker(const QPoint& globalPos)
{
    if (!timeline)
        return;
    QList<AutomationChoice> choices;
    // The tempo is clamped to the range on offer: a song at 200 shows 180.
    choices.append(projectChoice(QStringLiteral("Tempo Change at Playhead"), Automation::Tempo, 60.0, 180.0,
                                 std::clamp(appliedState.metadata.tempo, 60.0, 180.0)));
    choices.append(masterVolumeTarget(mixerViewWidget ? mixerViewWidget->masterGain() : 1.0));

    for (const auto& [id, engineName] : listEnginePlugins()) {
        // Only plug-ins for which the lookup gives -1, meaning no channel, belong to the project
        // lane.
        if (mixerChannelOfPlugin(id) != -1)
            continue;
        const QList<PluginParameter> parameters = pluginParameterList(id);
        if (parameters.isEmpty())
            continue;
        // The group name falls back from the instance's display name to the engine's name, then to
        // the id.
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
            // The default is the value reported when the list is built.
            c.target.defaultValue = p.value;
            c.ownerName = group;
            choices.append(c);
        }
    }

    // The pointer turns null when the window is destroyed, so a callback arriving later does
    // nothing.
    QPointer<MainWindow> self(this);
    openPickerPopup(
        globalPos, choices, QStringLiteral("Project"),
        [self](const Automation::Target& target) {
            if (self)
                self->createAutomationLane(target, Automation::kGlobalTrackIndex, 0);
        },
        [self](const Automation::Target& target) {
            return self && self->timeline && self->timeline->automationLaneFor(target) != nullptr;
        });
}
