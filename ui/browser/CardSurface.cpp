/*
 * Paints a card background into a new pixmap from a key alone, so equal keys give the same picture
 * and the key can serve as a cache key. The base fill comes first, then the optional finish, whose
 * layers are translucent and build on one another in order.
 */
#include "ui/browser/CardSurface.h"

#include <QHashFunctions>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

// Hashes the same eleven fields that operator== compares; a field added to the key belongs here
// too, or cards differing only in it will collide.
std::size_t qHash(const CardSurfaceKey& k, std::size_t seed)
{
    return qHashMulti(seed, k.width, k.height, k.seed, k.ratio10, k.hover, k.leaf, k.flat, k.colour1, k.colour2,
                      k.colour3, k.colour4);
}

int cardCornerRadius(double height)
{
    // Five percent of the height, rounded: 80 pixels give 4, while 20 is raised to 2 and 200 is
    // held at 6.
    return std::clamp(int(0.05 * height + 0.5), 2, 6);
}

QPixmap buildCardSurface(const CardSurfaceKey& key)
{
    // The ratio is kept in tenths so that the key holds whole numbers: 15 means 1.5, and a 200 x
    // 80 card gets 300 x 120 real pixels. Painting below still uses logical coordinates, because
    // the ratio is set before the painter opens.
    const double ratio = key.ratio10 / 10.0;
    const int w = std::max(1, key.width);
    const int h = std::max(1, key.height);
    QPixmap pixmap(std::max(1, int(w * ratio)), std::max(1, int(h * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, w, h);
    const double radius = cardCornerRadius(h);
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    p.setClipPath(shape);
    const QColor rest = QColor::fromRgb(key.colour1);
    const QColor gradA = QColor::fromRgb(key.colour2);
    const QColor gradB = QColor::fromRgb(key.colour3);
    const QColor accent = QColor::fromRgb(key.colour4);
    if (key.hover) {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, gradA);
        g.setColorAt(1, gradB);
        p.fillRect(r, g);
    } else {
        p.fillRect(r, rest);
    }
    if (!key.flat) {
        // No shipped photograph: seeded grain, a glow, a sheen band, a darker foot.
        QRandomGenerator rng(quint32(key.seed * 7919 + (key.leaf ? 13 : 0) + 1));
        p.setPen(Qt::NoPen);
        // One grain per 60 square pixels: a 200 x 80 card gets 266, and the cap of 400 is reached
        // at 24000 square pixels.
        const int grains = std::min(400, w * h / 60);
        for (int i = 0; i < grains; ++i) {
            const int a = int(rng.bounded(10u)) + 4;
            p.setBrush(rng.bounded(2u) ? QColor(255, 255, 255, a) : QColor(0, 0, 0, a));
            p.drawRect(QRectF(rng.bounded(double(w)), rng.bounded(double(h)), 1, 1));
        }
        // The glow and the sheen draw from the same generator after the grains, so changing the
        // number of draws above moves both.
        const QPointF glowCentre(w * (0.2 + 0.6 * rng.generateDouble()), h * 0.3);
        QRadialGradient glow(glowCentre, std::max(w, h) * (key.leaf ? 0.2 : 0.52));
        QColor ga = accent;
        ga.setAlpha(key.hover ? 60 : 34);
        glow.setColorAt(0, ga);
        ga.setAlpha(0);
        glow.setColorAt(1, ga);
        p.fillRect(r, glow);
        const double sx = w * rng.generateDouble();
        QLinearGradient sheen(QPointF(sx - h, 0), QPointF(sx + h, h));
        sheen.setColorAt(0, QColor(255, 255, 255, 0));
        sheen.setColorAt(0.5, QColor(255, 255, 255, key.hover ? 22 : 12));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(r, sheen);
        QLinearGradient foot(QPointF(0, h * 0.6), QPointF(0, h));
        foot.setColorAt(0, QColor(0, 0, 0, 0));
        foot.setColorAt(1, QColor(0, 0, 0, 48));
        p.fillRect(r, foot);
        if (key.hover) {
            QLinearGradient edge(QPointF(0, 0), QPointF(w * 0.25, 0));
            edge.setColorAt(0, QColor(0, 0, 0, 40));
            edge.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(r, edge);
        }
        // The highlight sits at y 0.5 so that a one-pixel pen fills the top row, and it stops
        // short of the rounded corners.
        p.setPen(QPen(QColor(255, 255, 255, 26), 1));
        p.drawLine(QPointF(radius, 0.5), QPointF(w - radius, 0.5));
    }
    return pixmap;
}
