/*
 * Names and numbers a song's arrangements and moves them between their live form and the project's
 * saved form. writeArrangements saves the current arrangement as a bare marker with id, name and
 * active flag, and the others with their clips, lanes and markers. readArrangements leaves the
 * others in their saved form, flagged storedAsState, and writing such an entry again copies its
 * stored lists instead of converting live objects. Callbacks in the file context supply what
 * depends on the rest of the program: clip conversion, media paths and plugin ids.
 */
#include "ui/mainwindow/patterns/Arrangements.h"

#include "model/TempoLane.h"

#include <QSet>

#include <algorithm>
#include <map>

using morvellan::ClipData;
using morvellan::ClipState;

// Deletes the entry's clips and empties its list. A pointer listed twice is deleted once, and a
// clip that keep accepts is dropped from the list but stays alive, so something else must own it.
void freeEntryClips(ArrangementEntry& entry, const std::function<bool(const ClipData*)>& keep)
{
    QSet<ClipData*> seen;
    for (ClipData* clip : std::as_const(entry.clips)) {
        if (!clip || seen.contains(clip))
            continue;
        seen.insert(clip);
        if (keep && keep(clip))
            continue;
        delete clip;
    }
    entry.clips.clear();
}

namespace arrangements {

namespace {

bool nameTaken(const QList<ArrangementEntry>& list, const QString& name)
{
    return std::any_of(list.begin(), list.end(), [&](const ArrangementEntry& e) { return e.name == name; });
}

bool idTaken(const QList<ArrangementEntry>& list, const QString& id)
{
    return std::any_of(list.begin(), list.end(), [&](const ArrangementEntry& e) { return e.id == id; });
}

QString colourName(const QColor& c)
{
    // An invalid colour becomes an empty string, which the reading functions turn back into an
    // invalid colour. The alpha value is not saved.
    return c.isValid() ? c.name(QColor::HexRgb) : QString();
}

} // namespace

QString newArrangementName(const QList<ArrangementEntry>& list)
{
    // Counting starts after the list's size: three entries give "Arrangement 4", or 5 when 4 is
    // already in use. The loop ends because a finite list cannot hold every number.
    for (int n = int(list.size()) + 1;; ++n) {
        const QString name = QStringLiteral("Arrangement %1").arg(n);
        if (!nameTaken(list, name))
            return name;
    }
}

QString duplicateName(const QList<ArrangementEntry>& list, const QString& name)
{
    // "Verse" gives "Verse copy", then "Verse copy 2", "Verse copy 3" and so on.
    QString candidate = QStringLiteral("%1 copy").arg(name);
    for (int n = 2; nameTaken(list, candidate); ++n)
        candidate = QStringLiteral("%1 copy %2").arg(name).arg(n);
    return candidate;
}

QString freshId(const QList<ArrangementEntry>& list, int& nextNumber)
{
    QString id;
    // The caller's counter moves on even past ids in use, so a number is not handed out again
    // after its entry is gone. With nextNumber 3 and "arr3" taken, the result is "arr4" and the
    // counter is left at 5.
    do
        id = QStringLiteral("arr%1").arg(nextNumber++);
    while (idTaken(list, id));
    return id;
}

// Returns the number of an id such as "arr12", here 12, or -1 for another shape, including "arr"
// alone and "arr_r2".
int arrNumber(const QString& id)
{
    if (!id.startsWith(QLatin1String("arr")) || id.size() == 3)
        return -1;
    int n = 0;
    for (qsizetype i = 3; i < id.size(); ++i) {
        const QChar c = id[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // Checked before the multiplication, so the largest result is 1000000009, which still fits
        // an int.
        if (n > 100000000)
            return -1;
        n = n * 10 + (c.unicode() - '0');
    }
    return n;
}

// Copies a marker field by field; markerFromState is its inverse, so a field added to one must be
// added to the other or it is lost on saving.
morvellan::MarkerState markerToState(const TimelineMarker& m)
{
    morvellan::MarkerState s;
    s.id = m.id;
    s.beats = m.beats;
    s.name = m.name;
    s.color = colourName(m.colour);
    s.tempo = m.tempo;
    s.tempoShape = m.tempoShape;
    s.tempoBend = m.tempoBend;
    s.sigNum = m.sigNum;
    s.sigDen = m.sigDen;
    s.group = m.group;
    return s;
}

TimelineMarker markerFromState(const morvellan::MarkerState& s)
{
    TimelineMarker m;
    m.id = s.id;
    m.beats = s.beats;
    m.name = s.name;
    m.colour = s.color.isEmpty() ? QColor() : QColor(s.color);
    m.tempo = s.tempo;
    m.tempoShape = s.tempoShape;
    m.tempoBend = s.tempoBend;
    m.sigNum = s.sigNum;
    m.sigDen = s.sigDen;
    m.group = s.group;
    return m;
}

// Flattens a lane and its target into one saved record, with clip and plugin ids unchanged.
// laneFromState undoes it.
morvellan::AutomationLaneState laneToState(const Automation::Lane& lane)
{
    morvellan::AutomationLaneState s;
    s.laneId = lane.laneId;
    s.name = lane.name;
    s.parentTrack = lane.parentTrack;
    s.expanded = lane.expanded;
    s.muted = lane.muted;
    s.targetKind = lane.target.kind;
    s.curveType = lane.curveType;
    s.trackIndex = lane.target.trackIndex;
    s.clipUid = lane.target.clipUid;
    s.patternId = lane.target.patternId;
    s.pluginRefId = lane.target.pluginId;
    s.paramId = lane.target.paramId;
    s.paramIndex = lane.target.paramIndex;
    s.minValue = lane.target.minimum;
    s.maxValue = lane.target.maximum;
    s.defaultValue = lane.target.defaultValue;
    s.colorHex = colourName(lane.color);
    for (const Automation::Clip& c : lane.clips) {
        morvellan::AutomationClipState cs;
        cs.name = c.name;
        cs.startSeconds = c.startSeconds;
        cs.durationSeconds = c.durationSeconds;
        cs.sourceClipUid = c.sourceClipUid;
        // Point values are matched by position, so the order here must agree with the fields of
        // the saved point and with laneFromState.
        for (const Automation::Point& p : c.points)
            cs.points.append({ p.t, p.v, p.c, p.s, p.y1, p.y2 });
        s.clips.append(cs);
    }
    return s;
}

morvellan::AutomationLaneState laneToState(const Automation::Lane& lane, const QHash<int, std::int32_t>& clipNumbers)
{
    // Clip ids are then replaced by the numbers given for the file. With 17 mapped to 1, a lane on
    // clip 17 is saved with 1; an id that is not in the map becomes 0, leaving the lane bound to
    // no saved clip.
    morvellan::AutomationLaneState s = laneToState(lane);
    if (s.clipUid != 0)
        s.clipUid = clipNumbers.value(s.clipUid, 0);
    for (morvellan::AutomationClipState& c : s.clips)
        if (c.sourceClipUid != 0)
            c.sourceClipUid = clipNumbers.value(c.sourceClipUid, 0);
    return s;
}

Automation::Lane laneFromState(const morvellan::AutomationLaneState& s)
{
    Automation::Lane lane;
    lane.laneId = s.laneId;
    lane.name = s.name;
    lane.parentTrack = s.parentTrack;
    lane.expanded = s.expanded;
    lane.muted = s.muted;
    lane.target.kind = s.targetKind;
    lane.curveType = s.curveType;
    lane.target.trackIndex = s.trackIndex;
    lane.target.clipUid = s.clipUid;
    lane.target.patternId = s.patternId;
    lane.target.pluginId = s.pluginRefId;
    lane.target.paramId = s.paramId;
    lane.target.paramIndex = s.paramIndex;
    lane.target.minimum = s.minValue;
    lane.target.maximum = s.maxValue;
    lane.target.defaultValue = s.defaultValue;
    lane.color = s.colorHex.isEmpty() ? QColor() : QColor(s.colorHex);
    for (const morvellan::AutomationClipState& cs : s.clips) {
        Automation::Clip c;
        c.name = cs.name;
        c.startSeconds = cs.startSeconds;
        c.durationSeconds = cs.durationSeconds;
        c.sourceClipUid = cs.sourceClipUid;
        for (const morvellan::AutomationPointState& p : cs.points)
            c.points.append({ p.t, p.v, p.c, p.s, p.y1, p.y2 });
        lane.clips.append(c);
    }
    return lane;
}

void writeArrangements(const QList<ArrangementEntry>& list, int current, const FileContext& context,
                       morvellan::ProjectState& project)
{
    project.arrangements.clear();
    // A lone arrangement that still has its default name is not written, so reading such a project
    // gives an empty list. A lone renamed one is written to keep its name.
    if (list.isEmpty() || (list.size() == 1 && list.first().name == QLatin1String("Arrangement 1")))
        return;
    // The numbering runs on across the live entries: if the first one saves two clips as 1 and 2,
    // the next starts at 3.
    std::int32_t number = 0;
    for (int i = 0; i < list.size(); ++i) {
        const ArrangementEntry& e = list[i];
        morvellan::ArrangementState a;
        a.id = e.id;
        a.name = e.name;
        if (i == current) {
            a.active = true;
            project.arrangements.append(a);
            continue;
        }
        // Tracks are made on first use, so one without clips or comp segments is absent from the
        // saved arrangement. The map also puts them out in ascending index order.
        std::map<int, morvellan::TrackState> tracks;
        auto trackFor = [&tracks](int index) -> morvellan::TrackState& {
            morvellan::TrackState& t = tracks[index];
            t.trackId = index;
            return t;
        };
        // An entry still in its saved form is copied as it stands, with its own clip ids; the
        // renumbering below applies to live clips.
        if (e.storedAsState) {
            for (const ClipState& c : e.storedClips)
                trackFor(c.trackIndex).clips.append(c);
            for (const morvellan::AutomationLaneState& lane : e.storedLanes)
                a.automation.append(lane);
            for (const morvellan::MarkerState& m : e.storedMarkers)
                a.markers.append(m);
        } else {
            // The clips are numbered anew; clip-bound lanes follow their clips.
            QHash<int, std::int32_t> renumbered;
            for (const ClipData* clip : e.clips) {
                // Comp clips are passed over before the number is raised, so they leave no gap,
                // and a lane bound to one is saved with clip id 0.
                if (!clip || (context.isCompClip && context.isCompClip(*clip)))
                    continue;
                ++number;
                if (clip->id != 0)
                    renumbered.insert(clip->id, number);
                ClipState state = context.clipToState ? context.clipToState(*clip, number) : ClipState {};
                // Set again after the callback, so the number in the map and the number in the
                // file agree whatever the callback filled in.
                state.clipId = number;
                trackFor(clip->trackIndex).clips.append(state);
            }
            for (const Automation::Lane& lane : e.lanes) {
                morvellan::AutomationLaneState s = laneToState(lane, renumbered);
                // A plugin reference is kept just for a plugin parameter lane whose plugin is
                // confirmed by the context; without that callback it is cleared to 0.
                if (s.targetKind != Automation::PluginParam
                    || !(context.hasPlugin && s.pluginRefId != 0 && context.hasPlugin(s.pluginRefId)))
                    s.pluginRefId = 0;
                a.automation.append(s);
            }
            for (const TimelineMarker& m : e.markers)
                a.markers.append(markerToState(m));
        }
        // Applies to live and stored entries alike, and may add a track that has comp segments but
        // no clips. Empty segment lists are passed over so they add no track.
        for (auto it = e.compSegments.cbegin(); it != e.compSegments.cend(); ++it)
            if (!it.value().isEmpty())
                trackFor(it.key()).compSegments = it.value();
        for (auto& [index, track] : tracks)
            a.tracks.append(track);
        a.loopStart = e.loopStart;
        a.loopEnd = e.loopEnd;
        a.loopEnabled = e.loopEnabled;
        a.baseTempo = e.baseTempo;
        project.arrangements.append(a);
    }
}

QList<ArrangementEntry> readArrangements(const morvellan::ProjectState& project, const FileContext& context,
                                         int& current, int& nextNumber)
{
    QList<ArrangementEntry> list;
    QSet<QString> used;
    int largest = 0;
    current = -1;
    const double projectTempo = project.metadata.tempo;
    // Taken by value, because the tempo conversion below rewrites the arrangement while the
    // project stays const.
    for (morvellan::ArrangementState a : project.arrangements) {
        const int n = int(list.size()) + 1;
        ArrangementEntry e;
        e.name = a.name.trimmed().isEmpty() ? QStringLiteral("Arrangement %1").arg(n) : a.name;
        // A missing or repeated id is replaced by one made from the entry's position, such as
        // "arr_r2". arrNumber gives -1 for that form, so it does not affect the next free number.
        e.id = a.id.isEmpty() || used.contains(a.id) ? QStringLiteral("arr_r%1").arg(n) : a.id;
        used.insert(e.id);
        largest = std::max(largest, arrNumber(e.id));
        // The first active arrangement becomes the current one and keeps just its id and name. A
        // further one marked active is loaded like the others.
        if (a.active && current < 0) {
            current = int(list.size());
            list.append(e);
            continue;
        }
        e.storedAsState = true;
        // Without a positive tempo of its own the arrangement takes the project's, limited to 20
        // to 999: 5 becomes 20. NaN is tested separately because std::clamp would return it
        // unchanged.
        e.baseTempo = a.baseTempo > 0.0
                          ? a.baseTempo
                          : (std::isnan(projectTempo) ? 20.0 : std::clamp(projectTempo, 20.0, 999.0));
        // An old tempo lane becomes tempo markers, as the root's does.
        if (std::any_of(a.automation.begin(), a.automation.end(),
                        [](const morvellan::AutomationLaneState& l) { return l.targetKind == Automation::Tempo; })) {
            // convertTempoLane works on a whole project, so the arrangement is dressed up as one
            // with the project's time signature. Tracks, automation, markers and loop bounds are
            // then taken back from it.
            morvellan::ProjectState scratch;
            scratch.metadata.tempo = e.baseTempo;
            scratch.metadata.timeSignatureNumerator = project.metadata.timeSignatureNumerator;
            scratch.metadata.timeSignatureDenominator = project.metadata.timeSignatureDenominator;
            scratch.metadata.loopStartSeconds = a.loopStart;
            scratch.metadata.loopEndSeconds = a.loopEnd;
            scratch.metadata.loopEnabled = a.loopEnabled;
            scratch.tracks = a.tracks;
            scratch.automation = a.automation;
            scratch.markers = a.markers;
            morvellan::convertTempoLane(scratch);
            a.tracks = scratch.tracks;
            a.automation = scratch.automation;
            a.markers = scratch.markers;
            a.loopStart = scratch.metadata.loopStartSeconds;
            a.loopEnd = scratch.metadata.loopEndSeconds;
        }
        for (const morvellan::TrackState& t : a.tracks) {
            for (ClipState c : t.clips) {
                // The track that holds the clip decides its index, not the value saved in the
                // clip; writeArrangements groups the clips by this index again.
                c.trackIndex = t.trackId;
                if (context.absoluteMediaPath) {
                    // Empty paths are left alone, so a clip without a file does not acquire one
                    // through the conversion.
                    if (!c.filePath.isEmpty())
                        c.filePath = context.absoluteMediaPath(c.filePath);
                    for (morvellan::PatternStepLane& lane : c.stepLanes)
                        if (!lane.assetPath.isEmpty())
                            lane.assetPath = context.absoluteMediaPath(lane.assetPath);
                }
                e.storedClips.append(c);
            }
            if (!t.compSegments.isEmpty())
                e.compSegments.insert(t.trackId, t.compSegments);
        }
        for (morvellan::AutomationLaneState lane : a.automation) {
            // The saved reference is exchanged for the id the plugin has after loading; without a
            // callback to translate it, it becomes 0 instead of pointing at some other plugin.
            if (lane.pluginRefId != 0)
                lane.pluginRefId = context.loadedPluginId ? context.loadedPluginId(lane.pluginRefId) : 0;
            e.storedLanes.append(lane);
        }
        e.storedMarkers = a.markers;
        e.loopStart = a.loopStart;
        e.loopEnd = a.loopEnd;
        e.loopEnabled = a.loopEnabled;
        list.append(e);
    }
    // With no active arrangement a plain entry is put in front as the current one, so that a
    // loaded arrangement is not taken for it. The others move up by one place.
    if (!list.isEmpty() && current < 0) {
        ArrangementEntry front;
        front.id = QStringLiteral("arr_front");
        front.name = QStringLiteral("Arrangement");
        list.prepend(front);
        current = 0;
    }
    // An empty list also gives 0, so the caller must check the list before using current as an
    // index.
    if (current < 0)
        current = 0;
    // With "arr1" and "arr7" loaded the next number is 8; with no numbered ids it is 1.
    nextNumber = largest + 1;
    return list;
}

// Passes each clip path and step lane path to the visitor by reference, in live and stored clips
// alike, so the visitor may rewrite them in place. Empty paths are passed too, and a clip listed
// twice is visited twice, so the visitor must cope with both.
void forEachMediaPath(QList<ArrangementEntry>& list, const std::function<void(QString&)>& visitor)
{
    if (!visitor)
        return;
    for (ArrangementEntry& e : list) {
        for (ClipData* clip : e.clips) {
            if (!clip)
                continue;
            visitor(clip->filePath);
            for (morvellan::PatternStepLane& lane : clip->stepLanes)
                visitor(lane.assetPath);
        }
        for (ClipState& c : e.storedClips) {
            visitor(c.filePath);
            for (morvellan::PatternStepLane& lane : c.stepLanes)
                visitor(lane.assetPath);
        }
    }
}

} // namespace arrangements
