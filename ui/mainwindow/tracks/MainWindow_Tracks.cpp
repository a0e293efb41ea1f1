// The track header's context menu as the window fills it: the tracks it acts
// on, the monitoring and freeze entries, and the grouping, folder and VCA
// entries run on the timeline's track tree.
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/ExtensionPages.h"
#include "ui/shared/UndoCommands.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "plugins/scan/PluginCatalogue.h"

#include "engine/devices/AudioDevices.h"
#include "ui/mainwindow/tracks/TrackMenu.h"
#include "ui/mainwindow/tracks/TrackTreeCommand.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

namespace {

constexpr int kTrackLimit = 128;

/** Folds the tracks into a new folder "Group %1"; the refusals as status texts. */
void groupTracksInto(MainWindow& w, const QList<int>& tracks)
{
    TimelineView* view = w.timeline.data();
    if (!view)
        return;
    // The refusal leaves the tree untouched, so a treeStep around this call finds no difference
    // and records nothing.
    if (tracks.size() < 2) {
        w.flashStatus(QStringLiteral("Select two or more tracks to group"));
        return;
    }
    const int folder = view->groupTracks(tracks);
    // A negative result does not say why the grouping was refused, so the reason is worked out
    // from the rows in use. Vacated rows do not count: 128 rows with 3 of them vacated give 125,
    // and the nesting depth is named; with none vacated the channel limit is.
    if (folder < 0) {
        int used = 0;
        for (int t = 0; t < view->tree.count(); ++t)
            used += view->tree.kind(t) != TrackTree::Vacated ? 1 : 0;
        w.flashStatus(used < kTrackLimit ? QStringLiteral("Cannot group: folders nest at most %1 deep").arg(TrackTree::kMaxFolderDepth)
                                         : QStringLiteral("Cannot group: the project is at its %1-channel limit").arg(kTrackLimit));
        return;
    }
    // Rows count from 0 and names from 1, so a folder in row 4 is called "Group 5".
    const QString name = QStringLiteral("Group %1").arg(folder + 1);
    // The folder's row may already have a header, so one is added only where it is missing; the
    // rename runs in both cases.
    if (folder >= w.trackHeaders.size() || !w.trackHeaders[folder])
        w.addTrackHeaderRow(folder, name);
    w.renameTrack(folder, name);
    ensureWindowTrackColor(w, folder);
    w.scheduleLayoutRefresh();
}

/** The row a step made: a new row, a revived vacated one or a row that became a folder; -1 for none. */
int madeRow(const TrackTree& tree, const QList<int>& kindsBefore)
{
    // Rows past the end of the old list are new: with five kinds before and six rows now, row 5 is
    // returned. This pass comes first, so a new or revived row wins over a row that turned into a
    // folder in the same step.
    for (int t = 0; t < tree.count(); ++t)
        if (t >= kindsBefore.size() || (kindsBefore[t] == TrackTree::Vacated && tree.kind(t) != TrackTree::Vacated))
            return t;
    // Reached only when no row was added or revived, as when an existing row became a folder in
    // place.
    for (int t = 0; t < tree.count(); ++t)
        if (tree.kind(t) == TrackTree::Folder && kindsBefore.value(t, -1) != TrackTree::Folder)
            return t;
    return -1;
}

/** Records a change of the track tree already made as one undo step; false when nothing changed. */
bool pushTreeStep(MainWindow& w, const TrackTreeCommand::Layout& before, const QList<int>& kindsBefore,
                  const QString& text)
{
    TimelineView* view = w.timeline.data();
    if (!view || !w.undoStack)
        return false;
    const int made = madeRow(view->tree, kindsBefore);
    const TrackTreeCommand::Layout after = TrackTreeCommand::Layout::of(view->tree);
    // The layout does not hold kinds, so a made row alone is reason enough for a step. A refused
    // change gives -1 and equal layouts, and the undo stack stays as it was.
    if (made < 0 && after == before)
        return false;
    // The command can outlive the window's views, so the callback holds the window weakly and does
    // nothing once it or the timeline is gone.
    QPointer<MainWindow> self(&w);
    auto refresh = [self] {
        if (!self || !self->timeline)
            return;
        self->timeline->onTracksChanged();
        self->scheduleLayoutRefresh();
        refreshAddTrackButton(*self);
        self->markProjectModified();
    };
    w.undoStack->push(new TrackTreeCommand(&w, windowTrackSlots(w), before, after, made, refresh, text));
    return true;
}

/** Runs a change of the track tree and records it as one undo step. */
template <class Change>
void treeStep(MainWindow& w, const QString& text, Change change)
{
    TimelineView* view = w.timeline.data();
    if (!view)
        return;
    // Both snapshots must be taken before the change runs, because pushTreeStep learns what
    // happened only by comparing them with the tree afterwards. The change runs before this
    // function returns, so callers may capture their locals by reference.
    const TrackTreeCommand::Layout before = TrackTreeCommand::Layout::of(view->tree);
    const QList<int> kindsBefore = view->tree.kinds;
    change();
    pushTreeStep(w, before, kindsBefore, text);
}

/** Runs a change of track kinds or VCA members, which the layout step does not hold, and records
    the whole tree before and after as one undo step; nothing when the change reports none. */
template <class Change>
void wholeTreeStep(MainWindow& w, const QString& text, Change change)
{
    TimelineView* view = w.timeline.data();
    if (!view)
        return;
    // A full copy rather than a Layout, so that undo brings back kinds and VCA members too. The
    // change must report truthfully: on false neither the modified mark nor the undo stack is
    // touched, even if the tree was altered.
    const TrackTree before = view->tree;
    if (!change())
        return;
    QPointer<MainWindow> self(&w);
    // Shared by undo and redo: it replaces the whole tree and then has the timeline and the layout
    // follow. Both trees are captured by value, so later edits of the live tree do not reach the
    // recorded ones.
    auto put = [self](const TrackTree& tree) {
        if (!self || !self->timeline)
            return;
        self->timeline->tree = tree;
        self->timeline->onTracksChanged();
        self->scheduleLayoutRefresh();
        self->markProjectModified();
    };
    // The change is already in the tree, so the window is refreshed and the project marked even
    // when there is no undo stack to record it.
    w.scheduleLayoutRefresh();
    w.markProjectModified();
    if (w.undoStack)
        w.undoStack->push(new FnCommand([put, after = view->tree] { put(after); }, [put, before] { put(before); }, text));
}

} // namespace

// Records no undo step itself. A header drop reaches it through applyHeaderDrop, and
// onTrackHeaderDropped has taken the snapshots and records the result; a treeStep here would
// record the same grouping a second time.
void MainWindow::groupTrackPair(int target, int dragged)
{
    groupTracksInto(*this, { target, dragged });
}

void MainWindow::groupSelectedTracks()
{
    treeStep(*this, QStringLiteral("Group Tracks"), [this] { groupTracksInto(*this, selectedTrackIdsInOrder()); });
}

void MainWindow::addVca()
{
    if (!timeline)
        return;
    // Adding the row, turning it into a VCA and naming it become one undo step, because treeStep
    // compares the tree only after the whole lambda has run. If no row could be added, the tree is
    // unchanged and no step is made.
    treeStep(*this, QStringLiteral("Add VCA"), [this] {
        const int index = addWindowTrack(*this);
        if (index < 0) {
            flashStatus(QStringLiteral("Cannot add a VCA: the project is at its %1-channel limit").arg(kTrackLimit));
            return;
        }
        timeline->setTrackKind(index, TrackTree::Vca);
        const QString name = QStringLiteral("VCA %1").arg(index + 1);
        if (index >= trackHeaders.size() || !trackHeaders[index])
            addTrackHeaderRow(index, name);
        renameTrack(index, name);
        ensureWindowTrackColor(*this, index);
        scheduleLayoutRefresh();
    });
}

int MainWindow::addTrackStep()
{
    // Without a timeline there is no tree to compare, so the track is added without a tree step.
    if (!timeline)
        return addWindowTrack(*this);
    int index = -1;
    // The lambda has run by the time treeStep returns, so index then holds the new row, or a
    // negative value when none was added.
    treeStep(*this, QStringLiteral("Add Track"), [this, &index] { index = addWindowTrack(*this); });
    return index;
}

int MainWindow::firstFreeRow(int laneKind) const
{
    if (!timeline)
        return -1;
    // A vacated row is looked up through the track slots, which pick the one to reuse. For another
    // kind the result is the lowest row of that kind, whatever it holds. -1 stands for no match
    // and for a missing timeline or missing slots.
    if (laneKind == TrackTree::Vacated) {
        TrackSlots* trackSlots = windowTrackSlots(const_cast<MainWindow&>(*this));
        return trackSlots ? trackSlots->findReusableTrackSlot() : -1;
    }
    for (int t = 0; t < timeline->tree.count(); ++t)
        if (timeline->tree.kind(t) == laneKind)
            return t;
    return -1;
}

// Decides which tracks an action on one track covers. With rows 2 and 4 selected, asking for 4
// gives both, while asking for 7 gives only 7, as a track outside the selection stands alone. A
// negative track gives the plain selection. Vacated rows are left out throughout, so asking for an
// unselected vacated row gives an empty list.
QList<int> MainWindow::selectedTracks(int track) const
{
    auto vacated = [this](int t) { return timeline && timeline->tree.kind(t) == TrackTree::Vacated; };
    QList<int> selected;
    for (int t : selectedTrackIdsInOrder())
        if (!vacated(t))
            selected.append(t);
    if (track < 0 || selected.contains(track))
        return selected;
    return vacated(track) ? QList<int>() : QList<int> { track };
}

bool MainWindow::selectionInTrackList() const
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, so focus on the list is compared separately
    // from focus on something inside it.
    if (!trackHeaderList || !focus || (focus != trackHeaderList && !trackHeaderList->isAncestorOf(focus)))
        return false;
    return !selectedTracks().isEmpty();
}

namespace {

/** Makes a header drop on the tree; true when a row moved or a folder was made. */
bool applyHeaderDrop(MainWindow& w, TimelineView* view, int source, int target, int zone)
{
    if (zone == 2) {
        if (view->tree.kind(target) != TrackTree::Folder) {
            // True is returned even if the grouping was refused: groupTracksInto has shown the
            // reason by then, and pushTreeStep finds no change to record.
            w.groupTrackPair(target, source);
            return true;
        }
        if (view->moveTrackIntoFolder(source, target)) {
            w.scheduleLayoutRefresh();
            return true;
        }
        w.flashStatus(QStringLiteral("Cannot nest: folders nest at most %1 deep").arg(TrackTree::kMaxFolderDepth));
        return false;
    }
    // Zone 3 puts the row after the target, expressed as before the row displayed next. With the
    // order 3, 0, 5 a drop on 0 gives 5, and a drop on 5, the last, gives -1. Zones other than 2
    // and 3 place the source before the target itself.
    int before = target;
    if (zone == 3) {
        const QList<int>& order = view->tree.displayOrder;
        const int at = int(order.indexOf(target));
        before = at >= 0 && at + 1 < order.size() ? order[at + 1] : -1;
    }
    if (!view->placeTrackBefore(source, before))
        return false;
    w.scheduleLayoutRefresh();
    return true;
}

} // namespace

void MainWindow::onTrackHeaderDropped(int source, int target, int zone)
{
    // Done ahead of the checks, so the marks disappear even when the drop is refused.
    clearHeaderDropMarks();
    TimelineView* view = timeline.data();
    if (!view || target < 0 || source == target)
        return;
    const TrackTreeCommand::Layout before = TrackTreeCommand::Layout::of(view->tree);
    const QList<int> kindsBefore = view->tree.kinds;
    // The name goes into the undo text; an unnamed row 3 is called "Track 4" there.
    const QString name = trackName(source).isEmpty() ? QStringLiteral("Track %1").arg(source + 1) : trackName(source);
    if (!applyHeaderDrop(*this, view, source, target, zone) || !timeline)
        return;
    // Only a drop that made a folder counts as grouping. A drop into an existing folder makes no
    // row and is recorded as a move.
    const bool grouped = madeRow(view->tree, kindsBefore) >= 0;
    pushTreeStep(*this, before, kindsBefore, grouped ? QStringLiteral("Group Tracks") : QStringLiteral("Move %1").arg(name));
}

// Gathers the menu's state and the callbacks behind its entries in one model and leaves the
// building to buildTrackMenu. The state is a snapshot from the moment of the call, while the
// callbacks act on the window as it is when an entry is chosen. The caller deletes the returned
// menu.
QMenu* MainWindow::buildTrackContextMenu(int track, QWidget* parent)
{
    TrackMenuModel m;
    m.track = track;
    m.tracks = menuTracks(track);
    if (trackHeaderList)
        m.selectedCount = int(trackHeaderList->selectedItems().size());
    TimelineView* view = timeline.data();
    if (view) {
        m.kind = std::max(0, view->tree.kind(track));
        m.parent = view->tree.parent(track);
        for (const morvellan::ClipData* clip : view->clips)
            m.hasClips = m.hasClips || (clip && clip->trackIndex == track);
        // A VCA gets no list of VCAs to join, which matches the test in setVcaMember below.
        if (m.kind != TrackTree::Vca)
            for (int v = 0; v < view->tree.count(); ++v) {
                if (view->tree.kind(v) != TrackTree::Vca)
                    continue;
                TrackHeaderWidget* header = v < trackHeaders.size() ? trackHeaders[v].data() : nullptr;
                m.vcas.append({ v, header ? header->displayName() : QString(), view->tree.vcaMembers[v].contains(track) });
            }
    }
    m.workflow = activeWorkflow ? activeWorkflow() : 0;
    QPointer<MainWindow> self(this);
    m.openChain = [self, track] {
        if (self)
            self->openTrackChain(track);
    };
    m.addAutomationEntries = [self, track](QMenu* menu) {
        if (self)
            self->attachAutomationMenu(menu, track, 0, false);
    };
    m.findPlugin = [self, track] {
        if (self)
            self->showPluginEditorWhenReady(PluginEditorRequest::findFor(track));
    };
    m.hasAudioInput = audiodev::hasAudioInput();
    m.deviceInputChannels = m.hasAudioInput ? audiodev::inputChannelCount() : 0;
    m.monitoring = trackMonitoring.value(track).mode;
    m.frozen = frozenTracks.contains(track);
    // The reason is asked for only while the track is not frozen; a frozen one keeps the model's
    // default.
    if (!m.frozen)
        m.freezeBlocker = whyTrackCannotFreeze(track);

    // A duplicateTracks callback set on the window takes over completely, and the window's own
    // function is the fallback. Removal follows the same pattern.
    m.duplicate = [this](const QList<int>& t) {
        if (duplicateTracks)
            duplicateTracks(t);
        else
            duplicateWindowTracks(*this, t);
    };
    m.remove = [this](const QList<int>& t) {
        if (deleteTracks)
            deleteTracks(t);
        else
            deleteWindowTracks(*this, t);
    };
    m.setMonitoring = [this, track](int mode) { setTrackMonitoring(track, mode, true); };
    // Must come after the device query above, because simulated inputs replace both of its
    // answers.
    if (inputs.simulated) {
        m.hasAudioInput = true;
        m.deviceInputChannels = inputChannelsNow();
    }
    m.loopbackMask = inputsLoopbackMask();
    m.inputChoice = trackInputChoice(track);
    m.autoPick = recinput::routeToChoice(inputs.autoRoute);
    // A choice of 0 is handed to the menu as -1; other values pass unchanged.
    if (m.autoPick == 0)
        m.autoPick = -1;
    // The second flag narrows the first: a choice of kind 2 starting at channel 0 gives true and
    // true, one starting at channel 2 gives true and false.
    for (const recinputui::InputChoice& c : recinputui::inputChoices(inputFeed(), true))
        m.inputChoices.append({ c.code, c.label, c.detail, c.kind == 2, c.kind == 2 && c.firstChannel == 0 });
    m.setInput = [this, track](int code) { setTrackInput(track, code, true); };
    // Without a setTrackFrozen callback, freezeTrack and unfreezeTrack do the whole job. With one,
    // this lambda updates frozenTracks first and calls it afterwards, so a callback that reads the
    // set finds the new state.
    m.setFrozen = [this, track](bool on) {
        if (!setTrackFrozen) {
            if (on)
                freezeTrack(track);
            else
                unfreezeTrack(track);
            return;
        }
        if (on) {
            frozenTracks.insert(track);
        } else {
            frozenTracks.remove(track);
            flashStatus(QStringLiteral("Unfroze %1").arg(trackName(track)));
        }
        if (setTrackFrozen)
            setTrackFrozen(track, on);
    };
    // The list is copied into the callback because the local model is gone when the entry is
    // chosen.
    m.group = [this, tracks = m.tracks] {
        treeStep(*this, QStringLiteral("Group Tracks"), [this, &tracks] { groupTracksInto(*this, tracks); });
    };
    // wholeTreeStep returns early without a timeline, so the lambdas given to it here and below
    // may use the timeline directly.
    m.removeFromFolder = [this, track] {
        wholeTreeStep(*this, QStringLiteral("Remove from Folder"),
                      [this, track] { return timeline->moveTrackToTopLevel(track); });
    };
    m.setKind = [this, track](int kind) {
        wholeTreeStep(*this, kind == TrackTree::Vca ? QStringLiteral("Convert to VCA") : QStringLiteral("Convert to Audio Track"),
                      [this, track, kind] { return timeline->setTrackKind(track, kind); });
    };
    m.setVcaMember = [this, track](int vca, bool on) {
        wholeTreeStep(*this, QStringLiteral("VCA Assignment"), [this, track, vca, on] {
            // The kinds are tested when the entry is chosen, not when the menu was filled, so a
            // row that has changed kind since then is turned down without a step.
            if (timeline->tree.kind(vca) != TrackTree::Vca || timeline->tree.kind(track) == TrackTree::Vca
                || timeline->tree.kind(track) == TrackTree::Vacated)
                return false;
            QList<int>& members = timeline->tree.vcaMembers[vca];
            // Asking for the state that already holds changes nothing and makes no step. It also
            // keeps a track from being appended to the same VCA twice.
            if (on == members.contains(track))
                return false;
            if (on)
                members.append(track);
            else
                members.removeAll(track);
            return true;
        });
        markProjectModified();
    };
    QMenu* menu = buildTrackMenu(m, parent);
    extpages::appendExtensionActions(*menu, QStringLiteral("track"), { { QStringLiteral("track"), track } }, QString());
    return menu;
}

void MainWindow::showTrackContextMenu(int track, const QPoint& globalPos)
{
    if (!timeline)
        return;
    QMenu* menu = buildTrackContextMenu(track, this);
    // exec returns once the menu has closed. The menu is a child of the window, so without the
    // delete each opening would leave one more menu behind until the window goes.
    menu->exec(globalPos);
    delete menu;
}

void MainWindow::showAddTrackMenu(const QPoint& pos)
{
    if (!addTrackButton || !addTrackButton->isEnabled())
        return;
    QMenu menu(this);
    menu.setStyleSheet(uikit::menuStyleSheet());
    QPointer<MainWindow> self(this);
    connect(menu.addAction(QStringLiteral("Add Track")), &QAction::triggered, this, [self] {
        if (self)
            addWindowTrack(*self);
    });
    connect(menu.addAction(QStringLiteral("Add Track with an Instrument...")), &QAction::triggered, this, [self] {
        if (!self)
            return;
        const int track = addWindowTrack(*self);
        if (track < 0)
            return;
        // Waits for the event loop, so the menu's triggered handler has returned before the
        // instrument chooser is asked for.
        QTimer::singleShot(0, self.data(), [self, track] {
            if (self)
                self->chooseTrackInstrument(track);
        });
    });
    menu.exec(addTrackButton->mapToGlobal(pos));
}

void MainWindow::chooseTrackInstrument(int track)
{
    if (!pluginController() || !mixerViewWidget || track < 0)
        return;
    PluginEditorRequest request = PluginEditorRequest::findFor(track);
    request.mode = 1;
    request.kind = 2;
    request.title = trackName(track).isEmpty() ? QStringLiteral("Track %1").arg(track + 1) : trackName(track);
    request.colour = trackColorAt(track);
    QPointer<MainWindow> self(this);
    // Runs when a plug-in has been picked, possibly long after this function returned, hence the
    // weak pointer and the track captured by value.
    request.chosen = [self, track](const PluginDescriptor& d) {
        if (!self)
            return;
        QString uid;
        // The first id that is not empty wins, in the order listed: with both a CLAP and an AU id,
        // the CLAP id is used. A VST3 class id comes last and gets a prefix, so "ABC" becomes
        // "vst3:ABC". With none of them the uid stays empty and the path alone identifies the
        // plug-in.
        for (const QString* field : { &d.inHouseId, &d.clapId, &d.auId })
            if (uid.isEmpty() && !field->isEmpty())
                uid = *field;
        if (uid.isEmpty() && !d.vst3ClassId.isEmpty())
            uid = QStringLiteral("vst3:") + d.vst3ClassId;
        self->loadTrackInstrument(track, d.path, uid);
    };
    showPluginEditorWhenReady(request);
}
