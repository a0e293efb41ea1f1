#pragma once
// Sizing a tilted picture so that it fills a box. [[ any_thread ]]

#include <QPolygonF>

/** Each point p of the outline to (p - c) * s + (w / 2, h / 2), c the centre
    of its bounding rectangle. */
QPolygonF mapQuad(const QPolygonF& outline, double scale, double width, double height);
/** True when the convex outline holds every corner of the w x h rectangle
    (points on an edge count as inside), either winding. */
bool quadCoversRect(const QPolygonF& points, double width, double height);

/** The four-point quad scaled about the centre of its bounding rectangle and
    centred in the W x H box, at the smallest scale that covers the whole box,
    times the margin factor; empty for a quad that is not four points, a box or
    bounds without area, or one that 12 growths by 1.5 do not make cover. */
QPolygonF fitQuadToCover(const QPolygonF& quad, double width, double height, double margin);
