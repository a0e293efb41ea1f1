/*
 * Paints and drives the sequencer's small custom widgets, looking palette colours up at paint
 * time. The ruler only paints from its public fields. The scroll bar keeps its offset in content
 * pixels: dragging, track clicks and the wheel all go through scrollTo, which either jumps or
 * animates and announces the new offset with scrolled, while setScrollX moves the thumb silently.
 * The drop hint and the source segment skip the repaint when their texts are unchanged.
 */
#include "ui/stepseq/SeqWidgets.h"

#include "ui/stepseq/StepLane.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// Compares with a relative tolerance after shifting both values by 1. Without the shift, 0 and
// 1e-13 would count as different, because the tolerance shrinks along with the values; shifted,
// they differ by 1e-13 against an allowance of about 1e-12.
bool nearlySame(double a, double b)
{
    return std::abs((a + 1.0) - (b + 1.0)) <= 1e-12 * std::max(std::abs(a + 1.0), std::abs(b + 1.0));
}

} // namespace

// ---- bar ruler ----

SeqBarRuler::SeqBarRuler(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// A strip 3 pixels high and one cell wide along the bottom edge; at height 30 it starts at y 27.
QRectF SeqBarRuler::markerRect(int step) const
{
    return QRectF(stepLeftX(step, scrollX, compact), height() - 3, LaneMetrics::of(compact).cellWidth, 3);
}

void SeqBarRuler::paintEvent(QPaintEvent* event)
{
    refreshSeqColours();
    const SeqColours& c = seqColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(event->rect(), c.seqBackground);
    const QFont barFont = makeUiFont(compact ? 10 : 11, 500, false);
    const QFont beatFont = makeUiFont(compact ? 9 : 10, 400, false);
    // At least one step, so the first bar label is drawn even when stepCount is 0.
    const int total = std::max(1, stepCount);
    for (int i = 0; i < total; i += 16) {
        const double x = stepLeftX(i, scrollX, compact);
        if (x > width())
            break;
        // Bars that end left of the view are skipped, whereas the first bar beyond the right edge
        // ends the loop, since later bars lie further right still.
        if (stepLeftX(i + 16, scrollX, compact) < 0)
            continue;
        // The first step of a bar decides. With lengthSteps 20, bar 2 starts at step 16 and counts
        // as inside, while bar 3 starts at 32 and is labelled "+ Bar 3" in a fainter colour.
        const bool inside = i < lengthSteps;
        const int bar = i / 16 + 1;
        p.setFont(barFont);
        p.setPen(inside ? role(PaletteRole::textSecondary) : seqMix(c.seqBackground, role(PaletteRole::textMuted), 0.55));
        p.drawText(QRectF(x + 1, 0, 120, height() - 5), Qt::AlignLeft | Qt::AlignBottom,
                   (inside ? QStringLiteral("Bar %1") : QStringLiteral("+ Bar %1")).arg(bar));
        if (compact)
            continue;
        p.setFont(beatFont);
        p.setPen(seqMix(c.seqBackground, role(PaletteRole::textMuted), inside ? 0.8 : 0.35));
        // Beat 1 has no label because the bar label stands there, so bar 2 gets 2.2, 2.3 and 2.4.
        // Beats at or past the total are left out: with 24 steps only 2.2, at step 20, is drawn.
        for (int j = 1; j <= 3 && i + 4 * j < total; ++j)
            p.drawText(QRectF(stepLeftX(i + 4 * j, scrollX, compact) + 1, 0, 60, height() - 5),
                       Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("%1.%2").arg(bar).arg(j + 1));
    }
    // The default of -1, or a step beyond the length, draws no marker.
    if (playingStep >= 0 && playingStep < lengthSteps) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.seqPlayhead);
        p.drawRoundedRect(markerRect(playingStep), 1.5, 1.5);
    }
}

// ---- horizontal scroll bar ----

SeqHScrollBar::SeqHScrollBar(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(12);
    // Delivers move events with no button held, which the hover cursor in mouseMoveEvent depends
    // on.
    setMouseTracking(true);
    anim = new QVariantAnimation(this);
    anim->setDuration(150);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Clamped on every frame, because the width or contentWidth can change while the animation
        // runs.
        scrollX = std::clamp(v.toDouble(), 0.0, maxScroll());
        update();
        emit scrolled(scrollX);
    });
}

// The largest valid offset: content of 1000 in a bar 400 wide gives 600. Content that fits gives
// 0, which the press, wheel and paint handlers take as nothing to scroll.
double SeqHScrollBar::maxScroll() const
{
    return std::max(0.0, contentWidth - std::max(1, width()));
}

// Thumb length is the visible share of the content, but at least 30 pixels. With width 400 and
// content 1000 it is 160, leaving 240 of travel; offset 300 of 600 is half way, so the thumb
// starts at x 120.
QRectF SeqHScrollBar::thumbRect() const
{
    const double w = std::max(1, width());
    const double thumb = std::max(30.0, std::min(w, w / std::max(contentWidth, w) * w));
    const double maxS = maxScroll();
    const double fraction = maxS > 0 ? scrollX / maxS : 0.0;
    return QRectF((w - thumb) * fraction, 2, thumb, height() - 4);
}

void SeqHScrollBar::scrollTo(double x, bool animated)
{
    x = std::clamp(x, 0.0, maxScroll());
    if (animated && std::abs(x - scrollX) > 0.5) {
        anim->stop();
        // Starts from the offset now shown, so a new target in mid-animation carries on without a
        // jump.
        anim->setStartValue(scrollX);
        anim->setEndValue(x);
        anim->start();
        return;
    }
    // Stopped before the equality check, or a running animation would keep moving away from a
    // target that equals the current offset.
    anim->stop();
    if (nearlySame(x, scrollX))
        return;
    scrollX = x;
    update();
    emit scrolled(scrollX);
}

// Emits no signal, so a view can pass its own offset back to the bar without setting off a loop.
void SeqHScrollBar::setScrollX(double x)
{
    x = std::clamp(x, 0.0, maxScroll());
    if (nearlySame(x, scrollX))
        return;
    scrollX = x;
    update();
}

void SeqHScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || maxScroll() <= 0)
        return;
    const QRectF thumb = thumbRect();
    const double x = event->position().x();
    if (thumb.contains(event->position())) {
        dragging = true;
        // Remembers where inside the thumb it was grabbed, so it does not jump to the pointer on
        // the first move.
        grabOffset = x - thumb.left();
        setCursor(Qt::ClosedHandCursor);
    } else {
        // A page is 90% of the width, which keeps a tenth of the old view in sight. The thumb's
        // centre decides the direction, as a press in the 2-pixel margin above or below the thumb
        // also lands here.
        const double page = 0.9 * std::max(1, width());
        scrollTo(scrollX + (x < thumb.center().x() ? -page : page), true);
    }
    update();
}

void SeqHScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    if (dragging) {
        // The inverse of thumbRect. With 240 of travel, a pointer at 210 and a grab offset of 30
        // give 180 / 240 = 0.75, so offset 450 of 600. It is applied without animation to stay
        // under the pointer.
        const double track = std::max(1, width()) - thumbRect().width();
        const double fraction = track <= 0 ? 0.0 : std::clamp(x - grabOffset, 0.0, track) / track;
        scrollTo(maxScroll() * fraction, false);
        return;
    }
    const bool over = thumbRect().contains(event->position()) && maxScroll() > 0;
    if (over != hovered) {
        hovered = over;
        setCursor(over ? Qt::OpenHandCursor : Qt::ArrowCursor);
        update();
    }
}

void SeqHScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = false;
    setCursor(thumbRect().contains(event->position()) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    update();
}

void SeqHScrollBar::wheelEvent(QWheelEvent* event)
{
    if (maxScroll() <= 0) {
        // Ignoring the event lets the parent widget handle the wheel when there is nothing to
        // scroll.
        event->ignore();
        return;
    }
    double dx = 0.0;
    bool animated = false;
    // Pixel deltas are applied one to one. Otherwise a notch of 120 units moves 60 pixels with
    // animation, and Shift turns a vertical wheel into horizontal scrolling.
    if (!event->pixelDelta().isNull()) {
        dx = -event->pixelDelta().x();
    } else {
        int a = event->angleDelta().x();
        if (a == 0 && (event->modifiers() & Qt::ShiftModifier))
            a = event->angleDelta().y();
        dx = -a / 120.0 * 60.0;
        animated = true;
    }
    // Purely vertical movement ends up here and is passed on to the parent.
    if (dx == 0.0) {
        event->ignore();
        return;
    }
    scrollTo(scrollX + dx, animated);
    event->accept();
}

void SeqHScrollBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Widening lowers the limit: with content of 1000, growing from 400 to 700 cuts it from 600 to
    // 300.
    scrollX = std::clamp(scrollX, 0.0, maxScroll());
}

void SeqHScrollBar::paintEvent(QPaintEvent*)
{
    refreshSeqColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor groove = role(PaletteRole::sliderGroove);
    groove.setAlpha(160);
    p.setBrush(groove);
    p.drawRoundedRect(QRectF(0, height() / 2.0 - 2, width(), 4), 2, 2);
    if (maxScroll() > 0) {
        p.setBrush(dragging ? role(PaletteRole::accent)
                            : hovered ? role(PaletteRole::headerStripe) : role(PaletteRole::scrollHandle));
        const double r = height() / 2.0 - 2;
        p.drawRoundedRect(thumbRect(), r, r);
    }
}

// ---- drop hint ----

SeqDropHint::SeqDropHint(QWidget* parent) : QWidget(parent)
{
    // Mouse events pass through to the widgets beneath, so the hint can lie over them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void SeqDropHint::setTexts(const QString& t, const QString& b, bool a)
{
    if (t == title && b == body && a == active)
        return;
    title = t;
    body = b;
    active = a;
    update();
}

void SeqDropHint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    // Centres the hint in the part that is actually visible, unless that is under 24 pixels either
    // way; then the whole widget is used.
    const QRect seen = visibleRegion().boundingRect();
    if (seen.isValid() && seen.width() > 23 && seen.height() > 23)
        area = seen;
    if (active) {
        QColor fill = role(PaletteRole::accent);
        fill.setAlpha(30);
        QColor edge = role(PaletteRole::accent);
        edge.setAlpha(190);
        QPen pen(edge, 2, Qt::DashLine, Qt::SquareCap);
        p.setPen(pen);
        p.setBrush(fill);
        // Inset by 1 because half of the 2-pixel pen falls outside the path and would be clipped.
        p.drawRoundedRect(area.adjusted(1, 1, -1, -1), 8, 8);
    }
    const QFont titleFont = makeUiFont(15, active ? 700 : 400, false);
    const double line = QFontMetricsF(titleFont).height();
    const bool showBody = !body.isEmpty() && area.height() > 43;
    QRectF titleRect = area;
    // Shortening the title box lifts the centred title and frees room for the body. With a line
    // height of 20 in an area 100 high, the title box is 76 high and the body starts at 80.
    if (showBody)
        titleRect.setHeight(area.height() - (line + 4));
    const QColor ink = active ? role(PaletteRole::textActive) : role(PaletteRole::textMuted);
    p.setFont(titleFont);
    p.setPen(ink);
    p.drawText(titleRect, Qt::AlignCenter, title);
    if (showBody) {
        QColor bodyInk = ink;
        bodyInk.setAlpha(160);
        p.setFont(makeUiFont(13, 400, false));
        p.setPen(bodyInk);
        p.drawText(QRectF(area.left(), titleRect.bottom() + 4, area.width(), line + 4),
                   Qt::AlignHCenter | Qt::AlignTop, body);
    }
}

// ---- source segment ----

SourceSegment::SourceSegment(QWidget* parent, int icon) : QToolButton(parent), withIcon(icon)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Repaints on enter and leave, which paintEvent needs because its ink depends on underMouse().
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SourceSegment::setTexts(const QString& t, const QString& d)
{
    if (t == title && d == detail)
        return;
    title = t;
    detail = d;
    // The size policy is Fixed, so the layout has to be told to ask for the new sizeHint or the
    // old width would stay.
    updateGeometry();
    update();
}

// Must agree with the positions in paintEvent. The 42 is the text start at 30 plus 12 on the
// right; without an icon the text starts at 12, hence 18 less. A detail adds its own width and a
// gap of 6, making 48. A title 40 wide gives 82 with the icon and 64 without.
QSize SourceSegment::sizeHint() const
{
    double w = QFontMetricsF(makeUiFont(12, 500, false)).horizontalAdvance(title);
    if (withIcon == 0)
        w -= 18;
    if (detail.isEmpty())
        w += 42;
    else
        w += QFontMetricsF(makeUiFont(11, 400, false)).horizontalAdvance(detail) + 48;
    return QSize(int(std::ceil(w)), 26);
}

QSize SourceSegment::minimumSizeHint() const
{
    return sizeHint();
}

void SourceSegment::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor ink;
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::buttonActiveBg));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        ink = role(PaletteRole::textActive);
    } else {
        ink = underMouse() ? role(PaletteRole::textActive) : role(PaletteRole::textSecondary);
    }
    double x = 12;
    if (withIcon) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        // Four bars 5, 7, 9 and 11 high share this baseline. Half of the tallest lies below the
        // middle, which centres the icon: at height 26 it spans 7.5 to 18.5.
        const double bottom = height() / 2.0 + 5.5;
        for (int k = 0; k < 4; ++k) {
            const double h = 5 + 2 * k;
            p.drawRect(QRectF(12 + 3 * k, bottom - h, 2, h));
        }
        x = 30;
    }
    const QFont titleFont = makeUiFont(12, 500, false);
    const double advance = QFontMetricsF(titleFont).horizontalAdvance(title);
    p.setFont(titleFont);
    p.setPen(ink);
    p.drawText(QRectF(x, 0, advance + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!detail.isEmpty()) {
        p.setFont(makeUiFont(11, 400, false));
        p.setPen(role(PaletteRole::textMuted));
        const double left = x + advance + 6;
        p.drawText(QRectF(left, 0, width() - left, height()), Qt::AlignLeft | Qt::AlignVCenter, detail);
    }
}
