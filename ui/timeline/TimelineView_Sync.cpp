// What the view pushes to the engine and keeps consistent: the automation
// lanes, folder routes and VCA sets, the muted-track mask, the playhead line,
// selection by id and the selection hook.
#include "ui/timeline/TimelineView.h"

#include "engine/mixer/Automation.h"
#include "engine/mixer/MixerState.h"
#include "ui/timeline/ClipItem.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>

#include <algorithm>
#include <vector>

// Flattens the lanes into two parallel arrays and publishes them together. A segment refers to its
// points by firstPoint and pointCount, so both arrays must come from the same pass. Muted,
// filtered and excluded lanes add nothing, nor do clips without points.
void TimelineView::syncFromModel()
{
    std::vector<engine::AutomationLaneSpec> segments;
    std::vector<engine::AutomationPoint> points;
    for (const Automation::Lane& lane : std::as_const(automationLanes)) {
        if (lane.muted || (automationLaneFilter && !automationLaneFilter(lane))
            || (excludedAutomationLaneId != 0 && lane.laneId == excludedAutomationLaneId))
            continue;
        // Stays empty for targets that are not plug-in parameters, so those clips give one
        // segment.
        QList<int> copies;
        if (lane.target.kind == Automation::PluginParam && automationTargetResolver)
            copies = automationTargetResolver(lane.target.pluginId);
        for (const Automation::Clip& clip : lane.clips) {
            if (clip.points.isEmpty())
                continue;
            engine::AutomationLaneSpec seg;
            seg.kind = lane.target.kind;
            seg.holdSteps = lane.curveType;
            seg.target = lane.target.trackIndex;
            seg.clipId = lane.target.clipUid;
            seg.pluginId = lane.target.pluginId;
            // The back ends take a plug-in parameter by its id.
            seg.index = lane.target.kind == Automation::PluginParam ? std::int32_t(lane.target.paramId)
                                                                      : lane.target.paramIndex;
            seg.minValue = lane.target.minimum;
            seg.maxValue = lane.target.maximum;
            seg.startSeconds = clip.startSeconds;
            seg.endSeconds = clip.startSeconds + clip.durationSeconds;
            // Must be read before this clip's points are appended. If 12 points are already stored
            // and the clip has 3, the segment covers entries 12 to 14.
            seg.firstPoint = std::int32_t(points.size());
            seg.pointCount = std::int32_t(clip.points.size());
            for (const Automation::Point& p : clip.points)
                points.push_back({ p.t, p.v, p.c, p.s, p.y1, p.y2 });
            segments.push_back(seg);
            // seg is reused with another plug-in id after the original was pushed. Its point range
            // stays the same, so the points are stored once however many copies there are.
            for (int id : std::as_const(copies)) {
                seg.pluginId = id;
                segments.push_back(seg);
            }
        }
    }
    // An empty result is published too, as null pointers with zero counts.
    engine::publishAutomationSnapshot(segments.empty() ? nullptr : segments.data(), int(segments.size()),
                                      points.empty() ? nullptr : points.data(), int(points.size()));
    viewport()->update();
}

// Two passes over at most 128 tracks: folder routes first, then VCA membership. With track 5 in
// folder 3 and folder 3 in folder 1, track 5 gets parent 3 and depth 2.
void TimelineView::publishTrackGroups()
{
    const int n = std::min(m_trackCount, 128);
    auto isGroup = [this](int t) { return tree.contains(t) && tree.kind(t) == TrackTree::Folder; };
    for (int j = 0; j < n; ++j) {
        // -1 stands for no folder parent. A VCA track keeps it even when it sits inside a folder.
        int parent = -1;
        if (tree.contains(j) && tree.kind(j) != TrackTree::Vca && isGroup(tree.parent(j)))
            parent = tree.parent(j);
        int depth = 0;
        int at = tree.contains(j) ? tree.parent(j) : -1;
        // The step limit ends the walk even if the parent links form a loop.
        for (int steps = 0; steps < 129 && at >= 0 && tree.contains(at); ++steps) {
            if (isGroup(at))
                ++depth;
            at = tree.parent(at);
        }
        engine::setChannelRoute(j, parent, depth);
    }
    for (int j = 0; j < n; ++j) {
        if (tree.kind(j) == TrackTree::Vca) {
            // A VCA track gets an empty set, so VCAs are not nested through this call.
            engine::setChannelGroupMask(j, nullptr, 0);
            continue;
        }
        std::vector<int> vcas;
        for (int k = 0; k < std::min<int>(tree.count(), 128); ++k)
            if (tree.kind(k) == TrackTree::Vca && k < tree.vcaMembers.size() && tree.vcaMembers[k].contains(j))
                vcas.push_back(k);
        engine::setChannelGroupMask(j, vcas.empty() ? nullptr : vcas.data(), int(vcas.size()));
    }
}

// Falls back from bpm to the view's tempo, then to 120, and limits the result to 20..999.
double TimelineView::effectiveTempo(double bpm) const
{
    double t = bpm > 0.0 ? bpm : m_tempo;
    // Written as a negated test so that NaN also ends at 120.
    if (!(t > 0.0))
        t = 120.0;
    return std::clamp(t, 20.0, 999.0);
}

void TimelineView::selectClipsById(const QList<int>& ids, bool add)
{
    if (!add)
        scene()->clearSelection();
    for (int id : ids)
        if (ClipItem* item = clipItemForId(id))
            item->setSelected(true);
}

// Paths are compared as plain strings, so another spelling of the same file does not match.
void TimelineView::selectClipsUsingFile(const QString& path)
{
    scene()->clearSelection();
    for (ClipItem* item : std::as_const(m_items))
        if (item->clip && item->clip->kind != QLatin1String("pattern") && item->clip->filePath == path)
            item->setSelected(true);
}

void TimelineView::notifySelectionChanged()
{
    // The payload is built after both hooks are known to be set and the listener has asked for
    // this event.
    const auto& listens = timelinehooks::listens();
    if (listens && listens(timelinehooks::SelectionChanged) && timelinehooks::run())
        timelinehooks::run()(QStringLiteral("selectionChanged"), timelinehooks::SelectionChanged,
                             { { QStringLiteral("view"), QStringLiteral("timeline") },
                               { QStringLiteral("count"), int(scene()->selectedItems().size()) } });
}

std::array<quint64, 2> TimelineView::mutedTrackMask() const
{
    // Word 0 holds tracks 0 to 63 and word 1 the rest: track 70 is bit 6 of word 1.
    // setMutedTrackMask unpacks the same layout.
    std::array<quint64, 2> mask {};
    for (int j = 0; j < 128; ++j)
        if (m_mutedTracks[std::size_t(j)])
            mask[std::size_t(j >> 6)] |= quint64(1) << (j & 63);
    return mask;
}

void TimelineView::setMutedTrackMask(const std::array<quint64, 2>& mask)
{
    if (mask == mutedTrackMask())
        return;
    for (int j = 0; j < 128; ++j)
        m_mutedTracks[std::size_t(j)] = (mask[std::size_t(j >> 6)] >> (j & 63)) & 1u;
    viewport()->update();
}

void TimelineView::setPlayheadHidden(bool hidden)
{
    if (hidden == m_playheadHidden)
        return;
    // The flag is stored even while there is no playhead line to change.
    m_playheadHidden = hidden;
    if (m_playhead)
        m_playhead->setVisible(!hidden);
    viewport()->update();
}

double newAutomationClipSeconds(const TimelineView& view)
{
    double tempo = view.tempoBpm();
    if (!(tempo > 0.0))
        tempo = 120.0;
    tempo = std::clamp(tempo, 20.0, 999.0);
    // Metre counts are converted to quarter notes. At 120 BPM a 4/4 bar lasts 2 s, giving at least
    // 60 s for the clip; a 6/8 bar lasts 1.5 s, giving 45 s.
    const double bar = 60.0 / tempo * std::max(1, view.meterNumerator()) * 4.0 / std::max(1, view.meterDenominator());
    return std::max(view.sceneEndSeconds(), 30.0 * bar);
}
