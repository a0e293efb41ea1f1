/*
 * Paints one lane of the step grid and turns mouse input into changes of that lane's steps.
 * Presses and moves pass through a small drag state to editAt, which writes the step, requests a
 * repaint of its cell and emits cellEdited. setPlayingStep moves the playhead and starts the hit
 * pulse, whose progress paintEvent reads back from the widget's fields. Menu operations change the
 * lane as a whole and go through the enclosing panel when there is one. Steps past lengthSteps
 * stay in the lane and are painted faded.
 */
#include "ui/stepseq/StepCells.h"

#include "app/core/EnvSwitches.h"
#include "ui/skin/SkinRequest.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/stepseq/LaneOps.h"
#include "ui/stepseq/StepSequencerPanel.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVariantAnimation>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr int kStepCellSlot = 23;

// The four skin pictures of the cells, or false when any is not ready.
bool stepCellSkinPictures(const QColor& colour, bool muted, bool compact, double ratio, std::array<QPixmap, 4>& out)
{
    if (!skinparts::slotIsSkinned(kStepCellSlot))
        return false;
    // paintEvent picks from out by this order: 0 and 1 for off cells of alternating bars, 2 for an
    // on cell, 3 for an on cell under the playhead. After a false return out may be partly filled,
    // so its pictures count only after true.
    static const std::array<const char*, 4> states { "off", "offAlt", "on", "onActive" };
    for (std::size_t k = 0; k < states.size(); ++k) {
        skinparts::Request r;
        r.slot = kStepCellSlot;
        r.width = 16;
        r.height = 16;
        r.ratio = ratio;
        r.setText("state", states[k]);
        r.setNumber("color", double(colour.rgb() & 0xFFFFFFu));
        r.setFlag("muted", muted);
        r.setFlag("compact", compact);
        // The insets must agree with the four 4s that paintEvent passes to paintNineSlice.
        r.setNumber("insetLeft", 4);
        r.setNumber("insetTop", 4);
        r.setNumber("insetRight", 4);
        r.setNumber("insetBottom", 4);
        if (!r.render(out[k]))
            return false;
    }
    return true;
}

// Replaces the alpha, given on the 0..255 scale. Fractions are cut off, so 67.9 gives 67.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlpha(std::clamp(int(alpha), 0, 255));
    return c;
}

// Multiplies the alpha the colour already has, so a translucent colour keeps its share: 200 at f
// 0.5 gives 100.
QColor scaledAlpha(QColor c, double f)
{
    c.setAlpha(std::clamp(int(c.alpha() * f), 0, 255));
    return c;
}

/** Draws an opaque-backed rounded rect at whole pixels as a picture made once:
    the fill over an even background, as drawing it there would give. */
const QImage& drawRoundedOver(QPainter& p, const QRect& r, double radius, const QColor& fill, const QColor& under)
{
    // A cached picture with the values its pixels depend on. A further input that affects the
    // drawing must join both this key and the search below.
    struct Picture
    {
        QRgb fill;
        QRgb under;
        QSize size;
        double radius;
        QImage image;
    };
    static std::vector<Picture> pictures;
    const QRgb f = fill.rgba();
    const QRgb u = under.rgba();
    auto it = std::find_if(pictures.begin(), pictures.end(), [&](const Picture& e) {
        return e.fill == f && e.under == u && e.size == r.size() && e.radius == radius;
    });
    if (it == pictures.end()) {
        // Emptying the cache at 32 entries bounds it while colours or sizes keep changing.
        // Clearing or growing the vector invalidates references to earlier pictures, so a caller
        // may use the returned image only until its next call.
        if (pictures.size() >= 32)
            pictures.clear();
        QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
        // The corners outside the rounding carry the under colour instead of transparency, so the
        // picture fits only where that colour really lies below.
        image.fill(under);
        QPainter ip(&image);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.setPen(Qt::NoPen);
        ip.setBrush(fill);
        ip.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(r.size())), radius, radius);
        ip.end();
        pictures.push_back({f, u, r.size(), radius, std::move(image)});
        it = pictures.end() - 1;
    }
    p.drawImage(r.topLeft(), it->image);
    return it->image;
}

} // namespace

void styleLaneMenu(QMenu* menu, bool submenu)
{
    QString own = QStringLiteral("QMenu { background: ${panelBgAlt}; color: ${textSecondary}; border: 1px solid "
                                 "${borderSubtle}; }QMenu::item:selected { background: ${selectionBg}; color: "
                                 "${textActive}; }");
    if (!submenu)
        own += QStringLiteral("QMenu::separator { height: 1px; background: ${borderSubtle}; margin: 4px 8px; }");
    applyThemeTemplate(menu, popupsKitSwitch(kit::menu(), own));
}

StepCellsWidget::StepCellsWidget(InstrumentLane* l, QWidget* parent) : QWidget(parent), lane(l)
{
    setMinimumHeight(LaneMetrics::of(false).rowHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_StyledBackground, false);
    // A lane's paint covers its whole update area, so the parents need not paint below it.
    setAttribute(Qt::WA_OpaquePaintEvent, lane && !lane->steps.isEmpty());
    setCursor(Qt::PointingHandCursor);
    hitPulse = new QVariantAnimation(this);
    hitPulse->setStartValue(0.0);
    hitPulse->setEndValue(1.0);
    hitPulse->setDuration(340);
    hitPulse->setEasingCurve(QEasingCurve::Linear);
    // The margin of 8 pixels covers the ring, which paintEvent grows by less than 5.
    connect(hitPulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        pulseProgress = v.toDouble();
        if (pulseStep >= 0)
            update(grown(pulseStep, 8, 8));
    });
    // Runs when the pulse plays to its end; a stop() midway does not emit finished. Since
    // pulseStep is reset here, old keeps the cell that must be repainted without its ring.
    connect(hitPulse, &QVariantAnimation::finished, this, [this] {
        const int old = pulseStep;
        pulseStep = -1;
        pulseProgress = 0.0;
        if (old >= 0)
            update(grown(old, 8, 8));
    });
}

// Without a lane the count is 16, so hovering still maps to a grid. An empty lane gives 0, which
// seqStepAtX treats as one step.
int StepCellsWidget::stepCount() const
{
    return lane ? int(lane->steps.size()) : 16;
}

// The cell's height follows the widget: at the regular density a 48 pixel row less two insets of
// 12 leaves 24. The left edge is fractional when scrollX is, so painting and repaint areas align
// it to whole pixels first.
QRectF StepCellsWidget::cellRect(int step) const
{
    const LaneMetrics& m = LaneMetrics::of(compact);
    return QRectF(stepLeftX(step, scrollX, compact), m.topInset, m.cellWidth, height() - 2 * m.topInset);
}

QRect StepCellsWidget::grown(int step, int dx, int dy) const
{
    return cellRect(step).toAlignedRect().adjusted(-dx, -dy, dx, dy);
}

// The cell's top maps to 1 and its bottom to 0, clamped beyond both. In a 48 pixel regular row y =
// 18 gives 1 - (18 - 12) / 24 = 0.75. The divisor stays at least 1 for a widget too low to hold a
// cell.
float StepCellsWidget::valueAtY(double y) const
{
    const LaneMetrics& m = LaneMetrics::of(compact);
    const double v = 1.0 - (y - m.topInset) / std::max(height() - 2 * m.topInset, 1);
    return float(std::clamp(v, 0.0, 1.0));
}

// press is true for the cell that begins a gesture and false for cells reached by dragging.
// seqStepAtX clamps into the lane, so a position outside the grid edits the nearest end step; the
// early return for an empty lane keeps that index valid.
void StepCellsWidget::editAt(const QPointF& pos, bool press)
{
    if (!lane || lane->steps.isEmpty())
        return;
    const int s = seqStepAtX(pos.x(), scrollX, int(lane->steps.size()), compact);
    LaneStep& step = lane->steps[s];
    switch (mode) {
    case Steps:
        // The first cell flips and leaves its new state in paintValue. Cells dragged over take
        // that state instead of flipping, so staying on a cell or returning to it changes nothing
        // more.
        if (press) {
            step.on = !step.on;
            paintValue = step.on;
        } else {
            step.on = paintValue;
        }
        break;
    case Velocity:
        // Setting a velocity also turns the step on. The floor of 0.05 keeps a drag to the bottom
        // from writing 0, which Chance below does allow.
        step.on = true;
        step.velocity = std::max(valueAtY(pos.y()), 0.05f);
        break;
    case Ratchet:
        // Only the press counts, as further move events within the cell would advance it again.
        // The cycle runs 1, 2, 3, 4 and back, since 4 % 4 + 1 = 1.
        if (!press)
            return;
        step.on = true;
        step.ratchet = (step.ratchet % 4) + 1;
        break;
    case Chance:
        step.on = true;
        step.probability = valueAtY(pos.y());
        break;
    default:
        return;
    }
    update(grown(s, 3, 4));
    emit cellEdited(s);
}

void StepCellsWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Counted before any edit, so a receiver of cellEdited already sees this gesture's number.
    ++stepGestureCounter();
    pressed = true;
    pressPos = event->position();
    // Velocity and Chance read the pointer's height and edit at once. The other modes wait in
    // dragState 0 until the pointer has moved more than 4 pixels or the button is released.
    if (mode == Velocity || mode == Chance) {
        dragState = 1;
        editAt(pressPos, true);
    } else {
        dragState = 0;
    }
}

void StepCellsWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF pos = event->position();
    const int hover = seqStepAtX(pos.x(), scrollX, stepCount(), compact);
    // seqStepAtX returns at least 0, so only the previous hover step has to be checked for -1.
    if (hover != hoverStep) {
        if (hoverStep >= 0)
            update(grown(hoverStep, 3, 4));
        hoverStep = hover;
        update(grown(hoverStep, 3, 4));
    }
    if (!pressed)
        return;
    // The press turns into a drag. The pressed cell is edited first, at the press position, so
    // that paintValue is set before the cell under the pointer is painted further down in the same
    // event.
    if (dragState == 0 && (std::abs(pos.x() - pressPos.x()) > 4 || std::abs(pos.y() - pressPos.y()) > 4)) {
        dragState = 1;
        editAt(pressPos, true);
    }
    if (dragState == 1)
        editAt(pos, false);
}

void StepCellsWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press that never became a drag is a click and gets its single edit here. Velocity and
    // Chance have had dragState 1 since the press and are not edited a second time.
    if (pressed && dragState == 0)
        editAt(pressPos, true);
    pressed = false;
    dragState = 0;
    setCursor(Qt::PointingHandCursor);
}

void StepCellsWidget::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (hoverStep >= 0)
        update(grown(hoverStep, 3, 4));
    hoverStep = -1;
}

void StepCellsWidget::wheelEvent(QWheelEvent* event)
{
    double dx = 0, dy = 0;
    bool precise = false;
    // Pixel deltas are passed on as they are and marked precise, while wheel notches become 60
    // pixels per 120 units. The sign flips: an angle delta of -120 pans by +60. Shift turns a
    // vertical wheel sideways only when the event has no horizontal part of its own.
    if (!event->pixelDelta().isNull()) {
        dx = -event->pixelDelta().x();
        dy = -event->pixelDelta().y();
        precise = true;
    } else if (event->angleDelta().x() == 0 && (event->modifiers() & Qt::ShiftModifier)) {
        dx = -event->angleDelta().y() / 120.0 * 60.0;
    } else {
        dx = -event->angleDelta().x() / 120.0 * 60.0;
        dy = -event->angleDelta().y() / 120.0 * 60.0;
    }
    if (dx == 0 && dy == 0) {
        // An ignored event travels on to the parent widget.
        event->ignore();
        return;
    }
    emit panRequested(dx, dy, precise);
    event->accept();
}

// Repaints the column left, the column entered and the pulsed cells instead of the whole lane. A
// repeated step returns early, so calling this again for the same step does not restart the pulse;
// a negative step means no playing column.
void StepCellsWidget::setPlayingStep(int step)
{
    if (step == playingStep)
        return;
    const int old = playingStep;
    playingStep = step;
    if (lane && step >= 0 && step < lane->steps.size() && lane->steps[step].on) {
        // The pulse is about to move away, so the ring around its former cell has to be erased.
        if (pulseStep >= 0 && pulseStep != step)
            update(grown(pulseStep, 8, 8));
        pulseStep = step;
        pulseProgress = 0.0;
        hitPulse->stop();
        hitPulse->start();
        update(grown(step, 8, 8));
    }
    const int h = height();
    if (old >= 0)
        update(seqColumnRect(old, scrollX, compact, h).toAlignedRect().adjusted(-2, -2, 2, 2));
    if (step >= 0)
        update(seqColumnRect(step, scrollX, compact, h).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void StepCellsWidget::paintEvent(QPaintEvent* event)
{
    if (!lane || lane->steps.isEmpty())
        return;
    // The colour set is one shared object that c refers to, so it is refreshed before anything is
    // painted with it.
    refreshSeqColours();
    const SeqColours& c = seqColours();
    QPainter p(this);
    const int count = std::max(int(lane->steps.size()), 1);
    const int live = std::clamp(lengthSteps, 0, count);
    const QRect area = event->rect();
    // One more cell is visited on each side, because dots and shadows reach past their own cell.
    // These bounds come from the bounding rectangle; the region test in the loop skips cells lying
    // between separate dirty stretches.
    const int first = std::clamp(seqStepAtX(area.left(), scrollX, count, compact) - 1, 0, count - 1);
    const int last = std::clamp(seqStepAtX(area.right(), scrollX, count, compact) + 1, 0, count - 1);
    for (const QRect& r : event->region())
        p.fillRect(r, c.seqBackground);
    p.setRenderHint(QPainter::Antialiasing);
    const double ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    // At whole device pixels the even pieces are pictures made once.
    const bool pictured = ratio == 1.0 && p.transform().type() <= QTransform::TxTranslate &&
                          c.seqBackground.alpha() == 255;
    QColor playUnder; // what the playing column's middle shows
    if (playingStep >= 0 && playingStep < live) {
        const QRectF column = seqColumnRect(playingStep, scrollX, compact, height());
        if (pictured) {
            const QImage& tint =
                drawRoundedOver(p, column.toRect(), 6, withAlpha(c.seqPlayhead, 26), c.seqBackground);
            // Copied out at once, because tint is only good until the next drawRoundedOver call.
            playUnder = tint.pixelColor(tint.width() / 2, tint.height() / 2);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(c.seqPlayhead, 26));
            p.drawRoundedRect(column, 6, 6);
        }
    }
    const double r = compact ? 3 : 4;
    const QColor cellColour = lane->muted ? seqMix(lane->colour, c.seqBackground, 0.62) : lane->colour;
    const QColor highlight(255, 255, 255, lane->muted ? 30 : 95);
    std::array<QPixmap, 4> skin;
    const bool skinned = stepCellSkinPictures(lane->colour, lane->muted, compact, ratio, skin);
    const QRegion& dirty = event->region();
    for (int i = first; i <= last; ++i) {
        const LaneStep& s = lane->steps[i];
        // Alignment can widen a cell by a pixel: in the regular grid at scrollX 0.5, step 0 spans
        // 7.5 to 31.5 and becomes 7 to 32.
        const QRectF cell = cellRect(i).toAlignedRect();
        // Only cells that reach into the repainted stretches (a moved playhead
        // repaints two columns); a chance dot stands out over the top right.
        const bool dot = s.on && s.probability < 0.999f && i < live;
        // The margins follow what is drawn outside the cell: the shadow one pixel below, and the
        // dot's backing disc 3 pixels above and to the right.
        if (!dirty.intersects(cell.toAlignedRect().adjusted(-1, dot ? -4 : -1, dot ? 4 : 1, 2)))
            continue;
        p.setPen(Qt::NoPen);
        if (i >= live) {
            // The first step past the end keeps full strength and the fade levels out at 0.2 ten
            // steps on. Five steps past gives 1 - 0.8 * 0.5 = 0.6.
            const double f = 1.0 - 0.8 * std::clamp((i - live) / 10.0, 0.0, 1.0);
            if (s.on) {
                p.setBrush(withAlpha(cellColour, f * 70));
                p.drawRoundedRect(cell, r, r);
            }
            // A one-pixel ring along the cell's edge.
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(scaledAlpha(s.on ? cellColour : c.seqCellBeyond, f), 1));
            p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
            p.setPen(Qt::NoPen);
        } else if (s.on && mode == Velocity) {
            p.setBrush(withAlpha(cellColour, 46));
            p.drawRoundedRect(cell, r, r);
            // The clip gives the bar the cell's rounded corners; restore() must drop it before the
            // next cell is painted.
            p.save();
            QPainterPath clip;
            clip.addRoundedRect(cell, r, r);
            p.setClipPath(clip);
            // A 24 pixel cell at velocity 0.78 gets a bar of 18.72 pixels. The minimum of 3 keeps
            // the faintest step visible.
            const double bar = std::max(cell.height() * std::clamp(double(s.velocity), 0.0, 1.0), 3.0);
            const QRectF fill(cell.left(), cell.bottom() - bar, cell.width(), bar);
            p.setBrush(cellColour);
            p.drawRect(fill);
            p.setPen(QPen(highlight, 1));
            p.drawLine(QPointF(fill.left(), fill.top() + 0.5), QPointF(fill.right(), fill.top() + 0.5));
            p.restore();
        } else if (s.on) {
            // The pieces share the cell's width with 2 pixel gaps between them: a 24 pixel cell
            // with ratchet 3 gives (24 - 4) / 3, about 6.67 each. The clamp also keeps a stored 0
            // from dividing by zero.
            const int n = std::clamp(s.ratchet, 1, 4);
            const double w = (cell.width() - (n - 1) * 2.0) / n;
            const QColor base = i == playingStep ? seqMix(cellColour, Qt::white, 0.3) : cellColour;
            const double pr = n > 1 && r > 2.5 ? 2.5 : r;
            for (int k = 0; k < n; ++k) {
                const QRectF piece(cell.left() + k * (w + 2), cell.top(), w, cell.height());
                if (skinned) {
                    skinparts::paintNineSlice(p, skin[i == playingStep ? 3 : 2], piece, 4, 4, 4, 4);
                    continue;
                }
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 90));
                p.drawRoundedRect(piece.translated(0, 1), pr, pr);
                QLinearGradient g(piece.topLeft(), piece.bottomLeft());
                g.setColorAt(0, seqMix(base, Qt::white, 0.2));
                g.setColorAt(0.55, base);
                g.setColorAt(1, seqMix(base, Qt::black, 0.14));
                p.setBrush(g);
                p.drawRoundedRect(piece, pr, pr);
                p.setPen(QPen(highlight, 1));
                // Pulled in by 0.6 of the radius at both ends, so the highlight does not stick out
                // at the rounded corners.
                p.drawLine(QPointF(piece.left() + 0.6 * pr, piece.top() + 0.5),
                           QPointF(piece.right() - 0.6 * pr, piece.top() + 0.5));
            }
        } else if (skinned) {
            // Bars of 16 steps alternate: steps 0 to 15 take the first picture, 16 to 31 the
            // second.
            skinparts::paintNineSlice(p, skin[(i / 16) % 2 == 0 ? 0 : 1], cell, 4, 4, 4, 4);
        } else if (pictured) {
            // The picture's corners are painted in the colour given here, so the cell on the
            // playing column needs the tinted colour to avoid showing background corners.
            drawRoundedOver(p, cell.toRect(), r, (i / 16) % 2 == 0 ? c.seqCellEvenBar : c.seqCellOddBar,
                            i == playingStep && playUnder.isValid() ? playUnder : c.seqBackground);
        } else {
            p.setBrush((i / 16) % 2 == 0 ? c.seqCellEvenBar : c.seqCellOddBar);
            p.drawRoundedRect(cell, r, r);
        }
        if (dot) {
            // A regular 24 pixel cell would give 9.6 and is capped at 9; a compact 18 pixel cell
            // would give 7.2 and is capped at 7.
            const double size = std::min(0.4 * cell.height(), compact ? 7.0 : 9.0);
            const QRectF sq(cell.right() - size + 2, cell.top() - 2, size, size);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 150));
            p.drawEllipse(sq.adjusted(-1, -1, 1, 1));
            p.setBrush(QColor(255, 255, 255, 235));
            // Qt counts pie angles in sixteenths of a degree, counterclockwise. The pie starts at
            // twelve o'clock and the negative span runs clockwise: probability 0.5 covers 180
            // degrees, a span of -2880.
            p.drawPie(sq.adjusted(0.5, 0.5, -0.5, -0.5), 90 * 16, -int(s.probability * 360) * 16);
        }
        if (i == hoverStep && !s.on) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(lane->colour, 46));
            p.drawRoundedRect(cell, r, r);
        }
    }
    // Painted after the loop so that the ring lies over neighbouring cells. The test against count
    // covers a lane that has become shorter since the pulse began.
    if (pulseStep >= 0 && pulseStep < count && pulseProgress > 0 && pulseProgress < 1) {
        // b runs from 1 down to 0 as the ring widens and thins. Halfway, b = 0.5 gives a growth of
        // (1 - 0.125) * 5 = 4.375 pixels, a thickness of 1 and a ring alpha of 110.
        const double b = 1.0 - pulseProgress;
        const QRectF cell = cellRect(pulseStep).toAlignedRect();
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(seqMix(lane->colour, Qt::white, 0.55), std::pow(b, 1.5) * 190));
        p.drawRoundedRect(cell, r, r);
        const double g = (1.0 - b * b * b) * 5;
        const double t = std::max(2 * b, 1.0);
        const QRectF outer = cell.adjusted(-g, -g, g, g);
        QPainterPath ring;
        ring.addRoundedRect(outer, g + r, g + r);
        QPainterPath inner;
        inner.addRoundedRect(outer.adjusted(t, t, -t, -t), g + r - t, g + r - t);
        p.setBrush(withAlpha(seqMix(lane->colour, Qt::white, 0.25), b * 220));
        p.drawPath(ring.subtracted(inner));
    }
}

// The panel is found by walking up the parents, so it need not be the direct one. On that path
// laneBulkEdited is not emitted here; without a panel it is emitted only when edit returns true.
void StepCellsWidget::runLaneEdit(const QString& actionName, const std::function<bool()>& edit)
{
    StepSequencerPanel* panel = nullptr;
    for (QWidget* w = parentWidget(); w && !panel; w = w->parentWidget())
        panel = qobject_cast<StepSequencerPanel*>(w);
    if (panel) {
        panel->runBulkEdit(actionName, edit);
        update();
        return;
    }
    if (edit && edit()) {
        update();
        emit laneBulkEdited();
    }
}

QMenu* StepCellsWidget::buildLaneMenu()
{
    if (!lane)
        return nullptr;
    auto* menu = new QMenu(this);
    styleLaneMenu(menu, false);
    // The length is fixed when the menu is built, and the operations below capture it by value. A
    // lengthSteps below 1 falls back to the lane's own size.
    const int count = std::max(1, lengthSteps >= 1 ? lengthSteps : int(lane->steps.size()));
    StepSequencerPanel* found = nullptr;
    for (QWidget* w = parentWidget(); w && !found; w = w->parentWidget())
        found = qobject_cast<StepSequencerPanel*>(w);
    // The guarded pointers turn null if the panel or the cells are destroyed while the menu
    // exists. The path, key and name are copied for the same reason: the lane pointer is not kept.
    QPointer<StepSequencerPanel> panel(found);
    QPointer<StepCellsWidget> self(this);
    const QString path = lane->path;
    const int soundKey = lane->soundKey;
    const QString laneName = lane->name;
    // The action looks its lane up by key when it runs: the rows may have been rebuilt meanwhile.
    auto add = [=](QMenu* into, const QString& label, const QString& undo,
                   std::function<bool(QList<LaneStep>&)> op) {
        QAction* a = into->addAction(label);
        // With the menu as context object, the connection ends together with the menu.
        QObject::connect(a, &QAction::triggered, menu, [=] {
            InstrumentLane* target = nullptr;
            if (panel)
                target = panel->laneByKey(path, soundKey);
            else if (self)
                target = self->lane;
            if (!target)
                return;
            auto edit = [target, op]() mutable { return op(target->steps); };
            if (panel) {
                panel->runBulkEdit(undo, edit);
                if (self)
                    self->update();
            } else if (self) {
                self->runLaneEdit(undo, edit);
            }
        });
    };
    QMenu* fill = menu->addMenu(QStringLiteral("Fill"));
    styleLaneMenu(fill, true);
    const std::array<std::pair<const char*, int>, 5> fills { { { "Every step (1/16)", 1 },
                                                              { "Every 2 steps (1/8)", 2 },
                                                              { "Every 4 steps (1/4)", 4 },
                                                              { "Every 8 steps (1/2)", 8 },
                                                              { "Every 16 steps (bar)", 16 } } };
    for (const auto& [label, every] : fills) {
        // Lambdas cannot capture structured bindings before C++20, so a plain copy is captured.
        const int e = every;
        add(fill, QString::fromLatin1(label), QStringLiteral("Fill Lane"),
            [e, count](QList<LaneStep>& s) { return fillSteps(s, e, 0, count, 0.78f); });
    }
    fill->addSeparator();
    add(fill, QStringLiteral("Offbeat 8ths"), QStringLiteral("Fill Offbeats"),
        [count](QList<LaneStep>& s) { return fillSteps(s, 4, 2, count, 0.78f); });
    menu->addSeparator();
    add(menu, QStringLiteral("Randomize this lane"), QStringLiteral("Randomize Lane"),
        [count, laneName](QList<LaneStep>& s) {
            // The seed is drawn when the operation runs, not when the menu is built.
            return randomizeSteps(s, drumClassForName(laneName), 4, count, freshLaneSeed(), 0.5f);
        });
    add(menu, QStringLiteral("Invert"), QStringLiteral("Invert Lane"),
        [count](QList<LaneStep>& s) { return invertSteps(s, count); });
    QMenu* shift = menu->addMenu(QStringLiteral("Shift"));
    styleLaneMenu(shift, true);
    for (int offset : { -4, -1, 1, 4 }) {
        const QString label = offset < 0 ? QStringLiteral("Left %1").arg(-offset) : QStringLiteral("Right %1").arg(offset);
        add(shift, label, QStringLiteral("Shift Lane"),
            [offset, count](QList<LaneStep>& s) { return rotateSteps(s, offset, count); });
    }
    menu->addSeparator();
    add(menu, QStringLiteral("Clear lane"), QStringLiteral("Clear Lane"),
        [count](QList<LaneStep>& s) { return clearSteps(s, count); });
    return menu;
}

void StepCellsWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = buildLaneMenu();
    if (!menu) {
        QWidget::contextMenuEvent(event);
        return;
    }
    // popup() returns while the menu is still open, so it cannot be deleted here. Without this
    // attribute each right click would leave another menu behind as a child of the cells.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}
