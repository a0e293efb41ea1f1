// A plug-in's "Sidechain Input" and "Outputs" submenus from the window: the
// hooks over the window's tracks, and each change as one undo step.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/plugins/PluginRouting.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"

#include <QMenu>
#include <QPointer>

// Builds the callbacks through which a plug-in's routing menus read and change the window, and
// fills those menus for one plug-in. attachPluginRoutingMenu asks the engine what the plug-in can
// do, finds its track and passes the hooks to the menu builders; commit then takes a new routing
// as an undo command, or applies it directly when there is no undo stack. The lambdas share a
// QPointer to the window, so one called after the window is gone returns a fallback or does
// nothing.
pluginrouting::RoutingMenuHooks MainWindow::routingMenuHooks(int ownTrack)
{
    QPointer<MainWindow> self(this);
    pluginrouting::RoutingMenuHooks h;
    h.ownTrack = ownTrack;
    h.trackCount = [self] { return self ? self->trackCount() : 16; };
    h.trackName = [self](int t) { return self ? self->trackName(t) : QString(); };
    h.acceptsTrack = [self](int t) {
        return !self || !self->timeline || self->timeline->laneKind(t) != TimelineView::NoPlugins;
    };
    h.createTrack = [self](const QString& name, const QSet<int>& excluded) -> int {
        if (!self || !self->mixerViewWidget)
            return -1;
        MixerView* mixer = self->mixerViewWidget.data();
        // A track counts as taken if the caller excludes it, the window reports it occupied, or
        // its strip already carries an instrument (id above 0). Only when no strip passes all
        // three tests is a new track added.
        QSet<int> taken = excluded + self->occupiedTracks();
        for (int t = 0; t < mixer->countTrackStrips(); ++t)
            if (mixer->instrumentPluginOf(t) > 0)
                taken.insert(t);
        int track = mixer->firstUnusedTrack(taken);
        if (track < 0)
            track = addWindowTrack(*self);
        if (track < 0)
            return -1;
        if (!name.isEmpty()) {
            self->renameTrack(track, name);
            if (self->mixerViewWidget)
                self->mixerViewWidget->renameStrip(track, name);
        }
        return track;
    };
    h.changed = [self] {
        if (!self)
            return;
        self->markProjectModified();
        if (self->mixerViewWidget)
            self->mixerViewWidget->update();
    };
    // commit keeps its own copy of changed, so it works even after the hooks struct it came from
    // is gone.
    h.commit = [self, changed = h.changed](std::int32_t id, int sidechain, const QList<int>& targets,
                                           const QString& text) {
        if (!self)
            return;
        // The old routing is read before anything is applied; read later, undo would have the new
        // values on both sides.
        const int sidechainBefore = pluginrouting::currentSidechain(id);
        const QList<int> before = pluginrouting::outputTargetsOf(id);
        if (self->undoStack) {
            self->undoStack->push(new pluginrouting::PluginRoutingCommand(self, changed, id, sidechainBefore,
                                                                          sidechain, before, targets, text));
        } else if (id > 0) {
            pluginrouting::applyPluginOutputs(id, sidechain, targets);
            changed();
        }
    };
    return h;
}

void MainWindow::attachPluginRoutingMenu(QMenu* menu, std::int32_t pluginId)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!menu || pluginId <= 0 || !mixer)
        return;
    const pluginrouting::EngineCalls& e = pluginrouting::engineCalls();
    // An engine call may be unset, so each is tested before use; a missing one counts as no
    // sidechain or zero output buses.
    const bool sidechain = e.acceptsSidechain && e.acceptsSidechain(pluginId);
    const int outputs = e.outputBusCount ? e.outputBusCount(pluginId) : 0;
    if (!sidechain && outputs <= 0)
        return;
    int track = mixer->trackForInstrument(pluginId);
    // The mixer's instrument lookup comes first; a plug-in it doesn't find there is resolved the
    // general way, and track stays negative if that fails too.
    if (track < 0)
        track = mixer->resolveTrackForPlugin(pluginId);
    const pluginrouting::RoutingMenuHooks hooks = routingMenuHooks(track);
    if (sidechain)
        pluginrouting::buildSidechainMenu(menu, pluginId, hooks);
    if (outputs <= 0)
        return;
    if (track < 0) {
        menu->addAction(QStringLiteral("Outputs (put the instrument on a track first)"))->setEnabled(false);
        return;
    }
    QString name;
    for (const auto& [id, engineName] : listEnginePlugins())
        if (id == pluginId)
            name = engineName;
    pluginrouting::buildOutputsMenu(menu, pluginId, name, hooks);
}
