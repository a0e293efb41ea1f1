// The main window as the plug-in controller's host: per-instance MIDI effects
// and articulation maps, monitoring state, track accessors, and the docked
// editor of in-house plug-ins in the bottom pane.
#include "ui/mainwindow/MainWindow.h"

#include "engine/devices/StreamOpen.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/mainwindow/EngineApi.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QDateTime>
#include <QStackedWidget>
#include <QVBoxLayout>

using morvellan::plugins::InHousePluginHost;

// Answers the plug-in controller's questions about tracks and instances, and runs the one docked
// editor slot in the bottom pane. Most getters are plain lookups that fall back to an empty, null
// or -1 result when a view is absent or an index is out of range. The docked part shares
// dockedPluginId, dockedEditor and dockedEditorShown: showDockedPluginEditor fills the slot,
// closeDockedEditor empties it, and dockedEditorDestroyed tidies up when the widget dies by
// another route. A docked editor is closed before the next one is created.
midifx::Chain MainWindow::midiFxFor(std::int32_t id) const
{
    return midiFxChains.value(id);
}

artic::Map MainWindow::articulationMapFor(std::int32_t id) const
{
    return articulationMaps.value(id); // an absent map: no name, default 0, next id 1
}

// Tracks from 0 up and Automation::kGlobalTrackIndex pass through unchanged. Any other negative
// track becomes -1, as does an id found in no slot.
int MainWindow::mixerChannelOfPlugin(std::int32_t id) const
{
    if (id <= 0 || !mixerViewWidget)
        return -1;
    QString role;
    int track = -1, slot = -1;
    bool bypassed = false;
    if (!mixerViewWidget->findPluginSlot(id, role, track, slot, bypassed))
        return -1;
    return track >= 0 || track == Automation::kGlobalTrackIndex ? track : -1;
}

// State 3 needs three things at once: the instrument is on a track, that track is armed, and its
// monitoring mode is 2. Otherwise the audio stream decides between 2 and 1. Without a mixer the
// answer is 2, whether or not a stream is open.
int MainWindow::inputMonitorStateFor(std::int32_t id) const
{
    if (!mixerViewWidget)
        return 2;
    const int track = mixerViewWidget->trackForInstrument(id);
    if (track >= 0 && armedTracks.contains(track) && trackMonitoring.value(track).mode == 2)
        return 3;
    return audiodev::isStreamOpen() ? 2 : 1;
}

QWidget* MainWindow::hostWidget()
{
    return this;
}

MixerView* MainWindow::mixerView() const
{
    return mixerViewWidget;
}

QString MainWindow::trackName(int row) const
{
    if (row < 0 || row >= trackHeaders.size() || !trackHeaders[row])
        return {};
    return trackHeaders[row]->displayName();
}

// With trackCount() at 8 and the timeline's row count still 0, row 5 passes because the larger of
// the two is the limit.
bool MainWindow::canTakeInstrument(int row) const
{
    // A new song's rows come from the mixer's strips; the timeline's own row count is
    // only set when a project is applied.
    if (!timeline || row < 0 || row >= std::max(trackCount(), timeline->rowCount()))
        return false;
    const int kind = timeline->laneKind(row);
    return kind != TimelineView::Vca && kind != TimelineView::NoPlugins;
}

QColor MainWindow::trackColorAt(int index) const
{
    return index >= 0 && index < trackColors.size() ? trackColors[index] : QColor();
}

// The pointer leads to the timeline's own list, not a copy, so edits through it change the
// timeline, and it must not be kept longer than that widget.
QList<morvellan::ClipData*>* MainWindow::timelineClips()
{
    return timeline ? &timeline->clips : nullptr;
}

void MainWindow::markProjectModified()
{
    projectModified = true;
}

bool MainWindow::isStockSampler(std::int32_t id) const
{
    return engine::isInHousePluginId(id) && engineapi::pluginName(id) == QLatin1String("morvellan.sampler");
}

bool MainWindow::isHeadlessRender() const
{
    return headlessRender;
}

void MainWindow::closeDockedEditor()
{
    // The slot is emptied before the widget is deleted, so the deletion cannot look like an
    // unexpected loss of the editor and hide the pane.
    const std::int32_t old = dockedPluginId;
    dockedPluginId = 0;
    QWidget* oldEditor = dockedEditor;
    dockedEditor.clear();
    InHousePluginHost::instance().editorClosed(old);
    if (oldEditor) {
        oldEditor->disconnect(this);
        delete oldEditor;
    }
    // The pending edit is committed while the baseline taken at opening is still there; only then
    // is the baseline dropped.
    commitPluginStateChange(old);
    stateBaselines.remove(old);
}

void MainWindow::dockedEditorDestroyed(std::int32_t id)
{
    // A late signal from an editor already replaced carries another id and must not close the pane
    // under its successor.
    if (id != dockedPluginId)
        return;
    dockedPluginId = 0;
    if (dockedEditorShown) {
        hideBottomPane();
        dockedEditorShown = false;
    }
}

void MainWindow::showDockedPluginEditor(std::int32_t id)
{
    if (!bottomPaneHost || id <= 0)
        return;
    if (bottomPaneStack && bottomPaneStack->currentWidget() != bottomEditorPage) {
        bottomPaneStack->setCurrentWidget(bottomEditorPage);
        attachExtendBar();
    }
    if (!dockedEditorContainer) {
        dockedEditorContainer = new QWidget(bottomPaneHost);
        dockedEditorContainer->setObjectName(QStringLiteral("DockedPluginEditor"));
        auto* layout = new QVBoxLayout(dockedEditorContainer);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        bottomPaneLayout->addWidget(dockedEditorContainer, 1);
        dockedEditorContainer->hide();
    }
    // Asking for the plug-in that is already docked skips creation and keeps its baseline; the
    // steps below just bring it to the front.
    if (dockedPluginId != id || !dockedEditor) {
        if (dockedPluginId > 0)
            closeDockedEditor();
        refreshClipWaveTint(id);
        QWidget* editor = InHousePluginHost::instance().createEditor(id, dockedEditorContainer);
        if (!editor) {
            statusText = QStringLiteral("The plug-in's editor could not be opened");
            showToast(statusText, 4500);
            return;
        }
        dockedEditorContainer->layout()->addWidget(editor);
        dockedEditor = editor;
        dockedPluginId = id;
        connect(editor, &QObject::destroyed, this, [this, id] { dockedEditorDestroyed(id); });
        frontPluginId = id;
        stateBaselines.insert(id, { pluginStateBytes(id), QDateTime::currentMSecsSinceEpoch() });
    }

    if (pianoRollPage && pianoRollInBottomPane) {
        pianoRollPage->hide();
        pianoRollInBottomPane = false;
    }
    // The docked editor takes the pane alone. Each flag is cleared even where its page does not
    // exist, so none claims to be shown.
    for (auto [page, shown] : { std::pair { clipEditorPage.data(), &clipEditorShown },
                                std::pair { automationEditorPage.data(), &automationEditorShown },
                                std::pair { effectRackPage.data(), &effectRackShown } }) {
        if (page)
            page->hide();
        *shown = false;
    }
    hideTrackChain();

    dockedEditorShown = true;
    dockedEditorContainer->show();
    dockedEditor->show();
    openBottomPane(dockedEditorContainer);
    pianoRollWorkspaceInFront = false;
    updateEditingToolbar();
}
