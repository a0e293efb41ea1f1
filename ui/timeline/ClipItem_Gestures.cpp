// What a clip item does with the mouse: the hit zones choose a fade, bend,
// edge or move gesture at the press; moves carry it; the release records it.
// Also the edge drag's arithmetic (resize and stretch) and the copy a drag drops.
#include "ui/timeline/ClipItem.h"

#include "model/BeatMap.h"
#include "model/ClipProps.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMenu>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// qFuzzyCompare is relative, so it fails to match 0 with a tiny value. Adding 1 to both sides lets
// a clip at the very start compare equal to itself after rounding.
bool fuzzyEqual(double a, double b) { return qFuzzyCompare(a + 1.0, b + 1.0); }

// Tool 0 is plain selection, also used without a view or while the view lets drawing act as
// selection. In the handlers below, 2 stretches edges, 3 cuts, 5 deletes and 6 toggles mute; 4
// shares the fade, bend and resize zones with 0.
int effectiveTool(const TimelineView* view)
{
    if (!view)
        return 0;
    return view->drawActsAsSelect() ? 0 : view->editingTool();
}

// Seconds per pixel. The tiny floor keeps the value above zero, because itemChange divides by it.
double sppOf(const TimelineView* view) { return std::max(view ? view->secondsPerPixel() : 0.02, 1e-12); }

} // namespace

// Six pixels or 0.04 s, whichever is longer, so the limit depends on the zoom: at 0.02 s per pixel
// it is 0.12 s, at 0.005 it is 0.04 s. The edge arithmetic reads it anew at each step.
double ClipItem::minimumLength() const { return std::max(6.0 * sppOf(view), 0.04); }

// ---- Press, move, release.

void ClipItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    // Ignoring the press, rather than just returning, lets Qt offer it to whatever lies beneath
    // the item.
    if (!clip || !view || clip->freezeOfTrack >= 0) {
        event->ignore();
        return;
    }
    TimelineHost* host = view->host();
    const QPointF pos = event->pos();
    const QPointF scenePos = event->scenePos();
    const int tool = effectiveTool(view);
    // Cleared before any early return, so a press that ends up cutting, fading or resizing can't
    // leave an old move armed for the following move and release events.
    moveArmed = false;

    // Right presses never reach the item: the view erases or defers them.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // On a take lane the select tool sweeps out a comp range instead of moving the clip. The press
    // stores owner, take and start time in the view and opens the comp edit that the release
    // commits. A lane without an owner still swallows the press.
    if (tool == 0 && view->tree.kind(clip->trackIndex) == TrackTree::TakeLane) {
        const int owner = view->tree.takeLaneOwner(clip->trackIndex);
        if (owner >= 0) {
            view->compSwipe = { true, owner, clip->trackIndex, std::max(0.0, sppOf(view) * scenePos.x()) };
            view->beginCompEdit(owner);
        }
        event->accept();
        return;
    }
    if (isPattern && host) {
        // Deletion comes before the pattern is made active, so the host isn't handed a clip that
        // is about to go.
        if (tool == 5) {
            view->deleteClip(this);
            event->accept();
            return;
        }
        if (!host->isActiveClip(clip))
            host->setActiveClip(clip);
    }
    if (host && (tool == 0 || tool == 4))
        host->armClipForPlacement(clip);

    // These tools do their whole job at the press and return at once; after the cut or delete call
    // nothing here reads the item again.
    switch (tool) {
    case 3:
        view->cutClipAt(this, pos.x());
        event->accept();
        return;
    case 5:
        view->deleteClip(this);
        event->accept();
        return;
    case 6:
        view->setClipMuted(view->assignClipId(clip), !clip->isMuted);
        event->accept();
        return;
    default: break;
    }

    const QString edge = edgeAt(pos.x());
    if (tool == 0 || tool == 4) {
        // Handles are tested in the order fade, bend, edge, so where zones overlap the fade wins.
        // Side 1 is the fade-in and side 2 the fade-out, in the press, move and release code
        // alike.
        if (const int side = fadeHandleAt(pos)) {
            fadeDragging = side;
            fadePressX = scenePos.x();
            // Moves work from this length and the press position, so the fade follows the total
            // distance and rounding doesn't build up.
            fadeLengthAtPress = side == 1 ? clip->fadeInSeconds : clip->fadeOutSeconds;
            beginFadeGesture(side == 2);
            event->accept();
            return;
        }
        if (const int side = bendHandleAt(pos)) {
            bendDragging = side;
            // Unlike a fade, a bend adds up the small steps between moves. Shift can therefore be
            // pressed or let go halfway without making the curve jump.
            bendLastY = scenePos.y();
            bendCurrent = side == 1 ? clip->fadeInBend : clip->fadeOutBend;
            beginFadeGesture(side == 2);
            update();
            event->accept();
            return;
        }
    }
    if (tool == 2) {
        // A press away from both edges starts nothing: its moves and release are ignored.
        if (!edge.isEmpty()) {
            beginEdgeDrag(edge, true, scenePos.x());
            view->edgeDragClip = this;
            view->beginGroupEdgeDrag(this, edge, true, scenePos.x());
        }
        event->accept();
        return;
    }
    if (!edge.isEmpty()) {
        // Alt turns a resize into a stretch for tool 0; with tool 4 an edge drag is always a
        // resize.
        const bool stretch = tool == 0 && (event->modifiers() & Qt::AltModifier);
        // This item takes its own press snapshot first; the view then gets the same edge, mode and
        // press position for the rest of the group.
        beginEdgeDrag(edge, stretch, scenePos.x());
        view->edgeDragClip = this;
        view->beginGroupEdgeDrag(this, edge, stretch, scenePos.x());
        event->accept();
        return;
    }

    moveArmed = true;
    pressScene = scenePos;
    moved = false;
    verticalOnly = false;
    // itemChange writes the new start and track into the clip while it is being dragged, so these
    // two values are what the release has left to build the undo step from.
    startAtPress = clip->timelinePositionSeconds;
    trackAtPress = clip->trackIndex;
    // The copy waits until the pointer has really moved, so a plain Alt-click doesn't duplicate
    // the clip.
    copyPending = tool == 0 && (event->modifiers() & Qt::AltModifier);
    labelPress = labelHitRect.contains(pos);
    labelPressScene = scenePos;
    // Qt's base handler must see the press too, because a single-clip drag is later carried by the
    // base move handler, which builds on the state set up here.
    QGraphicsObject::mousePressEvent(event);
    view->beginGroupMove(this);
    event->accept();
}

void ClipItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!clip || !view)
        return;
    const QPointF scenePos = event->scenePos();
    const double spp = sppOf(view);
    // The range runs from the stored press time to the pointer, which may lie to its left. The
    // owner is checked against the track count again before it is used.
    if (view->compSwipe.running) {
        const int owner = view->compSwipe.owner;
        if (owner >= 0 && owner < view->trackCount())
            view->assignCompRange(owner, view->compSwipe.start, std::max(0.0, spp * scenePos.x()), view->compSwipe.take);
        view->viewport()->update();
        event->accept();
        return;
    }
    if (bendDragging) {
        // A full unit of bend takes 150 pixels, or 600 with Shift. Dragging up raises it: 75
        // pixels up from 0 gives 0.5, or 0.125 with Shift.
        const double k = (event->modifiers() & Qt::ShiftModifier) ? 1.0 / 600.0 : 1.0 / 150.0;
        const double bend = std::clamp(bendCurrent - (scenePos.y() - bendLastY) * k, -1.0, 1.0);
        bendLastY = scenePos.y();
        bendCurrent = bend;
        // Values close to zero are written as exactly straight, but bendCurrent keeps the raw sum.
        // A slow drag in one-pixel steps of about 0.007 thus still leaves the dead zone after five
        // steps.
        const double written = std::abs(bend) < 0.03 ? 0.0 : bend;
        if (bendDragging == 1) {
            clip->fadeInBend = written;
            clip->fadeInAuto = false;
        } else {
            clip->fadeOutBend = written;
            clip->fadeOutAuto = false;
        }
        update();
        event->accept();
        return;
    }
    if (fadeDragging) {
        const double d = (scenePos.x() - fadePressX) * spp;
        const double length = clip->clipLengthSeconds;
        if (fadeDragging == 1) {
            // A fade may grow only up to where the other one begins: in a 4 s clip with a 1 s
            // fade-out, the fade-in stops at 3 s. The inner max keeps that limit from going
            // negative.
            clip->fadeInSeconds = std::max(0.0, std::min(fadeLengthAtPress + d, std::max(0.0, length - clip->fadeOutSeconds)));
            clip->fadeInAuto = false;
        } else {
            // The fade-out is measured from the right edge, so dragging left lengthens it and the
            // distance is subtracted.
            clip->fadeOutSeconds = std::max(0.0, std::min(fadeLengthAtPress - d, std::max(0.0, length - clip->fadeInSeconds)));
            clip->fadeOutAuto = false;
        }
        update();
        event->accept();
        return;
    }
    const int tool = effectiveTool(view);
    if (tool == 3 || tool == 5 || tool == 6) {
        event->accept();
        return;
    }
    if (m_edgeActive) {
        const double d = (scenePos.x() - m_edgePressX) * spp;
        applyEdgeDrag(d, true);
        // Partners follow the snapped shift of this clip's edge and don't snap for themselves,
        // which keeps their offsets to each other. If this edge goes from 3.0 s to a pointer at
        // 3.4 and snaps to 3.5, they get 0.5. A partner deleted during the drag reads as null and
        // is skipped.
        if (!view->edgePartners.isEmpty()) {
            double dd = d;
            if (view->gridStepSeconds() > 0.0) {
                const double anchor = m_edgeS0 + (m_edge == QLatin1String("right") ? m_edgeL0 : 0.0);
                dd = view->snapSeconds(std::max(0.0, anchor + d)) - anchor;
            }
            for (const QPointer<ClipItem>& partner : std::as_const(view->edgePartners))
                if (partner && partner->clip)
                    partner->applyEdgeDrag(dd, false);
        }
        view->updateEdgeAutoScroll(view->mapFromScene(scenePos));
        event->accept();
        return;
    }
    if (!moveArmed) {
        event->accept();
        return;
    }
    const QPointF delta = scenePos - pressScene;
    // Once past three pixels the gesture stays a move, even if the pointer comes back. The copy is
    // dropped here, before the first position change, so it is taken while the clip still holds
    // its press position; the exchange makes sure it happens once.
    if (!moved && std::abs(delta.x()) + std::abs(delta.y()) > 3.0) {
        moved = true;
        if (std::exchange(copyPending, false))
            dropCopy();
    }
    if (labelPress && std::abs(scenePos.x() - labelPressScene.x()) + std::abs(scenePos.y() - labelPressScene.y()) > 4.0)
        labelPress = false;
    if (moved) {
        // Worked out afresh at each move: while the pointer is within three pixels sideways of the
        // press, the clip changes lanes but keeps its exact start time.
        verticalOnly = std::abs(scenePos.x() - pressScene.x()) <= 3.0;
        // A lone clip goes through Qt's own dragging, which calls itemChange for snapping; a group
        // is placed by the view.
        if (view->groupMove.size() < 2)
            QGraphicsObject::mouseMoveEvent(event);
        else
            view->moveGroup(delta, verticalOnly);
        view->updateEdgeAutoScroll(view->mapFromScene(scenePos));
    }
    event->accept();
}

void ClipItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (!clip || !view)
        return;
    TimelineHost* host = view->host();
    QUndoStack* stack = view->undoStack();
    view->stopEdgeAutoScroll();
    // itemChange dimmed the dragged item on its first position change; the opacity is restored
    // here, before any branch below can return.
    if (ClipItem* dragged = view->activeDragClip()) {
        view->setActiveDragClip(nullptr);
        dragged->setOpacity(1.0);
    }
    const bool left = event->button() == Qt::LeftButton;
    if (view->compSwipe.running && left) {
        view->compSwipe.running = false;
        view->commitCompEdit();
        event->accept();
        return;
    }
    if ((fadeDragging || bendDragging) && left) {
        const bool fade = fadeDragging != 0;
        const int side = fade ? fadeDragging : bendDragging;
        fadeDragging = 0;
        bendDragging = 0;
        // The fade on the other side of a crossfade is matched before the commit, so that both
        // clips have their final shape when the edit is recorded.
        view->matchCrossfade(clip, side == 2 ? 1 : 0);
        view->relayoutClips();
        update();
        view->viewport()->update();
        commitGestureEdit(fade ? QStringLiteral("Change Fade") : QStringLiteral("Bend Fade"));
        event->accept();
        return;
    }
    if (m_edgeActive && left) {
        const bool stretch = m_edgeStretch;
        const QList<QPointer<ClipItem>> partners = view->edgePartners;
        // The macro turns the whole group into one undo step. Partners finish without a relayout
        // and this clip finishes last with one, so the view is laid out once. The local copy of
        // the list stays fixed while the clips finish.
        if (!partners.isEmpty()) {
            if (stack)
                stack->beginMacro(stretch ? QStringLiteral("Stretch Clips") : QStringLiteral("Resize Clips"));
            for (const QPointer<ClipItem>& partner : partners)
                if (partner && partner != this)
                    partner->finishEdgeDrag(false);
            finishEdgeDrag(true);
            if (stack)
                stack->endMacro();
        } else {
            finishEdgeDrag(true);
        }
        view->edgePartners.clear();
        const int tool = effectiveTool(view);
        if (host && (tool == 0 || tool == 4))
            host->armClipForPlacement(clip);
        if (view->edgeDragClip == this)
            view->edgeDragClip = nullptr;
        view->viewport()->update();
        event->accept();
        return;
    }
    if (!left || !moveArmed) {
        event->accept();
        return;
    }
    moveArmed = false;
    // A click on the label that never became a drag opens the menu. Qt's release handling runs
    // first, so its own drag state is closed by then.
    if (labelPress && !moved) {
        labelPress = false;
        QGraphicsObject::mouseReleaseEvent(event);
        showClipMenu(event->screenPos());
        event->accept();
        return;
    }
    labelPress = false;
    if (view->groupMove.size() > 1) {
        view->commitGroupMove();
        if (host)
            host->ensureTrackColorForClip(clip);
        view->viewport()->update();
        QGraphicsObject::mouseReleaseEvent(event);
        event->accept();
        return;
    }
    QGraphicsObject::mouseReleaseEvent(event);
    view->groupMove.clear();
    // Both lanes are captured before the crossfades are refreshed, so that fade changes on
    // neighbouring clips can be recorded together with the move. Pattern clips take no part in
    // crossfades.
    ClipPropsSnapshot snapshot(view);
    if (moved) {
        if (!isPattern) {
            snapshot.captureLane(trackAtPress);
            snapshot.captureLane(clip->trackIndex);
        }
        // A purely vertical move skips this, as converting the pixel position back to seconds
        // could shift the start slightly.
        if (!verticalOnly)
            clip->timelinePositionSeconds = std::max(0.0, sppOf(view) * x());
        if (!isPattern) {
            view->refreshCrossfades(trackAtPress);
            if (clip->trackIndex != trackAtPress)
                view->refreshCrossfades(clip->trackIndex);
            view->autoCrossfade(clip);
        }
    }
    view->relayoutClips();
    if (host)
        host->ensureTrackColorForClip(clip);
    view->viewport()->update();
    // A drag that ends where it began adds nothing to the undo stack. Otherwise the move and the
    // fades it changed share one macro and are undone together. Pushing runs the command's redo at
    // once, with the values the clip already has.
    if (moved && stack
        && (!fuzzyEqual(clip->timelinePositionSeconds, startAtPress) || clip->trackIndex != trackAtPress)) {
        const int id = view->assignClipId(clip);
        stack->beginMacro(QStringLiteral("Move Clip"));
        stack->push(new MoveClipCommand(view, id, startAtPress, trackAtPress, clip->timelinePositionSeconds,
                                        clip->trackIndex));
        snapshot.pushChanges(stack, QStringLiteral("Crossfade"));
        stack->endMacro();
    }
    if (!moved) {
        const int tool = effectiveTool(view);
        if (host && (tool == 0 || tool == 4))
            host->armClipForPlacement(clip);
    }
    event->accept();
}

QVariant ClipItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // While placing is set, the position comes from code and not from a drag, so it is neither
    // snapped nor written back to the clip.
    if (placing || !view || !clip)
        return QGraphicsObject::itemChange(change, value);
    const double spp = sppOf(view);
    // What is returned here replaces the position Qt proposed. The y value is pulled to a lane top
    // and x is snapped in seconds, then turned back to pixels: at 0.02 s per pixel, x 130 is 2.6
    // s, and a snap to 2.5 s gives 125. Edge drags are left out because applyEdgeDrag sets the
    // geometry itself.
    if (change == ItemPositionChange && !m_edgeActive) {
        const QPointF p = value.toPointF();
        const int t = std::clamp(view->trackAtClipY(p.y()), 0, std::max(0, view->trackCount() - 1));
        double x = 0.0;
        if (!verticalOnly) {
            x = std::max(0.0, p.x());
            if (view->gridStepSeconds() > 0.0)
                x = std::max(0.0, view->snapSeconds(x * spp) / spp);
        } else {
            x = std::max(0.0, startAtPress / spp);
        }
        return QPointF(x, view->laneTopForTrack(t));
    }
    // The accepted position becomes the clip's track and start, so the model follows the drag
    // live. A vertical move takes the start from the press value, not from x, to avoid rounding.
    if (change == ItemPositionHasChanged && !m_edgeActive) {
        clip->trackIndex = std::clamp(view->trackAtClipY(y()), 0, std::max(0, view->trackCount() - 1));
        clip->timelinePositionSeconds = verticalOnly ? startAtPress : std::max(0.0, x() * spp);
        lastTrack = clip->trackIndex;
        lastStart = clip->timelinePositionSeconds;
        view->setLayoutDirty(true);
        view->markTrackSpansDirty();
        if (TimelineHost* host = view->host())
            host->extendArrangementTo(clip->timelinePositionSeconds + clip->clipLengthSeconds);
        if (!view->activeDragClip()) {
            view->setActiveDragClip(this);
            setOpacity(0.62);
        }
    }
    return QGraphicsObject::itemChange(change, value);
}

// ---- Snapshots taken at a press.

void ClipItem::beginFadeGesture(bool fadeOut)
{
    if (!clip || !view)
        return;
    view->assignClipId(clip);
    // Full copies of the clip and of its crossfade partner keep the state from before the gesture.
    // The partner is remembered by id, with 0 meaning there is none.
    fadeClipCopy = std::make_unique<morvellan::ClipData>(*clip);
    fadePartnerId = 0;
    fadePartnerCopy.reset();
    if (morvellan::ClipData* partner = view->crossfadePartner(clip, fadeOut ? 1 : 0)) {
        fadePartnerId = view->assignClipId(partner);
        fadePartnerCopy = std::make_unique<morvellan::ClipData>(*partner);
    }
}

void ClipItem::beginEdgeDrag(const QString& edge, bool stretch, double pressSceneX)
{
    if (!clip || !view)
        return;
    m_edgeActive = true;
    m_edgeStretch = stretch;
    view->assignClipId(clip);
    // The copy is taken after the id is assigned and before any move changes the clip. The m_
    // values below are the fixed base from which applyEdgeDrag recomputes at each move.
    edgeCopy = *clip;
    edgeCopyValid = true;
    resizePending = true;
    edgeStartThen = clip->timelinePositionSeconds;
    edgeLaneThen = clip->trackIndex;
    m_edge = edge;
    m_edgePressX = pressSceneX;
    m_edgeS0 = clip->timelinePositionSeconds;
    m_edgeL0 = clip->clipLengthSeconds;
    m_edgeO0 = clip->sourceWindowStartSeconds;
    m_stretchBase = stretch ? clip->clipLengthSeconds : 0.0;
}

// ---- The edge drag's arithmetic.

double ClipItem::sourceDuration() const
{
    // A pattern has no recorded end, so this huge length in effect lifts the source limits in
    // applyEdgeDrag.
    if (isPattern)
        return 1e9;
    if (!clip)
        return 0.0;
    const int ch = std::max(1, int(clip->channels));
    const int rate = std::max(1, int(clip->sampleRate));
    // Samples are interleaved, so the count is divided by channels first: 96000 samples in stereo
    // at 48000 Hz last 1 s. The playing audio stands in when the source audio is empty; with
    // neither, the result is 0.
    const auto& samples = clip->sourceAudio.samples().empty() ? clip->playingAudio.samples() : clip->sourceAudio.samples();
    const std::size_t frames = samples.size() / std::size_t(ch);
    return double(frames) / rate;
}

double ClipItem::warpedSourceEnd(double sourceStart, double clipLength) const
{
    if (!clip || !view)
        return sourceStart;
    const TempoMap& map = view->tempoMap();
    const double start = clip->timelinePositionSeconds;
    // Goes from source time to beats through the markers, adds the beats the clip covers on the
    // timeline, and goes back. With the project at 120 BPM and markers at 100 BPM from 0, a 4 s
    // clip covers 8 beats and ends at 4.8 s of source.
    const double beats = BeatMap::beatsAt(clip->warp.markers, sourceStart) + map.beatsAt(start + clipLength) - map.beatsAt(start);
    return BeatMap::secondsAt(clip->warp.markers, beats);
}

// The distance d is counted from the press, not from the last move, so calling this repeatedly
// with the same d gives the same clip.
void ClipItem::applyEdgeDrag(double d, bool snap)
{
    if (!m_edgeActive || !clip || !view)
        return;
    const double m = minimumLength();
    const double S0 = m_edgeS0, L0 = m_edgeL0, O0 = m_edgeO0, E0 = S0 + L0;
    const bool snapping = snap && view->gridStepSeconds() > 0.0;
    // Snaps the right edge, not the length: a clip at 1.3 s with length 2.0 ends at 3.3, and a
    // snap to 3.5 makes it 2.2 long. The minimum is applied again because snapping may pull the
    // edge too far in.
    auto snapLength = [&](double P) {
        P = std::max(P, m);
        if (snapping)
            P = std::max(view->snapSeconds(S0 + P) - S0, m);
        return P;
    };
    double startSnapped = std::max(S0 + d, 0.0);
    if (snapping)
        startSnapped = view->snapSeconds(startSnapped);
    const bool right = m_edge == QLatin1String("right");
    // During a stretch only the outline changes; the ratio or warp is worked out from the final
    // length at release. A left drag keeps the right edge: start 2 and length 4 become start 3 and
    // length 3.
    if (m_edgeStretch) {
        if (right) {
            clip->clipLengthSeconds = snapLength(L0 + d);
        } else {
            clip->timelinePositionSeconds = startSnapped;
            clip->clipLengthSeconds = std::max(E0 - startSnapped, m);
        }
        syncGeometry();
        return;
    }
    const double D = std::max(sourceDuration(), m);
    const double r = clip->stretchFactor();
    const bool warped = clip->warp.isActive();
    if (!clip->reversed || isPattern) {
        if (right) {
            // The clip can't outlast its source: 10 s of audio with the window starting at 2 and a
            // factor of 1.5 leaves at most 12 s.
            double A = warped ? clip->warpMap(D) : (D - std::max(clip->sourceWindowStartSeconds, 0.0)) * r;
            A = std::max(A, m);
            clip->clipLengthSeconds = std::min(A, snapLength(L0 + d));
        } else {
            const double s = startSnapped;
            const double M = std::max(E0 - s, m);
            // The window start follows the left edge in source time: moving 1 s right at factor 2
            // from a window start of 3 gives 3.5.
            const double O = warped ? clip->sourceSecondsAt(s - S0) : (s - S0) / r + O0;
            double w = 0.0;
            // For a pattern the window start may go below zero, down to the steps already hidden
            // on the left. Eight hidden steps are 2 beats, so at 120 BPM the limit is -1 s. Audio
            // stops at 0.
            if (isPattern) {
                const TempoMap& map = view->tempoMap();
                w = map.secondsAt(std::max(map.beatsAt(S0) - clip->patternOffsetSteps * 0.25, 0.0)) - S0;
            }
            clip->timelinePositionSeconds = std::max(s, 0.0);
            clip->sourceWindowStartSeconds = std::max(std::min(O, D - m), w);
            clip->clipLengthSeconds = std::min(std::max((D - clip->sourceWindowStartSeconds) * r, m), M);
        }
    } else {
        // A reversed clip plays its source from the end, so the left edge meets the end of the
        // source and the right edge moves the window start.
        clip->sourceWindowStartSeconds = O0;
        if (!right) {
            const double s = startSnapped;
            double V = warped ? clip->warpMap(D) : (D - O0) * r;
            V = std::max(V, m);
            const double Wl = std::max(std::min(V, E0 - s), m);
            // The start is derived from the right edge and the allowed length, so the right edge
            // stays put when the source runs out.
            clip->timelinePositionSeconds = std::max(E0 - Wl, 0.0);
            clip->clipLengthSeconds = Wl;
        } else {
            double P = snapLength(L0 + d);
            double O = warped ? clip->sourceSecondsAt(L0 - P) : (L0 - P) / r + O0;
            // Lengthening uses up source before the window start. With length 4, window start 1
            // and factor 2, a pull to 8 would need a start of -1; it stops at 0 and the length at
            // 6.
            if (O < 0.0) {
                O = 0.0;
                if (!warped)
                    P = O0 * r + L0;
            }
            clip->clipLengthSeconds = std::max(P, m);
            clip->sourceWindowStartSeconds = std::min(O, std::max(D - m, 0.0));
        }
    }
    if (!m_edgeStretch)
        rewindowPeaks();
    syncGeometry();
    if (TimelineHost* host = view->host())
        host->extendArrangementTo(clip->timelinePositionSeconds + clip->clipLengthSeconds);
}

void ClipItem::finishEdgeDrag(bool relayout)
{
    if (!m_edgeActive || !clip || !view)
        return;
    // The mode is saved before the flags are cleared; a second call then returns at the guard. A
    // stretched pattern is settled like a resize, since it has no audio to stretch. The commit
    // comes last, when the clip has its final values.
    const bool stretch = m_edgeStretch;
    m_edgeStretch = false;
    m_edgeActive = false;
    m_edge.clear();
    TimelineHost* host = view->host();
    if (!stretch || isPattern) {
        conformToSource();
        syncGeometry();
        if (relayout)
            view->relayoutClips();
        if (isPattern && host)
            host->syncPatternToLibrary(clip);
    } else {
        applyStretchFromLength();
        syncGeometry();
        if (relayout)
            view->relayoutClips();
    }
    if (!isPattern && host)
        host->rememberFileStretch(clip);
    commitResize(stretch);
}

void ClipItem::conformToSource()
{
    if (!clip || !view)
        return;
    const double m = minimumLength();
    if (isPattern) {
        const TempoMap& map = view->tempoMap();
        const double a = clip->timelinePositionSeconds;
        const double O = clip->sourceWindowStartSeconds;
        // The drag left the pattern's trimmed amount as seconds in the window start; here it
        // becomes steps of a quarter beat and the window returns to zero. At 120 BPM, 0.5 s is one
        // beat and adds 4 steps.
        clip->patternOffsetSteps = std::max(0.0, clip->patternOffsetSteps + (map.beatsAt(a) - map.beatsAt(a - O)) * 4.0);
        clip->sourceWindowStartSeconds = 0.0;
        clip->clipLengthSeconds = std::max(clip->clipLengthSeconds, m);
        clip->patternBeats = std::max(0.25, map.beatsAt(a + clip->clipLengthSeconds) - map.beatsAt(a));
        const long steps = std::lround(clip->patternBeats * 4.0);
        clip->patternSteps = steps < 2 ? 1 : int(steps);
        clip->patternLengthLocked = true;
        clip->patternGrownFromSteps = 0;
        clip->patternGrownToSteps = 0;
        return;
    }
    // Audio not decoded yet has no known end: its window stays as stored.
    if (!(sourceDuration() > 0.0)) {
        refreshContent();
        return;
    }
    const double D = std::max(sourceDuration(), 0.001);
    const double O = std::clamp(clip->sourceWindowStartSeconds, 0.0, std::max(D - m, 0.0));
    const double L = std::max(clip->clipLengthSeconds, m);
    // The window is held in source time, so a 6 s clip at factor 1.5 needs 4 s of source. The
    // result is then cut to what is left after the window start.
    const double window = clip->warp.isActive() ? warpedSourceEnd(O, L) - O : L / clip->stretchFactor();
    clip->sourceWindowStartSeconds = O;
    clip->sourceWindowSeconds = std::max(std::min(window, std::max(m, D - O)), m);
    refreshContent();
}

void ClipItem::applyStretchFromLength()
{
    if (!clip || isPattern || (clip->sourceAudio.samples().empty() && clip->playingAudio.samples().empty()))
        return;
    const double m = minimumLength();
    const double D = std::max(sourceDuration(), 0.001);
    const double O = std::clamp(clip->sourceWindowStartSeconds, 0.0, std::max(D - m, 0.0));
    // A stored window counts if it is positive and shorter than the remaining source; otherwise
    // the whole remainder is stretched.
    const double Wn = clip->sourceWindowSeconds > 0.0 && clip->sourceWindowSeconds < D - O ? clip->sourceWindowSeconds : D - O;
    const double L = std::max(clip->clipLengthSeconds, m);
    const double L0 = m_stretchBase > 0.0 ? m_stretchBase : L;
    // A change under a millisecond counts as none, so just clicking an edge doesn't rewrite the
    // ratio.
    if (std::abs(L - L0) < 0.001)
        return;
    clip->sourceWindowStartSeconds = O;
    clip->sourceWindowSeconds = std::max(Wn, m);
    if (clip->warp.isActive() && view) {
        rescaleWarpToLength(L);
        return;
    }
    // Repitching changes the speed as well, and k makes up for it. A 4 s window drawn out to 6 s
    // gives a ratio of 1.5; with a repitch of 12 semitones k is 2 and the ratio 3.
    const double k = clip->warp.isActive() || std::abs(clip->repitchSemitones) < 1e-9
        ? 1.0
        : std::pow(2.0, clip->repitchSemitones / 12.0);
    double ratio = std::min(L * k / std::max(Wn, m), 20.0);
    // Written as a negated test so that a ratio that is not a number also ends up at the lower
    // limit.
    if (!(ratio > 0.05))
        ratio = 0.05;
    clip->timeStretchRatio = ratio;
    refreshContent();
}

void ClipItem::rescaleWarpToLength(double newLength)
{
    if (isPattern || !clip || !clip->warp.isActive() || !view || newLength <= 0.0)
        return;
    const double o = clip->sourceWindowStartSeconds;
    double w = clip->sourceWindowSeconds;
    if (w <= 0.0)
        w = std::max(0.0, sourceDuration() - o);
    const TempoMap& map = view->tempoMap();
    const double start = clip->timelinePositionSeconds;
    const double B1 = map.beatsAt(start + newLength) - map.beatsAt(start);
    const double W = BeatMap::beatsAt(clip->warp.markers, o + w) - BeatMap::beatsAt(clip->warp.markers, o);
    // Marker beats are scaled around the first marker while their source times stay. If the window
    // held 8 beats and the new length covers 12, a marker 4 beats after the first moves to 6. Zero
    // beats on either side would give no usable factor, so the markers are then left alone.
    if (B1 > 0.0 && W > 0.0) {
        const double h = clip->warp.markers.first().beat;
        for (morvellan::WarpMarker& marker : clip->warp.markers)
            marker.beat = h + (marker.beat - h) * B1 / W;
    }
    refreshContent();
}

void ClipItem::setClipTempo(double bpm)
{
    if (isPattern || !clip || clip->warp.markers.size() < 2)
        return;
    const auto& markers = clip->warp.markers;
    const double span = markers.last().sourceSeconds - markers.first().sourceSeconds;
    const double beats = markers.last().beat - markers.first().beat;
    // The present tempo comes from the outer markers: 8 beats over 4 s is 120 BPM. Asking for 90
    // scales the beats by 0.75, so the last marker lands on 6. If the markers give no usable span,
    // 120 is assumed.
    const double current = span > 0.0 && beats > 0.0 ? beats * 60.0 / span : 120.0;
    const double wanted = TempoMap::clampBpm(bpm);
    const double h = markers.first().beat;
    for (morvellan::WarpMarker& marker : clip->warp.markers)
        marker.beat = h + (marker.beat - h) * wanted / current;
    fitLengthToContent();
}

// ---- The copy a drag drops, and the clip menu.

void ClipItem::dropCopy()
{
    if (!clip || !view)
        return;
    morvellan::ClipData copy = *clip;
    // The id is cleared so that the copy doesn't share the identity of the clip still under the
    // mouse.
    copy.id = 0;
    TimelineHost* host = view->host();
    QUndoStack* stack = view->undoStack();
    // A copy of a shared pattern gets its own fork, made before the add command takes its data.
    // The macro joins the two into one undo step.
    const bool shared = host && host->countsAsSharedPattern(clip);
    if (shared && stack)
        stack->beginMacro(QStringLiteral("Copy Clip"));
    ClipItem* item = commandclips::recreate(view, copy);
    if (item && item->clip) {
        if (shared)
            host->forkPatternForCopy(item->clip);
        item->syncGeometry();
        if (stack)
            stack->push(new AddClipCommand(view, *item->clip));
    }
    if (shared && stack)
        stack->endMacro();
}

void ClipItem::showClipMenu(QPoint screenPos)
{
    if (clip && view)
        view->showClipMenu(this, screenPos);
}
