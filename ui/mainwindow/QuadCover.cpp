/*
 * Finds the smallest scale at which a tilted quad hides a whole box. It grows the scale until the
 * quad covers, then bisects between a lower bound and that scale, testing each candidate by
 * placing the quad and checking the box's corners.
 */
#include "ui/mainwindow/QuadCover.h"

#include <QPointF>
#include <QRectF>

#include <algorithm>

namespace {

QPolygonF placed(const QPolygonF& quad, QPointF centre, double scale, double width, double height)
{
    QPolygonF out;
    for (const QPointF& p : quad)
        out << QPointF((p.x() - centre.x()) * scale + width * 0.5, (p.y() - centre.y()) * scale + height * 0.5);
    return out;
}

/** Every box corner inside the quad (on an edge counts), either winding. */
bool covers(const QPolygonF& q, double width, double height)
{
    const QPointF corners[] = {{0, 0}, {width, 0}, {width, height}, {0, height}};
    for (const QPointF& k : corners) {
        int sign = 0;
        for (int i = 0; i < 4; ++i) {
            const QPointF& a = q[i];
            const QPointF& b = q[(i + 1) % 4];
            // The sign tells which side of the edge the corner lies on. Inside, the signs agree
            // for all edges; zero means on the edge's line and is skipped.
            const double cross = (k.y() - a.y()) * (b.x() - a.x()) - (k.x() - a.x()) * (b.y() - a.y());
            if (cross == 0.0)
                continue;
            const int s = cross > 0 ? 1 : -1;
            if (sign != 0 && s != sign)
                return false;
            sign = s;
        }
    }
    return true;
}

} // namespace

QPolygonF fitQuadToCover(const QPolygonF& quad, double width, double height, double margin)
{
    if (quad.size() != 4 || width <= 0 || height <= 0)
        return {};
    const QRectF bounds = quad.boundingRect();
    if (bounds.width() <= 0 || bounds.height() <= 0)
        return {};
    const QPointF centre = bounds.center();
    // Here the bounding rectangle just fits into the box, so no smaller scale could cover it: a
    // 200 x 100 box and 100 x 100 bounds give 1.
    double lo = std::min(width / bounds.width(), height / bounds.height());
    double s = lo;
    for (int i = 0; i < 12 && !covers(placed(quad, centre, s, width, height), width, height); ++i)
        s *= 1.5;
    if (!covers(placed(quad, centre, s, width, height), width, height))
        return {};
    // s covers at every step and lo stays the lower end, so the result errs on the large side.
    for (int i = 0; i < 24; ++i) {
        const double mid = (s + lo) / 2;
        if (covers(placed(quad, centre, mid, width, height), width, height))
            s = mid;
        else
            lo = mid;
    }
    // A margin below 1 can uncover the box again, as coverage isn't tested after this.
    return placed(quad, centre, s * margin, width, height);
}
