// The window's arrangements: the list, switching the timeline between them,
// their four undo steps and their side of the project file.

#include "ui/mainwindow/MainWindow.h"

#include "model/WinPath.h"
#include "ui/mainwindow/project/ClipRecords.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/InputSheet.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QUndoCommand>

#include <cmath>

using morvellan::ClipData;

namespace {

/** The undo steps hold the window weakly: a step outliving it does nothing. */
class ArrangementCommand : public QUndoCommand
{
public:
    ArrangementCommand(MainWindow* window, const QString& text) : QUndoCommand(text), m_window(window) {}

protected:
    QPointer<MainWindow> m_window;
};

/** Frees the clips that no list of the window holds any more. */
void releaseClips(MainWindow& w, const QList<ClipData*>& clips)
{
    // A clip counts as held while it is on the timeline or in the list of an arrangement entry. A
    // caller must therefore take the clips out of their entry before asking for their release, or
    // nothing is freed.
    QSet<const ClipData*> held;
    if (w.timeline)
        for (const ClipData* c : std::as_const(w.timeline->clips))
            held.insert(c);
    for (const ArrangementEntry& e : std::as_const(w.arrangements))
        for (const ClipData* c : e.clips)
            held.insert(c);
    QSet<const ClipData*> freed;
    for (ClipData* clip : clips) {
        // The freed set guards against the same pointer appearing twice in the list, which would
        // otherwise be deleted twice. Clips that commandclips::owns reports are left alone too,
        // even when no list holds them.
        if (!clip || held.contains(clip) || freed.contains(clip) || (w.timeline && commandclips::owns(w.timeline, clip)))
            continue;
        freed.insert(clip);
        delete clip;
    }
}

/** Frees the clips of the entry a step holds when the step goes. */
void dropHeldEntry(QPointer<MainWindow>& window, ArrangementEntry& entry)
{
    // Without the window the view's undo holder may have freed some of them: left alone.
    if (window)
        releaseClips(*window, entry.clips);
    // The pointers go in both cases, so the entry cannot hand the same clips over a second time.
    entry.clips.clear();
}

// The new entry moves back and forth between this step and the window's list. After redo the
// window holds it and m_entry is empty; after undo the step holds it, clips included, and frees
// them if the step is destroyed in that state.
class ArrangementAddCommand : public ArrangementCommand
{
public:
    ArrangementAddCommand(MainWindow* w, ArrangementEntry entry, int index, const QString& previousId, bool duplicate)
        : ArrangementCommand(w, duplicate ? QStringLiteral("Duplicate Arrangement") : QStringLiteral("New Arrangement")),
          m_entry(std::move(entry)), m_id(m_entry.id), m_index(index), m_previous(previousId)
    {
    }
    ~ArrangementAddCommand() override { dropHeldEntry(m_window, m_entry); }
    void redo() override
    {
        if (!m_window)
            return;
        m_window->insertArrangement(m_index, m_entry);
        // This drops the pointers without deleting any clip, because the window's list holds them
        // now. A copy left here would be passed to releaseClips when the step is destroyed,
        // perhaps long after those clips are gone.
        m_entry = ArrangementEntry {};
        m_window->switchToArrangement(m_id);
    }
    void undo() override
    {
        if (!m_window)
            return;
        // The switch has to come first: takeArrangement refuses the current arrangement, and
        // switching away also stashes the timeline's clips into the entry that is then taken.
        m_window->switchToArrangement(m_previous);
        m_entry = m_window->takeArrangement(m_id);
    }

private:
    // Declared before m_id on purpose: members are initialized in declaration order, and m_id is
    // read from m_entry.id because the constructor's parameter has already been moved from.
    ArrangementEntry m_entry;
    QString m_id;
    int m_index = 0;
    QString m_previous;
};

// Redo moves the entry with its clips out of the window into the step, and undo puts it back at
// its old index. The clips thus stay alive as long as the deletion can be undone.
class ArrangementDeleteCommand : public ArrangementCommand
{
public:
    ArrangementDeleteCommand(MainWindow* w, const QString& id, const QString& name, int index, const QString& neighbour)
        : ArrangementCommand(w, QStringLiteral("Delete %1").arg(name)), m_id(id), m_index(index), m_neighbour(neighbour)
    {
    }
    ~ArrangementDeleteCommand() override { dropHeldEntry(m_window, m_entry); }
    void redo() override
    {
        if (!m_window)
            return;
        // Brings currentArrangement into range before it is compared with an index on the next
        // line.
        m_window->ensureArrangements();
        // Worked out again on each redo, so undo shows the arrangement again only if this deletion
        // was what took it off the timeline.
        m_wasCurrent = m_window->arrangementIndex(m_id) == m_window->currentArrangement;
        if (m_wasCurrent)
            m_window->switchToArrangement(m_neighbour);
        // If the arrangement was on show, the switch has just stashed its timeline content into
        // the entry, so what is taken here is complete.
        m_entry = m_window->takeArrangement(m_id);
    }
    void undo() override
    {
        if (!m_window)
            return;
        m_window->insertArrangement(m_index, m_entry);
        m_entry = ArrangementEntry {};
        if (m_wasCurrent)
            m_window->switchToArrangement(m_id);
    }

private:
    QString m_id;
    int m_index = 0;
    QString m_neighbour;
    bool m_wasCurrent = false;
    ArrangementEntry m_entry;
};

// Both names are kept as text and the entry is looked up by id, so the step still finds its
// arrangement after others have been inserted or removed around it.
class ArrangementRenameCommand : public ArrangementCommand
{
public:
    ArrangementRenameCommand(MainWindow* w, const QString& id, const QString& before, const QString& after)
        : ArrangementCommand(w, QStringLiteral("Rename Arrangement")), m_id(id), m_before(before), m_after(after)
    {
    }
    void redo() override
    {
        if (m_window)
            m_window->setArrangementName(m_id, m_after);
    }
    void undo() override
    {
        if (m_window)
            m_window->setArrangementName(m_id, m_before);
    }

private:
    QString m_id, m_before, m_after;
};

// Holds two ids and no clips. An id that is already current makes switchToArrangement return at
// once, so repeating a switch changes nothing.
class ArrangementSwitchCommand : public ArrangementCommand
{
public:
    ArrangementSwitchCommand(MainWindow* w, const QString& from, const QString& to, const QString& name)
        : ArrangementCommand(w, QStringLiteral("Switch to %1").arg(name)), m_from(from), m_to(to)
    {
    }
    void redo() override
    {
        if (m_window)
            m_window->switchToArrangement(m_to);
    }
    void undo() override
    {
        if (m_window)
            m_window->switchToArrangement(m_from);
    }

private:
    QString m_from, m_to;
};

QList<morvellan::CompSegmentState> compStates(const CompSegments& segments)
{
    QList<morvellan::CompSegmentState> out;
    for (const CompSegment& s : segments)
        out.append({ s.start, s.end, s.take });
    return out;
}

// Keyed by track index, with tracks that have no comp segments left out: if just track 1 of three
// is comped, the table has the single key 1.
QHash<int, QList<morvellan::CompSegmentState>> timelineCompTable(const TimelineView& view)
{
    QHash<int, QList<morvellan::CompSegmentState>> table;
    for (int t = 0; t < view.trackCount(); ++t) {
        const CompSegments segments = view.compSegments(t);
        if (!segments.isEmpty())
            table.insert(t, compStates(segments));
    }
    return table;
}

/** The pattern's content that a clip takes when its arrangement is shown. */
template<typename Clip>
void takePatternContent(Clip& clip, const morvellan::PatternLibraryEntry& e)
{
    // Length is deliberately not copied here. For clips already in memory, restoreArrangement sets
    // steps and beats itself, and leaves them alone when the clip's length is locked.
    clip.name = e.name;
    clip.samplePath = e.samplePath;
    clip.pluginId = e.pluginId;
    clip.midiNotes = QList<morvellan::Note>(e.notes.begin(), e.notes.end());
    clip.stepLanes = QList<morvellan::PatternStepLane>(e.stepLanes.begin(), e.stepLanes.end());
    clip.midiEvents = QList<morvellan::MidiCcPoint>(e.controllerPoints.begin(), e.controllerPoints.end());
    clip.sampleOneShot = e.sampleOneShot;
    clip.samplePitchCents = e.samplePitchCents;
    clip.sampleLevel = e.sampleLevel;
    clip.instrumentGroup = e.instrumentGroup;
    clip.mutedNoteLanes = QList<std::int32_t>(e.mutedNoteLanes.begin(), e.mutedNoteLanes.end());
    clip.soloedNoteLanes = QList<std::int32_t>(e.soloedNoteLanes.begin(), e.soloedNoteLanes.end());
}

/** A library entry made anew from a clip whose pattern left the library. */
morvellan::PatternLibraryEntry entryFromClip(const ClipData& clip)
{
    morvellan::PatternLibraryEntry e;
    // The old id is kept so that clips referring to the pattern find the new entry under the same
    // key.
    e.id = clip.patternId;
    e.name = clip.name;
    e.samplePath = clip.samplePath;
    e.pluginId = clip.pluginId;
    e.lengthLocked = clip.patternLengthLocked;
    e.steps = clip.patternSteps;
    e.beats = clip.patternBeats;
    // A clip without a positive length gets one second, so the entry's duration is never zero or
    // negative.
    e.durationSeconds = clip.clipLengthSeconds > 0.0 ? clip.clipLengthSeconds : 1.0;
    // Marked as settled because steps and beats come straight from the clip; restoreArrangement
    // reads this flag before it copies an entry's length to unlocked clips.
    e.lengthSettled = true;
    e.notes.assign(clip.midiNotes.begin(), clip.midiNotes.end());
    e.stepLanes.assign(clip.stepLanes.begin(), clip.stepLanes.end());
    e.controllerPoints.assign(clip.midiEvents.begin(), clip.midiEvents.end());
    e.sampleOneShot = clip.sampleOneShot;
    e.samplePitchCents = clip.samplePitchCents;
    e.sampleLevel = clip.sampleLevel;
    e.instrumentGroup = clip.instrumentGroup;
    e.mutedNoteLanes.assign(clip.mutedNoteLanes.begin(), clip.mutedNoteLanes.end());
    e.soloedNoteLanes.assign(clip.soloedNoteLanes.begin(), clip.soloedNoteLanes.end());
    return e;
}

bool isPatternClip(const ClipData& clip)
{
    return clip.kind == QLatin1String("pattern");
}

} // namespace

// Afterwards the list has at least one entry and currentArrangement is a valid index, which is why
// methods here call it before indexing. With three entries, an index of 5 becomes 2. While an
// arrangement is shown its content lives in the timeline, so the entry made here can be empty: it
// stands for whatever the timeline already holds.
void MainWindow::ensureArrangements()
{
    if (arrangements.isEmpty()) {
        ArrangementEntry first;
        first.id = QStringLiteral("arr1");
        first.name = QStringLiteral("Arrangement 1");
        arrangements.append(first);
        currentArrangement = 0;
        // The id "arr1" is taken now, so the next number is at least 2; a counter that is already
        // higher is not lowered.
        nextArrangementNumber = std::max(nextArrangementNumber, 2);
        return;
    }
    currentArrangement = std::clamp(currentArrangement, 0, int(arrangements.size()) - 1);
}

// Gives -1 for an unknown id; callers test for it before using the index.
int MainWindow::arrangementIndex(const QString& id) const
{
    for (int i = 0; i < arrangements.size(); ++i)
        if (arrangements[i].id == id)
            return i;
    return -1;
}

// An index past either end is clamped, so the list size means append. The entry's clips are shared
// as pointers, and the caller must let go of its own copy afterwards.
void MainWindow::insertArrangement(int index, const ArrangementEntry& entry)
{
    ensureArrangements();
    const int at = std::clamp(index, 0, int(arrangements.size()));
    arrangements.insert(at, entry);
    // Keeps the same arrangement current after the shift. With current 1, inserting at 1 moves it
    // to 2, while inserting at 2 leaves it at 1.
    if (currentArrangement >= at)
        ++currentArrangement;
    markDirty();
    refreshArrangementPicker();
}

// Hands the entry and its clips to the caller, who must keep or release them. An unknown id gives
// an empty entry, and so does the current arrangement, because its clips are on the timeline and
// not in the entry.
ArrangementEntry MainWindow::takeArrangement(const QString& id)
{
    ensureArrangements();
    const int index = arrangementIndex(id);
    if (index < 0 || index == currentArrangement)
        return {};
    ArrangementEntry out = arrangements.takeAt(index);
    // Taking entry 0 while entry 2 is current makes the current index 1, which is still the same
    // arrangement.
    if (index < currentArrangement)
        --currentArrangement;
    markDirty();
    refreshArrangementPicker();
    return out;
}

void MainWindow::setArrangementName(const QString& id, const QString& name)
{
    const int index = arrangementIndex(id);
    if (index < 0)
        return;
    arrangements[index].name = name;
    markDirty();
    refreshArrangementPicker();
}

// Does the swap itself without an undo step: the timeline's content goes into the outgoing entry,
// then the incoming entry fills the timeline. Without a timeline, or with an unknown or already
// current id, nothing changes, so callers cannot assume that the switch took place.
void MainWindow::switchToArrangement(const QString& id)
{
    ensureArrangements();
    const int index = arrangementIndex(id);
    if (index < 0 || index == currentArrangement || !timeline)
        return;
    // No note the window sounds for a clip under the playhead hangs across the swap.
    stopSongSamplerNotes();
    // Has to run while currentArrangement still names the outgoing entry; with the index moved
    // first, the old content would land in the entry about to be shown.
    stashArrangement(arrangements[currentArrangement]);
    currentArrangement = index;
    restoreArrangement(arrangements[currentArrangement]);
    markDirty();
    refreshArrangementPicker();
    flashStatus(QStringLiteral("Arrangement: %1").arg(arrangements[currentArrangement].name));
}

// The clip is deleted only if neither the timeline nor another entry holds it, so the caller must
// have removed it from its list first.
void MainWindow::releaseArrangementClip(ClipData* clip)
{
    releaseClips(*this, { clip });
}

// Moves what the timeline shows into the entry, which from then on holds the clips. Notes are
// synced to the library before the clips leave, so edits reach the shared patterns and other
// arrangements see them.
void MainWindow::stashArrangement(ArrangementEntry& entry)
{
    TimelineView* view = timeline.data();
    if (!view)
        return;
    // The piano roll keeps no clip that leaves the timeline: a pattern's clip gives
    // way to the pattern's detached clip, any other to an empty roll.
    if (pianoRollView && pianoRollView->clip && view->clips.contains(pianoRollView->clip)) {
        ClipData* shown = pianoRollView->clip;
        ClipData* detached = nullptr;
        if (!shown->patternId.isEmpty()) {
            // Edits made in the roll are written to the library before the detached clip is asked
            // for.
            syncPatternToLibrary(*shown);
            detached = detachedPatternClip(shown->patternId);
        }
        pianoRollView->showPattern(detached, QStringLiteral("midi_notes"));
    }
    // Read before takeClips, while the timeline still shows the arrangement as a whole.
    entry.compSegments = timelineCompTable(*view);
    // Pattern clips leave their notes in the library before they go.
    for (ClipData* clip : std::as_const(view->clips))
        if (clip && isPatternClip(*clip) && !clip->patternId.isEmpty())
            syncPatternToLibrary(*clip);
    // Looked up before the clips are taken, then compared with the taken list, so an active clip
    // that was not on the timeline is left as it is.
    ClipData* active = patternclips::activeClip(*this);
    const QList<ClipData*> taken = view->takeClips();
    // The active clip leaves with the others: it gives way to its pattern's definition clip.
    if (active && taken.contains(active))
        patternclips::onPatternClipRemoved(*this, active);
    entry.clips.clear();
    for (ClipData* clip : taken)
        if (clip)
            entry.clips.append(clip);
    entry.lanes = view->automationLanes;
    // Lanes must be cleared here because restoreArrangement adds its lanes one by one to what is
    // there. Markers need no clearing, since they are set as one list.
    view->clearAutomationLanes();
    entry.markers = view->markers();
    entry.loopStart = view->loopStartSeconds();
    entry.loopEnd = view->loopEndSeconds();
    entry.loopEnabled = view->loopEnabled();
    // Clip positions are in seconds, so the tempo they were laid out at is kept with them;
    // restoreArrangement needs it to keep their beats if the song tempo changes in the meantime.
    entry.baseTempo = songTempo;
    // From here on the live lists are the ones that count, and the stored forms are emptied so a
    // later restore cannot rebuild from old data.
    entry.storedAsState = false;
    entry.storedClips.clear();
    entry.storedLanes.clear();
    entry.storedMarkers.clear();
}

// Fills the timeline from an entry in one of two forms: stored states, from which new clips are
// built, or live clip objects, which are put back. It expects a timeline already emptied by
// stashArrangement. Content is placed at the tempo it was laid out at and only then moved to the
// song tempo.
void MainWindow::restoreArrangement(ArrangementEntry& entry)
{
    TimelineView* view = timeline.data();
    if (!view)
        return;
    const double song = songTempo > 0.0 ? songTempo : 120.0;
    // While this is on, the change to the base tempo leaves clip times as they are, since the
    // entry's seconds already belong to that tempo.
    view->setKeepClipSeconds(true);
    // An entry without a tempo is taken to be at the song tempo already, so no conversion follows.
    const double base = entry.baseTempo > 0.0 ? entry.baseTempo : song;
    const bool retempo = std::abs(base - song) > 1e-9;
    if (retempo)
        view->setTempo(base);

    TimelineMarkers markers;
    if (entry.storedAsState)
        for (const morvellan::MarkerState& m : std::as_const(entry.storedMarkers))
            markers.append(arrangements::markerFromState(m));
    else
        markers = entry.markers;
    view->setMarkers(markers);

    // An empty or reversed range clears the loop, so the previous arrangement's loop does not stay
    // behind.
    if (entry.loopEnd > entry.loopStart) {
        view->setLoopRange(entry.loopStart, entry.loopEnd);
        // The length is read back from the view, not from the entry, so the loop is enabled only
        // if the range the view ended up with is longer than 0.1 ms.
        view->setLoopEnabled(entry.loopEnabled && view->loopEndSeconds() - view->loopStartSeconds() > 1e-4);
    } else {
        view->clearLoop();
    }

    // A pattern that left the library comes back from the clip's own notes, so
    // deleting a pattern in one arrangement loses no clip of another.
    auto patternFor = [this](const ClipData& clip) -> const morvellan::PatternLibraryEntry* {
        if (clip.patternId.isEmpty())
            return nullptr;
        auto it = patterns.find(clip.patternId);
        if (it == patterns.end()) {
            // The second lookup is needed because the first iterator is the end iterator. If the
            // pattern still cannot be found the result is null, and the clip keeps its own
            // content.
            restorePattern(entryFromClip(clip));
            it = patterns.find(clip.patternId);
        }
        return it == patterns.end() ? nullptr : &it->second;
    };

    const int tracks = view->trackCount();
    QHash<int, int> storedIds; // a stored clip's number to its live id
    view->beginClipBatch();
    if (entry.storedAsState) {
        for (const morvellan::ClipState& state : std::as_const(entry.storedClips)) {
            ClipData data = clipDataFromState(state);
            // The lookup comes before the track test, so a pattern known only from a clip on a
            // missing track still returns to the library.
            if (const morvellan::PatternLibraryEntry* p = patternFor(data))
                takePatternContent(data, *p);
            if (data.trackIndex < 0 || data.trackIndex >= tracks) {
                qInfo("arrangement clip on missing track %d not rebuilt", int(data.trackIndex));
                continue;
            }
            // The file's number is dropped and the live id is read from the created item below.
            // Numbers from a file say nothing about which ids the running timeline already uses.
            data.id = 0;
            if (ClipItem* item = view->createClipFromData(data, true); item && item->clip && state.clipId != 0)
                storedIds.insert(state.clipId, item->clip->id);
        }
    } else {
        for (ClipData* clip : std::as_const(entry.clips)) {
            if (!clip)
                continue;
            if (isPatternClip(*clip))
                if (const morvellan::PatternLibraryEntry* p = patternFor(*clip)) {
                    // The pattern may have been edited while this arrangement was hidden, so the
                    // clip takes the library's content again instead of showing what it was
                    // stashed with.
                    takePatternContent(*clip, *p);
                    // Length follows the library only when the clip is not locked to its own and
                    // the library's length is settled; otherwise the clip keeps the steps and
                    // beats it had.
                    if (!clip->patternLengthLocked && p->lengthSettled) {
                        clip->patternSteps = p->steps;
                        clip->patternBeats = p->beats;
                    }
                }
            if (clip->trackIndex >= 0 && clip->trackIndex < tracks)
                view->addClipItem(clip, true);
        }
        // Clips on tracks that are gone leave every list.
        const QList<ClipData*> left = std::exchange(entry.clips, {});
        // The exchange above has emptied entry.clips, since clips in an entry count as held. Those
        // added to the timeline are held there, so just the ones that found no track are freed.
        releaseClips(*this, left);
    }

    for (auto it = entry.compSegments.cbegin(); it != entry.compSegments.cend(); ++it) {
        if (it.key() < 0 || it.key() >= tracks)
            continue;
        CompSegments segments;
        // Takes are track indices as well. With four tracks, a segment that uses take 5 is dropped
        // while the others on the same track stay.
        for (const morvellan::CompSegmentState& s : it.value())
            if (s.take >= 0 && s.take < tracks)
                segments.append({ s.start, s.end, s.take });
        normalizeCompSegments(segments);
        if (!segments.isEmpty())
            view->setCompRanges(it.key(), segments);
    }

    QList<Automation::Lane> lanes;
    if (entry.storedAsState) {
        for (morvellan::AutomationLaneState state : std::as_const(entry.storedLanes)) {
            // A lane stored without a colour takes that of its parent track.
            if (state.colorHex.isEmpty() && state.parentTrack >= 0) {
                const QColor c = trackColorAt(state.parentTrack);
                if (c.isValid())
                    state.colorHex = c.name();
            }
            Automation::Lane lane = arrangements::laneFromState(state);
            // Lanes refer to clips by stored number, which is translated to the live id. If stored
            // clip 7 came to life as 31, a lane on 7 now points at 31; a lane on a clip that was
            // not rebuilt gets 0, which means no clip.
            if (lane.target.clipUid != 0)
                lane.target.clipUid = storedIds.value(lane.target.clipUid, 0);
            for (Automation::Clip& c : lane.clips)
                if (c.sourceClipUid != 0)
                    c.sourceClipUid = storedIds.value(c.sourceClipUid, 0);
            lanes.append(lane);
        }
    } else {
        lanes = entry.lanes;
    }
    // Gathered first and applied once the lanes are in, because visibility is set for a whole
    // track: one unexpanded lane is enough to hide its track's lanes.
    QSet<int> collapsed;
    for (const Automation::Lane& lane : std::as_const(lanes))
        if (view->addAutomationLaneWithId(lane) && !lane.expanded && lane.parentTrack >= 0)
            collapsed.insert(lane.parentTrack);
    for (int track : std::as_const(collapsed))
        view->setLaneVisible(track, false);

    // Must be off before the tempo goes back to the song's, or clips would keep their seconds and
    // slip off their beats.
    view->setKeepClipSeconds(false);
    // A clip at 2 s in an arrangement laid out at 120 BPM sits on beat 4; with the song at 90 BPM
    // it moves to about 2.667 s, which is beat 4 again.
    if (retempo)
        view->setTempo(song); // clips, lanes, loop and comps keep their beats

    view->refreshPatternClips();
    view->endClipBatch(); // one clip layout and zoom-limit pass for clips, comps and lanes
    syncAutomationHeaders();
    applyFreezeState(); // frozen tracks follow the freeze clips of the shown arrangement
    publishSequencerSnapshot();
    refreshPatternBin(); // patterns re-made from clips show in the bin and the choosers
    view->viewport()->update();

    // The timeline holds this content now. Clip pointers left here would count as held and keep
    // releaseClips from freeing clips that have left the timeline. Comps, loop and base tempo may
    // stay, since the next stash overwrites them.
    entry.clips.clear();
    entry.lanes.clear();
    entry.markers.clear();
    entry.storedClips.clear();
    entry.storedLanes.clear();
    entry.storedMarkers.clear();
    entry.storedAsState = false;
}

// Builds the entry completely before it joins the list, empty or as a copy of what the timeline
// shows. It then goes in just after the current arrangement and becomes the current one, in one
// undo step where there is an undo stack.
void MainWindow::newArrangement(bool duplicateCurrent)
{
    ensureArrangements();
    TimelineView* view = timeline.data();
    if (!view)
        return;
    const ArrangementEntry& current = arrangements[currentArrangement];
    ArrangementEntry entry;
    entry.name = duplicateCurrent ? arrangements::duplicateName(arrangements, current.name)
                                  : arrangements::newArrangementName(arrangements);
    entry.id = arrangements::freshId(arrangements, nextArrangementNumber);
    // The copied positions are already at the song tempo, so showing the entry needs no conversion
    // as long as the tempo stays the same.
    entry.baseTempo = songTempo;
    if (duplicateCurrent) {
        // New clip objects under ids of their own; clip-bound lanes follow them.
        QHash<int, int> ids;
        for (const ClipData* clip : std::as_const(view->clips)) {
            // Comp clips are rebuilt from the copied comp table.
            if (!clip || view->isCompClip(clip))
                continue;
            auto* copy = new ClipData(*clip);
            copy->id = 0;
            view->assignClipId(copy);
            ids.insert(clip->id, copy->id);
            entry.clips.append(copy);
        }
        entry.lanes = view->automationLanes;
        for (Automation::Lane& lane : entry.lanes) {
            // Comp clips were skipped above and have no entry in the id table, so a lane bound to
            // one becomes 0 here instead of pointing at a clip of the original.
            if (lane.target.clipUid != 0)
                lane.target.clipUid = ids.value(lane.target.clipUid, 0);
            for (Automation::Clip& c : lane.clips)
                if (c.sourceClipUid != 0)
                    c.sourceClipUid = ids.value(c.sourceClipUid, 0);
        }
        entry.markers = view->markers();
        entry.compSegments = timelineCompTable(*view);
        entry.loopStart = view->loopStartSeconds();
        entry.loopEnd = view->loopEndSeconds();
        entry.loopEnabled = view->loopEnabled();
    }
    // Copied now because the entry is moved into the undo step below.
    const QString id = entry.id;
    if (undoStack) {
        // Pushing runs redo at once, so the arrangement is already in the list and on show when
        // push returns.
        undoStack->push(new ArrangementAddCommand(this, std::move(entry), currentArrangement + 1,
                                                  arrangements[currentArrangement].id, duplicateCurrent));
        return;
    }
    insertArrangement(std::min(int(arrangements.size()), currentArrangement + 1), entry);
    switchToArrangement(id);
}

// The last arrangement cannot be deleted, so there is always a neighbour to show in its place.
void MainWindow::deleteArrangement()
{
    ensureArrangements();
    if (arrangements.size() < 2)
        return;
    const int index = currentArrangement;
    const ArrangementEntry& gone = arrangements[index];
    // The one to the left takes over, or the one to the right when the first is deleted: deleting
    // index 2 shows 1, and deleting index 0 shows 1.
    const QString neighbour = arrangements[index > 0 ? index - 1 : index + 1].id;
    if (undoStack) {
        undoStack->push(new ArrangementDeleteCommand(this, gone.id, gone.name, index, neighbour));
    } else {
        // A copy is needed because gone refers into the list, and takeArrangement removes that
        // element.
        const QString id = gone.id;
        // Switching first stashes the timeline's clips into the entry. The take then hands them
        // over and, with no undo step to keep them, they are released.
        switchToArrangement(neighbour);
        ArrangementEntry taken = takeArrangement(id);
        releaseClips(*this, taken.clips);
    }
    flashStatus(QStringLiteral("Arrangement deleted - Undo brings it back"));
}

void MainWindow::renameArrangement()
{
    ensureArrangements();
    const ArrangementEntry& current = arrangements[currentArrangement];
    std::optional<QString> answer;
    // When askArrangementName is set it answers in place of the dialog. Either way, no value means
    // the user backed out.
    if (askArrangementName) {
        answer = askArrangementName(current.name);
    } else {
        uisheet::detail::InputSheet sheet(this, QStringLiteral("Rename Arrangement"), QStringLiteral("Name:"),
                                          SheetIconKind::Edit);
        auto* edit = new QLineEdit(current.name);
        edit->selectAll();
        sheet.addEditor(edit);
        if (sheet.exec() == QDialog::Accepted)
            answer = edit->text();
    }
    if (!answer)
        return;
    const QString name = answer->trimmed();
    // Blank and unchanged names end here, so they leave no undo step and do not mark the project
    // as changed.
    if (name.isEmpty() || name == current.name)
        return;
    if (undoStack)
        undoStack->push(new ArrangementRenameCommand(this, current.id, current.name, name));
    else
        setArrangementName(current.id, name);
}

// The undoable way to switch. An unknown or already current id is filtered out first, so it puts
// no empty step on the undo stack.
void MainWindow::selectArrangement(const QString& id)
{
    ensureArrangements();
    const int index = arrangementIndex(id);
    if (index < 0 || index == currentArrangement)
        return;
    if (undoStack)
        undoStack->push(new ArrangementSwitchCommand(this, arrangements[currentArrangement].id, id,
                                                     arrangements[index].name));
    else
        switchToArrangement(id);
}

void MainWindow::resetArrangements()
{
    // The list is emptied before the release, because clips still in it would count as held. Clips
    // on the timeline are held there and stay.
    const QList<ArrangementEntry> old = std::exchange(arrangements, {});
    QList<ClipData*> dropped;
    for (const ArrangementEntry& e : old)
        dropped += e.clips;
    releaseClips(*this, dropped);
    // Starting at 1 is enough, as ensureArrangements takes "arr1" and raises the counter to 2.
    nextArrangementNumber = 1;
    currentArrangement = 0;
    ensureArrangements();
    refreshArrangementPicker();
}

void MainWindow::writeArrangements(morvellan::ProjectState& project) const
{
    arrangements::FileContext context;
    context.clipToState = [](const ClipData& clip, std::int32_t number) { return clipStateFromData(clip, number); };
    // Looks through the plug-ins of the project being written, so these have to be in it before
    // this method runs.
    context.hasPlugin = [&project](std::int32_t id) {
        return std::any_of(project.plugins.begin(), project.plugins.end(),
                           [id](const morvellan::PluginState& p) { return p.refId == id; });
    };
    arrangements::writeArrangements(arrangements, currentArrangement, context, project);
}

// Replaces the list with the one read from a project and frees the old entries' clips. It does not
// touch the timeline; the entries' content reaches it through restoreArrangement.
void MainWindow::setArrangementList(const morvellan::ProjectState& project)
{
    arrangements::FileContext context;
    const std::shared_ptr<QMap<std::int32_t, std::int32_t>> ids = pluginIdMap;
    // The map is captured by shared pointer, and a missing map or an unknown reference gives 0,
    // meaning no plug-in.
    context.loadedPluginId = [ids](std::int32_t ref) { return ids ? ids->value(ref, 0) : 0; };
    // Relative media paths start from the media folder if one is set, otherwise from the project
    // file's folder. An unsaved project with neither has an empty base.
    const QString base = !mediaBaseFolder.isEmpty()
                             ? mediaBaseFolder
                             : (currentProjectPath.isEmpty() ? QString() : QFileInfo(currentProjectPath).absolutePath());
    context.absoluteMediaPath = [base](const QString& path) { return winpath::resolve(base, path); };
    int current = 0, next = 1;
    QList<ArrangementEntry> list = arrangements::readArrangements(project, context, current, next);
    const QList<ArrangementEntry> old = std::exchange(arrangements, std::move(list));
    QList<ClipData*> dropped;
    for (const ArrangementEntry& e : old)
        dropped += e.clips;
    // The old list has already been swapped out, so its clips no longer count as held unless the
    // timeline shows them.
    releaseClips(*this, dropped);
    currentArrangement = current;
    nextArrangementNumber = next;
    // Covers a project without arrangements and an index out of range in the file.
    ensureArrangements();
    refreshArrangementPicker();
}

void MainWindow::forEachArrangementMediaPath(const std::function<void(QString&)>& visitor)
{
    arrangements::forEachMediaPath(arrangements, visitor);
}
