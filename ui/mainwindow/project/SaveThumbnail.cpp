/*
 * Saves a picture of the arrangement for a project, going through a temporary file that is renamed
 * into place.
 */
#include "ui/mainwindow/project/SaveThumbnail.h"

#include "ui/mainwindow/versions/ProjectPicture.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsView>

#include <cstdio>
#include <unistd.h>

void renderTimelineThumbnail(QGraphicsView* view, const QString& projectPath)
{
    if (!view || !view->scene() || view->scene()->items().isEmpty())
        return;
    const QString target = projectThumbPath(projectPath);
    if (target.isEmpty() || !QDir().mkpath(projectThumbsFolder()))
        return;
    QList<QRectF> clips;
    if (auto* timeline = dynamic_cast<TimelineView*>(view))
        for (const ClipItem* item : timeline->clipItems())
            if (item)
                clips << item->sceneBoundingRect();
    // The process id keeps two running instances from writing the same temporary file, and staying
    // beside the target keeps the rename within one folder.
    const QString part = target + QStringLiteral(".part-%1").arg(getpid());
    // The rename runs only after a successful write; if either fails, the partial file is removed
    // and the old picture stays.
    if (!writeScenePicture(view->scene(), clips, timeline::trackRowHeight(), part)
        || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0)
        QFile::remove(part);
}
