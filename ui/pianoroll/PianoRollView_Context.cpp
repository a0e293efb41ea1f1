// The roll's clip inside its track: the song axis, the track's other pattern
// clips as regions, the clips edited together with the roll's clip (held by
// id and found again when used, so a clip deleted meanwhile is skipped), and
// controller events read and written on the view's time axis.
#include "ui/pianoroll/PianoRollView.h"

#include "model/ClipData.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/shared/UndoCommands.h"
#include "ui/pianoroll/PatternUndo.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/RollUndoState.h"

#include <QUndoStack>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;
using morvellan::MidiCcPoint;

namespace {

// Grid notes with this plugin id stay with the roll's clip in splitNotesAcrossClips, whatever
// region lies under their step.
constexpr std::int32_t kLaneMarker = std::int32_t(noteops::kStepLanePluginId);

// Collects the notes that rollundo::inClipWindow rejects. splitNotesAcrossClips rebuilds a clip
// from what the grid holds and adds these back, since they would otherwise be lost with the
// rewrite.
QList<NoteData> outsideWindow(const ClipData& c)
{
    QList<NoteData> out;
    for (const NoteData& n : c.midiNotes)
        if (!rollundo::inClipWindow(c, n))
            out.append(n);
    return out;
}

} // namespace

// Resolves the ids afresh at each call, so the pointers are meant for use at once and not for
// keeping. The list is empty unless several clips are edited together, because refreshTrackContext
// clears the ids in the other cases.
QList<ClipData*> PianoRollView::contextClips() const
{
    QList<ClipData*> out;
    if (!window)
        return out;
    // The id is compared again on the result, so an answer that is some other clip is left out as
    // well as a null one.
    for (int id : contextClipIds)
        if (ClipData* c = window->patternClip(id, QString()); c && c->id == id)
            out.append(c);
    return out;
}

// Gives the step on the song axis where the clip's own step 0 lies: clip step + origin = song
// step. A null clip, or one without a region, yields 0.0, which leaves steps unshifted.
double PianoRollView::clipOriginInContext(const ClipData* c) const
{
    if (!c)
        return 0.0;
    for (const ContextRegion& r : contextRegions)
        if (r.clipId == c->id)
            return r.origin;
    return 0.0;
}

// Asks the host for the track around the roll's clip and rebuilds from its answer the regions, the
// ids of the clips edited together and the grid's copy of the regions. Returns false just when
// onlyIfIdle is set and the view is busy; nothing has been changed then, and the caller can try
// again later.
bool PianoRollView::refreshTrackContext(bool onlyIfIdle)
{
    // A changed origin in the middle of a gesture would move the axis under the dragged notes, and
    // notes still waiting for a clip carry steps of the present axis.
    if (onlyIfIdle && ((grid && grid->gestureActive()) || noteGestureActive || !pendingNotes.isEmpty()))
        return false;
    double origin = 0.0, end = 0.0;
    QList<PianoRollHost::ClipTabSource> regions;
    QColor colour;
    const bool answer = window && clip && window->trackContextFor(*clip, origin, end, regions, colour);
    // Read before contextOrigin is overwritten; the comparison further down tells from it whether
    // the grid's notes sit on an outdated axis.
    const double oldOrigin = inContext ? contextOrigin : 0.0;
    inContext = answer;
    contextColour = answer ? colour : QColor();
    contextRegions.clear();
    contextClipIds.clear();
    multiClip = false;
    if (inContext) {
        contextOrigin = origin;
        for (const PianoRollHost::ClipTabSource& r : regions) {
            if (!r.clip)
                continue;
            ContextRegion region;
            region.clipId = r.clip->id;
            region.start = r.start;
            region.end = r.end;
            region.origin = r.offset;
            region.rollClip = r.clip == clip;
            region.together = r.linked;
            region.name = r.name;
            contextRegions.append(region);
            // Linked clips are edited together only if the roll's own clip is among them. Without
            // it multiClip stays false and the ids gathered here are thrown away after the loop.
            if (region.together) {
                contextClipIds.append(region.clipId);
                if (region.rollClip)
                    multiClip = true;
            }
        }
        if (!multiClip)
            contextClipIds.clear();
    } else {
        contextOrigin = 0.0;
    }
    // A clip that has just joined gets its present content as the baseline for undo. An existing
    // baseline must stay as it is: replacing it would swallow edits that commitContextEdit has not
    // yet put on the stack.
    for (ClipData* c : contextClips())
        if (!notesBaseline.contains(c->id)) {
            notesBaseline.insert(c->id, c->midiNotes);
            eventsBaseline.insert(c->id, c->midiEvents);
        }
    if (grid) {
        QList<PianoRollGridWidget::Region> shown;
        // Built from the host's list and not from contextRegions, so the grid also receives
        // sources that have no clip.
        if (inContext)
            for (const PianoRollHost::ClipTabSource& r : regions) {
                PianoRollGridWidget::Region g;
                g.startStep = r.start;
                g.endStep = r.end;
                g.offsetStep = r.offset;
                g.name = r.name;
                g.editedClip = r.clip == clip;
                g.playsEditedPattern = r.linked;
                g.ghosts = r.ghosts;
                g.clip = r.clip;
                shown.append(g);
            }
        grid->setRegions(shown, inContext ? std::max(origin, 0.0) : 0.0, inContext ? std::max(end, 0.0) : 0.0);
        grid->setLengthSteps(grid->lengthSteps());
        // Grid notes lie on the view's axis, so they are loaded anew when the origin moves: with
        // the origin going from 16 to 32, a note at clip step 4 belongs at 36 instead of 20. The
        // forced path leaves this to its caller, as commitContextEdit does after placing its
        // notes.
        if (onlyIfIdle && clip && (multiClip || std::abs(oldOrigin - contextOrigin) > 1e-9))
            grid->replaceNotes(gridNotesFor(clip));
    }
    if (effectsStrip)
        effectsStrip->refresh();
    if (eventLane)
        eventLane->update();
    if (ruler)
        ruler->update();
    if (extendBar)
        extendBar->syncRange();
    return true;
}

// ---- controller events ----

QList<MidiCcPoint> PianoRollView::clipEventsForLane(int p) const
{
    // Steps stay relative to the clip here; eventsForLane does the shift to the view's axis.
    // Velocity yields an empty list, as it is not read from controller events.
    QList<MidiCcPoint> out;
    if (!clip || p == PianoRollEventLane::kVelocity)
        return out;
    for (const MidiCcPoint& e : clip->midiEvents)
        if (e.param == p && e.pluginId == instrumentId)
            out.append(e);
    // The stable sort keeps events that share a step in their stored order.
    std::stable_sort(out.begin(), out.end(), [](const MidiCcPoint& a, const MidiCcPoint& b) { return a.step < b.step; });
    return out;
}

// Returns the lane's events on the axis the view draws, merged over the clips edited together or
// taken from the roll's clip alone.
QList<MidiCcPoint> PianoRollView::eventsForLane(int p) const
{
    if (p == PianoRollEventLane::kVelocity)
        return {};
    if (multiClip && inContext) {
        QList<MidiCcPoint> out;
        for (const ClipData* c : contextClips()) {
            const double o = clipOriginInContext(c);
            // Each clip contributes the events inside its window, start included and end excluded.
            // With offset 16, length 32 and origin 64, an event at clip step 20 is shown at 84,
            // while one at clip step 48 is left out.
            const double w = std::max(c->patternOffsetSteps, 0.0);
            const double len = std::max(c->patternSteps, 1);
            for (MidiCcPoint e : c->midiEvents)
                if (e.param == p && e.pluginId == instrumentId && e.step >= w - 1e-9 && e.step < w + len - 1e-9) {
                    e.step += o;
                    out.append(e);
                }
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const MidiCcPoint& a, const MidiCcPoint& b) { return a.step < b.step; });
        return out;
    }
    QList<MidiCcPoint> out = clipEventsForLane(p);
    if (inContext && contextOrigin != 0.0)
        for (MidiCcPoint& e : out)
            e.step += contextOrigin;
    return out;
}

// Both ends of the range count and may come in either order: 8 to 4 clears steps 4 through 8 of
// the view's axis. For a clip with origin 64, the view range 68 to 72 removes its own steps 4 to
// 8.
void PianoRollView::eraseLaneEvents(int p, int fromStep, int toStep)
{
    if (p == PianoRollEventLane::kVelocity || !clip)
        return;
    const double lo = std::min(fromStep, toStep), hi = std::max(fromStep, toStep);
    auto erase = [&](ClipData& c, double o) {
        c.midiEvents.removeIf([&](const MidiCcPoint& e) {
            return e.param == p && e.pluginId == instrumentId && o + e.step >= lo - 1e-9 && o + e.step <= hi + 1e-9;
        });
    };
    if (multiClip && inContext) {
        for (ClipData* c : contextClips())
            erase(*c, clipOriginInContext(c));
        return;
    }
    // The same origin as reading, so an event is erased where it is shown.
    erase(*clip, inContext ? contextOrigin : 0.0);
}

// Changes the event already at this step or adds one, in the clip that lies under the step. No
// undo command is pushed here; commitContextEdit later finds the change by comparing with the
// baseline.
void PianoRollView::setEventValue(int p, double step, int value)
{
    if (p == PianoRollEventLane::kVelocity)
        return;
    const int v = p == PianoRollEventLane::kPitchBend ? std::clamp(value, 0, 16383) : std::clamp(value, 0, 127);
    auto write = [&](ClipData& c, double t) {
        // Within 1e-6 of a step an event counts as the same one, so drawing over it changes its
        // value instead of stacking a second. New events go to the end of the list, as the readers
        // sort.
        for (MidiCcPoint& e : c.midiEvents)
            if (e.param == p && e.pluginId == instrumentId && std::abs(e.step - t) < 1e-6) {
                e.value = v;
                return;
            }
        c.midiEvents.append(MidiCcPoint { p, t, v, instrumentId });
    };
    if (multiClip && inContext) {
        if (!grid)
            return;
        const ContextRegion* target = nullptr;
        // Where regions overlap, the one that starts last takes the event: with regions 0 to 32
        // and 16 to 48, step 20 goes to the second.
        for (const ContextRegion& r : contextRegions)
            if (r.together && r.start - 1e-9 <= step && step < r.end - 1e-9 && (!target || r.start > target->start))
                target = &r;
        ClipData* c = target && window ? window->patternClip(target->clipId, QString()) : nullptr;
        if (!c || c->id != target->clipId)
            return;
        // Back to the clip's own axis: view step 70 with origin 64 is stored at 6.
        write(*c, std::max(step - target->origin, 0.0));
        return;
    }
    if (!clip)
        return;
    // The same origin as reading: an event drawn at a step reads back there.
    write(*clip, std::max(step - (inContext ? contextOrigin : 0.0), 0.0));
}

// ---- several clips edited together ----

bool PianoRollView::splitNotesAcrossClips(QList<NoteData>& out)
{
    // Sorts the grid's notes by the clip they lie in. Notes of the roll's clip are returned
    // through out, the other clips are written directly, and notes outside the linked regions wait
    // in pendingNotes. The result tells whether the step lanes changed. The grid and the roll's
    // clip must exist.
    pendingNotes.clear();
    QList<NoteData> own;
    QHash<int, QList<NoteData>> given;
    for (const NoteData& n : grid->notes()) {
        if (n.pluginId == kLaneMarker) {
            own.append(n);
            continue;
        }
        const ContextRegion* home = nullptr;
        for (const ContextRegion& r : contextRegions)
            if (r.together && r.start - 1e-9 <= n.startStep && n.startStep < r.end - 1e-9
                && (!home || r.start > home->start))
                home = &r;
        // No linked region covers this start, so the note waits until commitContextEdit has found
        // or made room for it.
        if (!home) {
            pendingNotes.append(n);
            continue;
        }
        if (home->rollClip) {
            own.append(n);
            continue;
        }
        NoteData moved = n;
        // The other clip stores the note on its own axis: grid step 70 with origin 64 becomes 6.
        moved.startStep = std::max(n.startStep - home->origin, 0.0);
        given[home->clipId].append(moved);
    }
    const bool lanesChanged = gridNotesToClip(own, out);
    out += outsideWindow(*clip);
    // If the notes differ in order alone, the stored list is kept, so a reshuffle does not replace
    // it.
    if (patternundo::notesEqualIgnoringOrder(out, clip->midiNotes))
        out = clip->midiNotes;
    for (ClipData* c : contextClips()) {
        if (c == clip)
            continue;
        // A clip that was given nothing keeps just its notes outside the window. That is how
        // deleting or dragging away its last visible note reaches it.
        QList<NoteData> notes = outsideWindow(*c);
        notes += given.value(c->id);
        if (patternundo::notesEqualIgnoringOrder(notes, c->midiNotes))
            continue;
        c->midiNotes = notes;
        if (!commitSuppressed && window)
            window->refreshClipItem(c);
    }
    return lanesChanged;
}

// Places the waiting notes, then turns every difference from the baselines into undo commands
// under one macro, so a single undo reverts the whole edit across clips. Without a stack or a clip
// the baseline simply moves on and no undo step is recorded.
void PianoRollView::commitContextEdit(const QString& text)
{
    QUndoStack* stack = window ? window->windowUndoStack() : nullptr;
    if (!stack || !clip) {
        captureEditBaseline();
        return;
    }
    const QString undoText = text.isEmpty() ? QStringLiteral("Edit Pattern") : text;
    bool macro = false;
    // The macro is opened at the first real change, so a commit that finds nothing adds no empty
    // entry to the stack.
    auto open = [&] {
        if (!macro)
            stack->beginMacro(undoText);
        macro = true;
    };
    QList<int> touched;
    if (!pendingNotes.isEmpty()) {
        QList<NoteData> waiting = std::exchange(pendingNotes, {});
        // Going from left to right lets a later note find the region that an earlier one has
        // already caused to grow.
        std::stable_sort(waiting.begin(), waiting.end(),
                         [](const NoteData& a, const NoteData& b) { return a.startStep < b.startStep; });
        open();
        QList<int> placed;
        for (const NoteData& n : waiting) {
            auto find = [&]() -> ClipData* {
                const ContextRegion* home = nullptr;
                for (const ContextRegion& r : contextRegions)
                    if (r.together && r.start - 1e-9 <= n.startStep && n.startStep < r.end - 1e-9)
                        home = &r;
                ClipData* c = home ? window->patternClip(home->clipId, QString()) : nullptr;
                return c && c->id == home->clipId ? c : nullptr;
            };
            ClipData* c = find();
            if (!c) {
                // The regions must be rebuilt after the resize before find can see the new extent.
                // The host may answer with a clip other than the roll's; it is accepted even
                // without a covering region if it belongs to the clips edited together.
                ClipData* grown = window->resizeClipToFit(clip, n.startStep);
                refreshTrackContext(false);
                c = grown ? find() : nullptr;
                if (!c && grown && contextClipIds.contains(grown->id))
                    c = grown;
            }
            if (!c)
                continue;
            NoteData moved = n;
            moved.startStep = std::max(n.startStep - clipOriginInContext(c), 0.0);
            c->midiNotes.append(moved);
            if (!placed.contains(c->id))
                placed.append(c->id);
        }
        for (int id : placed)
            if (ClipData* c = window->patternClip(id, QString()); c && c->id == id && c != clip)
                window->refreshClipItem(c);
        // Order matters: the regions settle the axis, then the grid takes in the placed notes, and
        // then the grid is written back. A split rebuilds the clips from the grid's notes, so it
        // must already hold the placed ones.
        refreshTrackContext(false);
        grid->replaceNotes(gridNotesFor(clip));
        writeNotesToClip();
    }
    // Clips are found again by id: one deleted since the last commit has no entry and is skipped.
    for (ClipData* c : contextClips()) {
        const QList<NoteData> before = notesBaseline.value(c->id);
        const bool notesChanged = !patternundo::notesEqualIgnoringOrder(c->midiNotes, before);
        if (c == clip) {
            // The roll's own clip has separate baselines for events and step lanes. Notes and
            // events share one command, while lanes get their own and do not mark the clip as
            // touched.
            const bool eventsChanged = !patternundo::eventsEqual(c->midiEvents, baselineEvents);
            const bool lanesChanged = !patternundo::stepLanesEqual(c->stepLanes, baselineStepLanes);
            if (notesChanged || eventsChanged) {
                open();
                stack->push(new PatternEditCommand(this, &rollundo::applyRollState, c->id, c->patternId,
                                                   rollundo::stateOf(before, baselineEvents),
                                                   rollundo::stateOf(c->midiNotes, c->midiEvents), 0, undoText));
                touched.append(c->id);
            }
            if (lanesChanged) {
                open();
                stack->push(new StepLanesEditCommand(window, c->id, c->patternId, baselineStepLanes, c->stepLanes,
                                                     undoText));
            }
            continue;
        }
        const QList<MidiCcPoint> eventsBefore = eventsBaseline.value(c->id);
        const bool eventsChanged = !patternundo::eventsEqual(c->midiEvents, eventsBefore);
        if (!notesChanged && !eventsChanged)
            continue;
        open();
        stack->push(new PatternEditCommand(this, &rollundo::applyRollState, c->id, c->patternId,
                                           rollundo::stateOf(before, eventsBefore),
                                           rollundo::stateOf(c->midiNotes, c->midiEvents), 0, undoText));
        touched.append(c->id);
        // Changed notes had their clip item refreshed when they were written, so just an event
        // change still needs it.
        if (eventsChanged)
            window->refreshClipItem(c);
    }
    if (macro)
        stack->endMacro();
    captureEditBaseline();
    // If the edit landed in other clips alone, the roll switches to the first of them.
    if (!touched.isEmpty() && !touched.contains(clip->id))
        if (ClipData* first = window->patternClip(touched.first(), QString()); first && first->id == touched.first())
            window->showClipInRoll(first);
}
