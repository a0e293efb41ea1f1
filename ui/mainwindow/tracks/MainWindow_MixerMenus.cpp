// Small services around plug-ins: a strip menu's extras, the undo step of an
// effect added in the mixer, placement labels, the bottom pane's plug-in, the
// re-fit of plug-in windows, rack removal and the plug-in chooser.
#include "ui/mainwindow/MainWindow.h"

#include "ui/shared/ExtensionPages.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/mixer/MixerSends.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"

#include <QMenu>
#include <QPointer>

namespace {

// Track value that noteInsertAdded labels "Master". It is negative, so the track < 0 test in
// mixerStripMenuExtras turns the master strip away.
constexpr int kMaster = -1000;

/** The chain without the instance, rack chains included. */
bool dropInstance(QList<MixerInsert>& inserts, std::int32_t id)
{
    bool found = false;
    // Runs from the back so that removeAt leaves the indexes still to visit unchanged. It does not
    // stop at the first match: with ids 5, 7, 5 and id 5, the slots at 2 and 0 both go and 7
    // stays.
    for (qsizetype i = inserts.size() - 1; i >= 0; --i) {
        MixerInsert& slot = inserts[i];
        if (slot.rack) {
            // The recursive call stands left of the ||, so it runs for each chain even once found
            // is true. The rack slot itself stays, even when its chains end up empty.
            for (MixerRackChain& chain : slot.rack->chains)
                found = dropInstance(chain.inserts, id) || found;
        } else if (slot.pluginId == id) {
            inserts.removeAt(i);
            found = true;
        }
    }
    return found;
}

} // namespace

// Installs the callbacks through which the mixer reaches this window. A call made before the mixer
// view exists installs nothing.
void MainWindow::connectMixerMenus()
{
    MixerView* mixer = mixerViewWidget.data();
    if (!mixer)
        return;
    QPointer<MainWindow> self(this);
    // Each hook holds a QPointer, so a call that comes after the window is gone does nothing, and
    // the two removal hooks then answer false.
    mixer->setStripMenuHook([self](QMenu* menu, int track) {
        if (self)
            self->mixerStripMenuExtras(menu, track);
    });
    mixer->routingMenuHook = [self](QMenu* menu, int id) {
        if (self)
            static_cast<PluginControllerHost*>(self.data())->attachPluginRoutingMenu(menu, id);
    };
    mixer->pluginPlacedHook = [self](int track, std::int32_t id) {
        if (self)
            self->noteInsertAdded(track, id);
    };
    mixer->removeRackHook = [self](int track, int slot) { return self && self->removeEffectRackUndoable(track, slot); };
    mixer->removeEffectHook = [self](std::int32_t id) { return self && self->removeEffectFromMixer(id); };
}

void MainWindow::mixerStripMenuExtras(QMenu* menu, int track)
{
    if (!menu || track < 0)
        return;
    QPointer<MainWindow> self(this);
    QObject::connect(menu->addAction(QStringLiteral("Find a Plug-in for This Track...")), &QAction::triggered, this,
                     [self, track] {
                         if (self)
                             self->showPluginEditorWhenReady(PluginEditorRequest::findFor(track));
                     });
    menu->addSeparator();
    if (MixerView* mixer = mixerViewWidget.data()) {
        const std::int32_t instrument = mixer->instrumentPluginOf(track);
        if (instrument > 0) {
            // attachPluginRoutingMenu may add no entry, so the action count is compared before and
            // after it. The separator follows only when something was added.
            const int before = int(menu->actions().size());
            static_cast<PluginControllerHost*>(this)->attachPluginRoutingMenu(menu, instrument);
            if (menu->actions().size() > before)
                menu->addSeparator();
        }
    }
    attachAutomationMenu(menu, track, 0, false);
    extpages::appendExtensionActions(*menu, QStringLiteral("mixer"), { { QStringLiteral("track"), track } }, QString());
}

// Called once the instance is already in the strip's chain. The state to undo to is not recorded
// beforehand but rebuilt, by taking the instance out of a copy of the present chain.
void MainWindow::noteInsertAdded(int track, std::int32_t pluginId)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!mixer || pluginId <= 0 || !mixer->insertLayoutHook)
        return;
    QString name = pluginui::instanceDisplayName(pluginId);
    if (name.isEmpty())
        name = QStringLiteral("effect");
    const QString where = track == kMaster ? QStringLiteral("Master") : defaultTrackName(track);
    // The step takes the instance out of the chain on undo and puts it back on redo.
    QList<MixerInsert> before = copyInsertsDeep(mixer->stripInserts(track));
    // dropInstance edits rack chains through slot.rack, so it is given the deep copy and the
    // strip's own racks stay as they are. False means the instance is not on this strip, and no
    // step is made.
    if (!dropInstance(before, pluginId))
        return;
    mixer->insertLayoutHook(track, before, QStringLiteral("Add %1 to %2").arg(name, where), 0);
}

// Maps -2 to a new track and 0 or more to that track's name, or its default name when unnamed.
// Other negative values, -1000 among them, read "Global Plugins".
QString MainWindow::pluginTargetLabel(int target) const
{
    if (target == -2)
        return QStringLiteral("A new track");
    if (target >= 0) {
        const QString name = trackName(target);
        return name.isEmpty() ? defaultTrackName(target) : name;
    }
    return QStringLiteral("Global Plugins");
}

bool MainWindow::isPluginInBottomPane(std::int32_t pluginId) const
{
    // The height test matters because a pane squeezed to one pixel or less can still count as
    // visible.
    return dockedEditorShown && pluginId > 0 && dockedPluginId == pluginId && bottomPaneHost
        && bottomPaneHost->isVisible() && bottomPaneHost->height() > 1;
}

void MainWindow::closePluginInBottomPane(std::int32_t pluginId)
{
    // The pane is hidden only while it shows this very instance, so closing some other plug-in
    // leaves it open.
    if (static_cast<const PluginControllerHost*>(this)->isPluginInBottomPane(pluginId))
        hideBottomPane();
}

void MainWindow::refitPluginWindows()
{
    QPointer<MainWindow> self(this);
    if (!self || !m_pluginController)
        return;
    for (PluginContainerWindow* window : m_pluginController->containerWindows()) {
        if (!window || !window->isVisible())
            continue;
        // Each visible container is fitted by the id of its active plug-in; an id of 0 means there
        // is nothing to fit.
        if (const std::int32_t id = window->activePluginId(); id != 0)
            m_pluginController->fitEditorWindow(id);
    }
}

bool MainWindow::removeEffectRackUndoable(int track, int slot)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!mixer || !undoStack)
        return false;
    const std::shared_ptr<MixerRack> rack = mixer->rackChainsAt(track, slot);
    if (!rack)
        return false;
    // The ids are gathered before anything is removed, so the loop over the chains is finished
    // when removePlugin starts to change the mixer.
    QList<std::int32_t> effects;
    for (const MixerRackChain& chain : std::as_const(rack->chains))
        for (const MixerInsert& member : chain.inserts)
            if (member.pluginId > 0)
                effects.append(member.pluginId);
    // Read before the removal, since the steps below could change what the pane shows.
    const bool shownHere = effectRackShown && effectRackTrack == track && effectRackSlot == slot;
    // Each effect is its own step inside the macro, then the rack slot itself.
    undoStack->beginMacro(QStringLiteral("Remove Effect Rack"));
    for (const std::int32_t id : std::as_const(effects))
        removePlugin(id, QStringLiteral("Remove Effect"));
    const bool removed = mixer->editInsertChain(track, QStringLiteral("Remove Effect Rack"), 0,
                                                [slot](QList<MixerInsert>& inserts, int&) {
                                                    // The slot is checked again because the chain may
                                                    // have changed while the effects were removed.
                                                    // Returning false leaves the list untouched.
                                                    if (slot < 0 || slot >= inserts.size() || !inserts[slot].rack)
                                                        return false;
                                                    inserts.removeAt(slot);
                                                    return true;
                                                });
    undoStack->endMacro();
    if (shownHere)
        hideBottomPane();
    // Also true when the slot edit failed but the rack held effects, since removal steps for them
    // were already run inside the macro.
    return removed || !effects.isEmpty();
}

void MainWindow::showPluginEditorWhenReady(const PluginEditorRequest& request)
{
    // A handler that returns true has dealt with the request; otherwise the chooser opens.
    if (pluginRequestHandler && pluginRequestHandler(request))
        return;
    runPluginChooser(request);
}

void MainWindow::runPluginChooser(const PluginEditorRequest& request)
{
    // The plug-in spotlight: for a track (mode 0), or picking an effect for the callback (mode 1).
    SpotlightRequest spotlight;
    if (request.mode == 1) {
        // A kind other than 2 becomes 1 when picking for the callback, while a track request
        // passes its kind on unchanged.
        spotlight.kind = request.kind == 2 ? 2 : 1;
        spotlight.destinationLabel = request.title;
        spotlight.onPick = request.chosen;
    } else {
        spotlight.track = request.targetTrack;
        spotlight.kind = request.kind;
        // An empty title with target track 3 shows that track's name. With a negative target the
        // title is used as it is, even if empty.
        spotlight.destinationLabel = request.title.isEmpty() && request.targetTrack >= 0
            ? pluginTargetLabel(request.targetTrack)
            : request.title;
    }
    spotlight.destinationColor = request.colour;
    showPluginSpotlight(spotlight);
}
