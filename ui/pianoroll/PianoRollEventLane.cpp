// The event lane's state and gestures: velocity dots and strokes, controller
// strokes, erasing and restoring, note-expression strokes and the play-mode
// chips. Every gesture ends in one commit through the view.
#include "ui/pianoroll/PianoRollChildren.h"

#include "model/ArticulationMap.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/UiPrefs.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using mpe::ExprPoint;

namespace {

// Milliseconds since the first call, which starts the timer and so returns about 0. fadeTick looks
// at differences between readings, so the starting point does not matter.
qint64 laneClockMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// Lane x of a note's stem. The inset is half a step but at most 3 px: at 24 px per step, start
// step 4 and scroll 10 it gives 96 - 10 + 3 = 89. Unlike velocityDots it does not fan out chords,
// so notes that start together share one x here.
double stemX(const NoteData& n, double z, double scroll)
{
    return z * n.startStep - scroll + std::min(z, 6.0) / 2.0;
}

// Returns a reference, so a note without expression gets a static empty list rather than a
// dangling temporary. Otherwise the reference points into the note's own expression and is good
// for as long as that object lives.
const QList<ExprPoint>& curveOf(const NoteData& n, int dimension)
{
    static const QList<ExprPoint> empty;
    return n.expression ? n.expression->lanes[std::size_t(std::clamp(dimension, 0, 2))] : empty;
}

} // namespace

// Thins a curve by the Ramer-Douglas-Peucker method, measuring the vertical gap in value instead
// of the perpendicular distance. With tolerance 0.02, the middle of (0, 0), (1, 0.01), (2, 0) is
// dropped; at (1, 0.5) it would stay.
QList<ExprPoint> simplifyCurve(const QList<ExprPoint>& points, double tolerance)
{
    const qsizetype n = points.size();
    // Two points or fewer have nothing between the ends to drop, and the return also keeps
    // keep.front() below from touching an empty vector.
    if (n <= 2)
        return points;
    std::vector<char> keep(std::size_t(n), 0);
    keep.front() = keep.back() = 1;
    // Index ranges still to be checked, both ends inclusive. An explicit stack takes the place of
    // recursion, so a long stroke cannot use up the call stack.
    std::vector<std::pair<qsizetype, qsizetype>> work {{0, n - 1}};
    while (!work.empty()) {
        const auto [d, e] = work.back();
        work.pop_back();
        if (e - d < 2)
            continue;
        const ExprPoint& a = points[d];
        const ExprPoint& b = points[e];
        double worst = -1.0;
        qsizetype at = -1;
        for (qsizetype i = d + 1; i < e; ++i) {
            // If both ends share one time there is no slope to follow, so the gap is measured from
            // a.v instead of dividing by zero.
            const double line = b.t > a.t ? a.v + (b.v - a.v) * (points[i].t - a.t) / (b.t - a.t) : a.v;
            const double dist = std::abs(points[i].v - line);
            if (dist > worst) {
                worst = dist;
                at = i;
            }
        }
        // The farthest point is kept and becomes the shared end of both halves. A point exactly at
        // the tolerance counts as close enough and goes.
        if (at >= 0 && worst > tolerance) {
            keep[std::size_t(at)] = 1;
            work.push_back({d, at});
            work.push_back({at, e});
        }
    }
    QList<ExprPoint> out;
    // Walking the flags by index puts the survivors back in their original order, whatever order
    // the stack was worked in.
    for (qsizetype i = 0; i < n; ++i)
        if (keep[std::size_t(i)])
            out.append(points[i]);
    return out;
}

// Linear interpolation over a curve sorted by time, held flat before the first and after the last
// point. With points (0, 0) and (2, 1), t = 0.5 gives 0.25. An empty curve yields the caller's
// neutral value.
double expressionValueAt(const QList<ExprPoint>& curve, double t, double neutral)
{
    if (curve.isEmpty())
        return neutral;
    if (t <= curve.front().t)
        return curve.front().v;
    if (t >= curve.back().t)
        return curve.back().v;
    for (qsizetype i = 1; i < curve.size(); ++i) {
        const ExprPoint& b = curve[i];
        // Skips to the first point strictly later than t. Where several inner points share the
        // time t, the last of them becomes a, so its value is the one returned.
        if (b.t <= t)
            continue;
        const ExprPoint& a = curve[i - 1];
        if (b.t <= a.t)
            return b.v;
        return a.v + (b.v - a.v) * (t - a.t) / (b.t - a.t);
    }
    return curve.back().v;
}

PianoRollEventLane::PianoRollEventLane(PianoRollView* owner, QWidget* parent) : QWidget(parent), m_owner(owner)
{
    // Without tracking, Qt sends move events just while a button is held, and the hover, readout
    // and restore hint in mouseMoveEvent would not work.
    setMouseTracking(true);
    // Qt no longer clears the background before painting, so the paint code must cover every pixel
    // it is asked to redraw.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMinimumHeight(64);
    setCursor(Qt::CrossCursor);
}

// The tick listener can still be registered if the lane goes away in the middle of a fade.
PianoRollEventLane::~PianoRollEventLane()
{
    if (m_tickListener)
        unregisterChangeListener(m_tickListener);
}

// Null when the lane has no owner, so callers test the result before using it.
PianoRollGridWidget* PianoRollEventLane::grid() const
{
    return m_owner ? m_owner->grid : nullptr;
}

// Switches the lane to another parameter and drops all hover and gesture state tied to the old
// one. A stroke in progress ends here without a commit. Setting the current code again returns
// early and leaves a running gesture alone.
void PianoRollEventLane::setParameter(int code)
{
    if (code == m_param)
        return;
    m_param = code;
    m_readout = -1;
    m_hint.clear();
    hoveredChip = -1;
    editButton = QRectF();
    chips.clear();
    articulationRows.clear();
    endStroke();
    m_drawing = false;
    m_lastStep = -1.0;
    m_dragNote = 0;
    m_pressVelocities.clear();
    m_hoveredNote = 0;
    // The tick listener may stay registered after this. The next fadeTick then finds no fades,
    // counts as settled and unregisters it.
    m_fades.clear();
    m_restoreShown = false;
    items.clear();
    // Brush and highlight are switched from this lane's play-mode chips and rows, which have just
    // been cleared, so the grid must not keep them.
    if (PianoRollGridWidget* g = grid()) {
        g->setHighlightedArticulation(-1);
        g->setBrushArticulation(-1);
        g->update();
    }
    update();
    // Emitted last, so that directly connected slots see the lane already reset.
    emit paramChanged(code);
}

// Cycles 2, 4, 12, 24, 48 and back to 2. A current value that is not in the list goes to 4.
void PianoRollEventLane::stepPitchRange()
{
    static constexpr int ranges[] = {2, 4, 12, 24, 48};
    const auto* at = std::find(std::begin(ranges), std::end(ranges), m_pitchRange);
    m_pitchRange = at == std::end(ranges) ? 4 : at + 1 == std::end(ranges) ? ranges[0] : *(at + 1);
    update();
}

void PianoRollEventLane::setExpressionTab(int dimension)
{
    // m_expressionTab is used as an index into the three expression lanes, so it has to stay
    // within 0..2.
    const int d = std::clamp(dimension, 0, 2);
    if (d == m_expressionTab)
        return;
    m_expressionTab = d;
    update();
}

// The lower bound keeps divisions by this value, as in velocityDots, away from zero. The 24 stands
// in when there is no grid.
double PianoRollEventLane::pixelsPerStep() const
{
    const PianoRollGridWidget* g = grid();
    return g ? std::max(g->pixelsPerStep(), 1e-6) : 24.0;
}

// Pixels the grid is scrolled to the right. Subtracting this from step * pixelsPerStep() gives
// lane x, which keeps the lane aligned with the grid above the same notes.
double PianoRollEventLane::scrollX() const
{
    const QScrollArea* area = m_owner ? m_owner->gridArea : nullptr;
    return area ? area->horizontalScrollBar()->value() : 0.0;
}

// Value a parameter has when no event has set it; restoreValueAt falls back on it. 8192 is the
// centre of the 14-bit MIDI bend range and 64 the middle of 0..127.
int PianoRollEventLane::restingValue(int param)
{
    if (param == kPitchBend)
        return 8192;
    if (param == 8 || param == 10)
        return 64;
    if (param == 7 || param == 11 || param == PatternFxRegions::kSwitchKind)
        return 127;
    return 0;
}

// Turns a height in the lane into a parameter value; positions above or below the lane clamp to
// the ends. With a maximum of 127, halfway up gives 63.5, rounded to 64. The result can be 0, so
// velocity callers raise it to 1 themselves.
int PianoRollEventLane::valueAt(double y) const
{
    const int max = maxValueFor(m_param);
    const double n = std::clamp((bottomLine() - y) / valueSpan(), 0.0, 1.0);
    return std::clamp(int(std::lround(n * max)), 0, max);
}

double PianoRollEventLane::yForExpression(double v) const
{
    // Scales v into 0..1 over the visible range: in a range of -2..2, v = 1 lands at 0.75. An
    // empty range maps to 0 instead of dividing by zero.
    const double lo = expressionLow(), hi = expressionHigh();
    return yForNorm(hi > lo ? (v - lo) / (hi - lo) : 0.0);
}

QString PianoRollEventLane::dimensionName(int dimension)
{
    switch (dimension) {
    case 1: return QStringLiteral("Pressure");
    case 2: return QStringLiteral("Slide");
    default: return QStringLiteral("Pitch");
    }
}

// The setters used during a gesture write straight to the grid or the view; this call closes the
// gesture with the given text.
void PianoRollEventLane::commit(const QString& text)
{
    if (m_owner)
        m_owner->onEventsEdited(text);
}

// ---- velocity dots ----

void PianoRollEventLane::velocityDots(double a, double b, std::vector<Dot>& out) const
{
    // Collects the dots of editable notes whose x lies in a..b, in lane pixels. Painting aside,
    // dotAt, the stem search and fadeTick all take their positions from here, so a change to the
    // layout reaches them together.
    out.clear();
    const PianoRollGridWidget* g = grid();
    if (!g)
        return;
    const double p = pixelsPerStep(), scroll = scrollX();
    // The search is wider than a..b because dots sit to the right of their note's start, up to 8
    // px further for each chord member. A chord that starts left of a can therefore still have
    // dots inside the range.
    const double lo = (scroll + a - 96) / p, hi = (scroll + b + 16) / p;
    std::vector<const NoteData*> picked;
    for (const NoteData& n : g->notes())
        if (n.startStep >= lo && n.startStep <= hi && g->isEditable(n))
            picked.push_back(&n);
    // Sorting by start puts chord notes next to each other for the grouping below; sorting by
    // pitch within a chord puts the lowest note leftmost.
    std::sort(picked.begin(), picked.end(), [](const NoteData* x, const NoteData* y) {
        return x->startStep != y->startStep ? x->startStep < y->startStep : x->note < y->note;
    });
    const double base = std::min(p, 6.0) / 2.0;
    const QSet<int>& selection = g->selection();
    for (std::size_t i = 0; i < picked.size();) {
        std::size_t j = i + 1;
        double shortest = picked[i]->lengthSteps;
        while (j < picked.size() && std::abs(picked[j]->startStep - picked[i]->startStep) < 1e-6) {
            shortest = std::min(shortest, picked[j]->lengthSteps);
            ++j;
        }
        const std::size_t count = j - i;
        double spread = 0.0;
        // Fans a chord out across its shortest note, or one step if that is wider, with 3 to 8 px
        // between dots. At 24 px per step and length 1, five notes get (24 - 3 - 2) / 4 = 4.75 px;
        // three would get 9.5, cut to 8. Below 3 px per step the dots share one x.
        if (count > 1 && p >= 3)
            spread = std::clamp((std::max(shortest * p, p) - base - 2) / double(count - 1), 3.0, 8.0);
        for (std::size_t k = 0; k < count; ++k) {
            const NoteData& n = *picked[i + k];
            // The offset comes from the place within the whole chord, before the range test, so a
            // dot keeps its x whichever range is asked for. Velocity 1..127 maps to 0..1, with 64
            // at 0.5.
            const double x = p * n.startStep - scroll + base + double(k) * spread;
            if (x >= a && x <= b)
                out.push_back({n.id, n.note, x, std::clamp((n.velocity - 1) / 126.0, 0.0, 1.0), selection.contains(n.id)});
        }
        i = j;
    }
}

// Id of the dot nearest to the point and strictly closer than the radius, or 0 for none.
int PianoRollEventLane::dotAt(const QPointF& point, double radius) const
{
    std::vector<Dot> dots;
    velocityDots(point.x() - radius - 1, point.x() + radius + 1, dots);
    int best = 0;
    double bestDist = 1e300;
    bool bestSelected = false;
    for (const Dot& d : dots) {
        const double dist = std::hypot(d.x - point.x(), yForNorm(d.n) - point.y());
        // When dots overlap exactly, the selected one wins, so a drag on the pile grabs the note
        // the user has picked.
        if (dist < bestDist - 1e-9 || (std::abs(dist - bestDist) <= 1e-9 && d.selected && !bestSelected)) {
            best = d.id;
            bestDist = dist;
            bestSelected = d.selected;
        }
    }
    return bestDist < radius ? best : 0;
}

// Value that was in force before the latest event ahead of the clicked cell, or -1 if there is
// nothing to go back to. With events 100 at step 0 and 20 at step 4, a click at step 9 with snap 1
// gives 100.
int PianoRollEventLane::restoreValueAt(double step) const
{
    const PianoRollGridWidget* g = grid();
    if (!m_owner || !g || m_param == kVelocity || m_param == kNoteExpression || m_param == kPlayModes)
        return -1;
    // Cells are at least one whole step wide, even when the snap is finer: snap 0.25 still gives
    // 1.
    const double c = std::max(g->snap() > 0 ? g->snap() : 1.0, 1.0);
    const double q = std::floor(std::max(step, 0.0) / c) * c;
    const QList<morvellan::MidiCcPoint> events = m_owner->eventsForLane(m_param);
    int count = 0;
    int previous = -1, last = -1;
    // Counts events strictly before the cell, so one already on it is ignored; the 1e-6 absorbs
    // rounding. previous and last rely on the list being in step order.
    for (const morvellan::MidiCcPoint& e : events)
        if (e.step < q - 1e-6) {
            ++count;
            previous = last;
            last = e.value;
        }
    if (count == 0)
        return -1;
    // A single earlier event has no predecessor, so the parameter returns to its resting value.
    return count == 1 ? restingValue(m_param) : previous;
}

// Applies one pointer position of a stroke. When continuing, it fills the straight line from the
// last position to this one, so a fast drag that skips pixels leaves no gaps. A negative
// m_lastStep means there is no earlier position to join to.
void PianoRollEventLane::drawStroke(const QPointF& point, bool continuing)
{
    PianoRollGridWidget* g = grid();
    if (!m_owner || !g)
        return;
    const double d = std::max(stepAtX(point.x()), 0.0);
    const int e = valueAt(point.y());
    const bool segment = continuing && m_lastStep >= 0;
    const double gs = segment ? m_lastStep : d;
    const int f = segment ? m_lastValue : e;
    const double lo = std::min(gs, d), hi = std::max(gs, d), span = hi - lo;
    const bool isPoint = span <= 1e-6;
    // l and h belong to the left and right end of the segment, whichever way the pointer moved.
    // Drawing from step 6 at 100 back to step 2 at 20 gives l = 20 and h = 100, so step 4 receives
    // 60.
    const int l = d >= gs ? f : e;
    const int h = d >= gs ? e : f;
    const double z = pixelsPerStep(), scroll = scrollX();
    if (m_param == kVelocity) {
        const QSet<int>& selection = g->selection();
        if (!continuing) {
            // Decided at the press and kept for the whole stroke: with a selection, the stroke
            // touches selected notes alone. A press within 9 px of an unselected note that is
            // nearer than the selected ones lifts the limit.
            m_restrict = !selection.isEmpty();
            if (m_restrict) {
                const NoteData* nearest = nullptr;
                double best = 1e300;
                for (const NoteData& n : g->notes()) {
                    if (!g->isEditable(n))
                        continue;
                    const double dist = std::abs(stemX(n, z, scroll) - point.x());
                    if (dist < best - 1e-9 || (std::abs(dist - best) <= 1e-9 && selection.contains(n.id))) {
                        best = dist;
                        nearest = &n;
                    }
                }
                if (nearest && best <= 9 && !selection.contains(nearest->id))
                    m_restrict = false;
            }
        }
        bool changed = false;
        if (continuing) {
            // Changes are gathered first and applied afterwards, so no setter runs while the loop
            // is still walking the grid's notes.
            QList<std::pair<int, int>> writes;
            for (const NoteData& n : g->notes()) {
                if (!g->isEditable(n) || (m_restrict && !selection.contains(n.id)))
                    continue;
                // Notes up to half a step outside the segment are included. The clamp on u gives
                // them the value of the nearer end.
                if (n.startStep < lo - 0.5 || n.startStep > hi + 0.5)
                    continue;
                const double u = isPoint ? 0.0 : std::clamp((n.startStep - lo) / span, 0.0, 1.0);
                const int v = std::clamp(int(std::lround(l + (h - l) * u)), 1, 127);
                if (v != n.velocity)
                    writes.append({n.id, v});
            }
            // The setter stands before the || so that it runs for each note; the other way round,
            // the first success would skip the rest.
            for (const auto& [id, v] : writes)
                changed = g->setNoteVelocity(id, v) || changed;
        } else {
            // The first press of a stroke sets one note, the one with the nearest stem less than
            // 10 px away. The line logic takes over from the next move.
            int target = 0;
            double best = 10.0;
            for (const NoteData& n : g->notes()) {
                if (!g->isEditable(n) || (m_restrict && !selection.contains(n.id)))
                    continue;
                const double dist = std::abs(stemX(n, z, scroll) - point.x());
                if (dist < best) {
                    best = dist;
                    target = n.id;
                }
            }
            if (target) {
                const int index = g->indexOfNote(target);
                const int v = std::clamp(e, 1, 127);
                if (index >= 0 && g->notes()[index].velocity != v)
                    changed = g->setNoteVelocity(target, v);
            }
        }
        if (changed)
            update();
    } else {
        const double s = g->snap() > 0 ? g->snap() : 1.0;
        // Each snap cell touched, including both end cells, receives one value taken at the cell's
        // start. With snap 1, a line from step 1.3 at 0 to step 3.2 at 100 writes 0, 37 and 89 to
        // steps 1, 2 and 3.
        const long first = long(std::floor(lo / s)), last = long(std::floor(hi / s));
        for (long i = first; i <= last; ++i) {
            const double u = isPoint ? 0.0 : std::clamp((i * s - lo) / span, 0.0, 1.0);
            const int v = int(std::lround(l + (h - l) * u));
            m_owner->setEventValue(m_param, std::max(i * s, 0.0), v);
        }
        update();
    }
    m_lastStep = d;
    m_lastValue = e;
}

// Makes the given note the hovered one, with 0 for none, and starts the fades. A note that is
// still fading out keeps its entry, so its level climbs from where it is instead of jumping back
// to 0.
void PianoRollEventLane::setVelocityHover(int id)
{
    if (id == m_hoveredNote)
        return;
    m_hoveredNote = id;
    if (id != 0 && std::none_of(m_fades.begin(), m_fades.end(), [id](const Fade& f) { return f.id == id; }))
        m_fades.push_back({id, 0.0});
    // With panel animation off, the hovered note goes straight to full level and no listener is
    // needed.
    if (!uiprefs::current().animatePanels) {
        m_fades.clear();
        if (id != 0)
            m_fades.push_back({id, 1.0});
        update();
        return;
    }
    // One listener serves all fades and is kept until they settle. The -1 tells fadeTick that
    // there is no earlier tick to measure from.
    if (!m_tickListener && !m_fades.empty()) {
        m_lastTick = -1;
        QPointer<PianoRollEventLane> self(this);
        m_tickListener = registerChangeListener(this, [self] {
            if (self)
                self->fadeTick();
        });
    }
}

double PianoRollEventLane::fadeLevel(int id) const
{
    for (const Fade& f : m_fades)
        if (f.id == id)
            return f.level;
    return 0.0;
}

// Moves each fade towards its target by the time elapsed: about 90 ms for a full rise and 160 ms
// for a full fall. A 16 ms tick raises a level by about 0.18.
void PianoRollEventLane::fadeTick()
{
    const qint64 now = clock ? clock() : laneClockMs();
    // The first tick counts as 16 ms. Later gaps are limited to 1..100 ms, so a clock that has not
    // advanced still makes progress and a long stall counts as 100 ms.
    const double dt = m_lastTick < 0 ? 16.0 : double(std::clamp<qint64>(now - m_lastTick, 1, 100));
    m_lastTick = now;
    bool settled = true;
    std::vector<Dot> dots;
    velocityDots(-64, width() + 64, dots);
    for (Fade& f : m_fades) {
        const double target = f.id == m_hoveredNote ? 1.0 : 0.0;
        // min and max land exactly on the target, which makes the exact comparison below reliable.
        f.level = target > f.level ? std::min(target, f.level + dt / 90.0) : std::max(target, f.level - dt / 160.0);
        if (f.level != target)
            settled = false;
        for (const Dot& d : dots)
            if (d.id == f.id) {
                // Repaints the surroundings of the dot and the strip at the top left, not the
                // whole lane. Fades whose dots are out of view still advance but cause no repaint.
                update(QRectF(d.x - 120, yForNorm(d.n) - 18, 240, 36).toAlignedRect());
                update(QRect(0, 0, 220, 20));
            }
    }
    // The hovered note stays listed even at level 0, since its fade is about to rise.
    std::erase_if(m_fades, [this](const Fade& f) { return f.level <= 0.0 && f.id != m_hoveredNote; });
    if (settled && m_tickListener) {
        unregisterChangeListener(m_tickListener);
        m_tickListener = 0;
    }
}

// ---- mouse ----

void PianoRollEventLane::mousePressEvent(QMouseEvent* event)
{
    PianoRollGridWidget* g = grid();
    if (!m_owner || !g) {
        event->accept();
        return;
    }
    const QPointF pos = event->position();
    if (m_param == kPlayModes) {
        if (!pressArticulationRow(event))
            pressPlayModes(event);
        return;
    }
    if (m_param == kNoteExpression) {
        pressExpression(event);
        return;
    }
    const bool alt = event->modifiers() & Qt::AltModifier;
    // Clearing m_lastStep first keeps the new stroke from being joined to the end of an earlier
    // one.
    auto startStroke = [&] {
        m_drawing = true;
        m_lastStep = -1.0;
        drawStroke(pos, false);
        event->accept();
    };
    if (m_param == kVelocity) {
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        if (event->button() != Qt::LeftButton) {
            QWidget::mousePressEvent(event);
            return;
        }
        m_owner->noteRollInteraction();
        // Alt draws even when the press lands on a dot, which would otherwise start a drag.
        if (alt) {
            startStroke();
            return;
        }
        // A press within 8 px of a dot grabs it. Failing that, a dot in nearly the same column is
        // taken through its stem, at any height.
        int id = dotAt(pos, 8.0);
        bool viaStem = false;
        if (!id) {
            std::vector<Dot> dots;
            velocityDots(pos.x() - 5, pos.x() + 5, dots);
            double best = 6.0, bestDy = 1e9;
            for (const Dot& d : dots) {
                const double dx = std::abs(d.x - pos.x());
                const double dy = std::abs(yForNorm(d.n) - pos.y());
                // Dots within half a pixel of each other sideways count as the same column, and
                // the one closer in height wins.
                if (dx < best - 0.5 || (std::abs(dx - best) <= 0.5 && dy < bestDy)) {
                    best = dx;
                    bestDy = dy;
                    id = d.id;
                }
            }
            if (id) {
                viaStem = true;
                // Written before the press velocities are recorded below, so the drag that follows
                // starts from the new value and not from the old one.
                g->setNoteVelocity(id, std::clamp(valueAt(pos.y()), 1, 127));
            }
        }
        if (!id) {
            startStroke();
            return;
        }
        m_dragNote = id;
        m_pressY = pos.y();
        m_pressVelocities.clear();
        const QSet<int>& selection = g->selection();
        // Grabbing the dot of a selected note moves the whole selection. A press on the stem has
        // just set one note to the pointer's height, so it stays with that note.
        const bool all = !viaStem && selection.contains(id) && selection.size() > 1;
        for (const NoteData& n : g->notes())
            if (n.id == id || (all && selection.contains(n.id) && g->isEditable(n)))
                m_pressVelocities.insert(n.id, n.velocity);
        m_readout = m_pressVelocities.value(id, 0);
        m_drawing = true;
        setVelocityHover(id);
        update();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_owner->noteRollInteraction();
        // Alt+click is complete at the press: it writes the earlier value into the cell and
        // commits. m_drawing stays false, so the moves and the release that follow draw nothing
        // and commit nothing more.
        if (alt) {
            const double step = stepAtX(pos.x());
            const int v = restoreValueAt(step);
            if (v >= 0) {
                const double c = std::max(g->snap() > 0 ? g->snap() : 1.0, 1.0);
                m_owner->setEventValue(m_param, std::floor(std::max(step, 0.0) / c) * c, v);
                commit(QStringLiteral("End Change"));
                m_restoreShown = false;
                update();
            }
            event->accept();
            return;
        }
        startStroke();
        return;
    }
    if (event->button() == Qt::RightButton) {
        const double c = std::max(g->snap() > 0 ? g->snap() : 1.0, 1.0);
        // The erased range is one cell in whole steps, with both ends included. With snap 4, a
        // click at step 9.5 erases steps 8 to 11.
        const int first = int(std::lround(std::max(0.0, std::floor(stepAtX(pos.x()) / c)) * c));
        m_owner->eraseLaneEvents(m_param, first, first + int(std::lround(c)) - 1);
        commit(QStringLiteral("Erase Events"));
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PianoRollEventLane::mouseMoveEvent(QMouseEvent* event)
{
    PianoRollGridWidget* g = grid();
    const QPointF pos = event->position();
    if (!m_owner || !g) {
        event->accept();
        return;
    }
    if (m_param == kNoteExpression) {
        // The tabs and the range field are clickable, so they get the hand cursor; elsewhere the
        // crosshair returns.
        const bool over = std::any_of(std::begin(m_tabRects), std::end(m_tabRects),
                                      [&](const QRectF& r) { return r.contains(pos); })
                          || m_rangeRect.contains(pos);
        setCursor(over ? Qt::PointingHandCursor : Qt::CrossCursor);
        if (m_strokeNote && (event->buttons() & (Qt::LeftButton | Qt::RightButton)))
            strokePoint(stepAtX(pos.x()), pos.y(), event->modifiers() & Qt::ShiftModifier, false);
        event->accept();
        return;
    }
    if (m_param == kPlayModes) {
        movePlayModes(pos);
        event->accept();
        return;
    }
    if (m_drawing && m_dragNote && (event->buttons() & Qt::LeftButton)) {
        // The offset is measured from the press and added to the recorded velocities, not to the
        // current ones. Notes held at 1 or 127 thus regain their distance from the others when the
        // pointer comes back. The full height of the lane is worth 126.
        double delta = (m_pressY - pos.y()) / valueSpan() * 126.0;
        if (event->modifiers() & Qt::ShiftModifier)
            delta *= 0.25;
        bool any = false;
        for (auto it = m_pressVelocities.cbegin(); it != m_pressVelocities.cend(); ++it)
            if (g->setNoteVelocity(it.key(), std::clamp(int(std::lround(it.value() + delta)), 1, 127)))
                any = true;
        if (any) {
            const int index = g->indexOfNote(m_dragNote);
            m_readout = index >= 0 ? g->notes()[index].velocity : m_readout;
            update();
        }
        event->accept();
        return;
    }
    const int value = valueAt(pos.y());
    QString hint;
    if (m_param == kVelocity) {
        const int over = dotAt(pos, 8.0);
        // The hover stays as it is during a stroke, so passing over other dots does not light them
        // up.
        if (!m_drawing)
            setVelocityHover(over);
        hint = over ? QStringLiteral("Drag the dot to change this note (Shift: finer)")
                    : QStringLiteral("Drag a dot to change one note \u00b7 Alt+drag across notes to draw");
    } else {
        const double step = stepAtX(pos.x());
        const int v = restoreValueAt(step);
        if (v >= 0)
            hint = QStringLiteral("Alt+click: back to %1").arg(v);
        // The hint text appears wherever a value can be restored, but the marker also needs Alt
        // held and the pointer inside the lane. The test below repaints just when the marker
        // appears, vanishes, changes cell or changes value.
        const bool show = (event->modifiers() & Qt::AltModifier) && rect().contains(pos.toPoint()) && v >= 0;
        const double c = std::max(g->snap() > 0 ? g->snap() : 1.0, 1.0);
        const double at = std::floor(std::max(step, 0.0) / c) * c;
        if (show != m_restoreShown || (show && (at != m_restoreStep || v != m_restoreValue))) {
            m_restoreShown = show;
            m_restoreStep = at;
            m_restoreValue = v;
            update();
        }
    }
    if (value != m_readout || hint != m_hint) {
        m_readout = value;
        m_hint = hint;
        update(QRect(0, 0, 340, 20));
    }
    if (m_drawing && (event->buttons() & Qt::LeftButton)) {
        drawStroke(pos, true);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void PianoRollEventLane::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_param == kNoteExpression) {
        if (m_strokeNote) {
            // A drawn curve is thinned once, at the end of the stroke, over its full length and so
            // including older points. Pitch runs over plus or minus the pitch range and the others
            // over 0..1, hence the looser tolerance for pitch.
            if (!m_erasing)
                for (Stroke& s : strokes)
                    if (s.points.size() > 2)
                        s.points = simplifyCurve(s.points, m_expressionTab == 0 ? 0.02 : 0.004);
            // Thinning changed the strokes after strokePoint last wrote them, so they have to be
            // written again.
            writeStrokes();
            const QString text = (m_erasing ? QStringLiteral("Erase %1 %2") : QStringLiteral("Draw %1 %2"))
                                     .arg(dimensionName(m_expressionTab),
                                          strokes.size() < 2 ? QStringLiteral("Note") : QStringLiteral("Notes"));
            // This empties the strokes, so the commit text, which depends on their number, has to
            // be built before it.
            endStroke();
            commit(text);
        }
        event->accept();
        return;
    }
    if (m_param == kPlayModes) {
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_drawing) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_drawing = false;
    m_lastStep = -1.0;
    const bool dragged = m_dragNote != 0;
    // After a drag of a single note, its velocity and expression become the template for new
    // notes. A group drag leaves the template alone, as it has no single value to offer.
    if (PianoRollGridWidget* g = grid(); g && dragged && m_pressVelocities.size() == 1) {
        const int index = g->indexOfNote(m_pressVelocities.cbegin().key());
        if (index >= 0)
            g->setNewNoteTemplate(g->notes()[index].velocity, g->notes()[index].expression);
    }
    m_dragNote = 0;
    m_pressVelocities.clear();
    // leaveEvent does not touch the hover during a drag, so a release outside the lane has to
    // clear it here.
    if (dragged && !rect().contains(event->position().toPoint()))
        setVelocityHover(0);
    commit(m_param == kVelocity ? QStringLiteral("Edit Velocity") : QStringLiteral("Edit Events"));
    event->accept();
}

void PianoRollEventLane::mouseDoubleClickEvent(QMouseEvent* event)
{
    // In the other lanes, Qt's default handler passes a double click on as a press, so quick
    // repeated clicks keep working there.
    if (m_param != kNoteExpression || event->button() != Qt::LeftButton || !grid()) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    PianoRollGridWidget* g = grid();
    // Passing false means that just a selected note can be cleared and the selection does not
    // change.
    const int id = pickExpressionNote(event->position(), false);
    const int index = id ? g->indexOfNote(id) : -1;
    if (index >= 0 && !curveOf(g->notes()[index], m_expressionTab).isEmpty()) {
        // Works on a copy of the three lanes and builds a new expression from it, so the other two
        // dimensions keep their curves.
        std::array<QList<ExprPoint>, 3> lanes = g->notes()[index].expression->lanes;
        lanes[std::size_t(m_expressionTab)].clear();
        g->setNoteExpression(id, morvellan::makeNoteExpression(lanes[0], lanes[1], lanes[2]));
        endStroke();
        commit(QStringLiteral("Clear Note %1").arg(dimensionName(m_expressionTab)));
        update();
    } else {
        endStroke();
    }
    event->accept();
}

void PianoRollEventLane::leaveEvent(QEvent*)
{
    m_readout = -1;
    m_hint.clear();
    update(QRect(0, 0, 340, 20));
    // Starts the fade-out of the hovered dot. The listener is registered again if the earlier fade
    // had settled and dropped it. During a drag the hover stays, and the release handler deals
    // with it.
    if (!m_drawing && m_hoveredNote != 0) {
        m_hoveredNote = 0;
        if (!uiprefs::current().animatePanels) {
            m_fades.clear();
            update();
        } else if (!m_tickListener && !m_fades.empty()) {
            m_lastTick = -1;
            QPointer<PianoRollEventLane> self(this);
            m_tickListener = registerChangeListener(this, [self] {
                if (self)
                    self->fadeTick();
            });
        }
    }
    if (m_restoreShown) {
        m_restoreShown = false;
        update();
    }
    unsetCursor();
    if (editHover) {
        editHover = false;
        update(editButton.adjusted(-2, -2, 2, 2).toAlignedRect());
    }
    hoveredChip = -1;
    if (PianoRollGridWidget* g = grid(); g && g->highlightedArticulation() != -1) {
        g->setHighlightedArticulation(-1);
        g->update();
    }
}

void PianoRollEventLane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_owner)
        m_owner->syncLanePanelHeight();
}

void PianoRollEventLane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (PianoRollGridWidget* g = grid())
        g->update();
}

// Once the lane is hidden, its rows and chips cannot be used to switch the brush or the highlight
// off, so both are cleared here.
void PianoRollEventLane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    PianoRollGridWidget* g = grid();
    if (g && (g->brushArticulation() != -1 || g->highlightedArticulation() != -1)) {
        g->setBrushArticulation(-1);
        g->setHighlightedArticulation(-1);
        g->update();
    }
}

// ---- note expression ----

int PianoRollEventLane::pickExpressionNote(const QPointF& point, bool maySelect)
{
    // Finds the note under the pointer's step whose curve is nearest in height. A selected note
    // wins even over a closer unselected one. An unselected note is returned just when maySelect
    // is set, and it then becomes the whole selection.
    PianoRollGridWidget* g = grid();
    if (!g)
        return 0;
    const double step = stepAtX(point.x());
    const QSet<int>& selection = g->selection();
    // Slot 0 holds the nearest selected note and slot 1 the nearest of all, both filled in a
    // single pass.
    int winner[2] = {0, 0};
    double best[2] = {1e300, 1e300};
    for (const NoteData& n : g->notes()) {
        // The smallest length of 1/256 step leaves even a zero-length note something to hit.
        // pressExpression uses the same limit, so a note that can be picked can also be drawn on.
        if (!g->isEditable(n) || step < n.startStep || step > n.startStep + std::max(n.lengthSteps, 1.0 / 256))
            continue;
        const double v = expressionValueAt(curveOf(n, m_expressionTab), step - n.startStep, neutralValue());
        const double dist = std::abs(yForExpression(v) - point.y());
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0 && !selection.contains(n.id))
                continue;
            if (dist < best[pass]) {
                best[pass] = dist;
                winner[pass] = n.id;
            }
        }
    }
    if (winner[0])
        return winner[0];
    if (winner[1] && maySelect) {
        g->setSelection({winner[1]});
        g->update();
        return winner[1];
    }
    return 0;
}

void PianoRollEventLane::pressExpression(QMouseEvent* event)
{
    // Handles tabs and the range field for any button, then starts a drawing stroke with the left
    // button or an erasing one with the right. m_owner must not be null; mousePressEvent checks it
    // before calling.
    event->accept();
    const QPointF pos = event->position();
    for (int i = 0; i < 3; ++i)
        if (m_tabRects[i].contains(pos)) {
            setExpressionTab(i);
            return;
        }
    if (m_rangeRect.contains(pos)) {
        stepPitchRange();
        return;
    }
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    m_owner->noteRollInteraction();
    // This may replace the selection with the picked note, so the loop below, which reads the
    // selection, has to come after it.
    const int id = pickExpressionNote(pos, true);
    if (!id)
        return;
    PianoRollGridWidget* g = grid();
    const double step = stepAtX(pos.x());
    strokes.clear();
    // Each stroke works on its own copy of the curve and keeps the note's start and length, which
    // strokePoint uses to convert positions.
    auto record = [&](const NoteData& n) {
        strokes.push_back({n.id, n.startStep, std::max(n.lengthSteps, 1.0 / 256), curveOf(n, m_expressionTab)});
    };
    const int index = g->indexOfNote(id);
    if (index >= 0)
        record(g->notes()[index]);
    // Other selected notes sounding at the same step are drawn along with the picked one; Alt
    // limits the stroke to that note.
    if (!(event->modifiers() & Qt::AltModifier))
        for (const NoteData& n : g->notes())
            if (n.id != id && g->selection().contains(n.id) && g->isEditable(n) && step >= n.startStep
                && step <= n.startStep + std::max(n.lengthSteps, 1.0 / 256))
                record(n);
    m_strokeNote = id;
    m_erasing = event->button() == Qt::RightButton;
    m_lastStrokeTime = -1.0;
    strokePoint(step, pos.y(), event->modifiers() & Qt::ShiftModifier, true);
}

// Adds one pointer position to every stroke, or erases around it, and writes the result at once so
// the lane shows it live. t is a step in the pattern; curve points count from the start of their
// note.
void PianoRollEventLane::strokePoint(double t, double y, bool shift, bool first)
{
    const double f = std::clamp((bottomLine() - y) / valueSpan(), 0.0, 1.0);
    double v = f;
    if (m_expressionTab == 0) {
        // Maps the height 0..1 onto plus or minus the pitch range: with a range of 4, f = 0.75
        // gives 2. Shift rounds to whole units.
        v = std::clamp(2.0 * m_pitchRange * f - m_pitchRange, double(-m_pitchRange), double(m_pitchRange));
        if (shift)
            v = std::round(v);
    }
    constexpr double eps = 1e-4;
    for (Stroke& s : strokes) {
        // Positions beyond the note are held at its start or end, so drawing past a note keeps
        // updating the point at its edge.
        const double cur = std::clamp(t - s.start, 0.0, s.length);
        const double prev = first || m_lastStrokeTime < 0 ? cur : std::clamp(m_lastStrokeTime - s.start, 0.0, s.length);
        const double lo = std::min(prev, cur), hi = std::max(prev, cur);
        if (m_erasing) {
            s.points.removeIf([&](const ExprPoint& q) { return q.t >= lo - eps && q.t <= hi + eps; });
        } else {
            // Replaces a point already at this time and removes old ones the pointer has passed
            // over. The far end of the span is spared, as it holds the point drawn by the previous
            // move.
            s.points.removeIf([&](const ExprPoint& q) {
                return std::abs(q.t - cur) < eps || (!first && q.t > lo + eps && q.t < hi - eps);
            });
            s.points.append(ExprPoint {float(cur), float(v)});
            // Moving left appends points out of order, while expressionValueAt and simplifyCurve
            // need ascending times.
            std::stable_sort(s.points.begin(), s.points.end(),
                             [](const ExprPoint& a, const ExprPoint& b) { return a.t < b.t; });
        }
    }
    m_lastStrokeTime = t;
    writeStrokes();
}

void PianoRollEventLane::writeStrokes()
{
    PianoRollGridWidget* g = grid();
    if (!g)
        return;
    // A note that no longer exists is skipped. For the rest, just the current dimension is
    // replaced; the other two are read fresh from the note.
    for (const Stroke& s : strokes) {
        const int index = g->indexOfNote(s.id);
        if (index < 0)
            continue;
        const NoteData& n = g->notes()[index];
        std::array<QList<ExprPoint>, 3> lanes;
        if (n.expression)
            lanes = n.expression->lanes;
        lanes[std::size_t(m_expressionTab)] = s.points;
        g->setNoteExpression(s.id, morvellan::makeNoteExpression(lanes[0], lanes[1], lanes[2]));
    }
    update();
}

// Drops the stroke without writing or committing. With m_strokeNote at 0, further moves and the
// release do nothing more to the curves.
void PianoRollEventLane::endStroke()
{
    m_strokeNote = 0;
    strokes.clear();
    m_lastStrokeTime = -1.0;
    m_erasing = false;
}

// ---- play modes ----

QColor PianoRollEventLane::entryColor(const artic::Map& map, const artic::Item& entry)
{
    static constexpr QRgb palette[] = {0x40b2e9, 0x8f78cc, 0xefa831, 0x37d16c, 0xe289bd,
                                       0xe5604f, 0x4fc8c0, 0xc9d15a, 0x7f95e8, 0xd08a55};
    // A colour of 0 means none has been assigned. The entry then takes a palette colour by its
    // place in the map, and the eleventh entry starts again at the first colour. An entry not
    // found in the map also gets the first.
    if (entry.colour != 0)
        return QColor(QRgb(0xff000000u | entry.colour));
    int i = -1;
    for (int k = 0; k < map.items.size(); ++k)
        if (map.items[k].id == entry.id) {
            i = k;
            break;
        }
    return QColor(palette[std::max(i, 0) % 10]);
}

void PianoRollEventLane::pressPlayModes(QMouseEvent* event)
{
    event->accept();
    PianoRollGridWidget* g = grid();
    const QPointF pos = event->position();
    if (event->button() != Qt::LeftButton || !g)
        return;
    if (!editButton.isEmpty() && editButton.contains(pos)) {
        // The zero timer opens the setup after this mouse event has returned to the event loop.
        // The QPointer covers the view being destroyed in between.
        QPointer<PianoRollView> view(m_owner);
        QTimer::singleShot(0, this, [view] {
            if (view && view->openArticulationSetup)
                view->openArticulationSetup();
        });
        return;
    }
    const artic::Map* map = m_owner->articulationMap();
    if (!map || map->items.isEmpty())
        return;
    const Chip* chip = nullptr;
    for (const Chip& c : chips)
        if (c.rect.contains(pos)) {
            chip = &c;
            break;
        }
    if (!chip || chip->id <= 0)
        return;
    // Chips carry just an id, so the entry is looked up in the current map. If it is no longer
    // there, the press does nothing.
    for (const artic::Item& item : map->items)
        if (item.id == chip->id) {
            chooseArticulation(*map, item, false);
            return;
        }
}

// Returns true when the press has been dealt with, and false to let pressPlayModes try it.
bool PianoRollEventLane::pressArticulationRow(QMouseEvent* event)
{
    if (!m_owner)
        return false;
    const QPointF pos = event->position();
    if (event->button() == Qt::LeftButton && !editButton.isEmpty() && editButton.contains(pos)) {
        editHover = false;
        unsetCursor();
        update(editButton.adjusted(-2, -2, 2, 2).toAlignedRect());
        event->accept();
        QPointer<PianoRollView> view(m_owner);
        QTimer::singleShot(0, this, [view] {
            if (view && view->openArticulationSetup)
                view->openArticulationSetup();
        });
        return true;
    }
    // Presses outside the rows' band go to the chips.
    if (articulationRows.empty() || pos.y() < articulationRows.front().rect.top()
        || pos.y() >= articulationRows.back().rect.bottom())
        return false;
    // From here on the press lies in the rows' band and is consumed, even if it hits no row or
    // uses another button.
    event->accept();
    const artic::Map* map = m_owner->articulationMap();
    PianoRollGridWidget* g = grid();
    if (!map || map->items.isEmpty() || !g || event->button() != Qt::LeftButton)
        return true;
    const ArticulationRow* row = nullptr;
    for (const ArticulationRow& r : articulationRows)
        if (r.rect.contains(pos)) {
            row = &r;
            break;
        }
    if (!row || row->id <= 0)
        return true;
    const artic::Item* entry = nullptr;
    for (const artic::Item& item : map->items)
        if (item.id == row->id)
            entry = &item;
    if (!entry)
        return true;
    m_owner->noteRollInteraction();
    chooseArticulation(*map, *entry, true);
    return true;
}

// With suitable notes selected, writes the entry to them; with none, toggles it as the brush. The
// map must have at least one item, which both callers check, because front() is taken below.
void PianoRollEventLane::chooseArticulation(const artic::Map& map, const artic::Item& entry, bool chooseAfterWrite)
{
    PianoRollGridWidget* g = grid();
    if (!g)
        return;
    const artic::Item* fallback = &map.items.front();
    for (const artic::Item& item : map.items)
        if (item.id == map.defaultId) {
            fallback = &item;
            break;
        }
    // The default entry is written as 0 instead of its id. The comparison is by address, so entry
    // must refer to an item inside map.items; a copy of the default entry would not match.
    const int n = &entry == fallback ? 0 : entry.id;
    bool selected = false;
    // Locked and slide notes do not count, so a selection made up of just those falls through to
    // the brush.
    for (const NoteData& note : g->notes())
        if (g->selection().contains(note.id) && g->isEditable(note) && !note.slide) {
            selected = true;
            break;
        }
    if (selected) {
        g->applyArticulation(n, entry.name, entryColor(map, entry), entry.keys.isEmpty() ? -1 : entry.keys.front());
        // A row click also makes the entry the chosen one; a chip only writes.
        if (chooseAfterWrite) {
            if (g->brushArticulation() != entry.id)
                g->setBrushArticulation(entry.id);
            g->setNewNoteArticulation(std::max(n, 0));
        }
    } else if (g->brushArticulation() == entry.id) {
        g->setBrushArticulation(-1);
    } else {
        g->setBrushArticulation(entry.id);
        g->setNewNoteArticulation(std::max(n, 0));
    }
    g->update();
    update();
}

void PianoRollEventLane::movePlayModes(const QPointF& pos)
{
    const bool over = !editButton.isEmpty() && editButton.contains(pos);
    if (over != editHover) {
        editHover = over;
        update(editButton.adjusted(-2, -2, 2, 2).toAlignedRect());
    }
    int hovered = -1;
    for (const Chip& c : chips)
        if (c.rect.contains(pos)) {
            hovered = c.id;
            break;
        }
    // The hovered chip's id is passed to the grid as its highlight, with -1 for none. Acting just
    // on a change spares a repaint of both widgets at each move.
    if (hovered != hoveredChip) {
        hoveredChip = hovered;
        update();
        if (PianoRollGridWidget* g = grid(); g && g->highlightedArticulation() != hovered) {
            g->setHighlightedArticulation(hovered);
            g->update();
        }
    }
    if (over || hovered != -1)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// Place of the setup button, sized from its text at 12 px. With a map it sits at the top right,
// ending 12 px from the edge: in a 400 px lane, 40 px of text gives x from 340 to 388. Without a
// map it is centred across the lane, just below the middle.
QRectF PianoRollEventLane::articulationButtonRect(bool hasMap) const
{
    QFont f = font();
    f.setPixelSize(12);
    const QFontMetricsF fm(f);
    if (hasMap) {
        const double w = fm.horizontalAdvance(QStringLiteral("Edit\u2026"));
        return QRectF(width() - (w + 8) - 12, 10, w + 8, 32);
    }
    const double w = fm.horizontalAdvance(QStringLiteral("Set Up Articulations...")) + 24;
    return QRectF((width() - w) / 2.0, height() / 2.0 - 1, w, 26);
}
