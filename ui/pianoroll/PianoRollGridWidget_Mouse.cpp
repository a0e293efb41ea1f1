// The note grid's mouse: the four tools, drawing, erasing, muting, the band,
// moving, copy-dragging and resizing notes, articulation painting, the drag
// steps, the wheel and the edge auto-scroll.
#include "ui/pianoroll/PianoRollGridWidget.h"

#include "model/ArticulationMap.h"
#include "ui/kit/ScrollGestures.h"
#include "ui/pianoroll/PianoRollGridHost.h"

#include <QAbstractScrollArea>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using noteops::kMinLength;

// Climbs from the parent upwards and returns the nearest enclosing scroll area. The result is null
// when no ancestor is one, so scrollByWheel(), updateAutoScroll() and autoScrollTick() each test
// it before touching the scroll bars.
QAbstractScrollArea* PianoRollGridWidget::scrollArea() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
    return nullptr;
}

// ---- press ----

bool PianoRollGridWidget::pressTrackContext(QMouseEvent* event)
{
    // True when the press is taken here and goes no further.
    const bool left = event->button() == Qt::LeftButton;
    // Ctrl with the Draw tool starts a band instead of a note, so it does not count as plain
    // drawing here.
    const bool plainDraw = left && m_tool == Draw && !(event->modifiers() & Qt::ControlModifier);
    const double s = event->position().x() / std::max(m_pps, 1e-6);
    // Half-open on purpose: where one region ends at step 8 and the next starts there, a press at
    // exactly 8 belongs to the second one alone.
    auto contains = [s](const Region& r) { return r.startStep <= s && s < r.endStep; };
    if (m_regionMode) {
        const Region* remembered = nullptr;
        bool any = false;
        for (const Region& r : m_regions) {
            if (!contains(r))
                continue;
            any = true;
            // A region that plays the edited pattern wins at once, even if an overlapping region
            // was already remembered, and the press carries on as a normal grid press.
            if (r.playsEditedPattern)
                return false;
            remembered = &r;
        }
        // Here the press is outside all regions or the last match is the edited clip. It passes
        // through, except that a plain Draw press outside the regions is swallowed, so no note is
        // drawn there.
        if (!remembered || remembered->editedClip) {
            if (any || !plainDraw)
                return false;
            event->accept();
            return true;
        }
        if (left && regionClicked)
            regionClicked(remembered->clip);
        event->accept();
        return true;
    }
    // Without region mode, regions of other clips are checked before the edited one. A left press
    // reports the clip and a right press is swallowed silently; in both cases the grid does
    // nothing more.
    for (const Region& r : m_regions) {
        if (contains(r) && !r.editedClip) {
            if (left && regionClicked)
                regionClicked(r.clip);
            event->accept();
            return true;
        }
    }
    for (const Region& r : m_regions) {
        if (!r.editedClip)
            continue;
        // With the edited clip at steps 4 to 8, a press at 2 is swallowed for every tool, one at 5
        // passes, and one at 9 passes unless it would draw a note. This loop returns at the first
        // edited region it meets.
        if (s < r.startStep) {
            event->accept();
            return true;
        }
        if (s < r.endStep || !plainDraw)
            return false;
        event->accept();
        return true;
    }
    return false;
}

// The order of the checks decides what a press means: region context, articulation brush, right
// button, Mute and Erase tools, empty grid, and last a note under Select or Draw. Each branch
// returns, so the code further down can rely on the earlier cases being excluded.
void PianoRollGridWidget::mousePressEvent(QMouseEvent* event)
{
    finishDrawnNote(); // a press whose release never came
    const QPointF pos = event->position();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (m_host)
        m_host->noteRollInteraction();
    // Looked up after finishDrawnNote() has sent its signals, because hit is a plain index into
    // m_notes and stays right only while the list keeps its order.
    const int hit = noteAt(pos);

    // Regions are consulted only when no note was hit, so a note can still be grabbed or erased
    // wherever it lies.
    if (!m_regions.isEmpty() && hit < 0
        && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) && pressTrackContext(event))
        return;

    if (event->button() == Qt::LeftButton && hit >= 0 && m_brushArtic >= 0 && m_host
        && m_host->articulationLaneShown() && m_host->articulationMap() && canTakeArticulation(m_notes[hit])) {
        // The stroke collects ids, and 0 stands for a note without one, so the note needs a real
        // id before it can be remembered.
        if (m_notes[hit].id == 0)
            m_notes[hit].id = nextId();
        m_articPainting = true;
        m_paintedIds = {m_notes[hit].id};
        m_articLast = pos;
        repaintRect(noteRect(m_notes[hit]), 3);
        event->accept();
        return;
    }

    if (event->button() == Qt::RightButton) {
        // A right press during a left-button gesture or a sounding preview ends that gesture and
        // erases nothing.
        if ((event->buttons() & Qt::LeftButton) || gestureActive() || m_previewPlaying) {
            cancelGesture();
            event->accept();
            return;
        }
        // The whole right-drag is one erase gesture, also when it starts off the notes.
        m_eraseDragRemoved = 0;
        // Remembered for finishEraseDrag(), which words the edit differently when the press itself
        // hit a note.
        m_erasePressHit = hit >= 0;
        if (hit >= 0)
            eraseNoteAt(hit, true);
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }

    if (m_tool == Mute) {
        m_muteDragChanged = 0;
        m_mutePressText.clear();
        if (hit >= 0) {
            NoteData& n = m_notes[hit];
            n.mute = !n.mute;
            // The pressed note's new state becomes the target of the whole drag. Pressing an
            // unmuted note sets 1, so notes crossed later are muted rather than toggled, and those
            // already muted stay as they are.
            m_muteDrag = n.mute ? 1 : 0;
            m_muteDragChanged = 1;
            m_mutePressText = n.mute ? QStringLiteral("Mute Note") : QStringLiteral("Unmute Note");
            repaintRect(noteRect(n), 2);
        }
        event->accept();
        return;
    }
    if (m_tool == Erase) {
        m_eraseDragRemoved = 0;
        m_erasePressHit = hit >= 0;
        if (hit >= 0)
            eraseNoteAt(hit, true);
        event->accept();
        return;
    }

    if (hit < 0) {
        // Empty grid: Select, or Draw with Ctrl, starts a band; Select with Alt just clears the
        // selection; plain Draw places a note. Mute and Erase have already returned above.
        if ((m_tool == Select && !(mods & Qt::AltModifier)) || (m_tool == Draw && (mods & Qt::ControlModifier))) {
            m_bandActive = true;
            m_bandOrigin = pos;
            m_pressPoint = pos;
            m_pressCaptured = false;
            m_band = QRectF(pos, QSizeF(0, 0));
            // Shift keeps the current selection as the base that the band adds to. The band still
            // has no size, so selectInBand() finds nothing under it and the selection becomes
            // exactly this base, which is empty without Shift.
            m_bandBase = (mods & Qt::ShiftModifier) ? m_selection : QSet<int>();
            selectInBand();
            update();
        } else if (m_tool == Select) {
            clearSelection();
        } else {
            clearSelection();
            drawNoteAt(pos, mods & Qt::AltModifier);
        }
        event->accept();
        return;
    }

    m_bandActive = false;
    m_band = QRectF();
    m_bandBase.clear();
    // The gestures below find their notes by id, so the pressed note must have one and no two
    // notes may share one before any start values are recorded.
    if (m_notes[hit].id == 0) {
        m_notes[hit].id = nextId();
        m_indexBuiltAt = -1;
    }
    if (ensureUniqueIds())
        m_indexBuiltAt = -1;
    // A copy, not a reference: the Alt branch below appends to m_notes, which may move its
    // elements in memory.
    const NoteData pressed = m_notes[hit];
    // The pressed note becomes the pattern for the next drawn one: drawNoteAt() reads its length,
    // velocity and expression from these fields.
    m_lastLength = std::max(pressed.lengthSteps, kMinLength);
    m_lastLengthSet = true;
    m_lastVelocity = std::clamp(pressed.velocity, 1, 127);
    m_lastExpression = pressed.expression;

    // Shift or Ctrl toggles the note in the selection and starts no drag. This comes before the
    // resize test, so it also holds at the note's edge.
    if (mods & (Qt::ShiftModifier | Qt::ControlModifier)) {
        QSet<int> sel = m_selection;
        if (sel.contains(pressed.id))
            sel.remove(pressed.id);
        else
            sel.insert(pressed.id);
        setSelection(sel);
        event->accept();
        return;
    }

    if (isInResizeZone(pressed, pos)) {
        m_resizeIndex = hit;
        m_pressPoint = pos;
        m_pressCaptured = false;
        m_pressX = pos.x();
        m_resizeStartLength = std::max(pressed.lengthSteps, kMinLength);
        m_resizeAnchorId = pressed.id;
        m_freeResize = mods & Qt::AltModifier;
        if (!m_selection.contains(pressed.id))
            setSelection({pressed.id});
        // Starting lengths are stored for the whole selection, so each drag step computes from
        // them and rounding cannot build up from one mouse move to the next.
        m_resizeStarts.clear();
        for (const NoteData& n : m_notes)
            if (m_selection.contains(n.id))
                m_resizeStarts.append({n.id, std::max(n.lengthSteps, kMinLength)});
        m_gesture = true;
        // Must be paired with endGestureNotify(), which clears the flag and tells the host that
        // the notes changed.
        if (m_host)
            m_host->noteGestureActive = true;
        setCursor(Qt::SizeHorCursor);
        event->accept();
        return;
    }

    // Pressing a note outside the selection selects it alone; pressing one inside keeps the
    // selection, so the group moves together.
    if (!m_selection.contains(pressed.id))
        setSelection({pressed.id});
    m_duplicate = mods & Qt::AltModifier;
    int anchorId = pressed.id;
    // With Alt the originals stay put and the copies are dragged. The copies get fresh ids, become
    // the selection, and the copy of the pressed note takes over as anchor.
    if (m_duplicate) {
        QSet<int> copies;
        const QList<NoteData> sources = m_selection.isEmpty() ? QList<NoteData> {pressed} : selectedNotes();
        for (NoteData n : sources) {
            // Compared before the id is replaced, since afterwards the copy could no longer be
            // matched to the pressed note.
            const bool isPressed = n.id == pressed.id;
            n.id = nextId();
            if (isPressed)
                anchorId = n.id;
            copies.insert(n.id);
            m_notes.append(n);
        }
        m_selection = copies;
        emit noteSelectionChanged();
    }
    // Recorded after the selection may have switched to the copies, so an Alt drag never stores
    // the originals.
    m_moveStarts.clear();
    for (const NoteData& n : m_notes)
        if (m_selection.contains(n.id))
            m_moveStarts.append({n.id, n.startStep, n.note});
    m_moveAnchorId = anchorId;
    int anchor = indexOfNote(anchorId);
    // The old hit index is a fallback for a plain move, if it still names the pressed note. After
    // duplicating it would point at the original, so it is not used then.
    if (anchor < 0 && !m_duplicate && hit < m_notes.size() && m_notes[hit].id == pressed.id)
        anchor = hit;
    if (anchor < 0) {
        cancelGesture();
        event->accept();
        return;
    }
    const NoteData& a = m_notes[anchor];
    m_moveIndex = anchor;
    m_pressPoint = pos;
    m_pressCaptured = false;
    // The distance in steps from the note's start to the pointer. At 20 pixels per step, a note at
    // step 4 grabbed at x = 90 gives 4.5 - 4 = 0.5; dragMove() subtracts it so the note does not
    // jump to the pointer.
    m_grabOffset = pos.x() / std::max(m_pps, 1e-6) - a.startStep;
    m_lastAuditioned = a.note;
    m_pendingPitch = -1;
    // Zero makes auditionMoved() play the first pitch change at once instead of waiting out its 40
    // ms gap.
    m_lastAuditionMs = 0;
    if (m_auditionTimer)
        m_auditionTimer->stop();
    m_throttleTime = 0;
    m_throttlePoint = pos;
    m_throttleArmed = true;
    m_gesture = true;
    m_flashRect = noteRect(a);
    // The level is held while the button is down, as the timer is stopped here and started again
    // at the release.
    m_flashLevel = 0.2;
    m_flashTimer->stop();
    repaintRect(m_flashRect, 2);
    if (m_host) {
        m_host->noteGestureActive = true;
        m_host->stopAuditionNotes();
        const int lane = stepLaneIndex(a.note);
        if (lane >= 0)
            m_host->auditionStepLane(lane, a.velocity);
        else
            m_host->windowAuditionPitch(a.note, a.velocity);
    }
    if (m_duplicate)
        update();
    event->accept();
}

// Places a note in the cell under the point with the remembered length, velocity and expression.
// Ordinary notes stay open for a length drag through m_drawnId, while step lane notes are finished
// within the press.
void PianoRollGridWidget::drawNoteAt(const QPointF& point, bool freeLength)
{
    const auto [step, pitch] = cellAt(point);
    NoteData n;
    n.note = pitch;
    // Clamped so that at least kMinLength remains between the start and the end of the grid; the
    // inner max keeps the range valid when the extent is smaller than that.
    n.startStep = std::clamp(snapStep(step), 0.0, std::max(m_extent - kMinLength, 0.0));
    n.lengthSteps = std::max(m_lastLength, kMinLength);
    n.velocity = std::clamp(m_lastVelocity, 1, 127);
    n.pluginId = int(m_instrument);
    n.slide = m_drawSlides;
    n.artic = (m_newArtic > 0 && m_host && m_host->articulationMap()) ? m_newArtic : 0;
    n.expression = m_lastExpression;
    const int lane = stepLaneIndex(pitch);
    // Step lane notes have a fixed length of one step and carry neither slide nor expression.
    // Their length is kept out of m_lastLength, so the next ordinary note keeps the length used
    // before.
    if (lane >= 0) {
        n.pluginId = int(noteops::kStepLanePluginId);
        n.lengthSteps = 1.0;
        n.slide = false;
        n.expression.reset();
    }
    n.id = nextId();
    if (lane < 0) {
        m_lastLength = n.lengthSteps;
        m_lastLengthSet = true;
    }
    m_notes.append(n);
    emit noteAdded(n);
    if (m_host) {
        m_previewPitch = pitch;
        m_previewPlaying = true;
        if (lane >= 0)
            m_host->auditionStepLane(lane, n.velocity);
        else
            m_host->previewNote(pitch, n.velocity);
    }
    update();
    // Recorded right away. m_drawnId stays 0, so later moves do not stretch the note and the
    // release does not record it again.
    if (lane >= 0) {
        emit notesEdited(QStringLiteral("Draw Note"));
        return;
    }
    // The edit is recorded at the release, with the length a drag gives the note.
    m_drawnId = n.id;
    // From here mouseMoveEvent() sends left drags to dragDrawnNote(), and finishDrawnNote() closes
    // the edit.
    m_drawnPressX = point.x();
    m_drawnDragged = false;
    m_drawnFree = freeLength;
}

void PianoRollGridWidget::dragDrawnNote(const QPointF& point)
{
    const int i = indexOfNote(m_drawnId);
    if (i < 0)
        return;
    // A pointer that has barely moved keeps the length the press gave.
    if (!m_drawnDragged && std::abs(point.x() - m_drawnPressX) < 3.0)
        return;
    // Once set it stays set until the note is finished, so moving back to within 3 pixels of the
    // press still changes the length.
    m_drawnDragged = true;
    NoteData& n = m_notes[i];
    const QRectF before = noteRect(n);
    const double pps = std::max(m_pps, 1e-6);
    // Measured from the note's start to the pointer, not from the press. At 20 pixels per step, a
    // note at step 4 with the pointer at x = 150 gets 7.5 - 4 = 3.5 steps.
    double length = std::max(0.0, point.x() / pps - n.startStep);
    if (!m_drawnFree && m_snap > 0.0)
        length = std::max(1.0, std::floor(length / m_snap + 0.5)) * m_snap;
    length = std::max(length, kMinLength);
    // The end of the grid is applied after snapping, so a note reaching it may get a length that
    // is not a grid multiple.
    length = std::min(length, std::max(m_extent - n.startStep, kMinLength));
    if (length == n.lengthSteps)
        return;
    n.lengthSteps = length;
    m_lastLength = length;
    m_lastLengthSet = true;
    repaintUnion(before, noteRect(n));
}

// Closes the note being drawn and may be called at any time: press, release and cancelGesture()
// all do so. With no open note it does nothing, which keeps the edit from being recorded twice.
void PianoRollGridWidget::finishDrawnNote()
{
    if (m_drawnId == 0)
        return;
    const int i = indexOfNote(m_drawnId);
    const bool dragged = m_drawnDragged;
    // Cleared before the signals go out, so a slot that leads back here finds nothing left to
    // finish.
    m_drawnId = 0;
    m_drawnDragged = false;
    m_drawnFree = false;
    if (dragged && i >= 0)
        emit noteResized(m_notes[i]);
    update();
    emit notesEdited(QStringLiteral("Draw Note"));
}

// Removes one note and announces it, but does not record an edit. It only counts the removal;
// finishEraseDrag() turns the count into one edit at the release.
void PianoRollGridWidget::eraseNoteAt(int index, bool fromPress)
{
    if (index < 0 || index >= m_notes.size())
        return;
    // Copied because the note's rectangle, id and data are still needed, the last of them by
    // noteRemoved after the list entry is gone.
    const NoteData gone = m_notes[index];
    const QRectF r = noteRect(gone);
    m_ghosts.append({r, 0.0});
    m_ghostTimer->start();
    if (m_selection.remove(gone.id))
        emit noteSelectionChanged();
    m_notes.removeAt(index);
    ++m_eraseDragRemoved;
    emit noteRemoved(gone);
    if (fromPress)
        update();
    else
        repaintRect(r, 16);
}

void PianoRollGridWidget::finishEraseDrag()
{
    // One undo step for the whole erase gesture, press and drag together.
    const int removed = m_eraseDragRemoved;
    const bool pressHit = m_erasePressHit;
    m_eraseDragRemoved = 0;
    m_erasePressHit = false;
    if (removed == 0)
        return;
    // One note hit by the press gives "Erase Note". One note reached by dragging in from empty
    // grid gives the plural text, as does any larger count.
    emit notesEdited(removed == 1 && pressHit ? QStringLiteral("Erase Note") : QStringLiteral("Erase Notes"));
}

// ---- move ----

void PianoRollGridWidget::setHoverCursor(const QPointF& point)
{
    // The Erase tool shows one cursor everywhere, so it needs no note lookup.
    if (m_tool == Erase) {
        setCursor(Qt::ForbiddenCursor);
        return;
    }
    const int i = noteAt(point);
    if (i < 0)
        setCursor(Qt::ArrowCursor);
    else if (isInResizeZone(m_notes[i], point))
        setCursor(Qt::SizeHorCursor);
    else
        setCursor(Qt::OpenHandCursor);
}

void PianoRollGridWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const Qt::MouseButtons buttons = event->buttons();
    if (buttons == Qt::NoButton)
        setHoverPoint(pos);
    if (m_articPainting) {
        if (buttons & Qt::LeftButton)
            dragArticulationPaint(pos);
        event->accept();
        return;
    }
    // The list may have shrunk since the press. The stored indexes are checked before any branch
    // below uses them.
    if ((m_moveIndex >= m_notes.size()) || (m_resizeIndex >= m_notes.size()))
        cancelGesture();
    // The drawn note comes first because its drag sets neither a move nor a resize index, and the
    // later branches would not recognise it.
    if (m_drawnId != 0 && (buttons & Qt::LeftButton)) {
        dragDrawnNote(pos);
    } else if (m_bandActive && m_moveIndex < 0 && m_resizeIndex < 0 && (buttons & Qt::LeftButton)) {
        dragBand(pos);
        updateAutoScroll(pos);
    } else if ((buttons & Qt::RightButton) || ((buttons & Qt::LeftButton) && m_tool == Erase)) {
        const int i = noteAt(pos);
        if (i >= 0)
            eraseNoteAt(i, false);
    } else if (m_resizeIndex >= 0 && (buttons & Qt::LeftButton)) {
        dragResize(pos);
        updateAutoScroll(pos);
    } else if (m_moveIndex >= 0 && (buttons & Qt::LeftButton)) {
        // Runs on each move event, ahead of the thinning below, so the scroll speed follows the
        // pointer even when the note step is skipped.
        updateAutoScroll(pos);
        const qint64 now = clockMs();
        const double distance = std::hypot(pos.x() - m_throttlePoint.x(), pos.y() - m_throttlePoint.y());
        // A step is skipped when the pointer is both less than 6 pixels and less than about 8.3 ms
        // from the last one used. So 4 pixels after 5 ms is skipped, while 4 pixels after 10 ms is
        // applied.
        const bool thin = m_throttleArmed && distance < 6.0 && (now - m_throttleTime) < 1000.0 / 120.0;
        if (!thin) {
            dragMove(pos);
            m_throttleTime = now;
            m_throttlePoint = pos;
            m_throttleArmed = true;
        }
    } else if ((buttons & Qt::LeftButton) && m_tool == Mute && m_muteDrag >= 0) {
        const int i = noteAt(pos);
        // Notes already in the target state are neither changed nor counted, so crossing the same
        // note twice adds one change.
        if (i >= 0 && int(m_notes[i].mute) != m_muteDrag) {
            m_notes[i].mute = m_muteDrag == 1;
            ++m_muteDragChanged;
            repaintRect(noteRect(m_notes[i]), 2);
        }
    } else {
        setHoverCursor(pos);
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
}

// ---- release ----

void PianoRollGridWidget::endGestureNotify()
{
    // The flag is cleared before the host is told, so onNotesChanged() runs with the gesture
    // already over. Without an active gesture nothing happens, which lets cancelGesture() call
    // this unconditionally.
    if (m_host && m_host->noteGestureActive) {
        m_host->noteGestureActive = false;
        m_host->onNotesChanged();
        m_host->refreshZoomLimits();
    }
}

// Applies edit to each note that has a recorded start, giving it the live note and that start.
// Notes are found by id, and vanished ones are skipped. Returns false when none was left, which
// the drag steps take as a sign to start afresh from the anchor. If region is given, it grows to
// cover each note's place before and after the edit.
template <typename Start, typename Edit>
bool PianoRollGridWidget::editStartedNotes(const QList<Start>& starts, Edit edit, QRectF* region)
{
    bool any = false;
    for (const Start& start : starts) {
        const int i = indexOfNote(start.id);
        if (i < 0)
            continue;
        any = true;
        NoteData& n = m_notes[i];
        const QRectF before = region ? noteRect(n) : QRectF();
        edit(n, start);
        if (region) {
            const QRectF r = before.united(noteRect(n));
            *region = region->isNull() ? r : region->united(r);
        }
    }
    return any;
}

void PianoRollGridWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A mute drag is one edit: the press note alone keeps its own text.
    if (m_muteDrag >= 0 || !m_mutePressText.isEmpty()) {
        const int changed = m_muteDragChanged;
        const QString pressText = m_mutePressText;
        m_muteDrag = -1;
        m_muteDragChanged = 0;
        m_mutePressText.clear();
        // Text and count were copied and the fields reset first, so the slots see a finished mute
        // drag. Nothing is recorded when no note changed.
        if (changed > 0)
            emit notesEdited(changed == 1 ? pressText : QStringLiteral("Mute Notes"));
    }
    if (event->button() == Qt::RightButton || (event->button() == Qt::LeftButton && m_tool == Erase)) {
        finishEraseDrag();
        event->accept();
        return;
    }
    if (m_articPainting && event->button() == Qt::LeftButton) {
        m_articPainting = false;
        // Takes the ids and empties the member in one go, so the next stroke starts with none.
        const QSet<int> ids = std::exchange(m_paintedIds, {});
        const artic::Map* map = m_host ? m_host->articulationMap() : nullptr;
        if (map && m_brushArtic > 0) {
            for (const artic::Item& item : map->items) {
                if (item.id != m_brushArtic)
                    continue;
                // The default articulation is stored on notes as 0, not as its own id. If
                // defaultId matches no item, the first item counts as the default. With items 1,
                // 2, 3 and defaultId 3, brushing 3 applies 0 and brushing 2 applies 2. first() is
                // valid here because the loop is already on an item.
                const int defaultId = std::any_of(map->items.begin(), map->items.end(),
                                                  [map](const artic::Item& i) { return i.id == map->defaultId; })
                    ? map->defaultId
                    : map->items.first().id;
                applyArticulationToNotes(ids, item.id == defaultId ? 0 : item.id, item.name);
                break;
            }
        }
        update();
        if (m_host)
            m_host->repaintEventLane();
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    stopAutoScroll();
    // Comes before the band, resize and move cases, as a drawn note has its own closing path and
    // its own edit text.
    if (m_drawnId != 0) {
        if (m_host)
            m_host->stopAuditionNotes();
        m_previewPlaying = false;
        m_previewPitch = -1;
        finishDrawnNote();
        event->accept();
        return;
    }
    if (m_moveIndex >= m_notes.size() || m_resizeIndex >= m_notes.size())
        cancelGesture();
    // The selection was kept current during the drag, so the band only has to disappear. No edit
    // is recorded because no note changed.
    if (m_bandActive) {
        const QRectF old = m_band;
        m_bandActive = false;
        m_band = QRectF();
        m_bandBase.clear();
        repaintUnion(old.adjusted(-2, -2, 2, 2), {});
        event->accept();
        return;
    }
    if (m_previewPlaying && m_host)
        m_host->stopAuditionNotes();
    m_previewPlaying = false;
    m_previewPitch = -1;

    const double last = std::max(m_extent - kMinLength, 0.0);
    if (m_resizeIndex >= 0) {
        if (m_notes.isEmpty()) {
            cancelGesture();
            event->accept();
            return;
        }
        // A last pass over the resized notes: none may run past the end of the grid, but
        // kMinLength wins if there is no room.
        editStartedNotes(m_resizeStarts, [this](NoteData& n, const ResizeStart&) {
            n.lengthSteps = std::max(std::min(n.lengthSteps, std::max(m_extent - n.startStep, kMinLength)), kMinLength);
        });
        // The id is preferred because indexes may shift during the drag; the stored index is the
        // fallback. The clamp needs a list that is not empty, which was checked just above.
        int anchor = m_resizeAnchorId ? indexOfNote(m_resizeAnchorId) : m_resizeIndex;
        anchor = std::clamp(anchor < 0 ? m_resizeIndex : anchor, 0, int(m_notes.size()) - 1);
        m_notes[anchor].lengthSteps = std::max(m_notes[anchor].lengthSteps, kMinLength);
        emit noteResized(m_notes[anchor]);
        m_resizeStarts.clear();
        m_resizeAnchorId = 0;
        m_freeResize = false;
        m_resizeIndex = -1;
        m_gesture = false;
        m_throttleArmed = false;
        setCursor(Qt::ArrowCursor);
        endGestureNotify();
        update();
        emit notesEdited(QStringLiteral("Resize Note"));
        event->accept();
        return;
    }
    if (m_moveIndex >= 0) {
        // Brings each moved note back into the valid range, with starts from 0 to the last allowed
        // step and pitches from 0 to 127, before noteMoved and the host see it.
        editStartedNotes(m_moveStarts, [last](NoteData& n, const MoveStart&) {
            n.startStep = std::clamp(n.startStep, 0.0, last);
            n.note = std::clamp(n.note, 0, 127);
        });
        const int anchor = m_moveAnchorId ? indexOfNote(m_moveAnchorId) : m_moveIndex;
        if (anchor >= 0 && anchor < m_notes.size())
            emit noteMoved(m_notes[anchor]);
        if (m_host)
            m_host->stopAuditionNotes();
        endGestureNotify();
        m_pendingPitch = -1;
        m_lastAuditionMs = 0;
        if (m_auditionTimer)
            m_auditionTimer->stop();
        // Kept aside because the flag is reset before the edit is emitted, and the edit text still
        // depends on it.
        const bool duplicated = m_duplicate;
        m_moveIndex = -1;
        m_gesture = false;
        m_grabOffset = 0.0;
        m_lastAuditioned = -1;
        m_moveStarts.clear();
        m_moveAnchorId = 0;
        m_duplicate = false;
        m_throttleArmed = false;
        m_flashTimer->start();
        update();
        emit notesEdited(duplicated ? QStringLiteral("Duplicate Notes") : QStringLiteral("Move Notes"));
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PianoRollGridWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const int i = noteAt(event->position());
        if (i >= 0) {
            // Any running gesture is closed before the callback, so whatever it opens does not
            // start with a note still being dragged.
            cancelGesture();
            if (noteDoubleClicked)
                noteDoubleClicked(i);
            event->accept();
            return;
        }
    }
    // Qt's default handler passes a double click on to mousePressEvent(), so the second of two
    // quick clicks off the notes still acts as a press.
    QWidget::mouseDoubleClickEvent(event);
}

void PianoRollGridWidget::leaveEvent(QEvent* event)
{
    setHoverPoint(QPointF(-1, -1));
    QWidget::leaveEvent(event);
}

// ---- drag steps ----

void PianoRollGridWidget::cancelGesture()
{
    // Brings each kind of gesture back to idle. Notes are not put back: they keep what the last
    // drag step gave them, and a note being drawn is closed and recorded like at a release.
    if (m_host)
        m_host->stopAuditionNotes();
    finishDrawnNote();
    endGestureNotify();
    m_pendingPitch = -1;
    m_lastAuditionMs = 0;
    if (m_auditionTimer)
        m_auditionTimer->stop();
    m_moveIndex = m_resizeIndex = -1;
    m_moveAnchorId = m_resizeAnchorId = 0;
    m_moveStarts.clear();
    m_resizeStarts.clear();
    m_freeResize = m_duplicate = m_gesture = false;
    m_bandActive = false;
    m_band = QRectF();
    m_bandBase.clear();
    m_articPainting = false;
    m_paintedIds.clear();
    // The press text and the count are left alone, so the coming release still records the mute
    // changes already made.
    m_muteDrag = -1;
    m_throttleArmed = false;
    m_previewPlaying = false;
    m_previewPitch = -1;
    m_flashLevel = 0.0;
    m_flashTimer->stop();
    stopAutoScroll();
    setCursor(Qt::ArrowCursor);
    update();
}

void PianoRollGridWidget::selectInBand()
{
    // Built anew from the base each time, so notes the band has left drop out again. With base
    // {1}, a band over 2 and 3 selects {1, 2, 3}; shrunk to cover only 2, it selects {1, 2}.
    QSet<int> next = m_bandBase;
    QRectF dirty;
    for (const NoteData& n : m_notes) {
        if (!isEditable(n))
            continue;
        const QRectF r = noteRect(n);
        if (!m_band.isNull() && r.intersects(m_band.normalized()))
            next.insert(n.id);
    }
    // Gathers the rectangles of notes whose state flips, before m_selection is replaced, so that
    // no more than this area needs repainting.
    for (const NoteData& n : m_notes)
        if (next.contains(n.id) != m_selection.contains(n.id))
            dirty = dirty.isNull() ? noteRect(n) : dirty.united(noteRect(n));
    if (next == m_selection)
        return;
    m_selection = next;
    emit noteSelectionChanged();
    repaintUnion(dirty.isNull() ? QRectF() : dirty.adjusted(-3, -3, 3, 3), {});
}

void PianoRollGridWidget::dragBand(const QPointF& point)
{
    const QRectF old = m_band;
    // Normalized because the pointer may be above or left of the origin, which would give a
    // negative width or height.
    m_band = QRectF(m_bandOrigin, point).normalized();
    selectInBand();
    repaintUnion(old.adjusted(-2, -2, 2, 2), m_band.adjusted(-2, -2, 2, 2));
}

// Finds the anchor note again for each drag step and updates both the index and the id passed in.
// If the id is gone, the note now at the old index becomes the anchor; if there is none, the
// gesture is cancelled and the caller must stop.
bool PianoRollGridWidget::holdAnchor(int& index, int& id)
{
    int i = indexOfNote(id);
    if (i < 0 && index >= 0 && index < m_notes.size()) {
        i = index;
        id = m_notes[i].id;
    }
    index = i;
    if (index >= 0)
        return true;
    cancelGesture();
    return false;
}

void PianoRollGridWidget::dragMove(const QPointF& point)
{
    if (!holdAnchor(m_moveIndex, m_moveAnchorId))
        return;
    const int anchor = m_moveIndex;
    const int anchorId = m_moveAnchorId;
    const double last = std::max(m_extent - kMinLength, 0.0);
    const double t = std::max(std::min(point.x() / std::max(m_pps, 1e-6), last), 0.0);
    // Row 0 at the top is pitch 127. With rows 10 pixels high, y = 675 is row 67, which is pitch
    // 60. Points above or below the grid are held to the first or last row.
    const int p = 127 - std::clamp(int(std::floor(point.y() / std::max(m_rowHeight, 1.0))), 0, 127);
    // The distance is measured from where the anchor was at the press, not from where the last
    // step left it, so the whole move is computed afresh each time.
    double s0 = m_notes[anchor].startStep;
    int p0 = m_notes[anchor].note;
    for (const MoveStart& m : m_moveStarts) {
        if (m.id == anchorId) {
            s0 = m.startStep;
            p0 = m.pitch;
            break;
        }
    }
    // The distance is snapped, not the resulting start, so a note off the grid keeps its offset:
    // from 4.3, a snapped move of 2 leads to 6.3.
    double d = t - m_grabOffset - s0;
    if (m_snap > 0.0)
        d = noteops::roundToGrid(d, m_snap);
    int dp = p - p0;
    if (!m_moveStarts.isEmpty()) {
        double smin = m_moveStarts.first().startStep, smax = smin;
        int pmin = m_moveStarts.first().pitch, pmax = pmin;
        for (const MoveStart& m : m_moveStarts) {
            smin = std::min(smin, m.startStep);
            smax = std::max(smax, m.startStep);
            pmin = std::min(pmin, m.pitch);
            pmax = std::max(pmax, m.pitch);
        }
        // The group is limited as a whole, so the notes keep their spacing at the borders. With
        // starts 2 and 10 and a last step of 15, a move of 7 becomes 5 and one of -4 becomes -2.
        // Pitches follow the same rule between 0 and 127.
        d = std::max(std::min(d, last - smax), -smin);
        dp = std::max(std::min(dp, 127 - pmax), -pmin);
    } else {
        m_moveStarts.append({anchorId, s0, p0});
    }
    QRectF region;
    const bool any = editStartedNotes(m_moveStarts, [d, dp](NoteData& n, const MoveStart& m) {
        n.startStep = m.startStep + d;
        n.note = m.pitch + dp;
    }, &region);
    if (!any) {
        // None of the recorded notes exists any more. The anchor's present place becomes the new
        // start, and the grab offset is taken again so the next step continues from here without a
        // jump.
        m_moveStarts = {{anchorId, m_notes[anchor].startStep, m_notes[anchor].note}};
        m_grabOffset = point.x() / std::max(m_pps, 1e-6) - m_notes[anchor].startStep;
    }
    repaintUnion(region, {});
    for (const Ghost& g : m_ghosts)
        repaintRect(g.rect, 2);
    auditionMoved(m_notes[anchor].note);
}

// Plays the pitch the dragged note has reached, at most about every 40 ms. Changes that come
// sooner are held in m_pendingPitch, where the newest replaces the one before, and are played when
// the timer fires.
void PianoRollGridWidget::auditionMoved(int pitch)
{
    if (!m_host || pitch == m_lastAuditioned)
        return;
    const qint64 now = clockMs();
    auto play = [this](int p) {
        const int i = indexOfNote(m_moveAnchorId);
        const int velocity = i >= 0 ? m_notes[i].velocity : 100;
        m_host->auditionPitch(m_lastAuditioned, p, velocity);
        m_lastAuditioned = p;
        m_pendingPitch = -1;
        m_lastAuditionMs = clockMs();
    };
    if (m_lastAuditionMs == 0 || now - m_lastAuditionMs >= 40) {
        play(pitch);
        return;
    }
    m_pendingPitch = pitch;
    if (!m_auditionTimer) {
        m_auditionTimer = new QTimer(this);
        m_auditionTimer->setSingleShot(true);
        m_auditionTimer->setTimerType(Qt::PreciseTimer);
        // The lambda is stored with its own copy of play, which captures nothing but this. The
        // timer is a child of the widget and does not outlive it.
        connect(m_auditionTimer, &QTimer::timeout, this, [this, play] {
            if (m_pendingPitch >= 0 && indexOfNote(m_moveAnchorId) >= 0 && m_pendingPitch != m_lastAuditioned)
                play(m_pendingPitch);
        });
    }
    // Waits for the rest of the gap: with the last sound at 1000 ms and now at 1015, the timer
    // gets 25 ms. A further change at 1030 restarts it with 10, so the sound still comes at 1040.
    m_auditionTimer->start(int(std::max<qint64>(1, m_lastAuditionMs + 40 - now)));
}

void PianoRollGridWidget::dragResize(const QPointF& point)
{
    if (!holdAnchor(m_resizeIndex, m_resizeAnchorId))
        return;
    const int anchor = m_resizeIndex;
    // Uses the pointer's travel since the press, so grabbing a few pixels off the note's edge does
    // not change its length at once.
    double length = std::max(0.0, (point.x() - m_pressX) / std::max(m_pps, 1e-6) + m_resizeStartLength);
    if (!m_freeResize && m_snap > 0.0)
        length = std::max(1.0, std::floor(length / m_snap + 0.5)) * m_snap;
    length = std::max(length, kMinLength);
    QRectF region;
    const bool any = editStartedNotes(m_resizeStarts, [this, length](NoteData& n, const ResizeStart& r) {
        // Every note gets the anchor's change in length, not its length. If the anchor goes from 4
        // to 6, a note of 1 becomes 3. Each note is then limited on its own by the grid's end and
        // kMinLength.
        n.lengthSteps = std::max(kMinLength, std::min(r.lengthSteps + length - m_resizeStartLength,
                                                      std::max(m_extent - n.startStep, kMinLength)));
    }, &region);
    if (!any) {
        NoteData& n = m_notes[anchor];
        // The recorded notes are gone, so the anchor becomes the sole start and the press position
        // moves to the pointer; later steps measure from here.
        m_resizeStarts = {{n.id, std::max(n.lengthSteps, kMinLength)}};
        m_resizeStartLength = std::max(n.lengthSteps, kMinLength);
        m_pressX = point.x();
        region = noteRect(n);
        n.lengthSteps = length;
        region = region.united(noteRect(n));
    }
    m_lastLength = length;
    m_lastLengthSet = true;
    repaintUnion(region, {});
}

void PianoRollGridWidget::dragArticulationPaint(const QPointF& point)
{
    // Every 3 px along the way, so a fast stroke still reaches the notes it crosses.
    const double distance = std::hypot(point.x() - m_articLast.x(), point.y() - m_articLast.y());
    // At least one sample, so a move under 3 pixels still tests the pointer's own position. A
    // stroke of 12 pixels gives 4 samples.
    const int n = std::max(1, int(std::floor(distance / 3.0)));
    for (int k = 1; k <= n; ++k) {
        const QPointF at = m_articLast + (point - m_articLast) * (double(k) / n);
        // Searched from the end, so where notes overlap the later one in the list is taken.
        for (qsizetype i = m_notes.size() - 1; i >= 0; --i) {
            const NoteData& note = m_notes[i];
            if (!isEditable(note) || !noteRect(note).contains(at))
                continue;
            // Slide notes are left out, yet the search still stops at them, so a note beneath a
            // slide note is not painted through it.
            if (!note.slide && !m_paintedIds.contains(note.id)) {
                m_paintedIds.insert(note.id);
                repaintRect(noteRect(note), 3);
            }
            break;
        }
    }
    m_articLast = point;
}

// ---- wheel ----

void PianoRollGridWidget::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        const bool up = event->angleDelta().y() > 0;
        if (event->modifiers() & Qt::ShiftModifier)
            setZoom(m_pps, m_rowHeight * (up ? 1.1 : 0.9));
        else
            setZoom(m_pps * (up ? 1.12 : 0.88), m_rowHeight);
        // Passes on the values the grid holds after its own setZoom(), not the requested ones, so
        // both sides work with the same zoom.
        if (m_host)
            m_host->setZoom(m_pps, m_rowHeight);
        event->accept();
        return;
    }
    if (scrollByWheel(event))
        event->accept();
    else
        QWidget::wheelEvent(event);
}

// Returns true when the wheel was used here. On false, wheelEvent() hands the event to the base
// class, which lets an outer widget scroll instead.
bool PianoRollGridWidget::scrollByWheel(QWheelEvent* event)
{
    QAbstractScrollArea* area = scrollArea();
    if (!area)
        return false;
    QScrollBar* hbar = area->horizontalScrollBar();
    QScrollBar* vbar = area->verticalScrollBar();
    // Scroll bars take whole numbers, so the fraction is carried over: a delta of 2.6 moves 2 and
    // keeps 0.6, and a following 0.5 makes 1.1 and moves 1. The result tells whether the bar
    // really moved.
    auto moveBar = [](QScrollBar* bar, double delta, double& carry) {
        if (!bar || bar->maximum() <= bar->minimum())
            return false;
        const double total = delta + carry;
        const int whole = int(total);
        carry = total - whole;
        const int before = bar->value();
        bar->setValue(before + whole);
        return bar->value() != before;
    };
    // Pixel deltas are applied directly. A running glide is stopped first so that it does not keep
    // moving the bar, and fractions left from an earlier gesture are dropped when a new one
    // begins.
    if (!event->pixelDelta().isNull()) {
        if (event->phase() == Qt::ScrollBegin)
            m_carryX = m_carryY = 0.0;
        if (m_glide)
            m_glide->stop();
        moveBar(hbar, -event->pixelDelta().x(), m_carryX);
        moveBar(vbar, -event->pixelDelta().y(), m_carryY);
        return true;
    }
    // A common wheel notch of 120 becomes 60 scroll units. The sign flips because turning the
    // wheel up must lower the bar's value.
    double dx = -event->angleDelta().x() / 2.0;
    double dy = -event->angleDelta().y() / 2.0;
    // Shift turns a vertical wheel sideways. This is skipped when the event already has a
    // horizontal part, as some platforms swap the axes themselves.
    if ((event->modifiers() & Qt::ShiftModifier) && event->angleDelta().x() == 0) {
        dx = -event->angleDelta().y() / 2.0;
        dy = 0.0;
    }
    if (dx == 0.0 && dy == 0.0)
        return false;
    const bool moved = dx != 0.0 && moveBar(hbar, dx, m_carryX);
    // Vertical wheel steps go through the glide, which is created on first use. The event counts
    // as used whenever the bar has a range, even at its end.
    if (dy != 0.0 && vbar && vbar->maximum() > vbar->minimum()) {
        if (!m_glide)
            m_glide = std::make_shared<scrollgesture::Glide>();
        m_glide->push(this, vbar, dy);
        return true;
    }
    return moved;
}

// ---- auto-scroll ----

void PianoRollGridWidget::stopAutoScroll()
{
    m_scrollSpeedX = m_scrollSpeedY = 0.0;
    m_scrollTimer->stop();
}

void PianoRollGridWidget::updateAutoScroll(const QPointF& point)
{
    QAbstractScrollArea* area = scrollArea();
    if (!m_host || !area || !area->viewport()) {
        stopAutoScroll();
        return;
    }
    // Until the pointer is 6 pixels from the press, counted as horizontal plus vertical distance,
    // nothing scrolls. A simple click near the edge thus leaves the view still.
    if (std::abs(point.x() - m_pressPoint.x()) + std::abs(point.y() - m_pressPoint.y()) < 6.0) {
        stopAutoScroll();
        return;
    }
    const int hv = area->horizontalScrollBar()->value();
    const int vv = area->verticalScrollBar()->value();
    // The press point is converted to viewport coordinates once per gesture, since later scrolling
    // would change the result. A press at x = 850 with the bar at 800 lies at 50 in the viewport.
    if (!m_pressCaptured) {
        m_pressInViewport = m_pressPoint - QPointF(hv, vv);
        m_pressCaptured = true;
    }
    const QRect vp = area->viewport()->rect();
    double rx = m_pressInViewport.x(), ry = m_pressInViewport.y();
    m_scrollSpeedY = noteops::autoScrollSpeed(point.y() - vv, ry, vp.top(), vp.bottom());
    m_scrollSpeedX = noteops::autoScrollSpeed(point.x() - hv, rx, vp.left(), vp.right());
    m_pressInViewport = QPointF(rx, ry);
    if (m_scrollSpeedX != 0.0 || m_scrollSpeedY != 0.0) {
        // Starting an active QTimer restarts its interval, so frequent mouse moves could keep
        // delaying the tick.
        if (!m_scrollTimer->isActive())
            m_scrollTimer->start();
    } else {
        stopAutoScroll();
    }
}

void PianoRollGridWidget::autoScrollTick()
{
    QAbstractScrollArea* area = scrollArea();
    const bool gestureRunning = m_moveIndex >= 0 || m_resizeIndex >= 0 || m_bandActive;
    // The real button state is asked as well, so scrolling also ends when the release never
    // reached the grid.
    if (!gestureRunning || !area || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        stopAutoScroll();
        return;
    }
    auto step = [](QScrollBar* bar, double speed) {
        const int before = bar->value();
        // Speeds that round to 0 move nothing, and the result then reads the same as a bar at its
        // end.
        bar->setValue(std::clamp(before + int(std::lround(speed)), bar->minimum(), bar->maximum()));
        return bar->value() != before;
    };
    const bool h = step(area->horizontalScrollBar(), m_scrollSpeedX);
    const bool v = step(area->verticalScrollBar(), m_scrollSpeedY);
    if (!h && !v) {
        stopAutoScroll();
        return;
    }
    // Scrolling moves the grid under a pointer that may be resting, and no mouse move is sent for
    // that. The position is therefore mapped again after the bars have moved, and the drag step is
    // run by hand.
    const QPointF point = mapFromGlobal(QCursor::pos());
    if (m_resizeIndex >= 0)
        dragResize(point);
    else if (m_moveIndex >= 0)
        dragMove(point);
    else
        dragBand(point);
    m_throttlePoint = point;
    m_throttleArmed = true;
    // Sets the speed for the next tick from the new position and stops the timer once the pointer
    // no longer calls for scrolling.
    updateAutoScroll(point);
}
