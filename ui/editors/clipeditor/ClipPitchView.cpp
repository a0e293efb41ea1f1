// The notes view's model: its source and analysis, geometry, selection,
// drags and edits, note auditions and the context menu.
#include "ui/editors/clipeditor/ClipPitchView.h"

#include "engine/audition/Audition.h"
#include "ui/editors/clipeditor/ClipEditorWidgets.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/shared/SongKey.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/editors/cliprender/PitchEditRenderer.h"
#include "ui/theme/control_kit.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <algorithm>
#include <cmath>

// Needs two warp points for the synced map, since one point gives no segment; with fewer, the
// straight line through the window start and the stretch is used instead.
void ClipPitchView::Source::setTimeMap(bool synced, const std::vector<std::pair<double, double>>& warpPoints,
                                       double start, double stretch)
{
    if (synced && warpPoints.size() >= 2) {
        const auto points = warpPoints; // (clip s, source s), increasing
        // Walks to the segment holding s and interpolates from source to clip time. With points
        // (0, 0), (2, 1), (3, 3), source 2 falls between the last two and gives 2 + 1 x 1 / 2 =
        // 2.5. Times outside the points extend the first or last segment, so 4 gives 3.5. Two
        // points at the same source time return the first one's clip time, which avoids dividing
        // by zero.
        timeMap = [points](double s) {
            std::size_t i = 1;
            while (i + 1 < points.size() && points[i].second < s)
                ++i;
            const auto& a = points[i - 1];
            const auto& b = points[i];
            const double ds = b.second - a.second;
            return ds != 0.0 ? a.first + (s - a.second) * (b.first - a.first) / ds : a.first;
        };
        return;
    }
    // With start 2 and stretch 1.5, source second 4 lands at (4 - 2) x 1.5 = 3.
    timeMap = [start, stretch](double s) { return (s - start) * stretch; };
}

void acceptAnalysis(QPointer<ClipPitchView> view, std::uint64_t request,
                    std::shared_ptr<const pitchedit::Analysis> result)
{
    if (view)
        view->takeAnalysis(request, std::move(result));
}

ClipPitchView::ClipPitchView(ClipWaveformCanvas* c, QWidget* parent)
    : QWidget(parent)
    , canvas(c)
{
    setMouseTracking(true);
    // Qt no longer clears the widget before painting, so the paint code has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(120);
    setFocusPolicy(Qt::ClickFocus);
    // The same value updateNoteKeys() sets when no note is selected and no drag runs.
    setProperty("morvellanNoteKeys", 1);
    QPointer<ClipPitchView> self(this);
    songKeyListener = addSongKeyListener(this, [self] {
        if (!self)
            return;
        ++self->generation;
        self->update();
        self->updateNoteKeys();
    });
}

ClipPitchView::~ClipPitchView()
{
    // The listener was registered with an id, and that id is what ends the registration.
    removeSongKeyListener(songKeyListener);
}

// ---- source and analysis ----

void ClipPitchView::setSource(const Source& s)
{
    // Compares which sample buffer is held, not its contents. With the same buffer the analysis
    // and selection stay, and a change of window, edits or time map just rebuilds the notes from
    // the analysis already there.
    const bool newAudio = s.audio != source.audio;
    source = s;
    // Channels and sample rate are divisors further on, so neither may be zero.
    source.channels = std::max(1, source.channels);
    source.sampleRate = std::max(1, source.sampleRate);
    ++generation;
    if (newAudio) {
        analysis.reset();
        analysing = false;
        if (dragMode != NoDrag)
            cancelDrag();
        hoverIndex = pressedIndex = -1;
        selection.clear();
        peakEnvelope.clear();
        const int ch = source.channels;
        // One bin covers 4 ms: at 44100 Hz that is 176 frames. The lower limit of 1 keeps the
        // division below valid at very low rates.
        envelopeStep = std::max(1, int(source.sampleRate * 0.004));
        if (source.audio && !source.audio->empty()) {
            const std::int64_t frames = std::int64_t(source.audio->size()) / ch;
            // The extra bin takes the remainder: 1000 frames in steps of 176 fill five bins and
            // part of a sixth.
            peakEnvelope.assign(std::size_t(frames / envelopeStep + 1), 0.0f);
            const std::int16_t* data = source.audio->data();
            for (std::int64_t j = 0; j < frames; ++j) {
                // Each bin keeps the highest level of the channels' average, so channels in
                // opposite phase cancel here just as they would in a mono mix.
                int sum = 0;
                for (int c = 0; c < ch; ++c)
                    sum += data[j * ch + c];
                float& bin = peakEnvelope[std::size_t(j / envelopeStep)];
                bin = std::max(bin, float(std::abs(sum) / (ch * 32767.0)));
            }
            analysing = true;
            // Raising the number makes answers to earlier requests stale, because takeAnalysis()
            // accepts the latest number alone.
            const std::uint64_t request = ++analysisRequest;
            QPointer<ClipPitchView> guard(this);
            ClipRenderService::instance().startAnalysis(
                source.audio, ch, source.sampleRate,
                [guard, request](std::shared_ptr<const pitchedit::Analysis> result) {
                    acceptAnalysis(guard, request, std::move(result));
                });
        } else {
            ++analysisRequest; // an answer still on its way is for other samples
        }
    }
    // Runs for old and new audio alike. After new audio the analysis is empty, so the note list is
    // empty too until takeAnalysis() rebuilds it.
    rebuildNotes();
    update();
    updateNoteKeys();
}

void ClipPitchView::takeAnalysis(std::uint64_t request, std::shared_ptr<const pitchedit::Analysis> result)
{
    if (request != analysisRequest)
        return;
    analysis = std::move(result);
    analysing = false;
    // The notes are rebuilt before analysisReady runs, so the callback already sees the new list.
    // An empty result is allowed and leaves no notes.
    rebuildNotes();
    ++analysisResults;
    ++generation;
    update();
    if (analysisReady)
        analysisReady();
}

void ClipPitchView::setPlayheadSeconds(double t)
{
    if (t == playheadSeconds)
        return;
    // Negative times all become -1, the value the view starts with.
    playheadSeconds = t < 0.0 ? -1.0 : t;
    update();
}

// ---- geometry ----

double ClipPitchView::plotBottom() const
{
    // The plot starts 20 px from the top. rowHeight() subtracts the same bottom margin plus those
    // 20 px, so the 40/60 and 22/42 pairs must change together.
    return isTall() ? height() - 40.0 : height() - 22.0;
}

double ClipPitchView::rowHeight() const
{
    return (isTall() ? height() - 60.0 : height() - 42.0) / std::max(1, highRow - lowRow + 1);
}

double ClipPitchView::pitchToY(double p) const
{
    // The half puts a whole pitch in the middle of its row. At height 240 with rows 52 to 70, a
    // row is 180 / 19 = 9.47 px and pitch 52 lies at 200 - 4.74 = 195.26. Pitches outside the rows
    // are held at the centre of the edge row.
    return plotBottom() - rowHeight() * (std::clamp(p, double(lowRow), double(highRow)) - lowRow + 0.5);
}

double ClipPitchView::timeToX(double t) const
{
    double f = 0.0;
    // Without a canvas or a visible span, times all land on the plot's left edge.
    if (canvas && canvas->visibleSpan() > 0.0)
        f = (t - canvas->viewStart) / canvas->visibleSpan();
    // The margins are 46 px left and 14 px right. At width 660, with the view starting at 2 s and
    // spanning 4 s, time 3 gives 46 + 600 x 0.25 = 196.
    return 46.0 + (width() - 60.0) * f;
}

double ClipPitchView::mapTime(double s) const
{
    return source.timeMap ? source.timeMap(s) : s - source.windowStart;
}

pitchedit::NoteEdit ClipPitchView::displayedEdit(int i) const
{
    if (i < 0 || i >= int(notes.size()))
        return {};
    // Notes taking part in a drag show their live edit, and the others keep showing their stored
    // one. The size checks matter because liveEdits and inDrag are left over from the last drag.
    if (dragMode != NoDrag && i < int(inDrag.size()) && inDrag[std::size_t(i)] && i < int(liveEdits.size()))
        return liveEdits[std::size_t(i)];
    return i < int(noteEdits.size()) ? noteEdits[std::size_t(i)] : pitchedit::NoteEdit {};
}

double ClipPitchView::displayedPitch(int i) const
{
    // The index must be valid here: displayedEdit() checks it, but the note lookup does not.
    return notes[std::size_t(i)].pitch + displayedEdit(i).shift;
}

QPointF ClipPitchView::blobCenter(int i) const
{
    const pitchedit::Note& n = notes[std::size_t(i)];
    // The midpoint is taken in source time and then mapped, so on a warped clip it can differ from
    // the middle of the blob on screen.
    return QPointF(timeToX(mapTime(0.5 * (n.start + n.end))), pitchToY(displayedPitch(i)));
}

QPointF ClipPitchView::notePoint(int i) const
{
    const pitchedit::Note& n = notes[std::size_t(i)];
    // Sits 9 px past the note's end, held between 54 and 22 px from the right edge so it stays
    // reachable when the note runs out of view. In a very narrow view the left limit wins.
    const double x = std::max(54.0, std::min(width() - 22.0, timeToX(mapTime(n.end)) + 9.0));
    return QPointF(x, pitchToY(displayedPitch(i)));
}

int ClipPitchView::blobAt(const QPointF& pt) const
{
    if (pt.x() < 46.0 || pt.x() >= width() - 14.0 || pt.y() < 20.0 || pt.y() > plotBottom() || notes.empty())
        return -1;
    // The vertical reach follows the row height within 5 to 26 px: rows of 9.47 px give about
    // 10.9. Sideways the reach is 2 px past each end.
    const double tol = std::max(5.0, std::min(26.0, 1.15 * rowHeight()));
    int best = -1;
    double bestDistance = 1e300;
    for (int i = 0; i < int(notes.size()); ++i) {
        const pitchedit::Note& n = notes[std::size_t(i)];
        if (pt.x() < timeToX(mapTime(n.start)) - 2.0 || pt.x() > timeToX(mapTime(n.end)) + 2.0)
            continue;
        const double d = std::fabs(pt.y() - pitchToY(displayedPitch(i)));
        // The nearest note in pitch wins; at equal distance the earlier one in the list stays.
        if (d <= tol && d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

QRectF ClipPitchView::pitchScrollTrack() const
{
    // Leaves 3 px free above and below within the plot, in both the tall and the low layout.
    return QRectF(width() - 11.0, 23.0, 8.0, std::max(8.0, isTall() ? height() - 66.0 : height() - 48.0));
}

QRectF ClipPitchView::pitchScrollThumb() const
{
    const QRectF track = pitchScrollTrack();
    // The scrollable range goes an octave past the notes and always includes the rows in view.
    // With notes 55 to 67 and rows 52 to 70 it is 43 to 79, or 37 rows, and the thumb starts 9
    // rows down and is 19 rows tall.
    const int low = std::min(lowRow, int(std::floor(lowestNotePitch)) - 12);
    const int high = std::max(highRow, int(std::ceil(highestNotePitch)) + 12);
    const double unit = track.height() / (high - low + 1);
    return QRectF(track.left(), track.top() + (high - highRow) * unit, track.width(),
                  std::max(10.0, (highRow - lowRow + 1) * unit));
}

int ClipPitchView::pitchScrollHit(const QPointF& pt) const
{
    if (pt.x() < width() - 14.0 || pt.y() < 20.0 || pt.y() > plotBottom())
        return 0;
    const QRectF thumb = pitchScrollThumb();
    if (pt.y() < thumb.top() - 2.0 || pt.y() > thumb.bottom() + 2.0)
        return 4;
    // The edge zones shrink with the thumb so its body can still be grabbed: a 10 px thumb has 3
    // px edges and 4 px between them.
    const double e = std::min(7.0, 0.3 * thumb.height());
    if (pt.y() <= thumb.top() + e)
        return 2;
    if (pt.y() >= thumb.bottom() - e)
        return 3;
    return 1;
}

// ---- selection ----

bool ClipPitchView::isSelected(int i) const
{
    // The selection holds note start times rather than indices, so it survives a rebuild that
    // renumbers the notes. A start time with no matching note in the list simply counts for
    // nothing.
    return i >= 0 && i < int(notes.size()) && selection.count(notes[std::size_t(i)].start) > 0;
}

int ClipPitchView::selectedCount() const
{
    int n = 0;
    for (int i = 0; i < int(notes.size()); ++i)
        n += isSelected(i) ? 1 : 0;
    return n;
}

std::vector<int> ClipPitchView::selectedIndices() const
{
    std::vector<int> out;
    for (int i = 0; i < int(notes.size()); ++i)
        if (isSelected(i))
            out.push_back(i);
    return out;
}

std::vector<int> ClipPitchView::targetIndices() const
{
    std::vector<int> out = selectedIndices();
    // With nothing selected, tuning acts on all the notes.
    if (out.empty())
        for (int i = 0; i < int(notes.size()); ++i)
            out.push_back(i);
    return out;
}

int ClipPitchView::activeIndex() const
{
    // A steady drag keeps its pressed note active wherever the pointer goes, while the other drags
    // have no active note. Outside a drag the hovered note comes before the pressed one, which
    // counts only while selected.
    if (dragMode == SteadyDrag)
        return pressedIndex;
    if (dragMode != NoDrag)
        return -1;
    if (hoverIndex >= 0)
        return hoverIndex;
    return isSelected(pressedIndex) ? pressedIndex : -1;
}

std::set<double> ClipPitchView::allNotesSelection() const
{
    std::set<double> all;
    for (const pitchedit::Note& n : notes)
        all.insert(n.start);
    return all;
}

void ClipPitchView::setSelection(const std::set<double>& s)
{
    if (s == selection)
        return;
    selection = s;
    ++generation;
    update();
    updateNoteKeys();
}

void ClipPitchView::updateNoteKeys()
{
    // Depends on both the selection and dragMode, so code that changes either has to call this
    // afterwards; cancelDrag() leaves that to its caller.
    setProperty("morvellanNoteKeys", (selectedCount() > 0 || dragMode != NoDrag) ? 2 : 1);
    if (selectionChanged)
        selectionChanged();
}

double ClipPitchView::tuneAmount(bool* mixed) const
{
    std::vector<pitchedit::TuningTarget> targets;
    for (int i : targetIndices()) {
        const pitchedit::Note& n = notes[std::size_t(i)];
        // Uses the displayed edit, so the amount follows a drag before it is committed.
        targets.push_back({ n.pitch, displayedEdit(i), n.end - n.start });
    }
    return pitchedit::tuningPosition(targets, songKeyScale(), mixed);
}

std::vector<ControlRow> ClipPitchView::gestureHelp()
{
    return pitchViewControlRows();
}

QString ClipPitchView::editText(const QString& verb, int count)
{
    return verb + (count == 1 ? QStringLiteral(" Note") : QStringLiteral(" Notes"));
}

// ---- drags and edits ----

void ClipPitchView::beginDrag(int mode, const std::vector<int>& indices, int pressed)
{
    dragMode = mode;
    pressedIndex = pressed;
    dragIndices = indices;
    // A drag changes this copy and leaves noteEdits alone, so cancelling has nothing to restore.
    liveEdits = noteEdits;
    inDrag.assign(notes.size(), false);
    for (int i : indices)
        if (i >= 0 && i < int(inDrag.size()))
            inDrag[std::size_t(i)] = true;
    ++generation;
}

void ClipPitchView::cancelDrag()
{
    if (dragMode == NoDrag)
        return;
    dragMode = NoDrag;
    dragIndices.clear();
    ++generation;
    update();
}

void ClipPitchView::commitDrag(const QString& undoText)
{
    // Copied because dragIndices is cleared before the edits are applied. The drag must end first:
    // rebuildNotes() refits the visible rows only when no drag is running.
    const std::vector<int> indices = dragIndices;
    std::vector<pitchedit::NoteEdit> edits;
    for (int i : indices)
        edits.push_back(i < int(liveEdits.size()) ? liveEdits[std::size_t(i)] : pitchedit::NoteEdit {});
    dragMode = NoDrag;
    dragIndices.clear();
    ++generation;
    update();
    applyNoteEdits(indices, edits, undoText);
    updateNoteKeys();
}

void ClipPitchView::applyNoteEdits(const std::vector<int>& indices, const std::vector<pitchedit::NoteEdit>& edits,
                                   const QString& undoText)
{
    QList<pitchedit::Edit> list = source.edits;
    for (std::size_t k = 0; k < indices.size() && k < edits.size(); ++k) {
        const int i = indices[k];
        if (i < 0 || i >= int(notes.size()))
            continue;
        const pitchedit::Note& n = notes[std::size_t(i)];
        const pitchedit::NoteEdit& e = edits[k];
        // The note's own edit is taken out first, so the new one replaces it and the trimming
        // below does not touch it.
        const int own = pitchedit::bestEditFor(list, n.start, n.end);
        if (own >= 0)
            list.removeAt(own);
        for (pitchedit::Edit& other : list) {
            // Other edits give way to the note. For a note from 2 to 3, an edit from 1.5 to 2.5
            // now ends at 2, and one from 2.5 to 4 now starts at 3.
            if (n.start < other.end && other.start < n.end) {
                if (n.start > other.start)
                    other.end = n.start;
                else
                    other.start = n.end;
            }
        }
        // An edit that changes nothing is not stored, so resetting a note removes its entry.
        if (!pitchedit::isTrivialEdit(e))
            list.append({ n.start, n.end, e.shift, e.steady, e.tune });
    }
    pitchedit::normaliseEdits(list);
    // No change means no callback, and so no undo text is handed out for it.
    if (list == source.edits)
        return;
    source.edits = list;
    ++generation;
    rebuildNotes();
    update();
    // Called last, when the view's own list and notes already match what the callback receives.
    if (editsChanged)
        editsChanged(list, undoText);
}

void ClipPitchView::putBackAsSung(const std::vector<int>& indices)
{
    // Passes one default edit per note, the same value rebuildNotes() gives a note that has no
    // edit.
    applyNoteEdits(indices, std::vector<pitchedit::NoteEdit>(indices.size()), QStringLiteral("Put Back as Sung"));
    updateNoteKeys();
}

void ClipPitchView::applyTuneValue(double v, bool commit)
{
    if (notes.empty())
        return;
    // The first slider value opens the drag, ending another kind if one is running; later values
    // reuse it and its notes until the commit.
    if (dragMode != SliderDrag) {
        cancelDrag();
        beginDrag(SliderDrag, targetIndices(), -1);
        updateNoteKeys();
    }
    const pitchedit::ScaleKey key = songKeyScale();
    // Starts from the stored edit each time, so moving the slider back and forth does not add up.
    // At v = 0.5 the last two arguments are 1 and 0, the full tuning of Put in Tune with no
    // steadying; at v = 0.75 they are 1.5 and 0.5.
    for (int i : dragIndices)
        liveEdits[std::size_t(i)] = pitchedit::tuneNote(notes[std::size_t(i)].pitch, noteEdits[std::size_t(i)], key,
                                                        2.0 * v, 2.0 * v - 1.0);
    update();
    if (!commit)
        return;
    // commitDrag() clears dragIndices, and the list is still needed for the audition.
    const std::vector<int> tuned = dragIndices;
    commitDrag(editText(QStringLiteral("Tune"), int(tuned.size())));
    if (tuned.size() == 1)
        auditionNote(tuned.front(), displayedEdit(tuned.front()));
}

void ClipPitchView::rebuildNotes()
{
    notes.clear();
    if (analysis) {
        for (const pitchedit::Note& n : analysis->notes)
            if (!(n.end <= source.windowStart || n.start >= source.windowEnd))
                notes.push_back(n);
    }
    // Kept parallel to notes, one entry each; other methods index both with the same number.
    noteEdits.assign(notes.size(), pitchedit::NoteEdit {});
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const int e = pitchedit::bestEditFor(source.edits, notes[i].start, notes[i].end);
        if (e >= 0)
            noteEdits[i] = { source.edits[e].shift, source.edits[e].steady, source.edits[e].tune };
    }
    // The live edits are indexed by note, so a drag cannot go on once the number of notes has
    // changed.
    if (dragMode != NoDrag && liveEdits.size() != notes.size()) {
        dragMode = NoDrag;
        dragIndices.clear();
        ++generation;
        update();
    }
    if (hoverIndex >= int(notes.size()))
        hoverIndex = -1;
    if (pressedIndex >= int(notes.size()))
        pressedIndex = -1;

    double low = 55.0, high = 67.0;
    if (!notes.empty()) {
        std::vector<std::pair<double, double>> pairs;
        double total = 0.0;
        for (const pitchedit::Note& n : notes) {
            pairs.emplace_back(n.pitch, n.end - n.start);
            total += n.end - n.start;
        }
        // Ordered by pitch, so the running sum is the duration of the notes below. With 40 for 0.1
        // s, 60 for 5 s, 64 for 4.8 s and 90 for 0.1 s, the total is 10: low becomes 60 once the
        // sum passes 0.4, and high stops at 64 because 9.9 s already lie below 90.
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        double sum = 0.0;
        bool lowSet = false;
        high = pairs.front().first;
        // Both ends leave out stray notes under 4 % of the duration: the top one
        // counts the notes below it, so a long highest note stays in view.
        for (const auto& pr : pairs) {
            if (sum <= 0.96 * total + 1e-9)
                high = pr.first;
            sum += pr.second;
            if (!lowSet && sum >= 0.04 * total) {
                low = pr.first;
                lowSet = true;
            }
        }
        if (!lowSet)
            low = pairs.front().first;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            // The part of the shift that tuning did not cause. A shift of 5.3 with 0.3 of tuning
            // is a move of 5, so a note sung at 60 widens the range to take in both 60 and 65,
            // even if it was left out as a stray.
            const double manual = noteEdits[i].shift - noteEdits[i].tune;
            if (std::fabs(manual) >= 0.001) {
                low = std::min(low, notes[i].pitch + std::min(0.0, manual));
                high = std::max(high, notes[i].pitch + std::max(0.0, manual));
            }
        }
    }
    lowestNotePitch = low;
    highestNotePitch = high;
    const void* audio = source.audio.get();
    // New audio drops the user's zoom. The pointer is just compared, never read through.
    if (audio != lastRebuildAudio) {
        userZoomed = false;
        lastRebuildAudio = audio;
    }
    // The rows stay put during a drag, so notes do not jump under the pointer, and a range the
    // user has zoomed is kept.
    if (dragMode == NoDrag && !userZoomed) {
        lowRow = int(std::floor(low)) - 3;
        highRow = int(std::ceil(high)) + 3;
        // Widens a narrow range equally on both sides. Pitches 60 to 62 give rows 57 to 65, a
        // difference of 8, so k = 3 and the rows become 54 to 68. An odd difference ends at 13, as
        // k is rounded down.
        if (highRow - lowRow < 14) {
            const int k = (lowRow - highRow + 14) / 2;
            lowRow -= k;
            highRow += k;
        }
    }
}

void ClipPitchView::auditionNote(int i, const pitchedit::NoteEdit& edit)
{
    if (!auditionOn || !analysis || !source.audio || i < 0 || i >= int(notes.size()))
        return;
    // Skips a repeat of the same note with the same edit within 70 ms; a different note or edit is
    // heard at once.
    if (auditionTimer.isValid() && auditionTimer.elapsed() < 70 && lastAuditionNote == i
        && pitchedit::sameNoteEdit(edit, lastAudition))
        return;
    auditionTimer.restart();
    lastAudition = edit;
    lastAuditionNote = i;
    const pitchedit::Note& n = notes[std::size_t(i)];
    const int ch = source.channels;
    const double rate = source.sampleRate;
    const std::int64_t fileFrames = std::int64_t(source.audio->size()) / ch;
    const double heard = std::min(n.end, n.start + 3.0);
    // Renders half a second of surrounding sound on each side, cut at the file's ends. At 44100 Hz
    // a note from 1 to 2 s takes frames 22050 to 110250. Notes are heard for at most 3 s.
    const std::int64_t a = std::clamp<std::int64_t>(std::int64_t(std::floor((n.start - 0.5) * rate)), 0, fileFrames);
    const std::int64_t b = std::clamp<std::int64_t>(std::int64_t(std::ceil((heard + 0.5) * rate)), 0, fileFrames);
    const std::int64_t frames = b - a;
    if (frames < std::int64_t(rate / 20.0))
        return;
    std::vector<std::vector<float>> in(std::size_t(ch), std::vector<float>(std::size_t(frames), 0.0f));
    const std::int16_t* data = source.audio->data();
    for (std::int64_t j = 0; j < frames; ++j)
        for (int c = 0; c < ch; ++c)
            in[std::size_t(c)][std::size_t(j)] = float(data[(a + j) * ch + c] / 32767.0 * source.gain);
    std::vector<std::vector<float>> out(std::size_t(ch), std::vector<float>(std::size_t(frames), 0.0f));
    std::vector<const float*> inPtrs;
    std::vector<float*> outPtrs;
    for (int c = 0; c < ch; ++c) {
        inPtrs.push_back(in[std::size_t(c)].data());
        outPtrs.push_back(out[std::size_t(c)].data());
    }
    // Taken from the rounded and clamped frame rather than from the note's start, so the shifted
    // analysis lines up with the samples copied above.
    const double offset = a / rate;
    pitchedit::Analysis shifted = *analysis;
    shifted.firstFrameTime -= offset;
    shifted.durationSeconds = std::min(analysis->durationSeconds - offset, frames / rate);
    for (pitchedit::Note& note : shifted.notes) {
        note.start -= offset;
        note.end -= offset;
    }
    QList<pitchedit::Edit> edits;
    // The list holds this note's edit alone, so edits on neighbouring notes do not enter the
    // audition.
    if (!pitchedit::isTrivialEdit(edit))
        edits.append({ n.start - offset, n.end - offset, edit.shift, edit.steady, edit.tune });
    PitchEditOptions options;
    options.method = 0;
    options.margin = 0.03;
    options.matchLevel = true;
    renderPitchEdits(inPtrs.data(), ch, frames, rate, shifted, edits, outPtrs.data(), options);
    // Cuts the added surroundings off again, leaving 15 ms before the note and 40 ms after it.
    const std::int64_t from = std::clamp<std::int64_t>(std::int64_t(std::floor((n.start - 0.015 - offset) * rate)), 0, frames);
    const std::int64_t to = std::clamp<std::int64_t>(std::int64_t(std::ceil((heard + 0.04 - offset) * rate)), 0, frames);
    const std::int64_t len = to - from;
    if (len <= 63)
        return;
    // Fades 10 ms at each end, or a quarter of the length if that is shorter, so the sound does
    // not click. At 44100 Hz that is 441 frames, and the first and last frames both play at 1/441.
    const double fade = std::max(1.0, std::min(len / 4.0, rate / 100.0));
    std::vector<float> interleaved(std::size_t(len * ch), 0.0f);
    for (std::int64_t j = 0; j < len; ++j) {
        const double g = std::min(1.0, std::min((j + 1) / fade, (len - j) / fade));
        for (int c = 0; c < ch; ++c)
            interleaved[std::size_t(j * ch + c)] = float(out[std::size_t(c)][std::size_t(from + j)] * g);
    }
    engine::loadPreview(interleaved.data(), int(len), ch, rate);
    engine::rewindPreview();
    ++auditionCount;
}

// ---- context menu ----

void ClipPitchView::contextMenuEvent(QContextMenuEvent* e)
{
    if (dragMode != NoDrag || notes.empty())
        return;
    const int hit = blobAt(e->pos());
    // A right-click on an unselected note selects it alone; on a selected note or empty space the
    // selection stays, so the menu can act on several notes.
    if (hit >= 0 && !isSelected(hit)) {
        pressedIndex = hit;
        setSelection({ notes[std::size_t(hit)].start });
    }
    QMenu menu(this);
    menu.setStyleSheet(uikit::menuStyleSheet());
    const bool any = selectedCount() > 0;
    QAction* tune = menu.addAction(QStringLiteral("Put in Tune"));
    QAction* steady = menu.addAction(QStringLiteral("Take Out the Wobble"));
    QAction* back = menu.addAction(QStringLiteral("Put Back as Sung"));
    tune->setEnabled(any);
    steady->setEnabled(any);
    back->setEnabled(any);
    menu.addSeparator();
    QAction* all = menu.addAction(QStringLiteral("Select All Notes"));
    QPointer<ClipPitchView> self(this);
    QAction* chosen = menu.exec(e->globalPos());
    if (!self || !chosen)
        return;
    if (chosen == all) {
        setSelection(allNotesSelection());
        return;
    }
    // Read after the menu closes, because events handled while it was open may have rebuilt the
    // notes and changed their indices.
    const std::vector<int> picked = selectedIndices();
    if (picked.empty())
        return;
    if (chosen == back) {
        putBackAsSung(picked);
        return;
    }
    std::vector<pitchedit::NoteEdit> edits;
    const pitchedit::ScaleKey key = songKeyScale();
    for (int i : picked) {
        pitchedit::NoteEdit e2 = noteEdits[std::size_t(i)];
        // Tuning keeps the note's steadiness, and steadying keeps its shift and tuning, so the two
        // commands can be combined in either order.
        if (chosen == tune)
            e2 = pitchedit::tuneNote(notes[std::size_t(i)].pitch, e2, key, 1.0, e2.steady);
        else
            e2.steady = 1.0;
        edits.push_back(e2);
    }
    applyNoteEdits(picked, edits, editText(chosen == tune ? QStringLiteral("Tune") : QStringLiteral("Steady"), int(picked.size())));
    updateNoteKeys();
}
