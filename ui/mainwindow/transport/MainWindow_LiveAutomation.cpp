// Recording a control's moves into an armed automation lane: arming, the
// sampling on each UI tick and the finished take, thinned and kept as one
// undo step.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/SettingsKeys.h"
#include "engine/transport/TransportControl.h"
#include "engine/instances/PluginId.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QSettings>

#include <algorithm>

namespace {

// A control's moves are written into an armed lane in three stages: arming checks that the lane's
// target can be read, the tick hands the writer the lane, the transport state and a set of hooks,
// and the finish hook brings the take back to be thinned and stored. The state between ticks lives
// in automationWriter. Its armedLane is mirrored in the timeline's armedAutomationLaneId, with 0
// for none, so the two must change together. Disarming has to finish the take first, because
// finishing needs the lane to be armed still.
double normalised(double value, const Automation::Target& t)
{
    const double span = t.maximum - t.minimum;
    // In a range of 0 to 2 a value of 1.5 gives 0.75, and 3 is held at 1. A range without width
    // gives 0 instead of dividing by zero.
    return span > 1e-12 ? std::clamp((value - t.minimum) / span, 0.0, 1.0) : 0.0;
}

/** The finished take's points, thinned, kept as one "Record Automation" step against the points before. */
void commitTake(MainWindow& w, std::int32_t laneId, int clipIndex, const QList<Automation::Point>& before)
{
    // The lane is looked up again by id and the clip index checked, as either may have gone since
    // recording began. Then nothing is stored, but the writer's take is still cleared at the end.
    TimelineView* view = w.timeline.data();
    Automation::Lane* lane = view ? view->laneForId(laneId) : nullptr;
    if (lane && clipIndex >= 0 && clipIndex < lane->clips.size()) {
        const bool smooth = QSettings().value(settingskey::automationSmooth, true).toBool();
        const QList<Automation::Point> after = liveauto::thinRecordedTake(
            lane->clips[clipIndex].points, w.automationWriter.writeStart, w.automationWriter.furthest, smooth);
        if (after != before) {
            // The timeline's own undo stack comes before the window's. Pushing runs the command's
            // redo at once, so the points need no separate call here; without a stack they are set
            // directly.
            if (QUndoStack* stack = view->undoStack() ? view->undoStack() : w.undoStack)
                stack->push(new AutomationPointsCommand(view, laneId, clipIndex, before, after,
                                                        QStringLiteral("Record Automation")));
            else
                view->setAutomationPoints(laneId, clipIndex, after);
            w.markDirty();
        }
    }
    w.automationWriter.kept.clear();
    w.automationWriter.clipIndex = -1;
}

} // namespace

std::optional<double> MainWindow::automationTargetValue(const Automation::Target& target)
{
    if (readAutomationTarget)
        return readAutomationTarget(target);
    switch (target.kind) {
    case Automation::PluginParam:
        // Parameters can be read back for in-house instruments alone; another plug-in gives no
        // value, and its lane therefore cannot be armed.
        if (engine::isInHousePluginId(target.pluginId))
            return normalised(morvellan::plugins::InHousePluginHost::instance().getParameter(
                                  target.pluginId, std::int32_t(target.paramId)),
                              target);
        return std::nullopt;
    case Automation::MasterVolume:
        if (mixerViewWidget)
            return normalised(mixerViewWidget->masterGain(), target);
        return std::nullopt;
    case Automation::TrackVolume:
    case Automation::TrackPan:
    case Automation::TrackWidth:
        if (!mixerViewWidget)
            return std::nullopt;
        // Strips are matched by track id, not by their place in the list, and the master is passed
        // over even if its id matches.
        for (const MixerView::Strip& s : mixerViewWidget->strips)
            if (s.trackId == target.trackIndex && !s.isMaster) {
                const double v = target.kind == Automation::TrackVolume ? s.gain
                               : target.kind == Automation::TrackPan    ? s.pan
                                                                        : s.width;
                return normalised(v, target);
            }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Arms one lane at a time. A lane that is missing or whose target gives no value is refused
// without touching the lane armed before.
void MainWindow::armAutomationRecording(int laneId, bool on)
{
    if (!timeline)
        return;
    if (!on) {
        if (automationWriter.armedLane == 0)
            return;
        // This must come before armedLane is cleared, since finishAutomationRecording returns at
        // once when no lane is armed.
        finishAutomationRecording();
        automationWriter.armedLane = 0;
        automationWriter.writing = false;
        timeline->armedAutomationLaneId = 0;
        timeline->viewport()->update();
        return;
    }
    const Automation::Lane* lane = timeline->laneForId(laneId);
    if (!lane || !automationTargetValue(lane->target))
        return;
    if (automationWriter.armedLane != 0 && automationWriter.armedLane != laneId)
        armAutomationRecording(automationWriter.armedLane, false);
    // Disarming the former lane can store its take through an undo command, so the pointer found
    // earlier is not relied on any more.
    lane = timeline->laneForId(laneId);
    if (!lane)
        return;
    automationWriter.armedLane = laneId;
    automationWriter.writing = false;
    automationWriter.latched = false;
    automationWriter.clipIndex = -1;
    automationWriter.tickCounter = 0;
    timeline->armedAutomationLaneId = laneId;
    timeline->viewport()->update();
    flashStatus(QStringLiteral("Recording %1: press Play and move the control").arg(lane->name));
}

void MainWindow::tickAutomationRecording()
{
    if (automationWriter.armedLane == 0 || !timeline)
        return;
    const Automation::Lane* lane = timeline->laneForId(automationWriter.armedLane);
    liveauto::Writer::Hooks hooks;
    hooks.readTarget = [this, lane]() -> std::optional<double> {
        if (!lane)
            return std::nullopt;
        return automationTargetValue(lane->target);
    };
    QPointer<TimelineView> view = timeline;
    // Raw points go straight into the clip while the take runs, without an undo step; commitTake
    // makes the single step at the end.
    hooks.setPoints = [view](std::int32_t laneId, int clipIndex, const QList<Automation::Point>& points) {
        if (Automation::Lane* l = view ? view->laneForId(laneId) : nullptr)
            if (clipIndex >= 0 && clipIndex < l->clips.size()) {
                l->clips[clipIndex].points = points;
                view->viewport()->update();
            }
    };
    hooks.finish = [this](std::int32_t laneId, int clipIndex, const QList<Automation::Point>& before) {
        commitTake(*this, laneId, clipIndex, before);
    };
    const double position = songPositionSeconds ? songPositionSeconds() : engine::positionSeconds();
    // The engine's own playing state counts only when no songPositionSeconds hook supplies the
    // position, so position and state come from the same side.
    const bool isPlaying = playing || (!songPositionSeconds && engine::isPlaying());
    const std::int32_t armed = automationWriter.armedLane;
    automationWriter.tick(lane, isPlaying, transportMode == QStringLiteral("pattern"), position, hooks);
    // The tick itself can leave the writer disarmed, and the timeline's mark then has to follow.
    if (armed != 0 && automationWriter.armedLane == 0) {
        timeline->armedAutomationLaneId = 0;
        timeline->viewport()->update();
    }
}

void MainWindow::finishAutomationRecording()
{
    // Without a latched take there is nothing to finish, so arming and disarming a lane without
    // moving the control leaves no undo step.
    if (!timeline || automationWriter.armedLane == 0 || !automationWriter.latched)
        return;
    liveauto::Writer::Hooks hooks;
    hooks.finish = [this](std::int32_t laneId, int clipIndex, const QList<Automation::Point>& before) {
        commitTake(*this, laneId, clipIndex, before);
    };
    automationWriter.finish(hooks);
}
