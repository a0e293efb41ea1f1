// Where a loaded plug-in lives and taking it away again: moving it onto a track
// or off all tracks, recording an added instance and removing one, each as one
// undo step; opening an editor and the instrument focus it sets.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "model/ClipData.h"
#include "services/crash/Blackbox.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerSends.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"

#include <QDateTime>
#include <QPointer>
#include <QUndoCommand>

#include <algorithm>

namespace {

// Moves plug-in instances between tracks, adds and removes them, and records each step for undo. A
// move is carried out by its command's first redo, while an add or removal is done outside the
// command, whose first redo is therefore skipped. removePlugin captures the state and then calls
// removePluginInstance, which the undo command uses too and which leaves the work to the mixer,
// the controller or the engine. Opening an editor also updates the instrument focus, and a clip's
// instrument can be routed to a mixer strip or off it.
constexpr int kMaster = -1000;

/** "Assign %1 to %2": the controller moves the instance; the first redo runs. */
class AssignPluginTrackCommand : public QUndoCommand
{
public:
    AssignPluginTrackCommand(MainWindow* window, std::int32_t id, int from, int to, const QString& text)
        : QUndoCommand(text), m_window(window), m_id(id), m_from(from), m_to(to)
    {
    }
    void redo() override { move(m_to); }
    void undo() override { move(m_from); }

private:
    void move(int track)
    {
        // The window is held by QPointer and the controller is looked up on each run, so a command
        // that outlives either of them does nothing.
        if (m_window)
            if (PluginController* controller = m_window->pluginController())
                controller->assignInstanceToTrack(m_id, track);
    }
    QPointer<MainWindow> m_window;
    std::int32_t m_id;
    int m_from;
    int m_to;
};

/** An instance that comes and goes: loaded again from its record, or captured
    afresh and removed. The step is made after the fact, so its first redo is skipped. */
class PluginPresenceCommand : public QUndoCommand
{
public:
    PluginPresenceCommand(MainWindow* window, morvellan::PluginState state, std::int32_t id, const QString& text,
                          bool adds)
        : QUndoCommand(text), m_window(window), m_state(std::move(state)), m_id(id), m_adds(adds)
    {
    }
    void redo() override
    {
        // QUndoStack::push calls redo at once, when the instance is already loaded or the caller
        // is about to remove it. Running the step then would do the work twice.
        if (m_skipRedo) {
            m_skipRedo = false;
            return;
        }
        m_adds ? load() : takeAway();
    }
    void undo() override { m_adds ? takeAway() : load(); }
    std::int32_t pluginId() const { return m_id; }

private:
    void load()
    {
        if (!m_window)
            return;
        // A reload can give the instance another id, so m_id takes the new one and the next
        // takeAway removes the right plug-in. A negative result leaves m_id unchanged.
        const int id = m_window->loadProjectPlugin(m_state);
        if (id < 0)
            return;
        m_id = id;
        if (MixerView* mixer = m_window->mixerViewWidget.data())
            mixer->refreshAllStrips();
    }
    void takeAway()
    {
        if (!m_window || m_id <= 0)
            return;
        // The state is captured again just before the removal, so settings changed since the last
        // capture come back with the next load. If the capture fails, the older record stays in
        // use.
        if (PluginController* controller = m_window->pluginController()) {
            morvellan::PluginState fresh;
            if (controller->capturePluginState(m_id, pluginui::instanceDisplayName(m_id), fresh))
                m_state = fresh;
        }
        m_window->removePluginInstance(m_id);
        // With the id at 0, a second takeAway without a successful load between them stops at the
        // check above.
        m_id = 0;
    }

    QPointer<MainWindow> m_window;
    morvellan::PluginState m_state;
    std::int32_t m_id;
    bool m_adds;
    bool m_skipRedo = true;
};

} // namespace

bool MainWindow::assignPluginToTrack(std::int32_t pluginId, int track)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!undoStack || !mixer || !pluginController())
        return false;
    const int now = mixer->trackForInstrument(pluginId);
    // A plug-in already on the wanted track gives false and leaves no empty step in the undo
    // history.
    if (now == track)
        return false;
    QString name = pluginui::instanceDisplayName(pluginId);
    if (name.isEmpty())
        name = QStringLiteral("plug-in");
    const QString where = track == -1 ? QStringLiteral("global") : defaultTrackName(track);
    // The push itself moves the instance, through the command's first redo. The track found above
    // is stored as the place undo returns to.
    undoStack->push(new AssignPluginTrackCommand(this, pluginId, now, track,
                                                 QStringLiteral("Assign %1 to %2").arg(name, where)));
    return true;
}

void MainWindow::notePluginAdded(std::int32_t pluginId)
{
    notePluginAdded(pluginId, QStringLiteral("Add Plug-in"));
}

void MainWindow::notePluginAdded(std::int32_t pluginId, const QString& undoText)
{
    if (pluginId <= 0)
        return;
    // Stored before the undo checks, so the last added id is known even when no step can be
    // recorded, for instance because the capture failed.
    lastAddedPluginId = pluginId;
    if (!undoStack)
        return;
    PluginController* controller = pluginController();
    morvellan::PluginState state;
    if (!controller || !controller->capturePluginState(pluginId, pluginui::instanceDisplayName(pluginId), state))
        return;
    undoStack->push(new PluginPresenceCommand(this, std::move(state), pluginId, undoText, true));
}

bool MainWindow::removePluginWithUndo(std::int32_t pluginId)
{
    if (!undoStack)
        return false;
    removePlugin(pluginId, QStringLiteral("Remove Plug-in"));
    return true;
}

void MainWindow::removePlugin(std::int32_t pluginId, const QString& undoText)
{
    if (pluginId <= 0)
        return;
    // A pending editor change becomes its own step first, so the removal never swallows it.
    commitPluginStateChange(pluginId);
    morvellan::PluginState state;
    PluginController* controller = pluginController();
    // The state has to be read while the instance is still alive. Where it cannot be captured, the
    // plug-in is removed all the same, but without an undo step.
    if (controller && undoStack
        && controller->capturePluginState(pluginId, pluginui::instanceDisplayName(pluginId), state)) {
        undoStack->push(new PluginPresenceCommand(this, std::move(state), pluginId, undoText, false));
        // The push has only stored the step, so the removal itself happens here.
        removePluginInstance(pluginId);
        stateBaselines.remove(pluginId);
        parameterEdits.remove(pluginId);
        return;
    }
    removePluginInstance(pluginId);
}

void MainWindow::removePluginInstance(std::int32_t id)
{
    if (id <= 0)
        return;
    // An id leaves the list behind ::hiddenPluginIds() only if the window had adopted it; the
    // window's own hiddenPluginIds drops it in every case.
    if (adoptedPluginIds.contains(id)) {
        adoptedPluginIds.removeAll(id);
        std::vector<std::int32_t>& hidden = ::hiddenPluginIds();
        if (const auto it = std::find(hidden.begin(), hidden.end(), id); it != hidden.end())
            hidden.erase(it);
    }
    hiddenPluginIds.remove(id);
    MixerView* mixer = mixerViewWidget.data();
    if (mixer) {
        QString role;
        int track = -1;
        int slot = -1;
        bool bypassed = false;
        // An effect in a track or master slot goes through the mixer's dropInsert, and the
        // unloading below is not reached. The insert list is checked first, so that a stale slot
        // number cannot drop a neighbour.
        if (mixer->findPluginSlot(id, role, track, slot, bypassed) && role == QLatin1String("effect")
            && (track >= 0 || track == kMaster) && slot >= 0) {
            const QList<MixerInsert> inserts = mixer->stripInserts(track);
            if (slot < inserts.size() && inserts[slot].pluginId == id) {
                mixer->dropInsert(track, slot);
                return;
            }
        }
    }
    if (PluginController* controller = pluginController()) {
        controller->unloadPlugin(id);
        if (mixer)
            mixer->refreshAllStrips();
        return;
    }
    // Without a controller, the mixer's places are cleared before the engine removes the instance,
    // so that no strip goes on naming a plug-in that is gone.
    if (mixer) {
        mixer->removePluginEverywhere(id);
        mixer->refreshAllStrips();
    }
    engine::removePlugin(id);
}

void MainWindow::showPluginEditor(std::int32_t pluginId)
{
    if (pluginId < 1 || !pluginController())
        return;
    // Noted before the editor opens, so the note already exists if opening it goes wrong.
    blackbox::noteText(QStringLiteral("open plugin editor #%1").arg(pluginId).toStdString());
    onPluginEditorRequested(pluginId);
    noteInstrumentFocus(pluginId);
}

void MainWindow::noteInstrumentFocus(std::int32_t pluginId)
{
    PluginController* controller = pluginController();
    if (!controller || !controller->isInstrumentPlugin(pluginId))
        return;
    // An instrument in either hidden list leaves the focus where it was, just as an effect does.
    const std::vector<std::int32_t>& hidden = ::hiddenPluginIds();
    if (std::find(hidden.begin(), hidden.end(), pluginId) != hidden.end() || hiddenPluginIds.contains(pluginId))
        return;
    instrumentFocus.pluginId = pluginId;
    // The rising number keeps the order of two focus changes that fall in the same millisecond.
    instrumentFocus.sequence = ++instrumentFocusSequence;
    instrumentFocus.atMs = QDateTime::currentMSecsSinceEpoch();
}

void MainWindow::routePluginToTrack(morvellan::ClipData* clip, int track)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!clip || !mixer || clip->pluginId <= 0)
        return;
    const std::int32_t id = clip->pluginId;
    // Tracks count from 0 here but from 1 in the message, so track 2 is reported as Track 3. A
    // negative track takes the instrument off its strip instead.
    if (track >= 0) {
        mixer->assignInstrument(track, id, pluginui::instanceDisplayName(id), true);
        flashStatus(QStringLiteral("%1 routed to Track %2").arg(clip->name).arg(track + 1));
        return;
    }
    // The strip becomes empty only when it plays this instrument and remembers no plug-in of its own.
    mixer->clearStripInstrument(instrumentRouteTrack(clip), id);
    flashStatus(QStringLiteral("%1 is no longer routed to a mixer track").arg(clip->name));
}

// A plug-in that sits in an effect slot gives -1 as well, since only the instrument role counts as
// a route.
int MainWindow::instrumentRouteTrack(const morvellan::ClipData* clip) const
{
    MixerView* mixer = mixerViewWidget.data();
    if (!clip || !mixer || clip->pluginId <= 0)
        return -1;
    QString role;
    int track = -1;
    int slot = -1;
    bool bypassed = false;
    return mixer->findPluginSlot(clip->pluginId, role, track, slot, bypassed) && role == QLatin1String("instrument")
        ? track
        : -1;
}
