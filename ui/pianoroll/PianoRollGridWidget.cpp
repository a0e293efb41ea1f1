// The note grid's state: geometry, ids, selection, zoom and size, and the
// note commands (paste, quantize, articulations, list operations, hints).
#include "ui/pianoroll/PianoRollGridWidget.h"

#include "model/ArticulationMap.h"
#include "ui/kit/ScrollGestures.h"
#include "ui/pianoroll/NoteDecorations.h"
#include "ui/pianoroll/NoteTools.h"
#include "ui/pianoroll/PianoRollGridHost.h"
#include "ui/theme/UiPrefs.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using noteops::kMinLength;

namespace {

// Relative test: the gap may be at most one part in 1e12 of the smaller magnitude. 24 and 24 +
// 1e-12 count as equal, while 0 equals only 0.
bool fuzzyEqual(double a, double b)
{
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b)) || a == b;
}

} // namespace

// The host may be null, so each later use of m_host tests it first. The timers are children of the
// widget and stay idle here until something starts them.
PianoRollGridWidget::PianoRollGridWidget(PianoRollGridHost* host, QWidget* parent)
    : QWidget(parent)
    , m_host(host)
{
    // Registered by name so NoteData can travel through queued signal connections and QVariant.
    qRegisterMetaType<NoteData>("NoteData");
    // All hint and slide timing goes through this replaceable function, so time can be supplied
    // from elsewhere.
    clockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    // Without tracking, Qt sends move events only while a button is down, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so the paint code has to cover every
    // pixel of the area it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    setCursor(Qt::CrossCursor);
    auto makeTimer = [this](int ms) {
        auto* t = new QTimer(this);
        t->setTimerType(Qt::PreciseTimer);
        t->setInterval(ms);
        return t;
    };
    m_flashTimer = makeTimer(14);
    m_ghostTimer = makeTimer(16);
    m_scrollTimer = makeTimer(16);
    // Must outlast the 1800 ms expiry set in showHint: at 1850 ms hintShowing() is already false,
    // so the repaint wipes the hint instead of drawing it again.
    m_hintTimer = makeTimer(1850);
    m_hintTimer->setSingleShot(true);
    connect(m_flashTimer, &QTimer::timeout, this, [this] {
        // A level of 1.0 fades over 63 ticks of 14 ms, about 0.9 s. With animations off, a single
        // tick ends it.
        m_flashLevel -= animationsOn() ? 0.016 : 1.0;
        if (m_flashLevel <= 0.0) {
            m_flashLevel = 0.0;
            m_flashTimer->stop();
        }
        repaintRect(m_flashRect, 2);
    });
    connect(m_ghostTimer, &QTimer::timeout, this, [this] {
        for (Ghost& g : m_ghosts) {
            // A ghost takes 12 ticks of 16 ms, about 0.2 s, to reach 1.0. With animations off it
            // is finished at the first tick.
            g.progress = animationsOn() ? std::min(g.progress + 4.0 / 45.0, 1.0) : 1.0;
            repaintRect(g.rect, 16);
        }
        // Removed only after the loop has asked for a repaint of each rectangle, so a finished
        // ghost's last picture is erased too.
        m_ghosts.removeIf([](const Ghost& g) { return g.progress >= 1.0; });
        if (m_ghosts.isEmpty())
            m_ghostTimer->stop();
    });
    connect(m_scrollTimer, &QTimer::timeout, this, &PianoRollGridWidget::autoScrollTick);
    connect(m_hintTimer, &QTimer::timeout, this, [this] { repaintRect(m_hintRect, 3); });
    updateContentSize();
}

PianoRollGridWidget::~PianoRollGridWidget()
{
    // The listener's callback captures this, so it has to be unregistered before the widget goes
    // away.
    if (m_glide)
        m_glide->stop();
    if (m_slideListener)
        unregisterChangeListener(m_slideListener);
}

double PianoRollGridWidget::animationsOn() const
{
    // Read afresh at each call, so a change of the preference takes effect in the middle of a
    // running animation.
    return uiprefs::current().animatePanels;
}

// ---- geometry ----

QRectF PianoRollGridWidget::noteRect(const NoteData& note) const
{
    // Very short notes are still drawn at least 2 px wide so that they can be seen and hit. Pitch
    // 127 is the top row: at a row height of 10, pitch 60 starts at y = 670.
    const double w = std::max(std::max(note.lengthSteps, kMinLength) * m_pps, 2.0);
    return QRectF(note.startStep * m_pps, (127 - note.note) * m_rowHeight, w, m_rowHeight);
}

std::pair<double, int> PianoRollGridWidget::cellAt(const QPointF& point) const
{
    // Points outside the grid land on its nearest cell. The step stays kMinLength short of the
    // extent, so a note of the smallest length still fits there; the tiny divisors guard against a
    // zero zoom.
    const double step = std::clamp(point.x() / std::max(m_pps, 1e-6), 0.0, std::max(m_extent - kMinLength, 0.0));
    const int row = std::clamp(int(point.y() / std::max(m_rowHeight, 1.0)), 0, 127);
    // int() truncates toward zero, so a point a little above the top still reads row 0.
    return {step, 127 - row};
}

int PianoRollGridWidget::noteAt(const QPointF& point) const
{
    // Searched from the end, so the later note in the list wins where notes overlap. Notes that
    // are not editable are passed over and let the click reach one beneath them.
    for (qsizetype i = m_notes.size() - 1; i >= 0; --i) {
        const NoteData& n = m_notes[i];
        if (isEditable(n) && noteRect(n).contains(point))
            return int(i);
    }
    return -1;
}

double PianoRollGridWidget::snapStep(double step) const
{
    // A snap of zero or less means free placement, limited only at step 0.
    if (m_snap <= 0.0)
        return std::max(step, 0.0);
    // Rounds down to a grid line counted from the bar phase. With snap 4 and phase 2, step 5 gives
    // floor(7 / 4) * 4 - 2 = 2, and step 1 gives -2, which becomes 0.
    const double s = std::floor((m_barPhase + step) / m_snap) * m_snap - m_barPhase;
    return s < 0.0 ? 0.0 : s;
}

bool PianoRollGridWidget::isEditable(const NoteData& note) const
{
    // Only a locked instrument's notes are refused, and even those are editable while all
    // instruments are shown, when the instrument is the current one, or when the note has plugin
    // id 0.
    const auto id = std::uint32_t(note.pluginId);
    return m_showAll || id == 0 || id == m_instrument || !m_locked.contains(id);
}

bool PianoRollGridWidget::isInResizeZone(const NoteData& note, const QPointF& point) const
{
    const QRectF r = noteRect(note);
    // The zone reaches equally far to both sides of the right edge: 40% of the width, between 1
    // and 7 px. A 10 px note gets 4 px, a 20 px note is capped at 7. Only x is tested, so the
    // caller has to check the row.
    return std::abs(point.x() - r.right()) <= std::min(std::max(0.4 * r.width(), 1.0), 7.0);
}

bool PianoRollGridWidget::canTakeArticulation(const NoteData& note) const
{
    return isEditable(note) && !note.slide;
}

int PianoRollGridWidget::stepLaneIndex(int pitch) const
{
    // Returns -1 both without a host and for a pitch that is no lane row.
    if (!m_host)
        return -1;
    return int(m_host->stepLaneRows().indexOf(pitch));
}

// ---- ids ----

void PianoRollGridWidget::rebuildIdIndex() const
{
    // Id 0 means "not assigned yet" and is left out. The list size is remembered as a cheap sign
    // of staleness, and the one-time retry of indexOfNote() becomes available again.
    m_idIndex.clear();
    m_idIndex.reserve(m_notes.size());
    for (qsizetype i = 0; i < m_notes.size(); ++i)
        if (m_notes[i].id != 0)
            m_idIndex.insert(m_notes[i].id, int(i));
    m_indexBuiltAt = m_notes.size();
    m_indexRetried = false;
}

int PianoRollGridWidget::indexOfNote(int id) const
{
    if (id == 0)
        return -1;
    // A changed size shows that the index is stale. Edits that may keep the size set
    // m_indexBuiltAt to -1, which no list size can equal, to force the rebuild.
    if (m_indexBuiltAt != m_notes.size())
        rebuildIdIndex();
    auto hit = [&]() -> int {
        const auto it = m_idIndex.constFind(id);
        // The entry is checked against the note itself, because a reordered list of the same size
        // leaves old positions in the index.
        if (it != m_idIndex.cend() && *it >= 0 && *it < m_notes.size() && m_notes[*it].id == id)
            return *it;
        return -1;
    };
    if (const int i = hit(); i >= 0)
        return i;
    // The first miss after a build may only mean stale positions, so the index is rebuilt once.
    // The flag is set after the rebuild, since rebuildIdIndex() clears it.
    if (!m_indexRetried) {
        rebuildIdIndex();
        m_indexRetried = true;
        return hit();
    }
    // Later misses scan the list instead, so repeated lookups of an id that is gone do not rebuild
    // the hash each time. A note found here proves the index stale, and it is rebuilt.
    for (qsizetype i = 0; i < m_notes.size(); ++i) {
        if (m_notes[i].id == id) {
            rebuildIdIndex();
            m_indexRetried = true;
            return int(i);
        }
    }
    return -1;
}

bool PianoRollGridWidget::ensureUniqueIds()
{
    // The counter is first raised above each id in use, so the ids handed out below cannot clash
    // with a note further down the list.
    for (const NoteData& n : m_notes)
        m_nextId = std::max(m_nextId, n.id + 1);
    QSet<int> seen;
    seen.reserve(m_notes.size());
    bool changed = false;
    for (NoteData& n : m_notes) {
        if (n.id == 0) {
            n.id = nextId();
            changed = true;
        } else if (seen.contains(n.id)) {
            // The first note with an id keeps it and later ones get a new id. A renamed note joins
            // the selection if the shared id was selected, so both stay selected as before.
            const int old = n.id;
            n.id = nextId();
            if (m_selection.contains(old))
                m_selection.insert(n.id);
            changed = true;
        }
        seen.insert(n.id);
    }
    // The ids changed but the list size did not, so indexOfNote() would not notice by itself.
    if (changed)
        m_indexBuiltAt = -1;
    return changed;
}

// ---- loading and selection ----

void PianoRollGridWidget::setNotes(const QList<NoteData>& notes)
{
    // Has to run before m_notes is overwritten, because it compares the old start positions with
    // the incoming ones.
    pruneNoteMarks(notes);
    m_notes = notes;
    m_indexBuiltAt = -1;
    ensureUniqueIds();
    // In the middle of a gesture the selection has to survive, so replaceNotes() trims it to the
    // ids that still exist. Outside a gesture a load clears it.
    if (gestureActive()) {
        replaceNotes(m_notes);
        return;
    }
    if (!m_selection.isEmpty()) {
        m_selection.clear();
        emit noteSelectionChanged();
    }
    update();
}

void PianoRollGridWidget::replaceNotes(const QList<NoteData>& notes)
{
    // setNotes() passes m_notes itself after pruning and copying, so both steps are skipped for
    // that case.
    if (&notes != &m_notes) {
        pruneNoteMarks(notes);
        m_notes = notes;
    }
    m_indexBuiltAt = -1;
    ensureUniqueIds();
    // Ids whose notes have gone leave the selection, and the signal is sent only if that changed
    // anything.
    QSet<int> kept;
    for (const NoteData& n : m_notes)
        if (m_selection.contains(n.id))
            kept.insert(n.id);
    if (kept != m_selection) {
        m_selection = kept;
        emit noteSelectionChanged();
    }
    update();
}

QHash<int, PianoRollGridWidget::NoteSnap> PianoRollGridWidget::snapshotNotes() const
{
    // Keyed by id, so beginNoteSlide() can match the notes after an edit has moved, reordered or
    // removed them. Take it before the edit.
    QHash<int, NoteSnap> out;
    out.reserve(m_notes.size());
    for (const NoteData& n : m_notes)
        out.insert(n.id, NoteSnap {n.startStep, n.lengthSteps, n.note});
    return out;
}

void PianoRollGridWidget::setSelection(const QSet<int>& ids)
{
    if (ids == m_selection)
        return;
    // Measured before and after the change, so the repaint covers the notes that lose their
    // highlight as well as those that gain it.
    const QRectF before = selectionRect();
    m_selection = ids;
    const QRectF after = selectionRect();
    emit noteSelectionChanged();
    repaintUnion(before, after);
}

void PianoRollGridWidget::selectAll()
{
    // Notes of locked instruments are left out unless all instruments are shown.
    QSet<int> ids;
    for (const NoteData& n : m_notes)
        if (isEditable(n))
            ids.insert(n.id);
    setSelection(ids);
}

void PianoRollGridWidget::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    setSelection({});
}

QList<NoteData> PianoRollGridWidget::selectedNotes() const
{
    // The result follows the order of the note list, not that of the selection set.
    QList<NoteData> out;
    for (const NoteData& n : m_notes)
        if (m_selection.contains(n.id))
            out.append(n);
    return out;
}

QRectF PianoRollGridWidget::selectionRect() const
{
    QRectF r;
    for (const NoteData& n : m_notes)
        if (m_selection.contains(n.id))
            r = r.isNull() ? noteRect(n) : r.united(noteRect(n));
    // Three pixels of margin around the notes. An empty selection stays a null rectangle, which
    // repaintUnion() can tell from a real area.
    return r.isNull() ? r : r.adjusted(-3, -3, 3, 3);
}

bool PianoRollGridWidget::setNoteVelocity(int id, int velocity)
{
    // Repaints only this note and sends no notesEdited, so reporting the edit is left to the
    // caller. False means that the id no longer exists.
    const int i = indexOfNote(id);
    if (i < 0)
        return false;
    m_notes[i].velocity = velocity;
    repaintRect(noteRect(m_notes[i]), 2);
    return true;
}

bool PianoRollGridWidget::setNoteExpression(int id, mpe::ExpressionPtr expression)
{
    const int i = indexOfNote(id);
    if (i < 0)
        return false;
    m_notes[i].expression = std::move(expression);
    repaintRect(noteRect(m_notes[i]), 2);
    return true;
}

void PianoRollGridWidget::repaintRect(const QRectF& rect, double grow)
{
    // A null rectangle has to stop here, since repaintUnion() would take it as a request to
    // repaint the whole widget.
    if (rect.isNull())
        return;
    // repaintUnion() adds 2 px on each side itself, so only the rest is added here: a grow of 3
    // becomes 1 here and 3 in all.
    repaintUnion(rect.adjusted(-grow + 2, -grow + 2, grow - 2, grow - 2), {});
}

void PianoRollGridWidget::repaintUnion(const QRectF& a, const QRectF& b)
{
    // With neither area known, everything is repainted rather than nothing.
    if (!a.isValid() && !b.isValid()) {
        update();
        return;
    }
    const QRectF r = (a.isValid() && b.isValid() ? a.united(b) : (a.isValid() ? a : b)).adjusted(-2, -2, 2, 2);
    // Edges are rounded outward and one pixel is added to the size, so partly covered pixels are
    // repainted too.
    const int left = std::max(int(std::floor(r.left())), 0);
    const int top = std::max(int(std::floor(r.top())), 0);
    const int right = int(std::ceil(r.right()));
    const int bottom = int(std::ceil(r.bottom()));
    update(QRect(left, top, std::max(right - left + 1, 1), std::max(bottom - top + 1, 1)));
}

// ---- zoom and size ----

double PianoRollGridWidget::maxPixelsPerStep() const
{
    // The widget is at most 300,000 px wide: beyond that zoom the end of the
    // extent could not be scrolled to.
    return std::min(120.0, kMaxWidth / std::max(m_extent, 1));
}

void PianoRollGridWidget::setZoom(double pixelsPerStep, double rowHeight)
{
    const double minimum = minPixelsPerStep();
    // The lower limit is itself cut to the maximum, so the maximum wins if the two ever cross and
    // the widget keeps within its greatest width.
    const double pps = std::max(std::min(pixelsPerStep, maxPixelsPerStep()), std::min(minimum, maxPixelsPerStep()));
    const double row = std::max(std::min(rowHeight, 56.0), 10.0);
    const QSize before = size();
    const bool same = fuzzyEqual(pps, m_pps) && fuzzyEqual(row, m_rowHeight);
    m_pps = pps;
    m_rowHeight = row;
    // Runs even when the zoom is unchanged, because the viewport width that enters the size may
    // have changed.
    updateContentSize();
    if (!same || size() != before)
        update();
}

double PianoRollGridWidget::minPixelsPerStep() const
{
    const int viewport = m_host ? m_host->viewportWidth() : 0;
    if (viewport < 1)
        return 0.1;
    // The smallest zoom makes the content span fill the viewport: 1024 px over 512 steps gives 2
    // px per step. Without a known viewport the limit is 0.1.
    return std::clamp(viewport / contentSpanSteps(), 0.1, 120.0);
}

double PianoRollGridWidget::contentSpanSteps() const
{
    // Leaves 64 steps of room after the pattern or its context, whichever ends later, but spans at
    // least 512 steps. A pattern of 1000 steps at origin 0 with no longer context gives 1064.
    const double span = std::max(m_contextEnd, std::max(m_lengthSteps, 1) + m_origin) + 64.0;
    return std::max(std::max(std::min(span, double(std::max(m_extent, 512))), 512.0), 1.0);
}

void PianoRollGridWidget::setLengthSteps(int steps)
{
    m_lengthSteps = std::clamp(steps, 16, 4096);
    // The grid runs on past the pattern so notes can be placed beyond its end. At origin 0 with no
    // context, 16 steps give the minimum of 512, 1000 give 4000, and 4096 are capped at 8192.
    m_extent = std::clamp(std::max(int(m_origin) + 4 * m_lengthSteps, int(std::ceil(m_contextEnd)) + 256), 512, 8192);
    // A longer extent lowers the highest zoom: at 8192 steps it is about 36.6 px. The zoom has to
    // come down before the size is worked out from it.
    if (m_pps > maxPixelsPerStep())
        m_pps = maxPixelsPerStep();
    updateContentSize();
    update();
}

// Limits the steps to what fits the greatest width: at 120 px per step that is 2500, so an extent
// of 4000 is cut to 2500.
int PianoRollGridWidget::stepsShownFor(double pps, int extent)
{
    // The small allowance keeps 300,000 / (300,000 / n) at n steps.
    return std::max(std::min(extent, int(kMaxWidth / std::max(pps, 0.01) + 1e-6)), 1);
}

int PianoRollGridWidget::contentWidthFor(double pps, int extent, int viewportWidth)
{
    const double shown = stepsShownFor(pps, extent) * pps;
    // Fills at least the viewport, or 640 px if that is wider, and never passes the maximum. The
    // small addition keeps a product just below a whole number from losing a pixel when truncated.
    return int(std::min(std::max(shown, double(std::max(viewportWidth, 640))), kMaxWidth) + 1e-6);
}

void PianoRollGridWidget::updateContentSize()
{
    // setMinimumSize() and resize() can lead back here through resize handling; the flag ends such
    // a nested call.
    if (m_sizing)
        return;
    m_sizing = true;
    const int w = contentWidthFor(m_pps, m_extent, m_host ? m_host->viewportWidth() : 0);
    const int h = int(std::clamp(m_rowHeight * 128.0, 480.0, kMaxHeight));
    // The minimum size is compared as well, since the widget can already have the right size while
    // its minimum is still the old one.
    if (w != width() || h != height() || minimumSize() != QSize(w, h)) {
        setMinimumSize(w, h);
        resize(w, h);
    }
    m_sizing = false;
}

// ---- settings ----

void PianoRollGridWidget::setTool(int tool)
{
    if (tool == m_tool)
        return;
    // The running gesture is ended while m_tool still names the tool that began it.
    cancelGesture();
    m_tool = tool;
    switch (tool) {
    case Draw: setCursor(Qt::CrossCursor); break;
    case Erase: setCursor(Qt::ForbiddenCursor); break;
    case Mute: setCursor(Qt::PointingHandCursor); break;
    default: setCursor(Qt::ArrowCursor); break;
    }
}

// The return leaves the setter that uses the macro, so an unchanged value costs no repaint. The
// value is evaluated up to twice, so pass only plain expressions.
#define GRID_SETTER(member, value) \
    do {                            \
        if (member == (value))      \
            return;                 \
        member = (value);           \
        update();                   \
    } while (false)

void PianoRollGridWidget::setSnap(double steps) { GRID_SETTER(m_snap, steps); }
void PianoRollGridWidget::setBarPhase(double steps) { GRID_SETTER(m_barPhase, steps); }
void PianoRollGridWidget::setNoteColour(const QColor& colour) { GRID_SETTER(m_noteColour, colour); }
void PianoRollGridWidget::setCurrentInstrument(std::uint32_t id) { GRID_SETTER(m_instrument, id); }
void PianoRollGridWidget::setLockedInstruments(const QSet<std::uint32_t>& ids) { GRID_SETTER(m_locked, ids); }
void PianoRollGridWidget::setShowAllInstruments(bool on) { GRID_SETTER(m_showAll, on); }
void PianoRollGridWidget::setNoteNames(bool on) { GRID_SETTER(m_noteNames, on); }
void PianoRollGridWidget::setDrawSlideNotes(bool on) { GRID_SETTER(m_drawSlides, on); }
void PianoRollGridWidget::setHighlightedArticulation(int id) { GRID_SETTER(m_highlightArtic, id); }
void PianoRollGridWidget::setKeyNames(const QHash<int, QString>& names)
{
    if (names == m_keyNames)
        return;
    m_keyNames = names;
    m_labelPixelSize = 0; // the label cache holds the old names
    update();
}

void PianoRollGridWidget::setTimeSignature(int numerator, int denominator)
{
    if (numerator == m_numerator && denominator == m_denominator)
        return;
    // Values below 1 are raised to 1, so neither part of the stored signature is ever zero or
    // negative.
    m_numerator = std::max(numerator, 1);
    m_denominator = std::max(denominator, 1);
    update();
}

void PianoRollGridWidget::setKeyHighlight(int root, std::uint16_t mask)
{
    if (root == m_root && mask == m_mask)
        return;
    // Brings any root into 0 to 11, negative ones included: -1 becomes 11 and 14 becomes 2.
    m_root = ((root % 12) + 12) % 12;
    m_mask = mask;
    update();
}

void PianoRollGridWidget::setRegions(const QList<Region>& regions, double origin, double contextEnd)
{
    m_regions = regions;
    m_origin = origin;
    m_contextEnd = contextEnd;
    // True once at least one region is the edited clip and also plays the edited pattern.
    m_regionMode = std::any_of(regions.begin(), regions.end(),
                               [](const Region& r) { return r.editedClip && r.playsEditedPattern; });
    // The extent depends on the origin and context end just stored, so it is worked out again from
    // the unchanged length. This also resizes and repaints.
    setLengthSteps(m_lengthSteps);
}

void PianoRollGridWidget::setPlayhead(double seconds, bool visible, bool wrap, double durationSeconds)
{
    // playheadX() reads the fields set below, so the old position has to be taken first.
    const double oldX = playheadX();
    m_playheadSeconds = seconds;
    m_playheadVisible = visible;
    m_playheadWrap = wrap;
    m_durationSeconds = durationSeconds;
    const double newX = playheadX();
    if (oldX == newX)
        return;
    // Only a 5 px strip at the old and the new position is repainted. A negative x stands for a
    // hidden playhead, which has no strip.
    if (oldX >= 0)
        update(QRect(int(oldX) - 2, 0, 5, height()));
    if (newX >= 0)
        update(QRect(int(newX) - 2, 0, 5, height()));
}

void PianoRollGridWidget::setKeyGlow(int pitch, double glow)
{
    if (pitch < 0 || pitch > 127 || m_keyGlow[pitch] == glow)
        return;
    m_keyGlow[pitch] = glow;
    // One row over the full width. The extra pixel covers rows whose top falls between two pixels.
    update(QRect(0, int((127 - pitch) * m_rowHeight), width(), int(std::ceil(m_rowHeight)) + 1));
}

void PianoRollGridWidget::setBrushArticulation(int id)
{
    if (id == m_brushArtic)
        return;
    m_brushArtic = id;
    // A new brush ends the stroke in progress and forgets the notes it has already painted.
    m_articPainting = false;
    m_paintedIds.clear();
    update();
}

double PianoRollGridWidget::playheadX() const
{
    if (!m_playheadVisible)
        return -1.0;
    // The grid's own duration comes first, then the pattern length from the host. With neither,
    // the playhead rests at x = 0.
    double duration = m_durationSeconds > 1e-6 ? m_durationSeconds : (m_host ? m_host->patternLengthSeconds() : 0.0);
    if (duration <= 1e-9)
        return 0.0;
    double t = m_playheadSeconds;
    // Wraps only when no regions are set: at 5 s in a 4 s pattern the playhead stands at 1 s.
    if (m_playheadWrap && m_regions.isEmpty() && t >= duration)
        t = std::fmod(t, duration);
    double x = 0.0;
    const double sps = m_host ? m_host->patternStepSeconds() : 0.0;
    // With a known step time, the origin shifts the playhead: 2 s at 0.125 s per step, origin 16
    // and 10 px per step gives (16 + 16) * 10 = 320. Otherwise the time is taken as a share of the
    // pattern's length.
    if (m_host && sps > 1e-9)
        x = (t / sps + m_origin) * m_pps;
    else
        x = t / duration * std::max(m_lengthSteps * m_pps, 1.0);
    return std::clamp(x, 0.0, double(width()));
}

// ---- commands ----

QList<NoteData>& PianoRollGridWidget::clipboard()
{
    // One list for all grids in the process, so notes copied in one can be pasted in another.
    static QList<NoteData> notes;
    return notes;
}

void PianoRollGridWidget::pasteNotes(double step)
{
    const QList<NoteData>& clip = clipboard();
    if (clip.isEmpty())
        return;
    // The last start that still leaves room for a note of the smallest length inside the extent.
    const double last = std::max(m_extent - kMinLength, 0.0);
    const double a = std::min(step, last);
    const QList<int> laneRows = m_host ? m_host->stepLaneRows() : QList<int>();
    QSet<int> ids;
    for (NoteData n : clip) {
        // Clipboard starts are offsets from the first copied note: pasting at step 32 puts an
        // offset of 4 at 36. Notes that would pass the end are all held at the last start.
        n.startStep = std::clamp(std::max(a, 0.0) + n.startStep, 0.0, last);
        n.lengthSteps = std::max(n.lengthSteps, kMinLength);
        // A pitch on a step-lane row becomes a note of that lane. All others go to the current
        // instrument, whichever one they were copied from.
        n.pluginId = laneRows.contains(n.note) ? int(noteops::kStepLanePluginId) : int(m_instrument);
        n.id = nextId();
        ids.insert(n.id);
        m_notes.append(n);
    }
    m_selection = ids;
    emit noteSelectionChanged();
    update();
    emit notesEdited(QStringLiteral("Paste Notes"));
}

void PianoRollGridWidget::quantize(bool lengthsToo, const QString& undoText)
{
    // Taken before the edit, as beginNoteSlide() needs the old places to slide the notes from.
    const QHash<int, NoteSnap> before = snapshotNotes();
    QList<int> removed;
    if (!quantizeNoteList(m_notes, m_selection, m_quantizeGrid, lengthsToo, std::max(m_extent - kMinLength, 0.0),
                          &removed, m_barPhase))
        return;
    m_indexBuiltAt = -1;
    if (!removed.isEmpty()) {
        // Notes dropped by the quantizing have to leave the selection as well, or it would hold
        // ids that no note has.
        for (int id : removed)
            m_selection.remove(id);
        emit noteSelectionChanged();
    }
    beginNoteSlide(before);
    update();
    emit notesEdited(undoText);
}

// ---- note slide ----

QRectF PianoRollGridWidget::drawnNoteRect(const NoteData& note) const
{
    // No slide is running, so the note is drawn at its real place.
    if (m_slide.isEmpty() || m_slideProgress <= 0.0)
        return noteRect(note);
    const auto it = m_slide.constFind(note.id);
    if (it == m_slide.cend())
        return noteRect(note);
    // The offset is old place minus new, scaled by the progress, which falls from 1 to 0. A note
    // moved from step 8 to 4 has offset 4 and is drawn at step 4.5 when the progress is 0.125.
    const double f = m_slideProgress;
    const double length = std::max(std::max(note.lengthSteps + it->length * f, kMinLength) * m_pps, 2.0);
    return QRectF((note.startStep + it->start * f) * m_pps, (127 - (note.note + it->pitch * f)) * m_rowHeight, length,
                  m_rowHeight);
}

// The notes already hold their new values when this is called; only the drawing lags behind. Notes
// without a snapshot, such as new ones, do not slide.
void PianoRollGridWidget::beginNoteSlide(const QHash<int, NoteSnap>& snapshots)
{
    if (!animationsOn() || !isVisible()) {
        endSlide();
        return;
    }
    QHash<int, SlideOffset> offsets;
    for (const NoteData& n : std::as_const(m_notes)) {
        const auto snap = snapshots.constFind(n.id);
        if (snap == snapshots.cend())
            continue;
        double oldStart = snap->startStep, oldLength = snap->lengthSteps, oldPitch = snap->pitch;
        // A slide restarted half-way starts where the note is drawn now.
        if (const auto running = m_slide.constFind(n.id); running != m_slide.cend()) {
            oldStart += running->start * m_slideProgress;
            oldLength += running->length * m_slideProgress;
            oldPitch += running->pitch * m_slideProgress;
        }
        const SlideOffset o {oldStart - n.startStep, oldLength - n.lengthSteps, oldPitch - n.note};
        // Notes that have practically not moved are left out, so they neither slide nor enlarge
        // the repainted area.
        if (std::abs(o.start) >= 1e-6 || std::abs(o.length) >= 1e-6 || std::abs(o.pitch) >= 1e-6)
            offsets.insert(n.id, o);
    }
    // With too many moving notes the slide is dropped entirely and they appear at their new
    // places.
    if (offsets.size() > kMaxSlideNotes)
        offsets.clear();
    m_slide = offsets;
    paintTooSlow = false;
    if (m_slide.isEmpty()) {
        endSlide();
        return;
    }
    QRectF area;
    for (const NoteData& n : std::as_const(m_notes)) {
        if (!m_slide.contains(n.id))
            continue;
        // A progress of 1 makes drawnNoteRect() return the old place. Joined with the new place,
        // the area covers the whole path, as the drawing moves in a straight line between them.
        m_slideProgress = 1.0;
        area |= drawnNoteRect(n);
        area |= noteRect(n);
    }
    m_slideRect = area.adjusted(-4, -4, 4, 4);
    m_slideProgress = 1.0;
    m_slideStartMs = clockMs();
    // A slide restarted while another runs keeps the listener already registered, so ticks do not
    // double.
    if (!m_slideListener)
        m_slideListener = registerChangeListener(this, [this] { slideTick(); });
    update(m_slideRect.toAlignedRect());
}

void PianoRollGridWidget::slideTick()
{
    if (!m_slideListener)
        return;
    const double t = std::min(double(clockMs() - m_slideStartMs) / kSlideMs, 1.0);
    update(m_slideRect.toAlignedRect());
    // Ends early when painting has been flagged as too slow or animations were switched off
    // meanwhile.
    if (t >= 1.0 || paintTooSlow || !animationsOn()) {
        endSlide();
        return;
    }
    // A cubic curve, quick at first and slow at the end: half-way through the time only 0.125 of
    // the offset is left. The lower bound covers a clock that was set back.
    m_slideProgress = std::pow(1.0 - std::max(t, 0.0), 3.0);
}

// Call before m_notes is replaced. A slide offset is relative to the note's place, so it is kept
// only for notes that arrive with the same start; the others are dropped from the slide.
void PianoRollGridWidget::pruneNoteMarks(const QList<NoteData>& notes)
{
    if (m_slide.isEmpty())
        return;
    QHash<int, double> incoming;
    incoming.reserve(notes.size());
    for (const NoteData& n : notes)
        if (m_slide.contains(n.id))
            incoming.insert(n.id, n.startStep);
    QHash<int, SlideOffset> kept;
    for (const NoteData& n : std::as_const(m_notes)) {
        const auto slide = m_slide.constFind(n.id);
        const auto next = incoming.constFind(n.id);
        if (slide != m_slide.cend() && next != incoming.cend() && std::abs(*next - n.startStep) <= 1e-9)
            kept.insert(n.id, *slide);
    }
    if (kept.size() == m_slide.size())
        return;
    if (kept.isEmpty()) {
        endSlide();
        return;
    }
    update(m_slideRect.toAlignedRect()); // the dropped notes' old places
    m_slide = kept;
}

void PianoRollGridWidget::endSlide()
{
    // The area is repainted before the state is cleared, so notes drawn part-way move to their
    // real places. Calling this with no slide running changes nothing.
    if (!m_slide.isEmpty() && !m_slideRect.isEmpty())
        update(m_slideRect.toAlignedRect());
    m_slide.clear();
    m_slideProgress = 0.0;
    if (m_slideListener) {
        unregisterChangeListener(m_slideListener);
        m_slideListener = 0;
    }
}

int PianoRollGridWidget::effectiveArticulation(const NoteData& note, const artic::Map* map) const
{
    if (!map || map->items.isEmpty())
        return 0;
    auto has = [map](int id) {
        return std::any_of(map->items.begin(), map->items.end(), [id](const artic::Item& i) { return i.id == id; });
    };
    // The note's own articulation counts only if the map has it, then the map's default, then its
    // first item. With 7 missing from the map and a default of 2 present, the result is 2. Without
    // a map it is 0.
    if (note.artic > 0 && has(note.artic))
        return note.artic;
    if (map->defaultId >= 1 && has(map->defaultId))
        return map->defaultId;
    return map->items.first().id;
}

// With notes selected it changes them and returns how many differed. Otherwise it sets the
// articulation for the next notes and returns 0.
int PianoRollGridWidget::applyArticulation(int id, const QString& name, const QColor& colour, int keyNumber)
{
    if (!m_host || !m_host->articulationMap())
        return 0;
    const QString keyText = keyNumber >= 0 ? QStringLiteral("key %1, ").arg(keyNumber) : QString();
    // Ids below 1 are stored as 0, which effectiveArticulation() treats as no choice of the note's
    // own.
    const int artic = id < 1 ? 0 : id;
    if (!m_selection.isEmpty()) {
        QRectF united;
        int selected = 0, changed = 0;
        for (NoteData& n : m_notes) {
            if (!m_selection.contains(n.id))
                continue;
            ++selected;
            united = united.isNull() ? noteRect(n) : united.united(noteRect(n));
            if (n.artic != artic) {
                n.artic = artic;
                ++changed;
            }
        }
        if (selected > 0) {
            // The edit is reported only if a note really changed, but the hint appears either way
            // to confirm the key press or click.
            if (changed > 0) {
                update();
                emit notesEdited(QStringLiteral("Play as %1").arg(name));
            }
            showHint(QStringLiteral("%1   %2%3 %4")
                         .arg(name, keyText)
                         .arg(selected)
                         .arg(selected == 1 ? QStringLiteral("note") : QStringLiteral("notes")),
                     colour, QPointF(united.left(), united.top() - 30));
            return changed;
        }
    }
    m_newArtic = artic;
    const QRect visible = visibleRegion().boundingRect();
    // Beside the pointer when it is over the grid, otherwise in the corner of the visible part. A
    // negative hover x means there is no pointer position.
    const QPointF at = m_hover.x() >= 0 ? QPointF(m_hover.x() + 14, m_hover.y() - 34)
                                        : QPointF(visible.left() + 12, visible.top() + 10);
    showHint(QStringLiteral("%1   %2next notes").arg(name, keyText), colour, at);
    // The pointer has not moved, but its tag shows the articulation just changed, so it is worked
    // out again.
    setHoverPoint(m_hover);
    return 0;
}

int PianoRollGridWidget::applyArticulationToNotes(const QSet<int>& ids, int id, const QString& name)
{
    const int artic = id < 1 ? 0 : id;
    int changed = 0;
    for (NoteData& n : m_notes) {
        // Slide notes, locked notes and notes that already have the articulation are skipped and
        // not counted.
        if (ids.contains(n.id) && canTakeArticulation(n) && n.artic != artic) {
            n.artic = artic;
            ++changed;
        }
    }
    if (changed == 0)
        return 0;
    update();
    emit notesEdited(QStringLiteral("Play as %1").arg(name));
    return changed;
}

void PianoRollGridWidget::chopNotes()
{
    const QSet<int> before = m_selection;
    // Remembered before chopping: any note with this id or a higher one afterwards is a new piece.
    const int firstNew = m_nextId;
    if (!noteops::chopNoteList(m_notes, m_selection, m_snap, kMinLength, [this] { return nextId(); }))
        return;
    m_indexBuiltAt = -1;
    if (!before.isEmpty()) {
        // The pieces of a chopped selection stay selected, as do its notes left whole.
        m_selection.clear();
        for (const NoteData& n : m_notes)
            if (n.startStep >= 0.0 && (before.contains(n.id) || n.id >= firstNew))
                m_selection.insert(n.id);
        emit noteSelectionChanged();
    }
    update();
    emit notesEdited(QStringLiteral("Chop Notes"));
}

void PianoRollGridWidget::duplicateSelection()
{
    const QList<NoteData> chosen = selectedNotes();
    if (chosen.isEmpty())
        return;
    // One offset for all copies, so their spacing is kept except where the end of the grid holds
    // them back.
    const double e = noteops::duplicateOffset(chosen, m_snap);
    const double last = std::max(m_extent - kMinLength, 0.0);
    QSet<int> copies;
    for (NoteData n : chosen) {
        n.id = nextId();
        n.startStep = std::max(0.0, std::min(n.startStep + e, last));
        copies.insert(n.id);
        m_notes.append(n);
    }
    m_selection = copies;
    emit noteSelectionChanged();
    update();
    emit notesEdited(QStringLiteral("Duplicate Notes"));
}

void PianoRollGridWidget::deleteSelection(const QString& text)
{
    if (m_selection.isEmpty())
        return;
    bool removed = false;
    // Runs backwards so that removing a note does not shift the ones still to be visited.
    for (qsizetype i = m_notes.size() - 1; i >= 0; --i) {
        if (!m_selection.contains(m_notes[i].id))
            continue;
        // The rectangle is kept because the note is about to go; the ghost timer animates it from
        // progress 0.
        m_ghosts.append({noteRect(m_notes[i]), 0.0});
        m_notes.removeAt(i);
        removed = true;
    }
    if (!removed)
        return;
    m_ghostTimer->start();
    m_selection.clear();
    emit noteSelectionChanged();
    update();
    emit notesEdited(text);
}

void PianoRollGridWidget::copySelection()
{
    QList<NoteData> chosen = selectedNotes();
    if (chosen.isEmpty())
        return;
    // Ordered by start, and from high to low pitch within a chord.
    std::stable_sort(chosen.begin(), chosen.end(), [](const NoteData& a, const NoteData& b) {
        return a.startStep != b.startStep ? a.startStep < b.startStep : a.note > b.note;
    });
    // Starts become offsets from the earliest note, so 8 and 10 turn into 0 and 2; pasteNotes()
    // adds the target step. The ids are cleared because each paste hands out new ones.
    const double first = chosen.first().startStep;
    for (NoteData& n : chosen) {
        n.startStep -= first;
        n.id = 0;
    }
    clipboard() = chosen;
}

void PianoRollGridWidget::applyNoteLengths(double fraction, const QString& text)
{
    if (!noteops::fitNoteLengths(m_notes, m_selection, fraction, kMinLength))
        return;
    update();
    emit notesEdited(text);
}

void PianoRollGridWidget::limitToOneOctave()
{
    if (!noteops::limitToRange(m_notes, m_selection))
        return;
    update();
    emit notesEdited(QStringLiteral("Limit to Range"));
}

void PianoRollGridWidget::arpeggiate(int mode)
{
    const int rate = noteops::arpeggiateRateIndex(m_snap);
    // Without a render function the arpeggio goes through the general MIDI effect path, which
    // takes over from here.
    if (!renderArpeggio) {
        applyMidiEffects({notetools::arpeggioEffect(mode, rate)}, QStringLiteral("Arpeggiate"), -1, int(m_instrument));
        return;
    }
    if (!renderArpeggio(mode, rate, m_notes, m_selection))
        return;
    // The renderer may have replaced notes, so the index is dropped and missing or repeated ids
    // are put right before anyone is told of the edit.
    m_indexBuiltAt = -1;
    ensureUniqueIds();
    update();
    emit notesEdited(QStringLiteral("Arpeggiate"));
}

// ---- hints ----

bool PianoRollGridWidget::hintShowing() const
{
    // Judged by the clock, not the timer, so a paint after the expiry leaves the hint out even if
    // the timer has not fired yet.
    return !m_hintText.isEmpty() && clockMs() < m_hintExpiry;
}

void PianoRollGridWidget::showHint(const QString& text, const QColor& colour, const QPointF& position)
{
    // Wipes the previous hint, which may have been elsewhere or wider.
    if (!m_hintRect.isNull())
        repaintRect(m_hintRect.toAlignedRect(), 3);
    QFont f = font();
    f.setPixelSize(12);
    const double w = QFontMetricsF(f).horizontalAdvance(text) + 34;
    const double h = 24;
    double x = position.x(), y = position.y();
    const QRect visible = visibleRegion().boundingRect();
    if (!visible.isEmpty()) {
        // Keeps the hint 4 px inside the visible part. The left and top limits are applied last,
        // so a hint too wide for the view still shows its beginning.
        x = std::max(std::min(x, visible.right() + 1 - w - 4), double(visible.left() + 4));
        y = std::max(std::min(y, visible.bottom() + 1 - 28.0), double(visible.top() + 4));
    }
    m_hintText = text;
    m_hintColour = colour;
    m_hintRect = QRectF(x, y, w, h);
    m_hintExpiry = clockMs() + 1800;
    repaintRect(m_hintRect.toAlignedRect(), 3);
    m_hintTimer->start();
}

void PianoRollGridWidget::setHoverPoint(const QPointF& point)
{
    m_hover = point;
    QRectF tag;
    const artic::Map* map = m_host ? m_host->articulationMap() : nullptr;
    // The tag appears only while drawing with a chosen articulation and the pointer over the grid.
    // An id missing from the current map leaves the tag empty.
    if (m_newArtic > 0 && m_tool == Draw && map && point.x() >= 0) {
        for (const artic::Item& item : map->items) {
            if (item.id != m_newArtic)
                continue;
            QFont f = font();
            f.setPixelSize(11);
            tag = QRectF(point.x() + 14, point.y() + 8, QFontMetricsF(f).horizontalAdvance(item.name) + 26, 19);
            break;
        }
    }
    // Without a tag before and after, moving the pointer causes no repaint here.
    if (tag == m_tagRect)
        return;
    const QRectF old = m_tagRect;
    m_tagRect = tag;
    if (!old.isNull())
        repaintRect(old.toAlignedRect(), 2);
    if (!tag.isNull())
        repaintRect(tag.toAlignedRect(), 2);
}
