#pragma once
// The picture of a project written at every save: the part of the
// arrangement where the clips are densest, in the wide format of the start
// screen's tilted cards, enlarged so the tilted card stays covered. Also the
// fitting of a four-cornered outline over a rectangle. [[ gui_thread ]]
// unless noted.

#include "ui/mainwindow/project/QuadCover.h"

#include <QList>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>

class QGraphicsScene;
class TimelineView;

/** fitQuadToCover's outline over the rectangle (mapQuad and quadCoversRect
    come from there too), or four zero points where that gives nothing.
    [[ any_thread ]] */
QPolygonF fitQuadToRect(const QPolygonF& outline, double width, double height, double factor);

/** How much larger than 740 x 418 the picture is made so that the tilted
    card, grown to cover its 372 x 209 place, still shows picture: 1 to 1.15. */
double pictureEnlargement();
/** round(740 c) x round(418 c). */
QSize pictureSize();

/** The frame of the picture in scene coordinates: `aspect` wide per unit of
    height, between `minHeight` and ten times it tall, where the clip
    rectangles cover most (leftmost among equals); empty for empty bounds or
    an aspect that is not positive. [[ any_thread ]] */
QRectF pictureWindow(const QList<QRectF>& clips, const QRectF& bounds, double aspect, double minHeight);

/** Renders the scene's densest window with the clips given to a PNG at
    `target`; false (and no file) when the scene has nothing to draw. */
bool writeScenePicture(QGraphicsScene* scene, const QList<QRectF>& clips, double rowHeight, const QString& target);
/** The project's picture in the project-thumbs folder from the timeline;
    nothing when there is nothing to draw or no place to write. */
bool writeProjectPicture(TimelineView* view, const QString& projectPath);
