// Small handlers of the clip menu.
#include "ui/mainwindow/MainWindow.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

// Works on the clip's data first; the item on the timeline is optional, so a clip without one is
// still unlinked and the project marked.
void MainWindow::unlinkClipFromPattern(morvellan::ClipData* clip)
{
    if (!clip || !timeline)
        return;
    clip->bounceOfPattern.clear();
    clip->bounceHash.clear();
    clip->bounceNeeds.clear();
    clip->rebuildFlag = false;
    if (ClipItem* item = timeline->clipItemForId(clip->id)) {
        item->patternChanged = false;
        item->update();
    }
    markDirty();
}
