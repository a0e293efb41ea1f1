/*
 * Takes clips, automation lanes and freeze marks off a set of tracks and puts them back, and
 * copies clips and lanes onto duplicated tracks, working directly on the view's lists. A take or
 * detach call returns what it removed, and its counterpart accepts that same list, with lanes
 * carrying their list index so that their order survives. Copying is done in two steps: copyClips
 * records which clip became which, and copyAutomationLanes reads and clears that record, so clips
 * must be copied first. Without a view the clip and lane calls do nothing and return empty
 * results.
 */
#include "ui/mainwindow/tracks/TimelineTrackHost.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <algorithm>

namespace {
bool isPatternClip(const morvellan::ClipData& clip) { return clip.kind == QLatin1String("pattern"); }
} // namespace

TimelineTrackHost::TimelineTrackHost(TimelineView* view)
    : m_view(view)
{
}

// A reference has to be returned even without a view, so the host's own tree serves then. Changes
// made to it reach no timeline.
TrackTree& TimelineTrackHost::tree() { return m_view ? m_view->tree : m_empty; }

void TimelineTrackHost::tracksChanged()
{
    if (m_view)
        m_view->onTracksChanged();
}

QList<morvellan::ClipData> TimelineTrackHost::takeClips(const QSet<int>& tracks)
{
    QList<morvellan::ClipData> out;
    if (!m_view || tracks.isEmpty())
        return out;
    // The items are gathered before anything is removed, because removing them changes the list
    // being walked. Their data is copied before the removal too, while the items still hold it.
    QList<ClipItem*> leaving;
    for (ClipItem* item : m_view->clipItems())
        if (item->clip && tracks.contains(item->clip->trackIndex))
            leaving.append(item);
    out.reserve(leaving.size());
    for (ClipItem* item : std::as_const(leaving)) {
        // The id is assigned before the copy is made, so the returned data carries it and
        // references by id can find the clip once it is back.
        m_view->assignClipId(item->clip);
        // Comp clips leave the view but not through the result. Of three clips with one comp clip
        // among them, three are removed and two returned.
        if (!isCompClip || !isCompClip(*item->clip))
            out.append(*item->clip);
    }
    m_view->removeClipItems(leaving);
    return out;
}

void TimelineTrackHost::putClips(const QList<morvellan::ClipData>& clips)
{
    if (!m_view || clips.isEmpty())
        return;
    m_view->beginClipBatch();
    for (const morvellan::ClipData& clip : clips)
        m_view->createClipFromData(clip, true);
    m_view->endClipBatch();
}

QList<std::pair<int, Automation::Lane>> TimelineTrackHost::takeAutomationLanes(const QSet<int>& tracks,
                                                                               const QSet<std::int32_t>& plugins)
{
    QList<std::pair<int, Automation::Lane>> out;
    if (!m_view)
        return out;
    // This is the view's live list, so the lanes are copied out first and removed in a second
    // loop. Each recorded index therefore counts the full list before the first removal.
    const QList<Automation::Lane>& lanes = m_view->automationLanes;
    for (int i = 0; i < lanes.size(); ++i) {
        const Automation::Lane& lane = lanes[i];
        const bool pluginLane = lane.target.kind == Automation::PluginParam;
        // A lane goes if its row belongs to a taken track, if it is no plug-in lane and targets a
        // taken track, or if it drives one of the given plug-ins. A plug-in lane's target track is
        // not looked at.
        if (tracks.contains(lane.parentTrack) || (!pluginLane && tracks.contains(lane.target.trackIndex))
            || (lane.target.pluginId > 0 && plugins.contains(lane.target.pluginId)))
            out.append({ i, lane });
    }
    for (const auto& [place, lane] : std::as_const(out))
        m_view->removeAutomationLane(lane.laneId);
    if (!out.isEmpty())
        emit m_view->automationLanesChanged();
    return out;
}

void TimelineTrackHost::putAutomationLanes(const QList<std::pair<int, Automation::Lane>>& lanes)
{
    if (!m_view || lanes.isEmpty())
        return;
    // Relies on ascending places, as takeAutomationLanes returns them. From A B C D with B and D
    // taken, A C remains: B is added at 2 and moved to 1, then D is added at 3 and stays.
    for (const auto& [place, lane] : lanes) {
        if (!m_view->addAutomationLaneWithId(lane))
            continue;
        // Back at its old place in the list, the lanes before it being back already.
        QList<Automation::Lane>& list = m_view->automationLanes;
        const int at = int(list.size()) - 1;
        // The clamp covers a list that is shorter now than when the place was recorded.
        const int to = std::clamp(place, 0, at);
        if (to != at)
            list.move(at, to);
    }
    emit m_view->automationLanesChanged();
}

namespace {

/** Gives a lane another owner row and colour, keeping its place in the list. */
bool reparentLane(TimelineView& view, int laneId, int owner, const QColor& colour, int place)
{
    const Automation::Lane* found = view.laneForId(laneId);
    if (!found)
        return false;
    // The lane is copied before the removal, since `found` points into the list that the removal
    // changes.
    Automation::Lane lane = *found;
    lane.parentTrack = owner;
    lane.color = colour;
    view.removeAutomationLane(laneId);
    if (!view.addAutomationLaneWithId(lane))
        return false;
    QList<Automation::Lane>& list = view.automationLanes;
    const int at = int(list.size()) - 1;
    const int to = std::clamp(place, 0, at);
    if (to != at)
        list.move(at, to);
    return true;
}

} // namespace

// Lanes that drive a plug-in outside `parked` move under the master row. With track 3 leaving and
// plug-in 5 parked, a lane on track 3 for plug-in 7 moves and one for plug-in 5 stays. This has to
// run before takeAutomationLanes for the same tracks, which would take the lanes by their parent
// row.
QList<trackrefs::MovedLane> TimelineTrackHost::moveLanesToMaster(const QSet<int>& tracks,
                                                                const QSet<std::int32_t>& parked)
{
    QList<trackrefs::MovedLane> out;
    if (!m_view)
        return out;
    const QList<Automation::Lane>& lanes = m_view->automationLanes;
    for (int i = 0; i < lanes.size(); ++i) {
        const Automation::Lane& lane = lanes[i];
        if (lane.target.kind == Automation::PluginParam && tracks.contains(lane.parentTrack)
            && lane.target.pluginId > 0 && !parked.contains(lane.target.pluginId))
            out.append({ lane.laneId, lane.target.pluginId, lane.parentTrack, lane.color, i });
    }
    // Each lane returns to its own index, so the places recorded for the others stay right as the
    // loop goes on.
    for (const trackrefs::MovedLane& moved : std::as_const(out))
        reparentLane(*m_view, moved.laneId, TimelineRows::kMasterTrack, QColor(), moved.place);
    if (!out.isEmpty())
        emit m_view->automationLanesChanged();
    return out;
}

void TimelineTrackHost::moveLanesBack(const QList<trackrefs::MovedLane>& moved)
{
    if (!m_view || moved.isEmpty())
        return;
    // The places count the list as it was at the move. Lanes taken after that must be back first,
    // or the order shifts: a missing lane in front makes each place one too high.
    for (const trackrefs::MovedLane& lane : moved)
        reparentLane(*m_view, lane.laneId, lane.track, lane.colour, lane.place);
    emit m_view->automationLanesChanged();
}

// Looks at clips on every track, since a clip elsewhere can refer to a leaving track. The
// reference is kept by clip id, not by pointer, so it holds even if the clip is removed and
// created again.
QList<trackrefs::Freeze> TimelineTrackHost::detachFreezeRefs(const QSet<int>& tracks)
{
    QList<trackrefs::Freeze> out;
    if (!m_view)
        return out;
    for (morvellan::ClipData* clip : std::as_const(m_view->clips)) {
        if (!clip || !tracks.contains(clip->freezeOfTrack))
            continue;
        out.append({ m_view->assignClipId(clip), clip->freezeOfTrack });
        clip->freezeOfTrack = -1;
    }
    return out;
}

void TimelineTrackHost::restoreFreezeRefs(const QList<trackrefs::Freeze>& refs)
{
    if (!m_view)
        return;
    // Clips that are not in the view are skipped, so those taken along with their tracks have to
    // be put back before this runs.
    for (const trackrefs::Freeze& ref : refs)
        if (ClipItem* item = m_view->clipItemForId(ref.clip); item && item->clip)
            item->clip->freezeOfTrack = ref.track;
}

void TimelineTrackHost::rowsChanged()
{
    if (m_view)
        m_view->trackRows.rebuild();
}

CompSegments TimelineTrackHost::compSegments(int track) const { return m_view ? m_view->compSegments(track) : CompSegments(); }

void TimelineTrackHost::setCompSegments(int track, const CompSegments& segments)
{
    if (m_view)
        m_view->setCompRanges(track, segments);
}

// The owner's function takes precedence and works without a view. Otherwise success is read from
// the tree's count, as the view may not accept another track.
bool TimelineTrackHost::appendBlankTrack()
{
    if (addBlank)
        return addBlank();
    if (!m_view)
        return false;
    const int before = m_view->tree.count();
    m_view->setTrackCount(before + 1);
    return m_view->tree.count() > before;
}

void TimelineTrackHost::copyClips(const QHash<int, int>& trackMap, const QHash<QString, QString>& patternMap)
{
    if (!m_view || trackMap.isEmpty())
        return;
    m_copiedClips.clear();
    // Copies are prepared before one is created, because creating clips adds to the list being
    // walked. Both lists run in step: copies[i] comes from sources[i].
    QList<morvellan::ClipData> copies;
    QList<morvellan::ClipData*> sources;
    for (morvellan::ClipData* clip : std::as_const(m_view->clips)) {
        if (!clip || !trackMap.contains(clip->trackIndex) || (isCompClip && isCompClip(*clip)))
            continue;
        morvellan::ClipData copy = *clip;
        // Zero marks the copy as having no id, so it cannot share the source's.
        copy.id = 0;
        copy.trackIndex = trackMap.value(clip->trackIndex);
        // A freeze mark follows its track only if that track is copied too. With 2 mapped to 5, a
        // mark on 2 becomes 5 and a mark on 3 stays 3.
        if (clip->freezeOfTrack >= 0)
            copy.freezeOfTrack = trackMap.value(clip->freezeOfTrack, clip->freezeOfTrack);
        // Without a mapped pattern or the play function, the copy goes on using the source's
        // pattern.
        if (isPatternClip(*clip) && patternMap.contains(clip->patternId) && patternHooks.play)
            patternHooks.play(copy, patternMap.value(clip->patternId));
        copies.append(copy);
        sources.append(clip);
    }
    m_view->beginClipBatch();
    for (qsizetype i = 0; i < copies.size(); ++i) {
        ClipItem* item = m_view->createClipFromData(copies[i], true);
        if (!item || !item->clip)
            continue;
        // The source may not have an id yet either, and the pair is of no use to
        // copyAutomationLanes unless both do.
        m_view->assignClipId(sources[i]);
        m_view->assignClipId(item->clip);
        m_copiedClips.insert(sources[i]->id, item->clip->id);
    }
    m_view->endClipBatch();
}

void TimelineTrackHost::copyAutomationLanes(const QHash<int, int>& trackMap,
                                            const QHash<std::int32_t, std::int32_t>& clones,
                                            const QHash<QString, QString>& patternMap)
{
    if (!m_view)
        return;
    // Held by value, since the loop adds lanes to the view's own list and must not walk over the
    // new ones.
    const QList<Automation::Lane> lanes = m_view->automationLanes;
    for (const Automation::Lane& lane : lanes) {
        if (!trackMap.contains(lane.parentTrack))
            continue;
        Automation::Lane copy = lane;
        copy.laneId = 0;
        copy.parentTrack = trackMap.value(lane.parentTrack);
        copy.target.trackIndex = trackMap.value(lane.target.trackIndex, lane.target.trackIndex);
        if (lane.target.kind == Automation::PluginParam) {
            // A plug-in lane is copied only if its plug-in has a clone; otherwise the copy would
            // drive the original instance as well.
            const std::int32_t clone = clones.value(lane.target.pluginId, 0);
            if (clone <= 0)
                continue;
            copy.target.pluginId = clone;
        }
        // A lane aimed at a clip that was not copied, such as a comp clip, is dropped. Pattern
        // targets and source clip ids below keep their old value instead when they have no
        // mapping.
        if (lane.target.clipUid != 0) {
            if (!m_copiedClips.contains(lane.target.clipUid))
                continue;
            copy.target.clipUid = m_copiedClips.value(lane.target.clipUid);
        }
        if (!lane.target.patternId.isEmpty())
            copy.target.patternId = patternMap.value(lane.target.patternId, lane.target.patternId);
        for (Automation::Clip& c : copy.clips)
            if (c.sourceClipUid != 0)
                c.sourceClipUid = m_copiedClips.value(c.sourceClipUid, c.sourceClipUid);
        if (const QColor colour = m_view->trackColour(copy.parentTrack); colour.isValid())
            copy.color = colour;
        m_view->addAutomationLane(copy);
    }
    // The record serves one duplication. Another call without copyClips before it would drop the
    // lanes aimed at clips.
    m_copiedClips.clear();
}

// Ids come in order of first appearance, without duplicates and without values of zero or below.
QList<std::int32_t> TimelineTrackHost::patternClipInstruments(const QSet<int>& tracks) const
{
    QList<std::int32_t> out;
    if (!m_view || !patternHooks.instrumentsOf)
        return out;
    for (const morvellan::ClipData* clip : std::as_const(m_view->clips))
        if (clip && tracks.contains(clip->trackIndex) && isPatternClip(*clip))
            for (std::int32_t id : patternHooks.instrumentsOf(*clip))
                if (id > 0 && !out.contains(id))
                    out.append(id);
    return out;
}

// Lists each pattern once, in order of first appearance, and leaves out ids that the owner's
// exists function does not know.
QStringList TimelineTrackHost::patternsOnTracks(const QSet<int>& tracks) const
{
    QStringList out;
    if (!m_view || !patternHooks.exists)
        return out;
    for (const morvellan::ClipData* clip : std::as_const(m_view->clips))
        if (clip && tracks.contains(clip->trackIndex) && isPatternClip(*clip) && !clip->patternId.isEmpty()
            && !out.contains(clip->patternId) && patternHooks.exists(clip->patternId))
            out.append(clip->patternId);
    return out;
}
