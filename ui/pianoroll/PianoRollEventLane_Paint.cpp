// The event lane's painting: velocity stems and dots stamped from cached
// sprites, controller step lines, note-expression curves and play-mode chips.
#include "ui/pianoroll/PianoRollChildren.h"

#include "app/core/FrameCost.h"
#include "model/ArticulationMap.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/ThemePalette.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using mpe::ExprPoint;

namespace {

// Moves each channel part of the way to full brightness: a channel c becomes c + (1 - c) * t * k.
// At t = 0 the base colour comes back, and a red of 0.2 at t = 1 becomes 0.2 + 0.8 * 0.85 = 0.88.
// Red rises fastest and blue slowest, so high values shift in hue as well as lighten. The result
// is opaque, because the base's alpha is not carried over.
QColor velocityShade(const QColor& base, double t)
{
    auto toward = [t](double c, double k) { return std::clamp(c + (1.0 - c) * t * k, 0.0, 1.0); };
    return QColor::fromRgbF(float(toward(base.redF(), 0.85)), float(toward(base.greenF(), 0.55)),
                            float(toward(base.blueF(), 0.35)));
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Octaves start at -1, so pitch 60 gives 60 % 12 = 0 and 60 / 12 - 1 = 4, which reads "C4". The
// clamp keeps the table index valid for pitches outside 0 to 127.
QString noteName(int pitch)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    const int p = std::clamp(pitch, 0, 127);
    return QString::fromLatin1(names[p % 12]) + QString::number(p / 12 - 1);
}

/** Minor line spacing in steps: lines at least 12 px apart that divide the bar. */
int gridSubdivisionSteps(double pixelsPerStep, int beat, int bar)
{
    // Works in quarter notes, four steps each. Beginning at one beat, the spacing doubles until it
    // covers 12 px or reaches the bar. In 4/4 at 2 px per step, one quarter is 8 px wide, so it
    // doubles once to 16 px and the result is 8 steps.
    double d = beat / 4.0, c = bar / 4.0;
    for (int round = 0; round < 16 && d < c - 1e-9 && d * 4 * pixelsPerStep < 12; ++round) {
        const double e = c > 0 ? c : 4.0, f = 2 * d;
        const double ratio = e / f;
        // If the doubled spacing would not divide the bar evenly, it jumps straight to the whole
        // bar. In 3/4 at 2 px per step, two quarters into three gives 1.5, so the result is 12
        // steps. That equals the bar, and the caller then draws no minor lines.
        d = d < e - 1e-9 && (f > e + 1e-9 || std::abs(ratio - std::round(ratio)) > 1e-6) ? e : f;
    }
    // std::clamp needs beat <= bar. The caller ensures this by deriving both from the same
    // denominator with a numerator of at least 1.
    return std::clamp(int(std::lround(4 * d)), beat, bar);
}

// Returns a reference so that painting a curve copies no points. The shared static empty list
// gives notes without expression something that outlives the call, and the clamp keeps any
// dimension inside the three lanes.
const QList<ExprPoint>& curveOf(const NoteData& n, int dimension)
{
    static const QList<ExprPoint> empty;
    return n.expression ? n.expression->lanes[std::size_t(std::clamp(dimension, 0, 2))] : empty;
}

} // namespace

void PianoRollEventLane::paintEvent(QPaintEvent* event)
{
    // Declared before the painter, so the painter is destroyed first and finishes while the timer
    // is still alive.
    const perf::ScopedFrameTimer timer(3);
    QPainter p(this);
    paintLane(p, event->rect());
}

// Paints the background first and even without an owner or grid, so the lane is never left
// unpainted. The three painters it chooses between dereference m_owner and grid() freely and rely
// on the check made here. Every parameter other than play modes and note expression goes to
// paintVelocity, which also draws the controller lanes.
void PianoRollEventLane::paintLane(QPainter& p, const QRect& e)
{
    const ThemePalette& pal = currentPalette();
    p.fillRect(e, pal[PaletteRole::panelBgAlt]);
    p.fillRect(QRect(e.left(), 0, e.width(), 1), pal[PaletteRole::gridTrackSep]);
    if (!m_owner || !grid())
        return;
    if (m_param == kPlayModes)
        paintPlayModes(p, e);
    else if (m_param == kNoteExpression)
        paintExpression(p, e);
    else
        paintVelocity(p, e);
}

// Fills the caches paintBatch stamps from: twelve brightness levels of dot in two sizes, plus a
// matching stem colour for each level. It has to run before paintBatch in a paint pass, and it
// returns at once when colour and pixel ratio are unchanged. The null test on the first sprite
// forces the build the first time.
void PianoRollEventLane::ensureSprites(const QColor& base, double ratio)
{
    if (m_spriteKey == base.rgba() && std::abs(ratio - m_spriteRatio) <= 1e-12 * std::max(ratio, 1.0)
        && !m_sprites[0][0].isNull())
        return;
    m_spriteKey = base.rgba();
    m_spriteRatio = ratio;
    const QColor bg = currentPalette()[PaletteRole::panelBgAlt];
    static constexpr double radii[2] = {3.6, 4.6};
    for (int s = 0; s < 2; ++s) {
        const double r = radii[s];
        // Half the sprite's side in logical pixels, leaving at least one pixel around the circle
        // for its antialiased edge. Radius 3.6 gives 5 and radius 4.6 gives 6. paintBatch
        // subtracts this value to centre the sprite on its point.
        const double d = std::ceil(r + 1);
        m_spriteHalf[s] = d;
        for (int i = 0; i < 12; ++i) {
            // The pixmap is allocated in device pixels and then tagged with the ratio, so the
            // painter below still works in logical units. At ratio 1.5 the small sprite is 15
            // device pixels wide and covers 10 logical ones.
            const int px = int(std::ceil(2 * d * ratio));
            QPixmap pm(px, px);
            pm.setDevicePixelRatio(ratio);
            pm.fill(Qt::transparent);
            QPainter q(&pm);
            q.setRenderHint(QPainter::Antialiasing, true);
            q.setPen(Qt::NoPen);
            // Each level uses the shade at the middle of its range, so level 6 of 12 is drawn at
            // 6.5 / 12.
            q.setBrush(velocityShade(base, (i + 0.5) / 12.0));
            q.drawEllipse(QPointF(d, d), r, r);
            // The painter is ended before the pixmap is copied into the cache, so the copy is not
            // taken from a pixmap still being painted on.
            q.end();
            m_sprites[s][i] = pm;
        }
    }
    for (int i = 0; i < 12; ++i) {
        const double t = (i + 0.5) / 12.0;
        // Stem strength out of 255, growing with the level: 116 for the lowest and 248 for the
        // highest. It is mixed into the background here, so stems are painted as opaque colours
        // and need no blending.
        const int u = std::clamp(int(t * 145 + 110), 0, 255);
        const QColor shade = velocityShade(base, t);
        auto mix = [u](int b, int s) { return int(std::lround((b * (255.0 - u) + s * double(u)) / 255.0)); };
        m_stemColours[i] = QColor(mix(bg.red(), shade.red()), mix(bg.green(), shade.green()), mix(bg.blue(), shade.blue()));
    }
}

// Draws one stem per pixel column and then the dots over them, grouped by brightness level so that
// each level needs only one brush and one sprite. Size 0 is the normal dot and size 1 the larger
// one for selected notes. Only x and n of each dot are read. The member buffers are cleared rather
// than recreated, so their memory is reused from one paint to the next.
void PianoRollEventLane::paintBatch(QPainter& p, const QRect& e, const std::vector<Dot>& dots, int size)
{
    if (dots.empty())
        return;
    const bool aa = p.testRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The 8 px margin exceeds the largest sprite half-width of 6, so a dot centred just outside
    // the repainted area still contributes its visible edge. For an area from 0 to 99 the columns
    // run from -8 to 108.
    const int firstColumn = int(std::floor(e.left() - 8.0));
    const int columns = int(std::ceil(e.right() + 8.0)) + 1 - firstColumn + 1;
    const double B = bottomLine(), S = valueSpan();
    const int bottom = int(std::ceil(B));
    // -1 marks a column without dots. Zero would not do, since a dot of value 0 still gets a stem.
    m_columnMax.assign(std::size_t(std::max(columns, 0)), -1.0);
    // Above 64 dots, a grid with one flag per pixel position drops dots that would land where one
    // is already stamped. For short lists the cost of clearing that grid is avoided.
    const bool dense = dots.size() > 64;
    if (dense)
        m_stamped.assign(std::size_t(std::max(columns, 0)) * std::size_t(bottom + 1), false);
    for (int i = 0; i < 12; ++i) {
        m_stemRects[i].clear();
        m_dotPoints[i].clear();
    }
    for (const Dot& d : dots) {
        // Must come before the rounding below, because lround gives no meaningful result for
        // infinity or NaN.
        if (!std::isfinite(d.x))
            continue;
        const int column = int(std::lround(d.x)) - firstColumn;
        if (column < 0 || column >= columns)
            continue;
        const double n = std::clamp(d.n, 0.0, 1.0);
        double& top = m_columnMax[std::size_t(column)];
        // Updated before the duplicate test, so the column's maximum takes in skipped dots too.
        top = std::max(top, n);
        const int y = std::clamp(int(std::lround(B - n * S)), 0, bottom);
        if (dense) {
            const std::size_t bit = std::size_t(column) * std::size_t(bottom + 1) + std::size_t(y);
            if (m_stamped[bit])
                continue;
            m_stamped[bit] = true;
        }
        // Value 0.5 falls in level 6. A value of exactly 1.0 would give 12, which the clamp brings
        // back to the last level.
        m_dotPoints[std::clamp(int(n * 12), 0, 11)].push_back(QPointF(d.x, y));
    }
    // Stems begin one pixel left of the column, so a width of 2 covers x - 1 and x, and a width of
    // 3 is centred on x.
    const int w = size == 0 ? 2 : 3;
    for (int c = 0; c < columns; ++c) {
        const double m = m_columnMax[std::size_t(c)];
        if (m < 0)
            continue;
        const int y = std::clamp(int(std::lround(B - m * S)), 0, bottom);
        // Only the highest dot of a column decides the stem's top and colour, so stacked notes
        // share one stem. The height is at least 1 px, which keeps a stem visible for a value at
        // the bottom line.
        m_stemRects[std::clamp(int(m * 12), 0, 11)].push_back(
            QRectF(c + firstColumn - 1, y, w, std::max(1, int(std::lround(B)) - y)));
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        if (m_stemRects[i].empty())
            continue;
        p.setBrush(m_stemColours[i]);
        p.drawRects(m_stemRects[i].data(), int(m_stemRects[i].size()));
    }
    // Runs after all the stems, so that no stem covers a dot. Levels go from low to high, so where
    // dots overlap the brighter one ends up on top.
    for (int i = 0; i < 12; ++i) {
        const QPixmap& sprite = m_sprites[size][i];
        const double h = m_spriteHalf[size];
        for (const QPointF& pt : m_dotPoints[i])
            p.drawPixmap(QPointF(pt.x() - h, pt.y() - h), sprite);
    }
    p.setRenderHint(QPainter::Antialiasing, aa);
}

// Paints in layers, each over the last: beat grid, base line, values, playhead, readout. The value
// layer has two forms. The velocity lane shows a dot per note with hover labels, while controller
// lanes show a line that holds each value until the next event. Both stamp their dots through
// paintBatch.
void PianoRollEventLane::paintVelocity(QPainter& p, const QRect& e)
{
    const ThemePalette& pal = currentPalette();
    PianoRollGridWidget* g = grid();
    const double px = pixelsPerStep(), scroll = scrollX();
    const int h = height();
    const double B = bottomLine();

    // Beat grid.
    const double o = g->barPhase();
    const int num = std::max(g->timeSigNumerator(), 1), den = std::max(g->timeSigDenominator(), 1);
    // Lengths are in steps of a sixteenth note: 6/8 gives a bar of 12 and a beat of 2. The lower
    // limit of 1 keeps the modulo tests below from dividing by zero.
    const int bar = std::max(1, int(std::lround(num * 16.0 / den)));
    const int beat = std::max(1, int(std::lround(16.0 / den)));
    const int minor = gridSubdivisionSteps(px, beat, bar);
    // j counts steps from a bar line, and o is how far into that bar step 0 lies. With o = 4 and a
    // bar of 16, the first bar line is at j = 16, which is 12 steps into the roll. Both ends are
    // cut to the repainted area with a small margin, and the upper end also to the grid's extent.
    const int from = std::max(int((scroll + e.left() - 8) / px + o) - 1, 0);
    const int to = std::min(int(std::ceil(o)) + g->gridExtent(), int((scroll + e.right() + 8) / px + o) + 1);
    const QColor beatC = pal[PaletteRole::gridBeat], bgC = pal[PaletteRole::panelBgAlt];
    // Lays the beat colour over the background at 70 / 255 strength ahead of time, which gives an
    // opaque colour for the minor lines.
    auto mixCh = [](int a, int b) { return int(std::lround((70.0 * a + 185.0 * b) / 255.0)); };
    const QColor minorC(mixCh(beatC.red(), bgC.red()), mixCh(beatC.green(), bgC.green()), mixCh(beatC.blue(), bgC.blue()));
    for (int j = from; j <= to; ++j) {
        if (j < o)
            continue;
        const int x = int((j - o) * px - scroll);
        if (j % bar == 0)
            p.fillRect(QRect(x, 1, 1, std::max(h - 1, 1)), pal[PaletteRole::gridBar]);
        else if (minor < bar && j % minor == 0)
            p.fillRect(QRect(x, 1, 1, std::max(h - 1, 1)), minorC);
    }

    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(withAlpha(beatC, 90), 1));
    p.drawLine(QPointF(0, B), QPointF(width(), B));
    if (m_param == kPitchBend || m_param == 8 || m_param == 10) {
        QPen dash(withAlpha(pal[PaletteRole::accentCyan], 70), 1, Qt::DashLine);
        p.setPen(dash);
        // The cast matters if both calls return integers, where the division would drop the
        // fraction and put the line at the bottom.
        const double y = yForNorm(double(restingValue(m_param)) / maxValueFor(m_param));
        p.drawLine(QPointF(0, y), QPointF(width(), y));
    }
    const QColor accent = pal[PaletteRole::accentCyan];
    // The ratio comes from the device being painted on, so the sprites stay sharp if that is not
    // this widget. The widget's own ratio is the fallback.
    ensureSprites(accent, p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF());

    if (m_param == kVelocity) {
        velocityDots(e.left() - 8, e.right() + 8, m_dots);
        m_selectedDots.clear();
        // Splits the dots in one pass, moving the selected ones to their own list. The predicate
        // is applied exactly once per element, so no dot is copied twice. Painting the selected
        // batch second puts it on top of the rest.
        std::erase_if(m_dots, [this](const Dot& d) {
            if (d.selected)
                m_selectedDots.push_back(d);
            return d.selected;
        });
        paintBatch(p, e, m_dots, 0);
        paintBatch(p, e, m_selectedDots, 1);
        // Hover halos with the note's name and velocity.
        if (!m_fades.empty()) {
            // Collected again over the whole width plus a margin, since a halo's note may lie
            // outside the repainted area that m_dots was limited to.
            std::vector<Dot> dots;
            velocityDots(-64, width() + 64, dots);
            QFont f = font();
            f.setPixelSize(11);
            p.setFont(f);
            const QFontMetricsF fm(f);
            p.setRenderHint(QPainter::Antialiasing, true);
            for (const Fade& fade : m_fades) {
                if (fade.level <= 0)
                    continue;
                const auto it = std::find_if(dots.begin(), dots.end(), [&](const Dot& d) { return d.id == fade.id; });
                // A fade can outlast its note or refer to one out of view, and is then skipped.
                if (it == dots.end())
                    continue;
                // Smoothstep easing, flat at both ends: a level of 0.25 gives about 0.16, and 0.5
                // gives 0.5. All sizes and opacities of the halo and its label follow k, so they
                // grow and fade together.
                const double l = fade.level, k = l * l * (3 - 2 * l);
                const QPointF c(std::round(it->x), std::round(yForNorm(it->n)));
                p.setPen(Qt::NoPen);
                p.setBrush(withAlpha(accent, int(255 * 0.22 * k)));
                p.drawEllipse(c, 5 * k + 6, 5 * k + 6);
                p.setBrush(velocityShade(accent, it->n));
                p.drawEllipse(c, 2.6 * k + 3.6, 2.6 * k + 3.6);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(withAlpha(pal[PaletteRole::textBright], int(255 * 0.9 * k)), 1.4));
                p.drawEllipse(c, 2.6 * k + 5.2, 2.6 * k + 5.2);
                const int index = g->indexOfNote(fade.id);
                const QString text = QStringLiteral("%1  %2").arg(noteName(it->pitch)).arg(index >= 0 ? g->notes()[index].velocity : 0);
                const double bw = fm.horizontalAdvance(text) + 12;
                // The label sits to the right of the dot and flips to the left when it would pass
                // the lane's edge.
                double bx = c.x() + 12;
                if (bx + bw > width() - 2)
                    bx = c.x() - 12 - bw;
                // Keeps the 18 px box 2 px inside the lane at top and bottom. In a lane too short
                // for that, the top edge wins.
                const double by = std::max(2.0, std::min(c.y() - 9, std::max(h - 20.0, 2.0)));
                const QRectF box(bx, by, bw, 18);
                p.setPen(QPen(withAlpha(accent, int(255 * 0.55 * k)), 1));
                p.setBrush(withAlpha(pal[PaletteRole::panelBg], int(255 * 0.94 * k)));
                p.drawRoundedRect(box, 5, 5);
                p.setPen(withAlpha(pal[PaletteRole::textBright], int(255 * k)));
                p.drawText(box, Qt::AlignCenter, text);
            }
        }
    } else {
        const QList<morvellan::MidiCcPoint> events = m_owner->eventsForLane(m_param);
        const double max = maxValueFor(m_param);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(withAlpha(accent, 120), 1.4));
        // The step line, with the events that fall into one pixel column joined into one upright.
        m_lines.clear();
        if (!events.isEmpty()) {
            double prevX = px * events.front().step - scroll, prevY = yForNorm(events.front().value / max);
            // An upright is collected in colX, lo and hi while open is true, and is written only
            // when the next pixel column begins or the events end. Events at x = 20.1 and 20.3
            // share column 20: coming from y 40, with values at y 30 and y 50, they give one
            // upright from 30 to 50 instead of two overlapping lines.
            long column = 0;
            bool open = false;
            double colX = 0, lo = 0, hi = 0;
            auto flush = [&] {
                // An event that repeats the previous value has no height, so it adds no upright.
                if (open && hi > lo)
                    m_lines.push_back(QLineF(colX, lo, colX, hi));
                open = false;
            };
            for (qsizetype i = 1; i < events.size(); ++i) {
                const double x = px * events[i].step - scroll, y = yForNorm(events[i].value / max);
                // Skips steps wholly outside the repainted area. The test uses both ends, so a
                // long held value that crosses the area is kept even if its events lie far to each
                // side.
                if (x > e.left() - 8 && prevX < e.right() + 8) {
                    const long c = std::lround(x);
                    if (open && c == column) {
                        lo = std::min({lo, prevY, y});
                        hi = std::max({hi, prevY, y});
                    } else {
                        flush();
                        m_lines.push_back(QLineF(prevX, prevY, x, prevY));
                        column = c;
                        colX = x;
                        lo = std::min(prevY, y);
                        hi = std::max(prevY, y);
                        open = true;
                    }
                }
                // Advanced for skipped events too, so the first visible segment begins at the
                // right place and height.
                prevX = x;
                prevY = y;
            }
            flush();
            // The last value holds, so its line runs on to the lane's right edge.
            if (prevX < e.right() + 8)
                m_lines.push_back(QLineF(prevX, prevY, width(), prevY));
        }
        p.setBrush(Qt::NoBrush);
        p.drawLines(m_lines.data(), int(m_lines.size()));
        m_eventDots.clear();
        for (const morvellan::MidiCcPoint& ev : events) {
            const double x = px * ev.step - scroll;
            // The first two fields stay zero because paintBatch does not read them.
            if (x >= e.left() - 8 && x <= e.right() + 8)
                m_eventDots.push_back({0, 0, x, ev.value / max, false});
        }
        paintBatch(p, e, m_eventDots, 0);
        if (m_restoreShown) {
            // The dashed line ends at the first event after the restore step, or at the right edge
            // if there is none. Stopping at the first match relies on the events being ordered by
            // step. The small tolerance keeps an event at the restore step itself from ending the
            // line at once.
            double endX = width();
            for (const morvellan::MidiCcPoint& ev : events)
                if (ev.step > m_restoreStep + 1e-6) {
                    endX = px * ev.step - scroll;
                    break;
                }
            const double x = px * m_restoreStep - scroll, y = yForNorm(m_restoreValue / max);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(QPen(pal[PaletteRole::textBright], 1.4, Qt::DashLine));
            p.drawLine(QPointF(x, y), QPointF(endX, y));
            p.setPen(Qt::NoPen);
            p.setBrush(pal[PaletteRole::textBright]);
            p.drawEllipse(QPointF(x, y), 3.5, 3.5);
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    if (m_owner->playheadVisible) {
        const double x = g->playheadX() - scroll;
        // The 2 px margin matches the playhead's width, so it can slide off the left edge without
        // vanishing early.
        if (x >= -2 && x <= width() + 2)
            p.fillRect(QRectF(x, 1, 2, h - 1), pal[PaletteRole::playhead]);
    }
    // A negative readout means that there is nothing to show.
    if (m_readout >= 0) {
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(pal[PaletteRole::textMuted]);
        const QString text = m_hint.isEmpty() ? QString::number(m_readout)
                                              : QString::number(m_readout) + QStringLiteral("    ") + m_hint;
        p.drawText(QRectF(6, 2, 320, 16), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

// Draws the value lines, then the curves of editable notes, then labels, tabs and hint on top.
// Selected notes get a colour each and are shown even without a curve, while the others appear
// faintly and only if they have one. It also stores the tab and range button rectangles, whose
// widths depend on the font measured here.
void PianoRollEventLane::paintExpression(QPainter& p, const QRect& e)
{
    const ThemePalette& pal = currentPalette();
    PianoRollGridWidget* g = grid();
    const double px = pixelsPerStep(), scroll = scrollX();
    const double lo = expressionLow(), hi = expressionHigh();
    // One line per unit of pitch, or one per twelve when the range is wide, so the lines do not
    // crowd. The other two dimensions get a line every quarter.
    const double stepBand = m_expressionTab == 0 ? (m_pitchRange > 12 ? 12.0 : 1.0) : 0.25;
    // The small tolerance lets the top line appear even if repeated addition lands just above hi.
    for (double v = lo; v <= hi + 1e-9; v += stepBand) {
        const bool neutral = std::abs(v - neutralValue()) < 1e-9;
        p.fillRect(QRectF(e.left(), std::round(yForExpression(v)), e.width(), 1),
                   neutral ? pal[PaletteRole::textMuted] : pal[PaletteRole::gridTrackSep]);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    static constexpr QRgb colours[] = {0x5bc8f5, 0xf0a63a, 0x9c86e8, 0x43d18a, 0xe98ac0, 0xe6684f};
    const QSet<int>& selection = g->selection();
    struct Label
    {
        QPointF at;
        QColor colour;
        QString name;
        int count;
    };
    std::vector<Label> labels;
    int k = -1;
    for (const NoteData& n : g->notes()) {
        if (!g->isEditable(n))
            continue;
        const bool selected = selection.contains(n.id);
        // Counted before the visibility test, so a note keeps its colour while others scroll in or
        // out of view. The six colours repeat, which gives the seventh selected note the first one
        // again.
        if (selected)
            ++k;
        const QList<ExprPoint>& curve = curveOf(n, m_expressionTab);
        if (!selected && curve.isEmpty())
            continue;
        // A minimum length gives even a zero-length note a segment to draw.
        const double length = std::max(n.lengthSteps, 1.0 / 256);
        const double x0 = px * n.startStep - scroll, x1 = x0 + px * length;
        // The margin on the left leaves room for the label, which is drawn to the right of a
        // note's end and may be visible when the note is not.
        if (x1 < e.left() - 40 || x0 > e.right() + 40)
            continue;
        const QColor colour = selected ? QColor(colours[k % 6]) : withAlpha(pal[PaletteRole::textSecondary], 90);
        QPen pen(colour, selected ? 1.6 : 1.0);
        if (curve.isEmpty()) {
            QPen dash(colour, 1, Qt::DashLine);
            dash.setCosmetic(true);
            p.setPen(dash);
            const double y = yForExpression(neutralValue());
            p.drawLine(QPointF(x0, y), QPointF(x1, y));
        } else {
            QPolygonF poly;
            // The line starts and ends with values evaluated at the note's edges, and only points
            // strictly between them are added. It thus spans exactly the note, and points beyond a
            // shortened note's end are not drawn.
            poly << QPointF(x0, yForExpression(expressionValueAt(curve, 0, neutralValue())));
            for (const ExprPoint& q : curve)
                if (q.t > 0 && q.t < length)
                    poly << QPointF(x0 + px * q.t, yForExpression(q.v));
            poly << QPointF(x1, yForExpression(expressionValueAt(curve, length, neutralValue())));
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(poly);
            // Handles are left out for curves of 65 points or more, where they would hide the
            // line.
            if (selected && curve.size() < 65) {
                p.setBrush(pal[PaletteRole::panelBgAlt]);
                for (const ExprPoint& q : curve)
                    if (q.t <= length)
                        p.drawEllipse(QPointF(x0 + px * q.t, yForExpression(q.v)), 2.6, 2.6);
            }
        }
        if (selected) {
            const QPointF at(x1 + 5, yForExpression(expressionValueAt(curve, length, neutralValue())) + 4);
            // Labels within 4 px across and 11 px down of an earlier one are merged into a count.
            // Three notes that end together at the same value show "3 notes" in a neutral colour
            // instead of three names on top of each other.
            auto near = std::find_if(labels.begin(), labels.end(), [&](const Label& l) {
                return std::abs(l.at.x() - at.x()) <= 4 && std::abs(l.at.y() - at.y()) <= 11;
            });
            if (near != labels.end())
                ++near->count;
            else
                labels.push_back({at, colour, noteName(n.note), 1});
        }
    }
    QFont f = font();
    f.setPixelSize(11);
    p.setFont(f);
    const QFontMetricsF fm(f);
    // A separate pass, so that curves drawn later cannot cover a label.
    for (const Label& l : labels) {
        p.setPen(l.count == 1 ? l.colour : pal[PaletteRole::textStandard]);
        p.drawText(l.at, l.count == 1 ? l.name : QStringLiteral("%1 notes").arg(l.count));
    }
    // Tabs and the range button.
    double x = 8;
    for (int i = 0; i < 3; ++i) {
        const QString name = dimensionName(i);
        m_tabRects[i] = QRectF(x, 6, fm.horizontalAdvance(name) + 16, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(i == m_expressionTab ? pal[PaletteRole::accent] : pal[PaletteRole::panelBg]);
        p.drawRoundedRect(m_tabRects[i], 5, 5);
        p.setPen(i == m_expressionTab ? pal[PaletteRole::textOnAccent] : pal[PaletteRole::textSecondary]);
        p.drawText(m_tabRects[i], Qt::AlignCenter, name);
        x = m_tabRects[i].right() + 4;
    }
    double hintX = m_tabRects[2].right() + 16;
    if (m_expressionTab == 0) {
        const QString text = QStringLiteral("+/- %1 st").arg(m_pitchRange);
        m_rangeRect = QRectF(x + 6, 6, fm.horizontalAdvance(text) + 16, 20);
        p.setPen(QPen(pal[PaletteRole::gridTrackSep], 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(m_rangeRect, 5, 5);
        p.setPen(pal[PaletteRole::textSecondary]);
        p.drawText(m_rangeRect, Qt::AlignCenter, text);
        hintX = m_rangeRect.right() + 12;
    } else {
        // An empty rectangle contains no point, so the previous tab's button area does not linger.
        m_rangeRect = QRectF();
    }
    const QString hint = expressionHint();
    p.setPen(pal[PaletteRole::textMuted]);
    if (!hint.isEmpty())
        p.drawText(QPointF(hintX, 20), hint);
    auto scaleText = [this](double v) {
        if (m_expressionTab == 0)
            return (v > 0 ? QStringLiteral("+") : QString()) + QString::number(int(v));
        return QString::number(v, 'g', 2);
    };
    const double T = topMargin(), B = bottomLine();
    p.drawText(QRectF(width() - 48, T - 2, 42, 14), Qt::AlignRight | Qt::AlignVCenter, scaleText(hi));
    p.drawText(QRectF(width() - 48, B - 12, 42, 14), Qt::AlignRight | Qt::AlignVCenter, scaleText(lo));
    p.setRenderHint(QPainter::Antialiasing, false);
}

// Returns only the first message that applies: nothing selected, then an instrument that does not
// play the curves, then the note about drawing on several. With one selected note and a suitable
// instrument it is empty. If no playsNoteExpression callback is set, the instrument is taken as
// able to play them.
QString PianoRollEventLane::expressionHint() const
{
    const PianoRollGridWidget* g = grid();
    int selected = 0;
    if (g)
        for (const NoteData& n : g->notes())
            if (g->isEditable(n) && g->selection().contains(n.id))
                ++selected;
    if (selected == 0)
        return QStringLiteral("Select notes, then draw their curves here");
    if (m_owner && m_owner->playsNoteExpression && !m_owner->playsNoteExpression())
        return QStringLiteral("This instrument plays them only in MPE mode: right-click its Pitch knob");
    if (selected >= 2)
        return QStringLiteral("Draws on every selected note under the stroke (hold Alt for just one)");
    return QString();
}

// Without a map it offers a set-up button, or nothing if the instrument has no key switches. With
// one it lays out a chip per entry with its note count, adds a status message and an edit link,
// and hands the area below to paintArticulationRows. The painter's state is saved at the top and
// restored on both ways out.
void PianoRollEventLane::paintPlayModes(QPainter& p, const QRect& e)
{
    const ThemePalette& pal = currentPalette();
    PianoRollGridWidget* g = grid();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Emptied before anything can return, so rectangles from an earlier map do not remain.
    // paintArticulationRows also depends on starting with an empty list.
    chips.clear();
    articulationRows.clear();
    const artic::Map* map = m_owner->articulationMap();
    QFont f = font();
    if (!map || map->items.isEmpty()) {
        if (m_owner->instrumentHasKeySwitches && m_owner->instrumentHasKeySwitches()) {
            f.setPixelSize(12);
            p.setFont(f);
            p.setPen(pal[PaletteRole::textSecondary]);
            p.drawText(QRectF(0, height() / 2.0 - 26, width(), 20), Qt::AlignCenter,
                       QStringLiteral("Choose how each note is played (sustain, staccato, pizzicato...) on "
                                      "instruments that switch with keys."));
            editButton = articulationButtonRect(false);
            // The half-pixel inset below puts the 1 px outline on pixel centres, which keeps it
            // crisp under antialiasing.
            p.setPen(QPen(editHover ? pal[PaletteRole::accent] : pal[PaletteRole::gridTrackSep], 1));
            p.setBrush(editHover ? pal[PaletteRole::accent] : pal[PaletteRole::panelBg]);
            p.drawRoundedRect(editButton.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            p.setPen(editHover ? pal[PaletteRole::textOnAccent] : pal[PaletteRole::textStandard]);
            p.drawText(editButton, Qt::AlignCenter, QStringLiteral("Set Up Articulations..."));
        } else {
            editButton = QRectF();
        }
        p.restore();
        return;
    }
    // Notes per entry; unknown or unset play modes count for the default entry.
    int fallbackIndex = 0;
    for (int i = 0; i < map->items.size(); ++i)
        if (map->items[i].id == map->defaultId) {
            fallbackIndex = i;
            break;
        }
    std::vector<int> counts(std::size_t(map->items.size()), 0);
    for (const NoteData& n : g->notes()) {
        if (!g->isEditable(n) || n.slide)
            continue;
        // Begins at the default entry and changes only if the note's id is found, so unset and
        // unknown ids land there. paintArticulationRows repeats the same rule, and the two must
        // agree or the counts will not match the bars.
        int at = fallbackIndex;
        if (n.artic > 0)
            for (int i = 0; i < map->items.size(); ++i)
                if (map->items[i].id == n.artic) {
                    at = i;
                    break;
                }
        ++counts[std::size_t(at)];
    }
    const int painting = g->brushArticulation();
    editButton = articulationButtonRect(true);
    double x = 8;
    int hidden = 0;
    // Layout is settled before painting, because the rounded strip needs the final right edge. The
    // name's width is kept so that the count can be placed after it without measuring again.
    struct Placed
    {
        int index;
        QRectF rect;
        double nameWidth;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < map->items.size(); ++i) {
        const artic::Item& item = map->items[i];
        QFont nf = font();
        nf.setPixelSize(13);
        // The active entry is measured in the heavier weight it is painted with, since a lighter
        // measurement could be too narrow for its name.
        nf.setWeight(item.id == painting ? QFont::Medium : QFont::Normal);
        QFont cf = font();
        cf.setPixelSize(11);
        const double nw = QFontMetricsF(nf).horizontalAdvance(item.name);
        const double cw = QFontMetricsF(cf).horizontalAdvance(QString::number(counts[std::size_t(i)]));
        // Padding, name, gap, count, padding: a 50 px name with an 8 px count takes 16 + 50 + 7 +
        // 8 + 16 = 97 px.
        const double w = nw + 16 + 7 + cw + 16;
        // Keeps 180 px free before the edit button for the message. The first chip is placed
        // whatever its width. If the third of five entries does not fit, hidden becomes 3 and the
        // message says so.
        if (x + w > editButton.left() - 180 && !placed.empty()) {
            hidden = int(map->items.size()) - i;
            break;
        }
        placed.push_back({i, QRectF(x, 10, w, 32), nw});
        x += w;
    }
    const double right = placed.empty() ? 8 : placed.back().rect.right();
    // Clipping to one rounded shape rounds only the strip's outer corners, while the chips inside
    // meet edge to edge. It is switched off before the text is drawn.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(8, 10, right - 8, 32), 4, 4);
    p.setClipPath(clip);
    p.fillRect(QRectF(8, 10, right - 8, 32), pal[PaletteRole::panelBg]);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        const artic::Item& item = map->items[placed[k].index];
        // Recorded for every placed chip, even those outside the repainted area, so a partial
        // repaint still leaves a complete list.
        chips.push_back({placed[k].rect, item.id});
        QColor c = item.colour != 0 ? entryColor(*map, item) : entryColor(*map, item);
        // The active entry keeps its colour unchanged and gets dark text below. The others are
        // only tinted, a little more strongly under the pointer.
        if (item.id != painting)
            c.setAlphaF(hoveredChip == item.id ? 0.3f : 0.16f);
        p.fillRect(placed[k].rect, c);
        if (k > 0)
            p.fillRect(QRectF(placed[k].rect.left(), placed[k].rect.top(), 1, placed[k].rect.height()), QColor(15, 19, 22));
    }
    p.setClipping(false);
    for (const Placed& pl : placed) {
        if (!pl.rect.intersects(e))
            continue;
        const artic::Item& item = map->items[pl.index];
        const bool on = item.id == painting;
        QFont nf = font();
        nf.setPixelSize(13);
        nf.setWeight(on ? QFont::Medium : QFont::Normal);
        p.setFont(nf);
        p.setPen(on ? QColor(16, 20, 23) : pal[PaletteRole::textStandard]);
        p.drawText(QRectF(pl.rect.left() + 16, pl.rect.top(), pl.nameWidth + 2, pl.rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, item.name);
        QFont cf = font();
        cf.setPixelSize(11);
        p.setFont(cf);
        p.setPen(on ? QColor(16, 20, 23, 180) : pal[PaletteRole::textMuted]);
        p.drawText(QRectF(pl.rect.left() + 16 + pl.nameWidth + 7, pl.rect.top(), 40, pl.rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(counts[std::size_t(pl.index)]));
    }
    QString paintingName;
    for (const artic::Item& item : map->items)
        if (painting >= 1 && item.id == painting)
            paintingName = item.name;
    QString message = hidden > 0 ? QStringLiteral("+%1 more (press its number). ").arg(hidden) : QString();
    message += paintingName.isEmpty() ? QStringLiteral("Click one, then click or drag over notes.")
                                      : QStringLiteral("Painting %1. Esc to stop.").arg(paintingName);
    // The space between the last chip and the edit button. If 40 px or less remain, the message is
    // dropped, and otherwise it is shortened with an ellipsis to fit.
    const QRectF box(right + 16, 10, editButton.left() - 12 - (right + 16), 32);
    if (box.width() > 40 && box.intersects(e)) {
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(paintingName.isEmpty() ? pal[PaletteRole::textMuted] : pal[PaletteRole::textSecondary]);
        p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(f).elidedText(message, Qt::ElideRight, box.width()));
    }
    // The set-up button of a mapped instrument: "Edit…" underlined.
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    p.setFont(f);
    const QColor text = editHover ? pal[PaletteRole::textBright] : pal[PaletteRole::textSecondary];
    p.setPen(text);
    p.drawText(editButton, Qt::AlignCenter, QStringLiteral("Edit\u2026"));
    const QFontMetricsF fm(f);
    const double tw = fm.horizontalAdvance(QStringLiteral("Edit\u2026"));
    const double ly = editButton.center().y() + fm.ascent() / 2 + 3;
    p.fillRect(QRectF(editButton.center().x() - tw / 2, ly, tw, 1), editHover ? text : pal[PaletteRole::gridTrackSep]);
    paintArticulationRows(p, e, *map, fallbackIndex);
    p.restore();
}

// Divides the space below the chips evenly among the entries, then paints in three passes: row
// bands, note bars, names. It expects articulationRows to be empty on entry, because the later
// passes look rows up by entry index.
void PianoRollEventLane::paintArticulationRows(QPainter& p, const QRect& e, const artic::Map& map, int fallbackIndex)
{
    // One row per entry under the chips, each holding the bars of the notes that play it.
    const double top = 50.0, bottom = bottomLine();
    const int count = int(map.items.size());
    const double rowHeight = count > 0 ? (bottom - top) / count : 0.0;
    // Rows under 6 px are not drawn, and the list stays empty. With 100 px available, 4 entries
    // get 25 px each, but 20 entries would get 5 px and are left out. An empty map ends here too,
    // with a height of 0.
    if (rowHeight < 6.0)
        return;
    const ThemePalette& pal = currentPalette();
    PianoRollGridWidget* g = grid();
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < count; ++i) {
        const QRectF rect(0, top + i * rowHeight, width(), rowHeight);
        // Added before the visibility test, so that row i always belongs to entry i. Skipping rows
        // outside the repainted area would shift the indexes used below.
        articulationRows.push_back({rect, map.items[i].id});
        if (!rect.intersects(e))
            continue;
        QColor band = entryColor(map, map.items[i]);
        band.setAlphaF(map.items[i].id == g->brushArticulation() ? 0.14f : (i % 2 ? 0.04f : 0.07f));
        p.fillRect(rect, band);
        p.fillRect(QRectF(0, rect.top(), width(), 1), pal[PaletteRole::gridTrackSep]);
    }
    const double z = pixelsPerStep(), scroll = scrollX();
    const QSet<int>& selection = g->selection();
    for (const NoteData& n : g->notes()) {
        if (!g->isEditable(n) || n.slide)
            continue;
        int at = fallbackIndex;
        if (n.artic > 0)
            for (int i = 0; i < count; ++i)
                if (map.items[i].id == n.artic) {
                    at = i;
                    break;
                }
        const QRectF& row = articulationRows[std::size_t(at)].rect;
        const double x = n.startStep * z - scroll;
        // Inset by 2 px above and below, with at least 2 px in each direction so that very short
        // notes remain visible.
        const QRectF bar(x, row.top() + 2, std::max(n.lengthSteps * z, 2.0), std::max(row.height() - 4, 2.0));
        if (!bar.intersects(e))
            continue;
        const QColor full = entryColor(map, map.items[at]);
        QColor c = full;
        c.setAlphaF(selection.contains(n.id) ? 0.9f : 0.45f);
        p.fillRect(bar, c);
        // The solid first pixel keeps neighbouring notes apart where their translucent bars touch.
        p.fillRect(QRectF(bar.left(), bar.top(), 1, bar.height()), full); // each note's start
    }
    if (rowHeight < 10.0)
        return;
    QFont f = font();
    // Follows the row height within limits: a 10 px row gives 8 px text, 13 px gives 9, and 15 px
    // or more gives 11.
    f.setPixelSize(std::clamp(int(rowHeight) - 4, 8, 11));
    p.setFont(f);
    const QFontMetricsF fm(f);
    QColor backing = pal[PaletteRole::panelBg];
    backing.setAlphaF(0.85f);
    for (int i = 0; i < count; ++i) {
        const QRectF& row = articulationRows[std::size_t(i)].rect;
        const QRectF label(4, row.center().y() - fm.height() / 2 - 1, fm.horizontalAdvance(map.items[i].name) + 8,
                           fm.height() + 2);
        if (!label.intersects(e))
            continue;
        // Names come after the bars, so a mostly opaque backing keeps them readable where a note
        // runs beneath.
        p.fillRect(label, backing);
        p.setPen(map.items[i].id == g->brushArticulation() ? pal[PaletteRole::textStandard] : pal[PaletteRole::textMuted]);
        p.drawText(label, Qt::AlignCenter, map.items[i].name);
    }
}
