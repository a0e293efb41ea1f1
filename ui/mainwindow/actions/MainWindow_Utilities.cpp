// Small window operations that other parts call: the track count offered to
// menus and the sequencer, a strip's inserts, track renaming, the asset bin's
// additions and group edge, and the waveform tint told to the docked editor.
#include "ui/mainwindow/MainWindow.h"

#include "ui/editors/WaveformTint.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QDir>
#include <QFileInfo>
#include <QVariant>

#include <algorithm>

// The mixer is asked first, the timeline only when there is no mixer, and 16 stands in when
// neither exists. The result is at least 1, even for a mixer without strips.
int MainWindow::trackCount() const
{
    if (mixerViewWidget)
        return std::max(1, mixerViewWidget->countTrackStrips());
    if (timeline)
        return std::max(1, timeline->rowCount());
    return 16;
}

QList<std::int32_t> MainWindow::stripInsertsAt(int channel) const
{
    if (!mixerViewWidget || channel < 0)
        return {};
    return mixerViewWidget->stripInsertIds(channel);
}

// A blank name or negative index changes nothing. An index past the last header still renames the
// plugin windows and marks the project modified.
void MainWindow::renameTrack(int index, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (index < 0 || trimmed.isEmpty())
        return;
    if (index < trackHeaders.size() && trackHeaders[index])
        trackHeaders[index]->setName(trimmed); // the shown name too
    if (m_pluginController)
        m_pluginController->renameTrackWindows(index, trimmed);
    markProjectModified();
}

// Gives the lowest pixel row of the group in the list's viewport coordinates, so the value shifts
// with scrolling. An item at y 40 that is 20 high gives 59. Items without a visible rectangle are
// left out, and -1 means none was found.
int MainWindow::assetGroupBottom(const QString& group) const
{
    if (!assetList)
        return -1;
    int bottom = -1;
    for (int row = 0; row < assetList->count(); ++row) {
        QListWidgetItem* item = assetList->item(row);
        if (item->data(AssetBinList::GroupKeyRole).toString() != group)
            continue;
        const QRect rect = assetList->visualItemRect(item);
        if (!rect.isEmpty())
            bottom = std::max(bottom, rect.bottom());
    }
    return bottom;
}

void MainWindow::refreshClipWaveTint(std::int32_t id)
{
    QWidget* editor = dockedEditor.data();
    if (!editor)
        return;
    // An id of zero or less stands for the plugin docked now.
    if (id <= 0)
        id = dockedPluginId;
    if (id <= 0)
        return;

    // The colour stays invalid when no track has this plugin as its instrument, and the property
    // then becomes empty. If several tracks match, the first one decides.
    QColor tint;
    if (mixerViewWidget) {
        const int tracks = timeline ? timeline->rowCount() : 0;
        for (int track = 0; track < tracks; ++track) {
            if (mixerViewWidget->instrumentPluginOf(track) == id) {
                tint = waveformTint(trackColorAt(track));
                break;
            }
        }
    }
    const QString text = tint.isValid() ? tint.name(QColor::HexRgb) : QString();
    // Writing only on a difference spares the editor needless property change events; a property
    // never set reads as empty text.
    if (editor->property("mvpWaveColor").toString() != text)
        editor->setProperty("mvpWaveColor", text);
}
