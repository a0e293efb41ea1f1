// Which instrument a pattern clip plays under the workflows where a track has
// one instrument: the live instrument of a track, the instrument a clip plays
// through its track, binding placed clips, the song and a saved state to the
// tracks' instruments, loading a track's instrument and opening its notes.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/timeline/ClipItem.h"

#include <QHash>
#include <QListWidget>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include "engine/instances/PluginInstances.h"
#include "engine/transport/TransportControl.h"
#include "model/ClipData.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TimelineView.h"

using morvellan::ClipData;

// Gives 0 when the track has no instrument that can play now, which includes a stopped engine. If
// trackInstrumentPluginId is set, its answer is final: a 0 from it does not fall back to the
// mixer.
std::int32_t MainWindow::liveTrackInstrument(int track) const
{
    if (track < 0 || !engine::isProcessing())
        return 0;
    std::int32_t id = 0;
    if (trackInstrumentPluginId)
        id = trackInstrumentPluginId(track);
    else if (mixerViewWidget)
        id = mixerViewWidget->instrumentPluginOf(track);
    return id > 0 && engine::pluginExists(id) ? id : 0;
}

// Answers 0 when the clip does not play through its track, so callers then go by the clip's own
// plug-in id. A sample counts only if the clip has no plug-in of its own.
std::int32_t MainWindow::findClipInstrument(const ClipData& clip) const
{
    if (clip.kind != QLatin1String("pattern") || !clip.followsTrack || clip.trackIndex < 0)
        return 0;
    // A clip that plays a sample does not take the track's instrument.
    if (clip.pluginId <= 0 && !clip.samplePath.isEmpty())
        return 0;
    return liveTrackInstrument(clip.trackIndex);
}

// Decides whether the clip follows its track, then may give an empty track the clip's instrument.
// Outside the linear and simple workflows the clip is left untouched.
void MainWindow::matchClipInstrument(ClipData* clip)
{
    if (!clip || clip->kind != QLatin1String("pattern") || !workflow::linearOrSimple(patternclips::workflowNumber(*this))
        || !timeline)
        return;

    // Notes pinned to instruments other than the clip's own are layered: such a clip keeps them.
    std::int32_t pinned = 0;
    bool mixed = false;
    for (const morvellan::Note& note : std::as_const(clip->midiNotes)) {
        if (note.pluginId <= 0 || note.pluginId == clip->pluginId)
            continue;
        // Once set, this stays set: notes pinned to 5, 8 and 5 again are still mixed.
        if (pinned > 0 && note.pluginId != pinned)
            mixed = true;
        pinned = note.pluginId;
    }
    // A clip without a plug-in whose notes all name 5 has nothing layered and can follow the
    // track. With plug-in 3 of its own, or with notes on both 5 and 8, it keeps its instruments.
    const bool keepsOwn = pinned > 0 && (clip->pluginId > 0 || mixed);
    clip->followsTrack = !keepsOwn;
    if (keepsOwn)
        return;

    MixerView* mixer = mixerViewWidget.data();
    const int track = clip->trackIndex;
    // Both sources are asked, since a track that has an instrument in either must not have it
    // replaced.
    if (!mixer || track < 0 || mixer->instrumentPluginOf(track) > 0
        || (trackInstrumentPluginId && trackInstrumentPluginId(track) > 0))
        return;

    // An empty track takes the clip's own instrument when nothing else plays it.
    const std::int32_t own = clip->pluginId;
    if (own <= 0 || mixer->instrumentTrackOf(own) != -1 || !engine::pluginExists(own))
        return;
    for (const ClipData* other : std::as_const(timeline->clips)) {
        // Clips on the same track are no obstacle, because they would get this instrument through
        // the track anyway.
        if (!other || other == clip || other->kind != QLatin1String("pattern") || other->trackIndex == track)
            continue;
        const std::int32_t followed = findClipInstrument(*other);
        // What a clip plays through its track outweighs its own id and its notes' ids, so those
        // are not looked at when the track has a live instrument.
        if (followed > 0) {
            if (followed == own)
                return;
            continue;
        }
        if (other->pluginId == own)
            return;
        for (const morvellan::Note& note : other->midiNotes)
            if (note.pluginId == own)
                return;
    }
    mixer->setTrackInstrument(track, own, pluginui::instanceDisplayName(own));
}

// Brings the ids stored in clips, library entries and detached clips in line with the tracks' live
// instruments. Clips are updated first, and a pattern's shared data follows only if its placed
// clips agree.
void MainWindow::syncPatternInstruments()
{
    if (!timeline)
        return;
    QHash<QString, std::int32_t> bound; // pattern id to instrument, -1 when two tracks disagree
    QSet<QString> changed;
    for (ClipData* clip : std::as_const(timeline->clips)) {
        if (!clip || !clip->followsTrack || clip->kind != QLatin1String("pattern"))
            continue;
        const std::int32_t i = findClipInstrument(*clip);
        if (i < 1)
            continue;
        if (i != clip->pluginId) {
            clip->pluginId = i;
            changed.insert(clip->patternId);
            if (ClipItem* item = timeline->clipItemForId(clip->id))
                item->update();
        }
        // A pattern on tracks playing 5 and 8 ends at -1, and a third clip with 5 cannot undo
        // that. Each clip keeps its track's instrument, while the library entry is left as it was.
        const auto it = bound.find(clip->patternId);
        if (it == bound.end())
            bound.insert(clip->patternId, i);
        else if (*it != i)
            *it = -1;
    }
    if (bound.isEmpty())
        return;
    for (auto it = bound.cbegin(); it != bound.cend(); ++it) {
        const std::int32_t i = it.value();
        if (i <= 0)
            continue;
        if (auto entry = patterns.find(it.key()); entry != patterns.end() && entry->second.pluginId != i) {
            entry->second.pluginId = i;
            changed.insert(it.key());
        }
        // The detached clip is updated even when the library entry already had the right id, as
        // the two can differ.
        if (const auto kept = detachedPatternClips.constFind(it.key()); kept != detachedPatternClips.constEnd() && *kept)
            (*kept)->pluginId = i;
    }
    if (changed.isEmpty())
        return;
    if (leftSidebar && leftSidebar->patternList)
        leftSidebar->patternList->viewport()->update();
    if (pianoRollView && pianoRollView->clip && changed.contains(pianoRollView->clip->patternId)) {
        // The list is rebuilt once the current event is finished, and the weak pointer covers a
        // roll that is closed before then.
        QPointer<PianoRollView> roll(pianoRollView);
        QTimer::singleShot(0, this, [roll] {
            if (roll)
                roll->buildInstrumentList();
        });
    }
}

namespace {

// Notes and events that name an instrument other than `id` are pointed at it; switch events keep theirs.
template <typename Notes, typename Events>
void pointAt(std::int32_t id, Notes& notes, Events& events)
{
    // An id of 0 names no instrument, so such notes already go with the clip and are left alone.
    for (morvellan::Note& n : notes)
        if (n.pluginId != 0 && n.pluginId != id)
            n.pluginId = id;
    for (morvellan::MidiCcPoint& e : events)
        if (e.param != -2 && e.pluginId != 0 && e.pluginId != id)
            e.pluginId = id;
}

} // namespace

// Does for a saved state what syncPatternInstruments does for the live song, but trusts the ids
// stored in the clips, as no engine or mixer is asked. Notes are pointed at the instrument too.
void MainWindow::bindPatternInstrumentsInState(morvellan::ProjectState& state)
{
    QHash<QString, std::int32_t> players; // pattern id to instrument, -1 when two disagree
    auto bindTracks = [&players](QList<morvellan::TrackState>& tracks) {
        for (morvellan::TrackState& track : tracks)
            for (morvellan::ClipState& clip : track.clips) {
                if (clip.kind != QLatin1String("pattern") || clip.patternId.isEmpty())
                    continue;
                // A clip that does not follow its track votes -1. One such clip beside another
                // that follows with 5 is a disagreement, and the pattern keeps its own instrument.
                const std::int32_t a = clip.followsTrack && clip.pluginId > 0 ? clip.pluginId : -1;
                if (a > 0)
                    pointAt(a, clip.midiNotes, clip.midiEvents);
                const auto it = players.find(clip.patternId);
                if (it == players.end())
                    players.insert(clip.patternId, a);
                else if (*it != a)
                    *it = -1;
            }
    };
    bindTracks(state.tracks);
    // Patterns are shared between arrangements, so clips in the hidden ones have a say before any
    // pattern is changed.
    for (morvellan::ArrangementState& arrangement : state.arrangements)
        bindTracks(arrangement.tracks);
    for (morvellan::PatternState& pattern : state.patterns) {
        // A pattern that no clip uses is missing from the table, gets -1 and is skipped.
        const std::int32_t id = players.value(pattern.id, -1);
        if (id <= 0)
            continue;
        pattern.pluginId = id;
        pointAt(id, pattern.midiNotes, pattern.midiEvents);
    }
}

// The chosen track is used while it exists and accepts clips. Otherwise it is the first suitable
// one in display order, or -1 when there is none.
int MainWindow::trackChainTrack() const
{
    if (!timeline)
        return -1;
    const int count = timeline->trackCount();
    if (chainTrack >= 0 && chainTrack < count && patternclips::trackAcceptsClips(*this, chainTrack))
        return chainTrack;
    QList<int> order = timeline->tree.displayOrder;
    // Without a display order the tracks are tried by index.
    if (order.isEmpty())
        for (int t = 0; t < count; ++t)
            order.append(t);
    for (int t : std::as_const(order))
        if (t >= 0 && t < count && patternclips::trackAcceptsClips(*this, t))
            return t;
    return -1;
}

void MainWindow::loadTrackInstrument(int track, const QString& path, const QString& uid)
{
    PluginController* controller = pluginController();
    if (!controller || !mixerViewWidget || track < 0)
        return;
    // The loaded plug-in becomes the track's instrument.
    controller->loadPluginForPattern(path, track, uid);
}

// Looks for a clip in a fixed order: a selected one on the track, the one open in the piano roll,
// the earliest on the track. If there is none, a linear or simple workflow gets a new clip.
void MainWindow::openTrackNotes(int track)
{
    TimelineView* view = timeline.data();
    if (!view || track < 0)
        return;
    const auto isPatternOn = [track](const ClipData* c) {
        return c && c->kind == QLatin1String("pattern") && c->trackIndex == track;
    };
    ClipData* clip = nullptr;
    for (ClipItem* item : view->clipItems())
        if (item && item->isSelected() && isPatternOn(item->clip)) {
            clip = item->clip;
            break;
        }
    // The roll can show a detached clip that is not on the timeline, so having the right track
    // index is not enough.
    if (!clip && pianoRollView && isPatternOn(pianoRollView->clip) && view->clips.contains(pianoRollView->clip))
        clip = pianoRollView->clip;
    if (!clip)
        for (ClipData* c : std::as_const(view->clips))
            if (isPatternOn(c) && (!clip || c->timelinePositionSeconds < clip->timelinePositionSeconds))
                clip = c;
    if (!clip) {
        if (!workflow::linearOrSimple(patternclips::workflowNumber(*this))) {
            flashStatus(QStringLiteral("This track has no clip with notes"));
            return;
        }
        const bool live = liveTrackInstrument(track) > 0;
        bool holdsAudio = false;
        for (const ClipData* c : std::as_const(view->clips))
            holdsAudio = holdsAudio || (c && c->trackIndex == track && c->kind != QLatin1String("pattern"));
        // New notes would be silent on a track that holds other clips and has no live instrument,
        // so the user is asked to pick one and no clip is made. An empty track gets its clip even
        // without an instrument.
        if (!live && holdsAudio) {
            // Track numbers shown to the user start at 1, so an unnamed track 0 reads "Track 1".
            const QString name = trackName(track).isEmpty() ? QStringLiteral("Track %1").arg(track + 1) : trackName(track);
            flashStatus(QStringLiteral("%1 holds audio: choose an instrument for it first, or use another track").arg(name));
            return;
        }
        clip = makeClipAt(track, view->playheadSeconds());
        if (!clip) {
            flashStatus(QStringLiteral("This track cannot hold a clip"));
            return;
        }
        if (!live)
            flashStatus(QStringLiteral("Choose an instrument for this track to hear its notes"));
    }
    openPatternInPianoRoll(clip);
}
