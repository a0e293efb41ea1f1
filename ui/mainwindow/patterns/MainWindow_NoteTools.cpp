// The note tools in the window: the mixer's MIDI effects panel bound to an
// instrument's chain (every change one undo step, every applied step a
// refresh), the articulation maps of the instruments, their set-up dialog and
// the articulation a live key plays as.
#include "ui/mainwindow/MainWindow.h"

#include "model/edits/MidiFxProcess.h"
#include "ui/editors/articulations/ArticulationsDialog.h"
#include "ui/shared/SongKey.h"
#include "ui/mainwindow/patterns/ArticulationMapCommand.h"
#include "ui/mainwindow/plugins/MidiFxChanges.h"
#include "ui/midifx/MidiFxPanel.h"
#include "ui/mixer/MixerInspector.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/InstanceNames.h"

#include <QComboBox>
#include <QPointer>

// Connects the mixer's MIDI effects panel, the piano roll and live MIDI input to the chains and
// articulation maps that the window stores by instrument id. Views reach this state through hooks,
// which hold a guarded pointer and give empty answers once the window is gone. An edit is compared
// with the stored value, then applied through an undo command, or directly when there is no undo
// stack. Applying stores the value, marks the project modified, publishes a sequencer snapshot and
// refreshes the view. Articulation maps are kept under the id that linkedPluginId returns, so
// linked instruments share one.
void MainWindow::installNoteTools()
{
    QPointer<MainWindow> self(this);
    if (mixerViewWidget)
        mixerViewWidget->installMidiFxHooks([self](std::int32_t id) {
            return self ? self->midiFxPanelHooks(id) : midifxui::Hooks();
        });
    if (pianoRollView)
        pianoRollView->installArticulationHooks(
            [self](int id) -> const artic::Map* {
                if (!self || id <= 0)
                    return nullptr;
                // The result points into articulationMaps, so it must not be kept across a change
                // to that container.
                const auto it = self->articulationMaps.constFind(self->linkedPluginId(id));
                return it == self->articulationMaps.constEnd() ? nullptr : &it.value();
            },
            [self] {
                if (self)
                    self->openArticulationSetup();
            },
            [self] { return self && self->rollMidiFxInstrument() > 0; });
    liveMidi.liveArticulationFor = [self](std::int32_t id) { return self ? self->liveArticulationFor(id) : 0; };
    // A following Scale card's summary, picture and the preview change with the song key.
    addSongKeyListener(this, [self] {
        if (self)
            self->refreshMidiFxPanel();
    });
}

// The hooks are bound to one instrument id, so a panel shown for another instrument needs its own
// set.
midifxui::Hooks MainWindow::midiFxPanelHooks(std::int32_t id)
{
    QPointer<MainWindow> self(this);
    midifxui::Hooks hooks;
    hooks.chain = [self, id] { return self ? self->midiFxFor(id) : midifx::Chain(); };
    hooks.commit = [self, id](const midifx::Chain& chain, const QString& text, std::uint64_t key) {
        if (self)
            self->commitMidiFxChain(id, chain, text, key);
    };
    hooks.preview = [self, id](std::vector<midifx::Note>& notes, midifx::Context& context) {
        if (!self || !self->pianoRollView || !self->pianoRollView->clip)
            return false;
        // The roll's notes serve as a preview only when its instrument and this one resolve to the
        // same id; otherwise the notes shown would belong to another chain.
        if (self->linkedPluginId(self->rollMidiFxInstrument()) != self->linkedPluginId(id))
            return false;
        const morvellan::ClipData& clip = *self->pianoRollView->clip;
        // The last field is the count of notes already collected, so starting from an empty list
        // the notes are numbered 0, 1, 2 in clip order.
        for (const morvellan::Note& n : clip.midiNotes)
            notes.push_back({ n.startStep, n.lengthSteps, n.note, n.velocity, n.slide, int(notes.size()) });
        context = midifxchange::midiFxContext(*self, &clip);
        return !notes.empty();
    };
    return hooks;
}

void MainWindow::commitMidiFxChain(std::int32_t id, const midifx::Chain& chain, const QString& text,
                                   std::uint64_t mergeKey)
{
    // Read before anything is applied, as the undo state. Committing an equal chain ends here and
    // leaves no undo step.
    const midifx::Chain before = midiFxChains.value(id);
    if (id <= 0 || before == chain)
        return;
    QPointer<MainWindow> self(this);
    // Used for the direct change and handed to the undo command. An empty chain removes the entry
    // instead of storing it, and the store comes first so that whatever the calls below read from
    // midiFxChains is already new.
    auto apply = [self](std::int32_t owner, const QString&, const midifx::Chain& c) {
        if (!self)
            return;
        if (c.isEmpty())
            self->midiFxChains.remove(owner);
        else
            self->midiFxChains.insert(owner, c);
        self->projectModified = true;
        self->publishSequencerSnapshot();
        self->refreshMidiFxPanel();
    };
    if (!undoStack) {
        apply(id, QString(), chain);
        return;
    }
    // The drag's key is the merge token: equal keys of one owner merge, 0 never does.
    const void* token = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(mergeKey));
    undoStack->push(new MidiFxCommand(this, apply, id, QString(), before, chain, token, text));
}

// Does nothing until the inspector has a panel bound to an instrument, so callers need not check.
void MainWindow::refreshMidiFxPanel()
{
    if (!mixerViewWidget)
        return;
    if (midifxui::Panel* panel = mixerViewWidget->inspector.midiFxPanel; panel && panel->pluginId() > 0)
        panel->refresh();
}

// Finds the instrument whose settings a linked one shares. A link stored as the pair (4, 9) turns
// 9 into 4, while 4 and ids without a link come back unchanged, as do 0 and negative ids. Only one
// link is followed; the result is not looked up again.
std::int32_t MainWindow::linkedPluginId(std::int32_t id) const
{
    if (id <= 0)
        return id;
    for (auto it = instanceLinks.cbegin(); it != instanceLinks.cend(); ++it)
        if (it.value().second == id)
            return it.value().first;
    return id;
}

// Expects an id that already went through linkedPluginId, as it does not resolve links itself. An
// instrument without a map gives an empty one.
artic::Map MainWindow::articulationMapOf(std::int32_t resolvedId) const
{
    return articulationMaps.value(resolvedId);
}

void MainWindow::applyArticulationMap(std::int32_t id, const artic::Map& map)
{
    const std::int32_t resolved = linkedPluginId(id);
    if (resolved <= 0)
        return;
    // An empty map is never stored, so having no entry is the one form of having no articulations.
    // The roll's list is rebuilt last, when the new map is in place.
    if (map.items.isEmpty())
        articulationMaps.remove(resolved);
    else
        articulationMaps.insert(resolved, map);
    publishSequencerSnapshot();
    projectModified = true;
    if (pianoRollView)
        pianoRollView->rebuildArticulationCombo();
}

void MainWindow::changeArticulationMap(std::int32_t id, const artic::Map& map, const QString& text)
{
    const std::int32_t resolved = linkedPluginId(id);
    // The stored map is read under the resolved id, the same id the command later writes to, so
    // undo restores the entry that was changed.
    const artic::Map before = articulationMapOf(resolved);
    if (before == map)
        return;
    QPointer<MainWindow> self(this);
    auto apply = [self](std::int32_t owner, const artic::Map& m) {
        if (self)
            self->applyArticulationMap(owner, m);
    };
    if (!undoStack) {
        apply(resolved, map);
        return;
    }
    undoStack->push(new ArticulationMapCommand(this, apply, resolved, before, map, text));
}

void MainWindow::openArticulationSetup()
{
    if (!pianoRollView || !pianoRollView->clip || !pianoRollView->grid)
        return;
    const std::int32_t id = linkedPluginId(rollMidiFxInstrument());
    if (id <= 0)
        return;
    QString name = pluginui::instanceDisplayName(id);
    if (name.isEmpty())
        name = QStringLiteral("this instrument");
    artic::Map current = articulationMapOf(id);
    // An instrument without a map starts from one saved under its name, if found. It only fills
    // the dialog: nothing is stored until the user accepts, and since changeArticulationMap
    // compares with the stored map, accepting it untouched still counts as a change.
    if (current.items.isEmpty())
        findSavedArticulationMap(name, current);

    articui::Dialog dialog(name, current, this);
    QPointer<MainWindow> self(this);
    // While learning is on, the dialog's callback sits in liveMidi, waiting for a note number.
    dialog.beginLearn = [self](std::function<void(int)> note) {
        if (self)
            self->liveMidi.noteLearnCallback = std::move(note);
    };
    dialog.endLearn = [self] {
        if (self)
            self->liveMidi.noteLearnCallback = nullptr;
    };
    dialog.rebuildTable();
    const int result = runArticulationDialog ? runArticulationDialog(dialog) : dialog.exec();
    // Cleared however the dialog closed, because the callback came from a dialog that is destroyed
    // when this method returns.
    liveMidi.noteLearnCallback = nullptr;
    if (result != QDialog::Accepted)
        return;
    // Removal is passed on as an empty map, which applyArticulationMap turns into deleting the
    // entry. An accepted dialog with no items does the same and gets the same undo text.
    const artic::Map next = dialog.removeRequested() ? artic::Map() : dialog.map();
    changeArticulationMap(id, next,
                          next.items.isEmpty() ? QStringLiteral("Remove Articulation Map")
                                               : QStringLiteral("Set Up Articulations"));
}

// Gives a live key the articulation picked in the piano roll, but only when the key's instrument
// and the roll's resolve to the same id. In all other cases the answer is 0, meaning none chosen.
int MainWindow::liveArticulationFor(std::int32_t id) const
{
    if (id <= 0 || !pianoRollView || !pianoRollView->clip || !pianoRollView->grid)
        return 0;
    const std::int32_t rollInstrument = linkedPluginId(rollMidiFxInstrument());
    if (rollInstrument <= 0 || rollInstrument != linkedPluginId(id))
        return 0;
    // The articulation chosen for new notes: the roll's choice among the map's entries.
    const auto it = articulationMaps.constFind(rollInstrument);
    if (it == articulationMaps.constEnd() || !pianoRollView->articulationCombo)
        return 0;
    const int index = pianoRollView->articulationCombo->currentIndex();
    // The combo's rows are read as positions in the map's items: row 2 gives the id of the third
    // item. No selection, or a row past the end of the items, gives 0.
    return index >= 0 && index < it->items.size() ? it->items[index].id : 0;
}
