// The roll's ruler: bar and beat ticks, the loop band, the playhead head,
// seeking and the loop gestures.

#include "ui/pianoroll/PianoRollChildren.h"

#include "services/crash/PerfLog.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/kit/PlayheadHead.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Returns the smallest power of two that is at least the needed value, stopping at 4096. A need of
// 2.8 gives 4, and 1 or less gives 1.
int powerStep(double needed)
{
    int t = 1;
    while (t < needed && t < 4096)
        t *= 2;
    return t;
}

} // namespace

// Chooses which bars get a tick and a label at this zoom. In 4/4 at half a pixel per step a bar is
// 8 px wide: ticks need 14 / 8 = 1.75 and fall on every 2nd bar, labels need 46 / 8 = 5.75 and
// fall on every 8th. Both counts are powers of two, so a labelled bar always has a tick.
PianoRollRuler::Steps PianoRollRuler::tickSteps(double pixelsPerStep, int numerator, int denominator)
{
    const double q = std::max(pixelsPerStep, 1e-6);
    const int den = std::max(denominator, 1);
    // Steps per bar, with four steps to a quarter note: 4/4 gives 16 and 6/8 gives 12.
    const int l = std::max(1, int(std::lround(numerator * 4.0 / den * 4.0)));
    const double f = std::max(1.0, 4.0 / den * 4.0);
    const double bar = std::max(l * q, 1e-6);
    const double beat = std::max(f * q, 1e-6);
    Steps s;
    s.tick = powerStep(14.0 / bar);
    s.label = std::max(s.tick, powerStep(46.0 / bar));
    // Beat ticks need 9 px each and a tick on every bar, because paintEvent draws them from inside
    // its bar loop.
    s.beats = beat >= 9 && s.tick == 1;
    return s;
}

double PianoRollRuler::scrollValue() const
{
    return std::max(lastScroll, 0);
}

// True only when the end lies past the start by more than rounding noise. It also proves that
// owner is set, so callers read the loop fields straight after it.
bool PianoRollRuler::validLoop() const
{
    return owner && owner->loopEndSteps - owner->loopStartSteps > 1e-4;
}

// Turns a widget x into a step: at 20 px per step with a scroll of 60, x = 100 gives step 8.
// Positions before the start clamp to 0.
double PianoRollRuler::stepAt(double x) const
{
    if (!owner || !owner->grid)
        return 0.0;
    return std::max(0.0, (scrollValue() + x) / std::max(owner->grid->pixelsPerStep(), 1e-6));
}

double PianoRollRuler::snappedStepAt(double x) const
{
    if (!owner || !owner->grid)
        return 0.0;
    return std::max(0.0, owner->grid->snapStep(stepAt(x)));
}

// Returns 1 for the loop's start edge, 2 for its end and 0 for neither, the same codes dragKind
// stores. The nearer edge within 5 px wins and a tie goes to the start.
int PianoRollRuler::loopHandleAt(double x) const
{
    if (!validLoop() || !owner->grid)
        return 0;
    const double q = std::max(owner->grid->pixelsPerStep(), 1e-6);
    const double ds = std::abs(x - (q * owner->loopStartSteps - scrollValue()));
    const double de = std::abs(x - (q * owner->loopEndSteps - scrollValue()));
    if (ds <= 5 && ds <= de)
        return 1;
    return de <= 5 ? 2 : 0;
}

void PianoRollRuler::seekTo(double x)
{
    if (owner)
        owner->seekToStep(snappedStepAt(x));
}

void PianoRollRuler::paintEvent(QPaintEvent* event)
{
    PerfPaintScope perf(PerfView::Ruler, qint64(width()) * height());
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(rect(), pal[PaletteRole::workspaceBg]);
    QPen sep(pal[PaletteRole::gridTrackSep], 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(sep);
    p.drawLine(0, 21, width(), 21);
    const PianoRollGridWidget* grid = owner ? owner->grid : nullptr;
    if (!grid) {
        // Reports an empty head here as well, the same pair of values as when the playhead is not
        // drawn.
        reveal.report(QRectF(), -1);
        return;
    }
    const double scroll = scrollValue();
    const double q = std::max(grid->pixelsPerStep(), 1e-6);

    // The loop band.
    if (validLoop()) {
        const double x1 = q * owner->loopStartSteps - scroll;
        const double x2 = q * owner->loopEndSteps - scroll;
        // Skips a band wholly out of view; the 8 px margin leaves room for the edge handles, which
        // stick out by a pixel.
        if (!(x2 < -8 || x1 > width() + 8)) {
            QColor c = owner->loopOn ? pal[PaletteRole::accent] : pal[PaletteRole::textMuted];
            // Keeps a short loop visible when zoomed far out.
            const double w = std::max(x2 - x1, 1.0);
            c.setAlpha(owner->loopOn ? 34 : 20);
            p.fillRect(QRectF(x1, 0, w, 22), c);
            c.setAlpha(owner->loopOn ? 235 : 150);
            p.fillRect(QRectF(x1, 0, w, 6), c);
            p.fillRect(QRectF(x1 - 1, 0, 2, 10), c);
            p.fillRect(QRectF(x2 - 1, 0, 2, 10), c);
        }
    }

    // Ticks and labels.
    const int num = std::max(grid->timeSigNumerator(), 1);
    const int den = std::max(grid->timeSigDenominator(), 1);
    // Must stay the same sum as in tickSteps, or the spacing chosen there would not fit the bars
    // drawn here.
    const int l = std::max(1, int(std::lround(num * 4.0 / den * 4.0)));
    const double f = std::max(1.0, 4.0 / den * 4.0);
    const Steps steps = tickSteps(q, num, den);
    const int t = steps.tick;
    const int E = steps.label;
    const double phase = grid->barPhase();
    // The bar holding the left edge. Bar k starts at step k * l - phase, so with 16-step bars, a
    // phase of 4 and the edge at step 30, 34 / 16 gives bar 2, which starts at step 28.
    const int A = std::max(0, int((phase + scroll / q) / l));
    const double Z = std::max(double(std::max(grid->lengthSteps(), 1)), double(grid->gridExtent()));
    const QPen tick(pal[PaletteRole::rulerTick], 1);
    const QPen beatTick(pal[PaletteRole::rulerBeatTick], 1);
    p.setFont(font());
    // Starting from a multiple of t keeps the ticks on the same bars while scrolling: with t = 4
    // and A = 5 the loop begins at bar 4.
    for (int k = A - (A % t); k * double(l) - phase <= Z; k += t) {
        const double D = k * double(l) - phase;
        // This bar starts before step 0, so it gets no line, but its later beats may still show.
        // With a phase of 6 in 4/4 the beats fall at -2, 2 and 6, and the last two are drawn.
        if (D < -1e-9) {
            if (steps.beats)
                for (int i = 1; i < num; ++i) {
                    const double at = i * f + D;
                    if (at < -1e-9)
                        continue;
                    const double bx = at * q - scroll;
                    if (bx <= width() + 2) {
                        p.setPen(beatTick);
                        p.drawLine(QLineF(bx, 18, bx, 21));
                    }
                }
            continue;
        }
        const double x = D * q - scroll;
        if (x > width() + 2)
            break;
        p.setPen(tick);
        p.drawLine(int(x), 14, int(x), 21);
        // A label whose bar is up to 24 px off the left edge is still drawn, so its text slides
        // out rather than vanishing at once.
        if (x >= -24 && k % E == 0) {
            p.setPen(pal[PaletteRole::textMuted]);
            // In context the clip's origin is taken off first, so the position is counted from the
            // clip's own start. An empty answer falls back to the bar number, counted from 1.
            QString text = owner && owner->window
                               ? owner->window->positionInClipText(owner->clip, D - (owner->inContext ? owner->contextOrigin : 0.0))
                               : QString();
            if (text.isEmpty())
                text = QString::number(k + 1);
            p.drawText(QPointF(int(x) + 3, 14), text);
        }
        if (steps.beats)
            for (int i = 1; i < num; ++i) {
                const double bx = (i * f + D) * q - scroll;
                if (bx <= width() + 2) {
                    p.setPen(beatTick);
                    p.drawLine(QLineF(bx, 18, bx, 21));
                }
            }
    }

    // The playhead head.
    bool cut = false;
    QRectF head;
    // The grid came from owner, so owner cannot be null past the early return.
    if (owner->playheadVisible) {
        const double at = grid->playheadX() / std::max(grid->pixelsPerStep(), 1e-6);
        double x = at * q - scroll;
        if (x >= -16 && x <= width() + 16) {
            x = std::floor(x);
            p.fillRect(QRectF(x - 1, 17, 2, 5), pal[PaletteRole::playhead]);
            head = QRectF(x - 8, 3, 16, 16);
            playheadptr::paintHead(p, head, pal[PaletteRole::playhead], "roll");
            // True while the playhead is in view but the left part of its 16 px head is not: at x
            // = 3 the head starts at -5.
            cut = x >= 0 && head.left() < 0;
        }
    }
    reveal.colour = pal[PaletteRole::playhead];
    reveal.report(head, cut ? 0.0 : -1.0);
}

void PianoRollRuler::mousePressEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (event->button() == Qt::RightButton) {
        rightDrag = true;
        moved = false;
        double anchor = snappedStepAt(pos.x());
        // A press outside the loop anchors at the far edge, so the drag stretches the loop towards
        // the pointer: with a loop of 16 to 32, pressing at 8 anchors at 32. A press inside
        // anchors where it lands.
        if (validLoop()) {
            if (anchor < owner->loopStartSteps)
                anchor = owner->loopEndSteps;
            else if (anchor > owner->loopEndSteps)
                anchor = owner->loopStartSteps;
        }
        dragAnchor = anchor;
        pressPos = pos.toPoint();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Edges can be grabbed only in the top strip where their handles are drawn; a left press
        // lower down seeks.
        const int handle = pos.y() <= 11 ? loopHandleAt(pos.x()) : 0;
        if (handle) {
            dragKind = handle;
            event->accept();
            return;
        }
        seeking = true;
        // The window hears of the seek before the first seekTo, and rulerSeeking then stays set
        // until the button is released.
        if (owner && owner->window)
            owner->window->beginRulerSeek();
        if (owner)
            owner->rulerSeeking = true;
        seekTo(pos.x());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PianoRollRuler::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    if (rightDrag && (event->buttons() & Qt::RightButton)) {
        // Once the pointer has gone 4 px sideways the press stays a drag, even if it comes back.
        // Until then release treats it as a click.
        if (std::abs(pos.x() - pressPos.x()) >= 4)
            moved = true;
        if (moved && owner)
            owner->setLoopRange(dragAnchor, snappedStepAt(pos.x()));
        event->accept();
        return;
    }
    if (dragKind && owner) {
        const double b = std::max(0.0, snappedStepAt(pos.x()));
        if (dragKind == 1)
            owner->setLoopRange(b, owner->loopEndSteps);
        else
            owner->setLoopRange(owner->loopStartSteps, b);
        event->accept();
        return;
    }
    if (seeking) {
        seekTo(pos.x());
        event->accept();
        return;
    }
    setCursor(pos.y() <= 11 && loopHandleAt(pos.x()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void PianoRollRuler::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton && rightDrag) {
        rightDrag = false;
        if (owner) {
            // A right click without a drag clears the loop, and so does a drag that ends on an
            // empty range. A real drag switches the loop on if it was off.
            if (!moved || !validLoop()) {
                owner->clearLoop();
            } else if (!owner->loopOn) {
                owner->loopOn = true;
                emit owner->loopRegionChanged();
                update();
                if (owner->grid)
                    owner->grid->update();
            }
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && dragKind) {
        dragKind = 0;
        // Dragging one edge onto the other leaves no usable range, so the loop is cleared.
        if (owner && !validLoop())
            owner->clearLoop();
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && seeking) {
        seeking = false;
        if (owner)
            owner->rulerSeeking = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
