#pragma once
// Sizing a tilted picture so that it fills a box. [[ any_thread ]]

#include <QPolygonF>

/** The four-point quad scaled about the centre of its bounding rectangle and
    centred in the W x H box, at the smallest scale that covers the whole box,
    times the margin factor; empty for a quad that is not four points, a box or
    bounds without area, or one that 12 growths by 1.5 do not make cover. */
QPolygonF fitQuadToCover(const QPolygonF& quad, double width, double height, double margin);
