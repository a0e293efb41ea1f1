// What a track header takes: plug-ins dragged inside this program, and sound or
// instrument files for its own track.

#include "ui/timeline/TimelineDrops.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

void TrackHeaderWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Decides by content alone; dropEvent reads the data again and may still refuse it.
    if (timelinedrops::carriesPlugin(event) || !timelinedrops::firstDroppableFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TrackHeaderWidget::dropEvent(QDropEvent* event)
{
    const bool plugin = timelinedrops::carriesPlugin(event);
    const QString file = timelinedrops::firstDroppableFile(event->mimeData());
    // A plug-in takes precedence: when the drag carries both, the file is not used, even if the
    // plug-in reference turns out empty.
    if (!file.isEmpty() && !plugin) {
        event->acceptProposedAction();
        emit sampleDropped(trackIndex, file);
        return;
    }
    if (plugin) {
        const QString ref = QString::fromUtf8(event->mimeData()->data(QLatin1String(timelinedrops::kPluginType)));
        // An empty reference falls through to ignore(), so the drag source is not told that the
        // drop was taken.
        if (!ref.isEmpty()) {
            event->acceptProposedAction();
            emit pluginDropped(trackIndex, ref);
            return;
        }
    }
    event->ignore();
}
