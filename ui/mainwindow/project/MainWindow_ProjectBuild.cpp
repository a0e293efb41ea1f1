// The window's live tracks, strips, clips and song settings written into a
// project state.

#include "ui/mainwindow/project/ProjectLive.h"

#include "model/ClipData.h"
#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/mainwindow/project/ClipRecords.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <cmath>
#include <map>

namespace projectlive {

namespace {

/** A mixer float as the decimal it was set from. */
double fromFloat(float v) { return std::round(double(v) * 1e6) / 1e6; }

// Takes a snapshot of one row, without its clips. The timeline must exist, which writeLive checks
// before calling. The mixer strip is the first source for mix settings; what no source supplies
// keeps the TrackState default.
morvellan::TrackState liveTrack(const MainWindow& w, int t)
{
    const TimelineView* view = w.timeline.data();
    morvellan::TrackState s;
    s.trackId = t;
    // Row 0 becomes "Track 1". isFresh builds the same text, so an unnamed track can still count
    // as fresh.
    const QString fresh = QStringLiteral("Track %1").arg(t + 1);
    const QString name = w.trackName(t);
    s.trackName = name.isEmpty() ? fresh : name;
    if (t < w.trackColors.size() && w.trackColors[t].isValid())
        s.trackColorHex = w.trackColors[t].name();
    s.isArmed = w.armedTracks.contains(t);
    s.inputChoice = w.trackInputChoice(t);
    if (const MixerView* m = w.mixerViewWidget.data(); m && t < m->strips.size()) {
        const MixerStripState& strip = m->strips[t];
        // The strip's name is stored only when it differs from the track's, so a plain track
        // carries no second name.
        if (!strip.name.isEmpty() && strip.name != s.trackName)
            s.mixerName = strip.name;
        s.isMuted = strip.muted;
        s.isSoloed = strip.soloed;
        // A float set to 0.8 widens to about 0.800000012; rounding to six decimals brings back
        // 0.8, so the file shows the number that was set.
        s.volumeLevel = fromFloat(strip.gain);
        s.panLevel = fromFloat(strip.pan);
        s.widthLevel = fromFloat(strip.width);
        s.sends = strip.sends;
        s.mainOutput = strip.mainOutput;
    } else if (t < w.trackHeaders.size() && w.trackHeaders[t]) {
        // Without a strip the header supplies mute and solo only; levels, sends and output stay at
        // their defaults.
        s.isMuted = w.trackHeaders[t]->muted;
        s.isSoloed = w.trackHeaders[t]->soloed;
    }
    const TrackTree& tree = view->tree;
    if (tree.contains(t)) {
        s.trackKind = tree.kinds[t];
        s.parentTrack = tree.parents[t];
        s.collapsed = tree.collapsed[t];
        s.sortKey = tree.siblingKeys[t];
        s.vcaMembers = tree.vcaMembers[t];
    }
    for (const CompSegment& c : view->compSegments(t))
        s.compSegments.append({ c.start, c.end, c.take });
    return s;
}

/** A track as a fresh project has it: written only when it differs. A level, pan or
    width within 0.0001 of its default is no difference. */
bool isFresh(const morvellan::TrackState& s)
{
    morvellan::TrackState fresh;
    fresh.trackId = s.trackId;
    fresh.trackName = QStringLiteral("Track %1").arg(s.trackId + 1);
    // By default a track sorts by its own number, so one that was moved differs here and is
    // written.
    fresh.sortKey = s.trackId;
    // Values close to their default are snapped to it on a copy, so one equality test can compare
    // the rest exactly. A pan off by 0.00005 is snapped and ignored; one off by 0.001 gets the
    // track written.
    morvellan::TrackState probe = s;
    if (std::abs(probe.volumeLevel - fresh.volumeLevel) <= 0.0001)
        probe.volumeLevel = fresh.volumeLevel;
    if (std::abs(probe.panLevel - fresh.panLevel) <= 0.0001)
        probe.panLevel = fresh.panLevel;
    if (std::abs(probe.widthLevel - fresh.widthLevel) <= 0.0001)
        probe.widthLevel = fresh.widthLevel;
    return probe == fresh;
}

} // namespace

// Refreshes a state from the live window; without a timeline it returns with the state unchanged.
// Tracks, markers and automation are replaced, while metadata fields not assigned here keep what
// the caller put there. Clips must be numbered before the lanes are converted, because lanes refer
// to those numbers.
void writeLive(const MainWindow& w, morvellan::ProjectState& state, const CaptureFn& capture)
{
    const TimelineView* view = w.timeline.data();
    if (!view)
        return;
    morvellan::ProjectMetadata& meta = state.metadata;
    meta.tempo = w.songTempo;
    meta.timeSignatureNumerator = w.timeSigNumerator;
    meta.timeSignatureDenominator = w.timeSigDenominator;
    meta.scaleRoot = w.songKeyRoot;
    meta.scaleIndex = w.songKeyMode;
    meta.masterPitchCents = 0; // retired: never written back
    // Rows taken out at the end (a track added and undone, the last tracks deleted) are not in use.
    int rows = view->trackCount();
    // Only vacated rows at the end are dropped, since removing one in the middle would shift the
    // rows after it. With rows used, vacated, used, vacated, the count goes from 4 to 3. The
    // comparison with the tree's count keeps kind() from being asked about a row the tree does not
    // have.
    while (rows > 0 && rows <= view->tree.count() && view->tree.kind(rows - 1) == TrackTree::Vacated)
        --rows;
    meta.activeTrackCount = rows;
    meta.loopEnabled = view->loopEnabled();
    meta.loopStartSeconds = view->loopStartSeconds();
    meta.loopEndSeconds = view->loopEndSeconds();
    meta.punchEnabled = view->punchEnabled();
    meta.punchInSeconds = view->punchInSeconds();
    meta.punchOutSeconds = view->punchOutSeconds();
    // A key absent from this object reads as false.
    const QJsonObject tempoView = view->songTempoViewJson();
    meta.songTempoTabs = tempoView.value(QLatin1String("tabs")).toBool();
    meta.songTempoUnlocked = tempoView.value(QLatin1String("unlocked")).toBool();
    meta.songTempoRow = tempoView.value(QLatin1String("row")).toBool();

    // Clips numbered 1..n in the timeline's order; lanes bound to a clip follow its number.
    std::map<int, QList<morvellan::ClipState>> clipsByTrack;
    // From a clip's live id to its number in the file, for laneToState below.
    QHash<int, std::int32_t> numbers;
    std::int32_t number = 0;
    for (const morvellan::ClipData* clip : view->clips) {
        // These clips take no number, so the saved ones stay consecutive: a clip, a comp clip and
        // another clip give 1 and 2. liveTrack stores the comp as segments instead.
        if (!clip || view->isCompClip(clip))
            continue;
        ++number;
        // A clip with id 0 is saved and numbered but left out of the lookup, where several such
        // clips would share one key.
        if (clip->id != 0)
            numbers.insert(clip->id, number);
        morvellan::ClipState saved = clipStateFromData(*clip, number);
        saved.effects = clipEffectStates(w, *clip, capture);
        clipsByTrack[clip->trackIndex].append(saved);
    }

    state.tracks.clear();
    for (int t = 0; t < rows; ++t) {
        morvellan::TrackState s = liveTrack(w, t);
        const auto it = clipsByTrack.find(t);
        if (it != clipsByTrack.end())
            s.clips = it->second;
        // Leaving out fresh tracks makes gaps in the list. Each record carries its trackId and
        // activeTrackCount holds the number of rows, so positions are not lost.
        if (!isFresh(s))
            state.tracks.append(s);
    }

    state.markers.clear();
    for (const TimelineMarker& m : view->markers())
        state.markers.append(arrangements::markerToState(m));

    state.automation.clear();
    for (const Automation::Lane& lane : view->automationLanes) {
        morvellan::AutomationLaneState s = arrangements::laneToState(lane, numbers);
        // A lane whose plug-in did not load keeps the address it was saved with.
        const auto saved = w.unresolvedLaneAddresses.constFind(lane.laneId);
        // Both conditions are needed: once the lane has a live plug-in, its present address counts
        // and the remembered one is ignored.
        if (saved != w.unresolvedLaneAddresses.cend() && lane.target.pluginId <= 0) {
            // Without this, saving while the plug-in is absent would lose the link to it, and the
            // lane could not find its parameter on a later load.
            s.pluginRefId = saved->pluginRefId;
            s.paramId = saved->paramId;
            s.paramIndex = saved->paramIndex;
            s.minValue = saved->minValue;
            s.maxValue = saved->maxValue;
        }
        state.automation.append(s);
    }

    writePatterns(w, state);
    writeAssets(w, state);
}

} // namespace projectlive
