/*
 * Draws the saved kits as a horizontally scrolling row of chips and turns clicks on them into
 * callbacks. chipRects is the one source of layout: painting, hit testing and the total width use
 * it, so they agree on where a chip is. The scroll offset is clamped again after a change of kits,
 * a resize or a wheel step. Index -1 stands for the save chip and -2 for no chip, and both values
 * run through hover, click and paint.
 */
#include "ui/editors/padsampler/KitShelf.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace padlook {

namespace {

// Screen colours of the pad sampler's look.
const QColor kLcdBright(170, 236, 255);
const QColor kLcdMid(104, 160, 182);
const QColor kLcdDim(70, 110, 128);
const QColor kScreenTop(18, 30, 38);
const QColor kScreenBottom(8, 16, 22);

QFont screenFont(int pixelSize, int weight)
{
    // Qt tries the families in this order and uses the next when one is not installed.
    QFont f(QStringList { QStringLiteral("Doto"), QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono") });
    // Pixels rather than points, because the strip and chip heights are fixed in pixels too.
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

const QString kSaveChip = QStringLiteral("+ save kit");

} // namespace

KitShelf::KitShelf(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("padLook"));
    setFixedHeight(64);
    // Without tracking, move events arrive only while a button is down and chips would not light
    // on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

QFont KitShelf::chipFont() const { return screenFont(14, 800); }

void KitShelf::showKits(const QStringList& names, const QString& current)
{
    kits = names;
    activeKit = current;
    // A shorter list can leave the old offset past the new end.
    clampScroll();
    update();
}

// Lays the chips out from x = 12 minus the scroll offset, 8 px apart, with the save chip after the
// last kit. A label 30 px wide gives 56, raised to the minimum of 64, so the next chip starts at
// 12 + 64 + 8 = 84. Rectangles scrolled out of view are returned as well.
std::vector<std::pair<QRectF, int>> KitShelf::chipRects() const
{
    std::vector<std::pair<QRectF, int>> out;
    const QFontMetricsF fm(chipFont());
    double x = 12.0 - scroll;
    for (int i = 0; i <= kits.size(); ++i) {
        const bool save = i == kits.size();
        const double w = std::max(64.0, fm.horizontalAdvance(save ? kSaveChip : kits[i]) + 26.0);
        out.push_back({ QRectF(x, 25, w, 28), save ? -1 : i });
        x += w + 8.0;
    }
    return out;
}

double KitShelf::contentWidth() const
{
    const auto chips = chipRects();
    double w = 0.0;
    for (const auto& c : chips)
        w += c.first.width();
    // The save chip is present even with no kits, so size() - 1 cannot wrap below zero.
    return w + 8.0 * double(chips.size() - 1);
}

// In a widget 400 px wide the strip is 376, so 500 px of chips allow offsets from 0 to 124. Chips
// that fit give an upper limit of 0.
void KitShelf::clampScroll() { scroll = std::min(std::max(scroll, 0.0), std::max(0.0, contentWidth() - strip().width())); }

int KitShelf::chipAt(const QPointF& p) const
{
    const QRectF s = strip();
    // Chips scrolled out of the strip still have rectangles, so points outside it must be refused
    // first.
    if (p.x() < s.left() || p.x() > s.right() || p.y() < s.top() || p.y() > s.bottom())
        return -2;
    for (const auto& [r, index] : chipRects())
        if (p.x() >= r.left() && p.x() <= r.right() && p.y() >= r.top() && p.y() <= r.bottom())
            return index;
    return -2;
}

void KitShelf::resizeEvent(QResizeEvent*) { clampScroll(); }

// Prefers the pixel delta of touchpads; otherwise one notch of 120 units moves 48 px. A sideways
// delta wins over a vertical one. At either end the event is ignored so that a parent can scroll
// instead.
void KitShelf::wheelEvent(QWheelEvent* e)
{
    double step;
    if (!e->pixelDelta().isNull())
        step = -(e->pixelDelta().x() != 0 ? e->pixelDelta().x() : e->pixelDelta().y());
    else
        step = -(e->angleDelta().x() != 0 ? e->angleDelta().x() : e->angleDelta().y()) / 120.0 * 48.0;
    const double before = scroll;
    scroll += step;
    clampScroll();
    if (scroll != before) {
        update();
        e->accept();
    } else {
        e->ignore();
    }
}

void KitShelf::mouseMoveEvent(QMouseEvent* e)
{
    const int h = chipAt(e->position());
    if (h != hovered) {
        hovered = h;
        setCursor(h != -2 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void KitShelf::leaveEvent(QEvent*)
{
    if (hovered != -2) {
        hovered = -2;
        update();
    }
}

// Acts on release, judged by the release position alone. The context menu needs h >= 0, which
// leaves out the save chip.
void KitShelf::mouseReleaseEvent(QMouseEvent* e)
{
    const int h = chipAt(e->position());
    if (h == -2)
        return;
    if (e->button() == Qt::LeftButton) {
        if (h == -1) {
            if (onSave)
                onSave();
        } else if (onLoad) {
            onLoad(kits[h]);
        }
    } else if (e->button() == Qt::RightButton && h >= 0 && onMenu) {
        onMenu(kits[h], e->globalPosition().toPoint());
    }
}

void KitShelf::drawEdgeFade(QPainter& p, bool left) const
{
    const QRectF s = strip();
    const QRectF r(left ? s.left() - 1 : s.right() + 1 - 34, s.top() - 2, 34, s.height() + 4);
    QLinearGradient g(r.topLeft(), r.topRight());
    // Both stops share one colour, so only the opacity changes across the 34 px.
    QColor opaque = kScreenBottom, clear = kScreenBottom;
    clear.setAlpha(0);
    g.setColorAt(0.0, left ? opaque : clear);
    g.setColorAt(1.0, left ? clear : opaque);
    p.fillRect(r, g);
}

void KitShelf::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal dpr = devicePixelRatioF();
    // The frame is cached in device pixels and redrawn only when the size or the pixel ratio
    // changes. Setting the ratio on the pixmap lets the drawing below use widget coordinates.
    if (backdrop.size() != size() * dpr || backdrop.devicePixelRatio() != dpr) {
        backdrop = QPixmap(size() * dpr);
        backdrop.setDevicePixelRatio(dpr);
        backdrop.fill(Qt::transparent);
        QPainter b(&backdrop);
        b.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, kScreenTop);
        g.setColorAt(1, kScreenBottom);
        b.setPen(QPen(QColor(0, 0, 0, 160), 1.0));
        b.setBrush(g);
        b.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    p.drawPixmap(0, 0, backdrop);

    p.setFont(screenFont(11, 700));
    p.setPen(kLcdDim);
    p.drawText(QRectF(14, 5, width() - 28, 16), Qt::AlignLeft | Qt::AlignVCenter,
               kits.isEmpty() ? QStringLiteral("saved kits  -  none yet: save the kit on the pads to keep it here")
                              : QStringLiteral("saved kits"));

    const QRectF s = strip();
    p.save();
    p.setClipRect(s.adjusted(-1, -2, 1, 2));
    p.setFont(chipFont());
    for (const auto& [r, index] : chipRects()) {
        if (r.right() < s.left() - 1 || r.left() > s.right() + 1)
            continue;
        // Matched by name; the index test comes first because the save chip has no entry in kits.
        const bool current = index >= 0 && kits[index] == activeKit;
        const bool hot = index == hovered;
        QColor outline = kLcdBright;
        outline.setAlpha(current ? 255 : hot ? 150 : 70);
        p.setPen(QPen(outline, 1.2));
        QColor fill = kLcdBright;
        fill.setAlpha(current ? 46 : 20);
        p.setBrush(current || hot ? QBrush(fill) : Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        QColor glow = kLcdBright;
        glow.setAlpha(current ? 55 : 30);
        const QString label = index < 0 ? kSaveChip : kits[index];
        p.setPen(glow);
        // Four faint copies, each one pixel off, form the glow under the sharp label.
        for (const QPointF d : { QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1) })
            p.drawText(r.translated(d), Qt::AlignCenter, label);
        p.setPen(current || hot ? kLcdBright : kLcdMid);
        p.drawText(r, Qt::AlignCenter, label);
    }
    p.restore();
    // Fades appear only on a side with more chips; the half pixel absorbs rounding at the ends.
    const double maxScroll = std::max(0.0, contentWidth() - s.width());
    if (scroll > 0.5)
        drawEdgeFade(p, true);
    if (scroll < maxScroll - 0.5)
        drawEdgeFade(p, false);
}

} // namespace padlook
