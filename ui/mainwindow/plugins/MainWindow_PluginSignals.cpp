// The plug-in controller's signals as the window takes them.

#include "ui/mainwindow/MainWindow.h"
#include "ui/browser/PluginsTab.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/timeline/TimelineRows.h"
#include "ui/timeline/TimelineView.h"

#include "engine/tuning/Tuning.h"

namespace {

/** Every open editor window holding the instance shows its tune and bend range again. */
void refreshTransposeViews(PluginController* controller, int pluginId)
{
    // Ids of 0 and below name no plug-in, so neither the engine nor the windows are asked.
    if (pluginId <= 0)
        return;
    const int range = engine::pluginBendRange(pluginId);
    for (PluginContainerWindow* window : controller->containerWindows())
        if (window && window->indexOfPlugin(pluginId) >= 0) {
            // The range goes in before updatePitchBox so that the refresh runs with the new value.
            window->bendRange = range;
            window->updatePitchBox();
        }
}

/** The plug-in's automation lanes go with it: to its new track, or to the master off any track. */
void followTrackAssignment(MainWindow* w, int pluginId, int track)
{
    if (!w->timeline)
        return;
    // Track -1 means the plug-in sits on no track, and its lanes go to the master row; track 3,
    // say, stays 3. Only an owner of 0 or above looks up a track colour, the rest pass an invalid
    // QColor.
    const int owner = track == -1 ? TimelineRows::kMasterTrack : track;
    const QColor colour = owner >= 0 ? w->trackColors.value(owner) : QColor();
    // The count of moved lanes decides the rest: with none moved, the headers stay as they are and
    // the project isn't marked dirty.
    if (w->timeline->moveAutomationLanesOfPlugin(pluginId, owner, colour) > 0) {
        w->syncAutomationHeaders();
        w->markDirty();
    }
}

} // namespace

// Call this once per controller. These are plain connections, so a second call would run each slot
// twice per signal. The window is the context object throughout, which lets Qt drop the
// connections, and the raw w the lambdas hold, when either side is destroyed.
void connectPluginControllerSignals(MainWindow* w, PluginController* controller)
{
    controller->host = w;
    QObject::connect(controller, &PluginController::statusMessage, w, &MainWindow::flashStatus);
    QObject::connect(controller, &PluginController::toastRequested, w, &MainWindow::showToast);
    QObject::connect(controller, &PluginController::pluginsSwallowAudio, w, &MainWindow::onPluginsSwallowAudio);
    QObject::connect(controller, &PluginController::trackRenameRequested, w, &MainWindow::renameTrack);
    QObject::connect(controller, &PluginController::loadingOverlayRequested, w, &MainWindow::showLoadingOverlay);
    // While a project is loading, a dismissal from the controller is ignored, so one plug-in
    // finishing early can't take the overlay away from the whole load.
    QObject::connect(controller, &PluginController::loadingOverlayDismissed, w, [w] {
        if (!w->loadingProject)
            w->hideLoadingOverlay();
    });
    QObject::connect(controller, &PluginController::projectLoadOverlayTick, w, [w] { w->tickProjectLoadOverlay(); });
    QObject::connect(controller, &PluginController::projectDirty, w, &MainWindow::markDirty);
    QObject::connect(controller, &PluginController::pluginsButtonStateChanged, w, [] {});
    QObject::connect(controller, &PluginController::pluginTypesChanged, w, [w] {
        w->refreshAfterPluginTypesChange();
        if (w->spotlightOverlay)
            w->refreshPluginFinder();
    });
    // Tracks count from 0 inside and from 1 on screen: track 0 is announced as "Track 1's
    // instrument".
    QObject::connect(controller, &PluginController::instrumentRoutedToTrack, w, [w](int track, int pluginId) {
        w->flashStatus(QStringLiteral("Track %1's instrument now plays %2")
                           .arg(track + 1)
                           .arg(pluginui::instanceDisplayName(pluginId)));
    });
    // A second slot on the same signal; Qt runs them in connection order, so the message above
    // comes first. The pattern instruments are synced before the snapshot is published, so that
    // the engine gets the new assignment. The piano roll's list is rebuilt only while it is
    // visible.
    QObject::connect(controller, &PluginController::instrumentRoutedToTrack, w, [w] {
        w->syncPatternInstruments();
        w->publishSequencerSnapshot();
        if (w->pianoRollView && w->pianoRollView->isVisible())
            w->pianoRollView->buildInstrumentList();
    });
    QObject::connect(controller, &PluginController::instrumentInstantiated, w, &MainWindow::bindNotesToNewInstrument);
    QObject::connect(controller, &PluginController::pluginTransposeChanged, w,
                     [controller](int pluginId) { refreshTransposeViews(controller, pluginId); });
    QObject::connect(controller, &PluginController::pluginPreviewsChanged, w, [w] {
        if (w->spotlightOverlay)
            w->refreshPluginFinder();
    });
    QObject::connect(controller, &PluginController::pluginScanActivityChanged, w, [w] {
        // The cast gives null both when no overlay exists and when the widget is of another type,
        // and the hint is then skipped.
        if (auto* overlay = dynamic_cast<spotlight::Overlay*>(w->spotlightOverlay.data()))
            overlay->setHintText(pluginScanFooterText());
    });
    QObject::connect(controller, &PluginController::pluginTrackAssignmentChanged, w,
                     [w](int pluginId, int track) { followTrackAssignment(w, pluginId, track); });
}
