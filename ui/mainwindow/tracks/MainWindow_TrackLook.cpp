// The page in front in the bottom pane and the track headers' look.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/workflow/chain/TrackChainPage.h"

#include <QPushButton>

#include <cmath>

// Tells which page is in front in the bottom pane, restyles the track headers with their lane
// rows, and decides whether one clip leads another on its track. The first and last only read the
// window's state. A page counts when its flag is set and it still exists; otherwise the piano roll
// page is the answer.
QWidget* MainWindow::bottomPanePage() const
{
    const std::pair<bool, QWidget*> pages[] = {
        { trackChainShown, trackChainPage.data() },
        { effectRackShown, effectRackPage.data() },
        { automationEditorShown, automationEditorPage.data() },
        { clipEditorShown, clipEditorPage.data() },
    };
    for (const auto& [shown, page] : pages)
        if (shown && page)
            return page;
    return pianoRollPage.data();
}

void MainWindow::applyTrackHeaderLook()
{
    for (const QPointer<TrackHeaderWidget>& header : trackHeaders)
        if (header) {
            header->applyHeaderStyle();
            header->refreshButtonIcons();
        }
    if (trackHeaderList)
        for (QWidget* row : trackHeaderList->findChildren<QWidget*>(QStringLiteral("AutomationLaneRow")))
            for (QPushButton* button : row->findChildren<QPushButton*>())
                if (!button->property("iconBase").toString().isEmpty())
                    refreshIconTint(button);
    refreshTrackInstrumentBadges(true);
}

// Both clips must share track and plug-in, and without a plug-in the sample path too. The clip
// must then be the earliest placement of its pattern on that track.
bool MainWindow::clipLeadsTrackPattern(const morvellan::ClipData* clip, const morvellan::ClipData* other) const
{
    if (!clip || !other || !timeline || clip->trackIndex != other->trackIndex)
        return false;
    if (clip->kind != QLatin1String("pattern"))
        return false;
    if (clip->pluginId != other->pluginId)
        return false;
    if (clip->pluginId == 0 && clip->samplePath != other->samplePath)
        return false;
    if (clip->patternId.isEmpty())
        return true;
    for (const morvellan::ClipData* c : timeline->clips) {
        if (!c || c == clip || c->trackIndex != clip->trackIndex || c->patternId != clip->patternId)
            continue;
        const double dt = c->timelinePositionSeconds - clip->timelinePositionSeconds;
        // Starts within a billionth of a second count as equal, and the lower id wins: of clips 4
        // and 9 at 2.0 s, clip 4 leads.
        if (dt < -1e-9 || (std::abs(dt) <= 1e-9 && c->id < clip->id))
            return false;
    }
    return true;
}
