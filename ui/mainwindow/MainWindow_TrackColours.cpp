// Track colours chosen in the headers, and the pattern bin's rename sheet.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/LeftSidebar.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/InputSheet.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QFrame>
#include <QListWidget>

// Applies a colour picked for a track and pushes it to the views that show it: the header, the
// timeline with its automation lanes, the asset and pattern lists and the mixer. The colour list
// is written first because the repaints that follow may read it, and the project is marked
// modified last. A revision number computed from the list lets a caller notice a change without
// comparing colours one by one. The rename prompt for patterns stands apart from this.
void MainWindow::setTrackColor(int track, const QColor& colour)
{
    if (track < 0 || track >= trackColors.size() || !colour.isValid() || trackColors[track] == colour)
        return;
    trackColors[track] = colour;
    if (track < trackHeaders.size() && trackHeaders[track])
        trackHeaders[track]->setColor(colour);
    if (trackHeaderList)
        trackHeaderList->viewport()->update();
    if (timeline) {
        timeline->setTrackColour(track, colour);
        // The timeline returns the ids of the lanes it recoloured; header rows are matched by
        // their laneId property, so lanes it left alone keep their stripe.
        const QList<int> lanes = timeline->recolorTrackAutomationLanes(track, colour);
        if (!lanes.isEmpty() && trackHeaderList)
            for (QWidget* row : trackHeaderList->findChildren<QWidget*>(QStringLiteral("AutomationLaneRow")))
                if (lanes.contains(row->property("laneId").toInt()))
                    if (auto* stripe = row->findChild<QFrame*>(QStringLiteral("AutomationLaneStripe")))
                        stripe->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(colour.name()));
    }
    if (assetList)
        assetList->viewport()->update();
    if (leftSidebar && leftSidebar->patternList)
        leftSidebar->patternList->viewport()->update();
    if (mixerViewWidget) {
        mixerViewWidget->update();
        for (MixerStrip* strip : mixerViewWidget->findChildren<MixerStrip*>())
            strip->update();
    }
    if (scrollExtendBar)
        scrollExtendBar->update();
    markProjectModified();
}

// Mixes the list's size and then each colour in order, so swapping two colours changes the result
// as well. It is a hash: different values prove a change, equal ones only make it very unlikely.
quint64 MainWindow::trackColourRevision() const
{
    // Any writer of the list shows here, not only setTrackColor.
    quint64 h = 1469598103934665603ull ^ quint64(trackColors.size());
    for (const QColor& c : trackColors) {
        // An invalid colour contributes bit 40, which no 32-bit rgba value can reach, so it can't
        // be mistaken for a real colour such as transparent black.
        h ^= c.isValid() ? quint64(c.rgba()) : 0x1ull << 40;
        h *= 1099511628211ull;
    }
    return h;
}

void MainWindow::promptRenamePattern(const QString& patternId, const QString& currentName)
{
    QString text = currentName;
    // The sheet starts from the current name, and the rename runs only if it returns true.
    if (uisheet::detail::askTextSheet(this, QStringLiteral("Rename Pattern"), QStringLiteral("Pattern name:"), text))
        renamePattern(patternId, text);
}
