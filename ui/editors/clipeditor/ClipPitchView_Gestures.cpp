// The notes view under the mouse, the wheel and the keyboard: selecting,
// banding, moving and steadying notes, double-click tuning, the pitch scroll
// bar, and the wheel over time or pitch.
#include "ui/editors/clipeditor/ClipPitchView.h"

#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/shared/SongKey.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Picks the note that carries the dot: the hovered one first, else the last pressed one while it
// stays selected, else -1. paintEvent makes the same choice when nothing is dragged, so the dot
// that is drawn is the dot that can be grabbed.
int dotNoteOf(const ClipPitchView& v)
{
    if (v.hoverIndex >= 0)
        return v.hoverIndex;
    return v.isSelected(v.pressedIndex) ? v.pressedIndex : -1;
}

// Hit test for the dot, with a 9 pixel reach that is wider than the drawn circle so it is easy to
// grab. The index is checked against the note count before notePoint uses it. note is written only
// on a hit and may be null when a yes or no is enough.
bool onDot(const ClipPitchView& v, const QPointF& pos, int* note)
{
    const int n = dotNoteOf(v);
    if (n < 0 || n >= int(v.notes.size()))
        return false;
    const QPointF d = v.notePoint(n) - pos;
    if (std::hypot(d.x(), d.y()) > 9.0)
        return false;
    if (note)
        *note = n;
    return true;
}

/** Moves a row range back inside 12..115, keeping its size. */
void keepInside(int& low, int& high)
{
    if (low < 12) {
        high += 12 - low;
        low = 12;
    }
    if (high > 115) {
        low -= high - 115;
        high = 115;
    }
    // Shifting down from the top can push low under 12 again when the range has more rows than
    // fit. For 5..130 the first step gives 12..137, the second -10..115, and this line trims it to
    // 12..115.
    low = std::max(low, 12);
}

} // namespace

void ClipPitchView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPointF pos = e->position();
    const double B = plotBottom();
    // The rightmost 14 pixels belong to the pitch scroll bar, so a press there returns before it
    // can touch notes or the selection.
    if (pos.x() >= width() - 14.0 && pos.y() >= 20.0 && pos.y() <= B) {
        int zone = pitchScrollHit(pos);
        const QRectF track = pitchScrollTrack();
        // The track stands for the visible rows plus an octave beyond the lowest and highest
        // notes. pixelsPerRow is fixed here at the press, and mouseMoveEvent uses it for the whole
        // drag.
        const int low = std::min(lowRow, int(std::floor(lowestNotePitch)) - 12);
        const int high = std::max(highRow, int(std::ceil(highestNotePitch)) + 12);
        pixelsPerRow = track.height() / std::max(1, high - low + 1);
        // Zone 4 is the track outside the thumb: the view jumps so that the clicked row lands in
        // its middle, then the drag goes on as a grab of the whole thumb. With high 80, 24 rows
        // and a click 50 pixels down at 5 pixels a row, the view becomes 58..81.
        if (zone == 4) {
            const int rows = highRow - lowRow + 1;
            lowRow = high - rows / 2 - int((pos.y() - track.top()) / pixelsPerRow);
            highRow = lowRow + rows - 1;
            keepInside(lowRow, highRow);
            userZoomed = true;
            zone = 1;
            update();
        }
        // Zero in scrollDrag means no drag, so a press in the strip that hits no zone counts as
        // zone 1.
        scrollDrag = zone == 0 ? 1 : zone;
        scrollPressY = pos.y();
        scrollStartLow = lowRow;
        scrollStartHigh = highRow;
        return;
    }
    pressPos = pos;
    dragMoved = false;
    int dot = -1;
    const bool toggle = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // The dot is tested before the note bodies, because it can lie on top of one. Dragging the dot
    // of an unselected note steadies that note alone; a selected one takes the whole selection
    // with it.
    if (onDot(*this, pos, &dot)) {
        beginDrag(SteadyDrag, isSelected(dot) ? selectedIndices() : std::vector<int> { dot }, dot);
    } else if (const int hit = blobAt(pos); hit >= 0) {
        const double start = notes[std::size_t(hit)].start;
        if (toggle) {
            // The selection holds note start times, not indices. erase returns 0 when the start
            // was absent, and then it is inserted, so the click flips the note. It returns without
            // starting a drag.
            std::set<double> s = selection;
            if (!s.erase(start))
                s.insert(start);
            pressedIndex = hit;
            setSelection(s);
            return;
        }
        // A selected note keeps the selection on press, so the group can be dragged together.
        // mouseReleaseEvent narrows it to this note if no drag followed.
        if (!isSelected(hit))
            setSelection({ start });
        beginDrag(MoveDrag, selectedIndices(), hit);
    } else {
        if (pos.x() >= 46.0 && pos.y() >= 20.0 && pos.y() <= B) {
            banding = true;
            bandStart = bandEnd = pos;
            // bandBase is what the band adds to. Without Shift or Control it is empty, so a plain
            // click on empty plot also clears the selection.
            bandBase = toggle ? selection : std::set<double> {};
            setSelection(bandBase);
        }
        return;
    }
    update();
    updateNoteKeys();
    auditionNote(pressedIndex, displayedEdit(pressedIndex));
}

void ClipPitchView::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    if (scrollDrag) {
        // Rows moved since the press, positive upwards: 30 pixels up at 5 pixels a row gives 6.
        // Counting from the stored start rows keeps rounding errors from adding up over many small
        // moves.
        const int n = int(std::lround((scrollPressY - pos.y()) / std::max(pixelsPerRow, 1e-9)));
        int low = lowRow, high = highRow;
        if (scrollDrag == 1) {
            low = scrollStartLow + n;
            high = scrollStartHigh + n;
            // Zone 1 moves both ends, so the range is slid back at the limits rather than
            // shortened.
            keepInside(low, high);
        } else if (scrollDrag == 2) {
            low = scrollStartLow;
            // Zone 2 moves the top row with the bottom fixed, and the last branch does the
            // reverse. A difference of 7 to 60 means 8 to 61 visible rows, the same limits the
            // wheel uses.
            high = std::min(115, std::clamp(scrollStartHigh + n, scrollStartLow + 7, scrollStartLow + 60));
        } else {
            high = scrollStartHigh;
            low = std::max(12, std::clamp(scrollStartLow + n, scrollStartHigh - 60, scrollStartHigh - 7));
        }
        if (low != lowRow || high != highRow) {
            lowRow = low;
            highRow = high;
            userZoomed = true;
            update();
        }
        return;
    }
    const int hit = pitchScrollHit(pos);
    const bool hover = hit >= 1 && hit <= 3;
    if (hover != scrollHover) {
        scrollHover = hover;
        update();
    }
    if (banding) {
        bandEnd = pos;
        const QRectF band = QRectF(bandStart, bandEnd).normalized();
        // Each move starts again from bandBase, so notes the band has left drop out while those
        // kept by Shift or Control stay.
        std::set<double> s = bandBase;
        for (int i = 0; i < int(notes.size()); ++i) {
            const pitchedit::Note& n = notes[std::size_t(i)];
            const double x0 = timeToX(mapTime(n.start)), x1 = timeToX(mapTime(n.end));
            const double y = pitchToY(displayedPitch(i));
            // In time any overlap is enough, but in pitch the note's centre line must lie inside
            // the band.
            if (x1 >= band.left() && x0 <= band.right() && y >= band.top() && y <= band.bottom())
                s.insert(n.start);
        }
        setSelection(s);
        update();
        return;
    }
    // A move drag counts as moved once the pointer is over 3 pixels away, and stays so even if it
    // returns. A steady drag sets the flag itself when its value changes.
    if (std::fabs(pos.x() - pressPos.x()) + std::fabs(pos.y() - pressPos.y()) > 3.0 && dragMode != NoDrag)
        dragMoved = dragMoved || dragMode == MoveDrag;
    if (dragMode == MoveDrag && pressedIndex >= 0) {
        double d = (pressPos.y() - pos.y()) / std::max(rowHeight(), 1.0);
        // One row height is one semitone. The move snaps to whole semitones, or to hundredths with
        // Alt held.
        d = (e->modifiers() & Qt::AltModifier) ? std::round(d * 100.0) / 100.0 : std::round(d);
        // Narrows the move to what every dragged note can take, so each shift stays within -12..12
        // and the group keeps its intervals. Shifts of 3 and -5 allow -7 to 9.
        double lo = -24.0, hi = 24.0;
        for (int i : dragIndices) {
            const double s = noteEdits[std::size_t(i)].shift;
            lo = std::max(lo, -12.0 - s);
            hi = std::min(hi, 12.0 - s);
        }
        d = std::clamp(d, lo, hi);
        const double want = noteEdits[std::size_t(pressedIndex)].shift + d;
        // noteEdits holds the values from before the drag and liveEdits the preview. Stopping when
        // the snapped value is unchanged avoids sounding the note again on every mouse move.
        if (want == liveEdits[std::size_t(pressedIndex)].shift)
            return;
        for (int i : dragIndices)
            liveEdits[std::size_t(i)].shift = noteEdits[std::size_t(i)].shift + d;
        auditionNote(pressedIndex, liveEdits[std::size_t(pressedIndex)]);
        update();
        return;
    }
    if (dragMode == SteadyDrag && pressedIndex >= 0) {
        // Dragging down 110 pixels covers the whole range from 0 to 1, in steps of a hundredth:
        // from 0.20, 33 pixels down gives 0.50. The dragged notes all take the pressed note's
        // value, so their own differences are lost.
        double w = std::clamp(noteEdits[std::size_t(pressedIndex)].steady + (pos.y() - pressPos.y()) / 110.0, 0.0, 1.0);
        w = std::round(w * 100.0) / 100.0;
        if (w == liveEdits[std::size_t(pressedIndex)].steady)
            return;
        dragMoved = true;
        for (int i : dragIndices)
            liveEdits[std::size_t(i)].steady = w;
        update();
        return;
    }
    if (dragMode != NoDrag)
        return;
    if (hit == 0) {
        // Asked before hoverIndex changes, so the test uses the dot of the note hovered up to now.
        const bool dot = onDot(*this, pos, nullptr);
        if (dot != dotHover) {
            dotHover = dot;
            update();
        }
        const int over = blobAt(pos);
        if (over != hoverIndex) {
            hoverIndex = over;
            update();
        }
        setCursor((dot || over >= 0) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    } else {
        if (hoverIndex >= 0) {
            hoverIndex = -1;
            update();
        }
        setCursor((hit == 2 || hit == 3) ? Qt::SizeVerCursor : Qt::ArrowCursor);
    }
}

void ClipPitchView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    // The rows and the selection were already updated during the moves, so there is nothing to
    // commit.
    if (scrollDrag || banding) {
        scrollDrag = 0;
        banding = false;
        update();
        return;
    }
    if (dragMode == MoveDrag) {
        // Copied before commitDrag, so the lines after it do not depend on the drag state
        // surviving the call.
        const int anchor = pressedIndex;
        const int count = int(dragIndices.size());
        const bool moved = dragMoved;
        commitDrag(editText(QStringLiteral("Move"), count));
        if (!moved && anchor >= 0 && anchor < int(notes.size()))
            setSelection({ notes[std::size_t(anchor)].start });
        return;
    }
    if (dragMode == SteadyDrag) {
        const int anchor = pressedIndex;
        const bool moved = dragMoved;
        commitDrag(editText(QStringLiteral("Steady"), int(dragIndices.size())));
        if (moved)
            auditionNote(anchor, displayedEdit(anchor));
    }
}

void ClipPitchView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(e);
        return;
    }
    const QPointF pos = e->position();
    // A double-click on the pitch names or the scroll bar gives up the user's zoom, and userZoomed
    // must be cleared before rebuildNotes runs. Raising generation changes the key in paintEvent,
    // so the cached background is redrawn even if the rows stay the same.
    if (pos.x() < 46.0 || pos.x() >= width() - 14.0) {
        userZoomed = false;
        scrollDrag = 0;
        rebuildNotes();
        ++generation;
        update();
        return;
    }
    if (onDot(*this, pos, nullptr))
        return;
    const int i = blobAt(pos);
    if (i < 0)
        return;
    cancelDrag();
    pressedIndex = i;
    const pitchedit::Note& n = notes[std::size_t(i)];
    const pitchedit::NoteEdit value = noteEdits[std::size_t(i)];
    const pitchedit::ScaleKey key = songKeyScale();
    // Takes the earlier tuning out first, so the pull is measured from the untuned pitch. If 60.30
    // snaps to 60, the pull is -0.30. A second double-click finds that tune already set, within
    // 0.005, and leaves next at its default, which puts the note back as sung.
    const double base = n.pitch + value.shift - value.tune;
    const double pull = pitchedit::snapToKey(base, key) - base;
    pitchedit::NoteEdit next;
    if (pitchedit::isTrivialEdit(value) || std::fabs(value.tune - pull) >= 0.005)
        next = pitchedit::tuneNote(n.pitch, value, key, 1.0, value.steady);
    const QString text = pitchedit::isTrivialEdit(next) ? QStringLiteral("Put Back as Sung") : QStringLiteral("Tune Note");
    applyNoteEdits({ i }, { next }, text);
    updateNoteKeys();
    auditionNote(i, next);
}

void ClipPitchView::keyPressEvent(QKeyEvent* e)
{
    // Arrow keys can arrive with the keypad modifier, on macOS for instance, and would otherwise
    // fail the test for no modifiers below.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const int key = e->key();
    if (key == Qt::Key_A && (mods & Qt::ControlModifier)) {
        setSelection(allNotesSelection());
        e->accept();
        return;
    }
    // Escape undoes one thing at a time: a running drag first, and the selection only when there
    // is no drag.
    if (key == Qt::Key_Escape) {
        if (dragMode != NoDrag) {
            cancelDrag();
            updateNoteKeys();
        } else if (!selection.empty()) {
            setSelection({});
        }
        e->accept();
        return;
    }
    const std::vector<int> picked = selectedIndices();
    if (mods == Qt::NoModifier && dragMode == NoDrag && !picked.empty()) {
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
            putBackAsSung(picked);
            e->accept();
            return;
        }
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const double step = key == Qt::Key_Up ? 1.0 : -1.0;
            std::vector<pitchedit::NoteEdit> edits;
            for (int i : picked) {
                pitchedit::NoteEdit v = noteEdits[std::size_t(i)];
                v.shift += step;
                // If one note would leave -12..12 the whole step is dropped before any edit is
                // applied, so the group's intervals hold. With shifts of 12 and 3, Up changes
                // neither. The key is still accepted and goes no further.
                if (v.shift < -12.0 || v.shift > 12.0) {
                    e->accept();
                    return;
                }
                edits.push_back(v);
            }
            applyNoteEdits(picked, edits, editText(QStringLiteral("Move"), int(picked.size())));
            if (picked.size() == 1)
                auditionNote(picked.front(), edits.front());
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void ClipPitchView::wheelEvent(QWheelEvent* e)
{
    const QPoint delta = e->angleDelta();
    // A standard wheel notch is 120 units, so finer devices give fractions. Horizontal movement is
    // used when there is no vertical one.
    const double steps = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
    const QPointF pos = e->position();
    const bool alt = e->modifiers() & Qt::AltModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool overPlot = pos.x() >= 46.0 && pos.x() < width() - 14.0;
    // The wheel works on time over the plot without Alt, and anywhere during a drag. That keeps
    // the rows still while a drag measures its distance from the press point.
    if ((overPlot && !alt) || dragMode != NoDrag || steps == 0.0) {
        if (!canvas || steps == 0.0 || canvas->length <= 0.0) {
            e->ignore();
            return;
        }
        const double oldStart = canvas->viewStart, oldSpan = canvas->visibleSpan();
        double start;
        if (ctrl) {
            const double f = std::clamp((pos.x() - 46.0) / std::max(width() - 60.0, 1.0), 0.0, 1.0);
            // Zooms about the pointer: f is its place across the plot, and the new start keeps the
            // same time there. The span is read again after setZoom so that the zoom really in
            // force is used. With start 2 and f 0.5, a span going from 10 to 8 gives start 3.
            canvas->setZoom(canvas->zoom * std::pow(1.2, steps));
            start = oldStart + oldSpan * f - canvas->visibleSpan() * f;
        } else {
            start = oldStart - 0.2 * oldSpan * steps;
        }
        canvas->setViewStart(start);
        emit canvas->viewChanged();
        update();
        e->accept();
        return;
    }
    const int rows = highRow - lowRow + 1;
    if (alt || ctrl) {
        const int newRows = std::clamp(int(std::lround(rows / std::pow(1.18, steps))), 8, 61);
        // h is the pitch row under the pointer, and the new range is laid so that it stays there.
        // With rows 48..71 and the pointer halfway, h is 60; one notch gives 20 rows and the range
        // 50..69.
        const double h = (plotBottom() - pos.y()) / std::max(rowHeight(), 1.0) + lowRow;
        const double f = std::clamp((h - lowRow) / rows, 0.0, 1.0);
        lowRow = int(std::lround(h - f * newRows));
        highRow = lowRow + newRows - 1;
    } else {
        // Scrolls an eighth of the visible rows per notch, or one row if that is more: 24 rows
        // move by 3.
        const int move = int(std::lround(std::max(0.125 * rows, 1.0) * steps));
        lowRow += move;
        highRow += move;
    }
    keepInside(lowRow, highRow);
    userZoomed = true;
    update();
    e->accept();
}

void ClipPitchView::leaveEvent(QEvent* e)
{
    if (hoverIndex >= 0 || dotHover || scrollHover) {
        hoverIndex = -1;
        dotHover = false;
        scrollHover = false;
        update();
    }
    QWidget::leaveEvent(e);
}
