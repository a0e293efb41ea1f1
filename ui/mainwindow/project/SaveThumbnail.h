#pragma once
// The start screen's picture of a project, rendered from the arrangement at
// every save. [[ gui_thread ]]

#include <QString>

class QGraphicsView;

/** Renders the view's scene (when it has items) into the project's thumbnail
    in the project-thumbs folder, creating the folder. The picture is written
    beside the old one and renamed over it, so a reader never sees half a
    file. Failures are silent. */
void renderTimelineThumbnail(QGraphicsView* view, const QString& projectPath);
