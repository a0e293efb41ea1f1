// Track colours shown everywhere, and the pattern bin's rename sheet.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/shared/TrackColourUndo.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/InputSheet.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QFrame>
#include <QListWidget>

// Sets a track's colour and carries it to the header, the timeline, the automation lanes, the bins
// and the mixer. setTrackColor turns down invalid colours and then hands over to showTrackColour,
// which has no such check, so undo can put back whatever colour a track had before. Neither
// records an undo step; trackundo::chooseTrackColour does that around them. The revision lets a
// caller notice changed colours by comparing numbers.
void MainWindow::setTrackColor(int track, const QColor& colour)
{
    if (track < 0 || track >= trackColors.size() || !colour.isValid() || trackColors[track] == colour)
        return;
    trackundo::showTrackColour(*this, track, colour);
}

void trackundo::showTrackColour(MainWindow& w, int track, const QColor& colour)
{
    QList<QColor>& trackColors = w.trackColors;
    // An unchanged colour stops here, so the project is not marked as modified for nothing.
    if (track < 0 || track >= trackColors.size() || trackColors[track] == colour)
        return;
    trackColors[track] = colour;
    const auto& trackHeaders = w.trackHeaders;
    TrackHeaderList* trackHeaderList = w.trackHeaderList;
    TimelineView* timeline = w.timeline;
    if (track < trackHeaders.size() && trackHeaders[track])
        trackHeaders[track]->setColor(colour);
    if (trackHeaderList)
        trackHeaderList->viewport()->update();
    if (timeline) {
        timeline->setTrackColour(track, colour);
        // The timeline reports which lanes it recoloured, and only the rows with those ids get a
        // new stripe.
        const QList<int> lanes = timeline->recolorTrackAutomationLanes(track, colour);
        if (!lanes.isEmpty() && trackHeaderList)
            for (QWidget* row : trackHeaderList->findChildren<QWidget*>(QStringLiteral("AutomationLaneRow")))
                if (lanes.contains(row->property("laneId").toInt()))
                    if (auto* stripe = row->findChild<QFrame*>(QStringLiteral("AutomationLaneStripe")))
                        stripe->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(colour.name()));
    }
    if (w.assetList)
        w.assetList->viewport()->update();
    if (w.leftSidebar && w.leftSidebar->patternList)
        w.leftSidebar->patternList->viewport()->update();
    if (MixerView* mixer = w.mixerViewWidget) {
        mixer->update();
        for (MixerStrip* strip : mixer->findChildren<MixerStrip*>())
            strip->update();
        if (mixer->selectedTrackId == track)
            mixer->refreshInsertsSummary(); // the insert chain map takes the colour
    }
    if (w.scrollExtendBar)
        w.scrollExtendBar->update();
    w.markProjectModified();
}

quint64 MainWindow::trackColourRevision() const
{
    // Any writer of the list shows here, not only setTrackColor.
    quint64 h = 1469598103934665603ull ^ quint64(trackColors.size());
    for (const QColor& c : trackColors) {
        // An invalid colour sets bit 40, above the 32 bits of a real colour, so it cannot be
        // mistaken for black or transparent.
        h ^= c.isValid() ? quint64(c.rgba()) : 0x1ull << 40;
        h *= 1099511628211ull;
    }
    return h;
}

// The sheet starts with the current name and writes the new one into the same string. If it is not
// accepted, nothing is renamed and no undo step is made.
void MainWindow::promptRenamePattern(const QString& patternId, const QString& currentName)
{
    QString text = currentName;
    if (uisheet::detail::askTextSheet(this, QStringLiteral("Rename Pattern"), QStringLiteral("Pattern name:"), text))
        trackundo::renamePattern(*this, patternId, text);
}
