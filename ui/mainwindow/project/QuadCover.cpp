/*
 * Finds how large a four-cornered picture must be drawn to leave no part of a box bare. The fit
 * maps the quad at trial scales and tests each against the box's corners, first growing until it
 * covers and then bisecting down to the smallest covering scale.
 */
#include "ui/mainwindow/project/QuadCover.h"

#include <QPointF>
#include <QRectF>

#include <algorithm>

QPolygonF mapQuad(const QPolygonF& outline, double scale, double width, double height)
{
    const QPointF c = outline.boundingRect().center();
    const QPointF to(width / 2.0, height / 2.0);
    QPolygonF out;
    out.reserve(outline.size());
    for (const QPointF& p : outline)
        out << (p - c) * scale + to;
    return out;
}

bool quadCoversRect(const QPolygonF& points, double width, double height)
{
    const qsizetype n = points.size();
    for (const QPointF corner : { QPointF(0, 0), QPointF(width, 0), QPointF(width, height), QPointF(0, height) }) {
        int sign = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QPointF& a = points[i];
            const QPointF& b = points[(i + 1) % n];
            // The sign tells on which side of the edge a-b the corner lies; inside a convex
            // outline it is the same for all edges.
            const double cross = (b.x() - a.x()) * (corner.y() - a.y()) - (b.y() - a.y()) * (corner.x() - a.x());
            if (cross == 0)
                continue;
            const int s = cross > 0 ? 1 : -1;
            if (sign != 0 && s != sign)
                return false;
            sign = s;
        }
    }
    return true;
}

QPolygonF fitQuadToCover(const QPolygonF& quad, double width, double height, double margin)
{
    if (quad.size() != 4 || !(width > 0) || !(height > 0))
        return {};
    const QRectF bounds = quad.boundingRect();
    if (!(bounds.width() > 0) || !(bounds.height() > 0))
        return {};
    // Below this scale the bounds are smaller than the box both ways, so covering is impossible.
    double lo = std::min(width / bounds.width(), height / bounds.height());
    double s = lo;
    for (int i = 0; i < 12 && !quadCoversRect(mapQuad(quad, s, width, height), width, height); ++i)
        s *= 1.5;
    if (!quadCoversRect(mapQuad(quad, s, width, height), width, height))
        return {};
    // Here s covers throughout and lo closes in from below. A diamond with 100 x 100 bounds in a
    // 100 x 100 box grows 1, 1.5, 2.25 and is then narrowed to about 2.
    for (int i = 0; i < 24; ++i) {
        const double mid = (s + lo) / 2;
        if (quadCoversRect(mapQuad(quad, mid, width, height), width, height))
            s = mid;
        else
            lo = mid;
    }
    return mapQuad(quad, s * margin, width, height);
}
