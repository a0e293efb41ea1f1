/*
 * Draws the head from one of four cached pixmaps and renders a new one on a miss, from the skin
 * hooks if they deliver a picture and otherwise from a built-in path. New entries overwrite the
 * slots in rotation, so the oldest written goes first even if it was used a moment ago. The cache
 * and its counters are function statics shared by all callers.
 */
#include "ui/kit/PlayheadHead.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace playheadptr {

namespace {

struct CachedHead
{
    QPixmap pixmap;
    QRgb rgba = 0;
    int w = 0, h = 0;
    double ratio = 0.0;
    // Stays 0 for a head drawn while no skin was offered.
    std::uint64_t generation = 0;
    bool fromSkin = false;
    std::uint64_t stamp = 0;
    bool roll = false;
};

std::array<CachedHead, 4>& cache()
{
    static std::array<CachedHead, 4> entries;
    return entries;
}

int& nextSlot()
{
    static int slot = 0;
    return slot;
}

int& renders()
{
    static int count = 0;
    return count;
}

int& lastSlot()
{
    static int slot = -1;
    return slot;
}

QPainterPath headPath()
{
    // The outline fills a box of about 122 by 100 units, which paintHead() scales to the wanted
    // size.
    QPainterPath path;
    path.moveTo(71.017, 93.9755);
    path.cubicTo(66.2866, 101.27, 55.6113, 101.27, 50.8809, 93.9755);
    path.lineTo(1.95179, 18.5294);
    path.cubicTo(-3.22589, 10.5457, 2.50421, 0, 12.0199, 0);
    path.lineTo(109.878, 0);
    path.cubicTo(119.394, 0, 125.124, 10.5457, 119.946, 18.5294);
    path.closeSubpath();
    return path;
}

} // namespace

SkinHooks& skinHooks()
{
    static SkinHooks hooks;
    return hooks;
}

QPixmap lastCachedHead()
{
    // This is the slot last drawn from, on a cache hit as well as after a render; before the first
    // paint it is -1 and the result is a null pixmap.
    return lastSlot() >= 0 ? cache()[lastSlot()].pixmap : QPixmap();
}

int cachedHeadRenders()
{
    return renders();
}

void paintHead(QPainter& painter, const QRectF& rect, const QColor& colour, const char* kind)
{
    if (rect.width() < 1 || rect.height() < 1)
        return;
    const bool roll = kind && qstrcmp(kind, "roll") == 0;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sizes are compared in device pixels, rounded up: 12.2 wide at ratio 1.5 is 18.3, so 19.
    const int W = std::max(1, int(std::ceil(rect.width() * ratio)));
    const int H = std::max(1, int(std::ceil(rect.height() * ratio)));
    const SkinHooks& hooks = skinHooks();
    // All four hooks must be set before any is called, since they are used below without further
    // checks.
    const bool skin = hooks.available && hooks.generation && hooks.stamp && hooks.render && hooks.available();
    const std::uint64_t generation = skin ? hooks.generation() : 0;
    const std::uint64_t stamp = skin ? hooks.stamp() : 0;
    for (int i = 0; i < 4; ++i) {
        const CachedHead& e = cache()[i];
        if (e.pixmap.isNull() || e.rgba != colour.rgba() || e.w != W || e.h != H || e.ratio != ratio
            || e.generation != generation)
            continue;
        // With a skin, the roll kind has its own picture. A built-in head stored because the skin
        // gave none holds only for the same stamp, so a new stamp asks the skin again.
        if (generation != 0 && (e.roll != roll || (!e.fromSkin && e.stamp != stamp)))
            continue;
        lastSlot() = i;
        painter.drawPixmap(rect.topLeft(), e.pixmap);
        return;
    }
    CachedHead entry;
    entry.rgba = colour.rgba();
    entry.w = W;
    entry.h = H;
    entry.ratio = ratio;
    entry.generation = generation;
    entry.stamp = stamp;
    entry.roll = roll;
    bool drawn = false;
    if (skin) {
        QPixmap out;
        if (hooks.render(roll, std::max(1, int(std::lround(rect.width()))), std::max(1, int(std::lround(rect.height()))),
                         ratio, out)
            && !out.isNull()) {
            entry.pixmap = out;
            entry.fromSkin = true;
            drawn = true;
        }
    }
    if (!drawn) {
        QPixmap pixmap(W, H);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, true);
        // The pixmap's ratio is already set, so this scale works in logical units.
        p.scale(rect.width() / 122.0, rect.height() / 100.0);
        p.setPen(Qt::NoPen);
        float h = 0, s = 0, v = 0, a = 0;
        colour.getHsvF(&h, &s, &v, &a);
        if (h < 0)
            h = 0;
        // Near-greys keep their saturation, so they take on no tint; others gain 5 percent, for
        // example 0.8 becomes 0.84.
        const float s2 = s < 0.05f ? s : std::min(1.0f, s * 1.05f);
        const QColor dark = QColor::fromHsvF(h, s2, v * 0.72f, a);
        QLinearGradient g(QPointF(60.949, -36.5), QPointF(60.949, 88.5));
        g.setColorAt(0, dark);
        g.setColorAt(1, colour);
        p.setBrush(g);
        p.drawPath(headPath());
        p.end();
        entry.pixmap = pixmap;
    }
    ++renders();
    const int slot = nextSlot();
    cache()[slot] = entry;
    nextSlot() = (slot + 1) % 4;
    lastSlot() = slot;
    painter.drawPixmap(rect.topLeft(), entry.pixmap);
}

} // namespace playheadptr
