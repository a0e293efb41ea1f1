// The page in front in the bottom pane and the track headers' look.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/tracks/TrackSlots.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/workflow/chain/TrackChainPage.h"

#include <QPushButton>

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
