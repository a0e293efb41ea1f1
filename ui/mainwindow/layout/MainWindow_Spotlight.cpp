// The plug-in spotlight of the window: what it offers, where a chosen plug-in
// goes and how it is placed (a new track, the selected track or no track), the
// rescan it asks for, and the command palette.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "app/core/WorkflowState.h"
#include "engine/mixer/ChannelRouting.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/vst3/ReadyCopies.h"
#include "ui/browser/spotlight/CommandPalette.h"
#include "ui/browser/spotlight/PluginFileCatalogue.h"
#include "ui/browser/spotlight/SpotlightOverlay.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/PluginPictures.h"
#include "ui/shared/UndoCommands.h"
#include "ui/mainwindow/tracks/EffectTrack.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QLineEdit>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <memory>

namespace {

/** What all hooks of one opening share. */
struct PlacingState {
    // Destinations share one number space: 0 and up is a track index, -1 is no track (Global
    // Plugins) and -2 is a new track. This value counts once chosenExplicitly is set; until then
    // the kind and the workflow decide.
    int chosen = -1;
    bool chosenExplicitly = false;
    int kindShown = 1; // overlay kinds: 0 effects, 1 instruments, 2 all
    // Worked out once at opening by windowEffectTrack, so a selection that changes while the
    // overlay is open does not move it. It is -1 when no track qualifies.
    int effectTrack = -1;
    bool trackBased = false;
    // The destinations behind the menu rows as last listed, row for row. The overlay hands back a
    // row number, and chooseDestination turns it into a destination through this list.
    QList<int> lastList;
};

// Without a timeline a track reads as kind 0, which passes the kind tests below, so callers also
// need a test that the track exists.
int laneKind(const MainWindow& w, int track)
{
    return w.timeline ? w.timeline->tree.kind(track) : 0;
}

bool listsAsTrack(const MainWindow& w, int track)
{
    // Kinds 2, 3 and 4 are no target for a plug-in, while kind 1 is. The header test also drops an
    // index whose header widget is gone.
    const int k = laneKind(w, track);
    return k != 2 && k != 3 && k != 4 && track >= 0 && track < w.trackHeaders.size() && w.trackHeaders[track];
}

QList<int> trackDisplayOrder(const MainWindow& w)
{
    // Follows the order on screen, not the track index. Without a timeline the list is empty and
    // the loops over it do nothing.
    return w.timeline ? w.timeline->tree.displayOrder : QList<int>();
}

/** Where an entry goes: the explicit choice, else by kind and workflow. */
int destinationOf(const PlacingState& s, const spotlight::Entry& e)
{
    if (s.chosenExplicitly)
        return s.chosen;
    // With nothing chosen, an instrument gets a new track (-2) in the track-based workflow and no
    // track (-1) otherwise, while an effect goes to the track found at opening.
    if (e.isInstrument)
        return s.trackBased ? -2 : -1;
    return s.effectTrack;
}

/** The destination the pill's colour and the menu's check mark follow. */
int shownDestination(const PlacingState& s)
{
    if (s.chosenExplicitly)
        return s.chosen;
    // No entry is at hand here, so the kind on show stands in for it. Kind 2, the mixed list, is
    // treated like instruments.
    if (s.kindShown != 0)
        return s.trackBased ? -2 : -1;
    return s.effectTrack;
}

bool trackHasInstrument(MainWindow& w, int track)
{
    MixerView* mixer = w.mixerView();
    return track >= 0 && mixer && mixer->pluginForTrack(track) > 0;
}

void report(MainWindow& w, const QString& message)
{
    w.statusText = message;
    w.showToast(message, 4500);
}

/** Undoes the add of one plug-in by unloading the instance it made; redo loads it again. */
void pushAddStep(MainWindow& w, const QString& name, const QString& path, int track, const QString& ref,
                 const QList<int>& before)
{
    if (!w.undoStack)
        return;
    QPointer<MainWindow> window(&w);
    // Both functions of the step and the look-up share these two values, so they live on the heap
    // and outlast this call. A made value of 0 means the instance has not been identified yet.
    auto known = std::make_shared<QList<int>>(before);
    auto made = std::make_shared<int>(0);
    // The load call's result is not used, so the new instance is found by comparison: with 1 and 2
    // known and 1, 2 and 5 live, it is 5. With several new numbers the highest wins. The
    // comparison waits until undo, so an instance that appears after the load call is found too.
    const auto findMade = [window, known, made] {
        if (*made > 0 || !window)
            return;
        for (int id : window->livePluginInstances())
            if (!known->contains(id))
                *made = std::max(*made, id);
    };
    auto* step = new FnCommand(
        [window, path, track, ref, known, made] {
            // Redo takes a fresh snapshot before loading, because the reloaded instance need not
            // get its old number and the next undo has to find it anew.
            if (!window || !window->pluginController())
                return;
            *known = window->livePluginInstances();
            *made = 0;
            window->pluginController()->loadPlugin(path, track, ref);
        },
        [window, made, findMade] {
            // The look-up has to come before the unload, and the number is cleared afterwards so
            // that a later undo cannot reuse a number that is no longer valid.
            findMade();
            if (window && window->pluginController() && *made > 0)
                window->pluginController()->unloadPlugin(*made);
            *made = 0;
        },
        QStringLiteral("Add %1").arg(name));
    w.undoStack->push(step);
}

/** Placing mode: loads the entry onto its destination and says where it went. */
void placeEntry(MainWindow& w, const PlacingState& s, const spotlight::Entry& e, bool alt)
{
    PluginController* controller = w.pluginController();
    if (!controller)
        return;
    // Asked before any track is made: a refused plug-in leaves nothing behind. An
    // allowed one has its entry cleared, so the load does not ask again.
    if (!crashGuardAllowsAdd(&w, e.path, e.pluginRef, QString())) {
        report(w, QStringLiteral("%1 was not added: it crashed Morvellan last time").arg(e.name));
        return;
    }
    int t = destinationOf(s, e);
    // Alt overrides the destination. An instrument aimed at a track that already has a plug-in
    // moves to a new track instead of joining it, while an effect stays on the chosen track.
    // destinationLabel makes the same test, so change both together or the label promises
    // something else.
    const bool newTrack = alt || t == -2 || (t >= 0 && e.isInstrument && trackHasInstrument(w, t));
    if (newTrack) {
        MixerView* mixer = w.mixerView();
        // An unused existing track is taken first, and a track is added when there is none.
        // occupiedTracks keeps tracks with clips, routed plug-ins or special kinds from being
        // taken as unused.
        t = mixer ? mixer->firstUnusedTrack(w.occupiedTracks()) : -1;
        if (mixer && t < 0)
            t = addWindowTrack(w);
        // Without a mixer no track is looked for or added, and the request ends here with the same
        // message.
        if (!mixer || t < 0) {
            report(w, QStringLiteral("No free track for %1: the project has every track it can hold").arg(e.name));
            return;
        }
    }
    // The snapshot must precede the load; taken later it would contain the new instance, and undo
    // would find nothing to unload.
    const QList<int> before = w.livePluginInstances();
    notePluginUsed(e.key);
    controller->loadPlugin(e.path, t, e.pluginRef);
    pushAddStep(w, e.name, e.path, t, e.pluginRef, before);
    report(w, QStringLiteral("Added %1 to %2").arg(e.name, w.destinationName(t)));
}

QString destinationLabel(MainWindow& w, const PlacingState& s, const spotlight::Entry& e, bool alt)
{
    const int d = destinationOf(s, e);
    // Mirrors the new-track test of placeEntry, so the text names the place the plug-in will go to
    // before anything is loaded.
    if (alt || d == -2 || (d >= 0 && e.isInstrument && trackHasInstrument(w, d)))
        return QStringLiteral("a new track");
    if (d < 0)
        return w.destinationName(-1);
    return w.destinationName(d) + (e.isInstrument ? QStringLiteral("  \u203A  Instrument") : QStringLiteral("  \u203A  Inserts"));
}

bool destinationHintShown(const MainWindow& w)
{
    // The environment variable shows the hint at each opening and leaves the stored flag alone.
    if (qEnvironmentVariableIsSet("MORVELLAN_SPOTLIGHT_HINT"))
        return true;
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    if (settings.value(QStringLiteral("plugins/spotlightDestinationHintSeen"), false).toBool()
        || w.headless || w.headlessRender)
        return false;
    // Asking counts as showing: the flag is written right here, so call this once per opening and
    // show the hint when it returns true. Headless runs return earlier and do not use up the hint.
    settings.setValue(QStringLiteral("plugins/spotlightDestinationHintSeen"), true);
    return true;
}

// Works in two modes. With onPick set, the chosen descriptor goes back to the caller and the
// destination is fixed; otherwise the user picks a destination and placeEntry does the loading.
void openPluginSpotlight(MainWindow& w, const MainWindow::SpotlightRequest& request)
{
    // Tested again although showPluginSpotlight tested it, because the opening is delayed by one
    // turn of the event loop and two requests may have been queued by then.
    if (w.spotlightOverlay || !w.pluginController())
        return;
    loadPluginCatalogOnce();
    // The hooks run long after this function has returned, so they hold the state through a shared
    // pointer and see each other's changes.
    auto state = std::make_shared<PlacingState>();
    state->chosen = request.track;
    // A track given with the request counts as a choice already made, so the kind and the workflow
    // no longer decide.
    state->chosenExplicitly = request.track >= 0;
    state->effectTrack = windowEffectTrack(w);
    state->trackBased = workflow::isLinearOrSimple();

    // Filled by catalogPlugins and read by the add hook of the picking mode, under the key made of
    // path, a bar and pluginRef. An entry carries less than the descriptor that onPick needs.
    auto table = std::make_shared<QHash<QString, PluginDescriptor>>();
    QList<spotlight::Entry> entries = catalogPlugins(request.kind, table.get());
    w.lastSpotlightKind = request.kind;
    spotlight::foldFormats(entries);

    QPointer<MainWindow> window(&w);
    spotlight::Hooks hooks;
    hooks.pictureFor = [](const spotlight::Entry& e) { return pluginPicturePath(e.pictureId, e.name); };
    hooks.rescan = [window] {
        // The flag stays set until finishSpotlightRescan clears it, so repeated requests in
        // between start no second scan.
        if (!window || !window->pluginController() || window->spotlightRescanRunning)
            return;
        window->spotlightRescanRunning = true;
        if (auto* overlay = dynamic_cast<spotlight::Overlay*>(window->spotlightOverlay.data())) {
            overlay->setHintText(QStringLiteral("Looking for new plug-ins..."));
            // Painted at once, since the scan runs on this thread and would otherwise start before
            // the hint reached the screen.
            overlay->repaint();
        }
        // The window is the timer's context object, so the call is dropped if the window is
        // destroyed first.
        QTimer::singleShot(30, window, [window] {
            if (window)
                window->finishSpotlightRescan();
        });
    };
    bool startOnInstruments = false;
    if (request.onPick) {
        // Request kinds differ from overlay kinds: here 0 is everything, 1 effects and 2
        // instruments, while the overlay counts 0 effects, 1 instruments and 2 all. A list limited
        // to one kind also gets the names of the other kind and a way to switch to the full list.
        if (request.kind == 1 || request.kind == 2) {
            for (const spotlight::Entry& e : catalogPlugins(request.kind == 1 ? 2 : 1, nullptr, true))
                hooks.otherKindNames.append(e.name);
            hooks.otherKindNoun = request.kind == 1 ? QStringLiteral("an instrument") : QStringLiteral("an effect");
            hooks.otherKindPlural = request.kind == 1 ? QStringLiteral("instruments") : QStringLiteral("effects");
            hooks.switchShortcut = QKeySequence(Shortcuts::bindingFor(QStringLiteral("plugins.find")));
            hooks.switchToAll = [window](const QString& text) {
                if (!window)
                    return;
                // The new request carries just the search text. It has no onPick, so the full list
                // opens in placing mode and the original caller gets no plug-in. It takes effect
                // once the present overlay is gone, because showPluginSpotlight returns while one
                // exists.
                MainWindow::SpotlightRequest all;
                all.query = text;
                window->showPluginSpotlight(all);
            };
        }
        // The caller fixed the destination, so Alt has no meaning here and the hooks below ignore
        // that argument.
        hooks.offersNewTrack = false;
        const QString label = request.destinationLabel;
        const QColor colour = request.destinationColor;
        hooks.destinationText = [label](const spotlight::Entry&, bool) { return label; };
        hooks.destinationColor = [colour] { return colour; };
        const auto onPick = request.onPick;
        hooks.add = [window, table, onPick, label](const spotlight::Entry& e, bool) {
            const auto found = table->constFind(e.path + QLatin1Char('|') + e.pluginRef);
            if (!window || found == table->constEnd())
                return;
            // onPick reports no instance number, so the new one is found by comparing the live
            // instances before and after it, as in pushAddStep.
            const QList<int> before = window->livePluginInstances();
            notePluginUsed(e.key);
            onPick(*found);
            int made = 0;
            for (int id : window->livePluginInstances())
                if (!before.contains(id))
                    made = std::max(made, id);
            // The editor opens if the instance exists by the time onPick returns; with a later
            // load, made stays 0 and no editor is shown.
            if (made > 0)
                window->showPluginEditor(made);
            report(*window, QStringLiteral("Added %1 to %2").arg(e.name, label));
        };
        startOnInstruments = request.kind == 2;
    } else {
        hooks.offersNewTrack = true;
        hooks.destinationText = [window, state](const spotlight::Entry& e, bool alt) {
            return window ? destinationLabel(*window, *state, e, alt) : QString();
        };
        hooks.destinationColor = [window, state] {
            // Negative destinations have no track colour and take the accent colour.
            const int b = shownDestination(*state);
            if (b < 0 || !window)
                return currentPalette()[PaletteRole::accent];
            return window->trackColorAt(b);
        };
        hooks.kindChanged = [state](int k) { state->kindShown = k; };
        hooks.destinations = [window, state] {
            QList<spotlight::DestinationChoice> list;
            // Cleared before the window test, so a stale row number finds nothing after an early
            // return.
            state->lastList.clear();
            if (!window)
                return list;
            const int b = shownDestination(*state);
            const QColor accent = currentPalette()[PaletteRole::accent];
            if (state->trackBased)
                list.append({ QStringLiteral("A new track"), accent, b == -2, true });
            else
                list.append({ QStringLiteral("Global Plugins (no track)"), accent, b < 0, true });
            // Must grow in step with the rows. In the track-based workflow with tracks 0 and 3 it
            // becomes -2, 0, 3, so row 2 leads to track 3.
            state->lastList.append(state->trackBased ? -2 : -1);
            for (int t : trackDisplayOrder(*window)) {
                if (!listsAsTrack(*window, t))
                    continue;
                list.append({ window->destinationName(t), window->trackColorAt(t), t == b, false });
                state->lastList.append(t);
            }
            return list;
        };
        // A row outside the last list is ignored. A valid one overrides the kind and workflow rule
        // for the rest of this opening.
        hooks.chooseDestination = [state](int i) {
            if (i < 0 || i >= state->lastList.size())
                return;
            state->chosen = state->lastList[i];
            state->chosenExplicitly = true;
        };
        hooks.add = [window, state](const spotlight::Entry& e, bool alt) {
            if (window)
                placeEntry(*window, *state, e, alt);
        };
        // True for a VST3 path without a pluginRef whose isolated host mode is not 1 and whose
        // ready copy state is 2. The temporary UTF-8 bytes live until the whole expression ends,
        // which covers the call.
        hooks.closeAtOnce = [](const spotlight::Entry& e) {
            return e.pluginRef.isEmpty() && e.path.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive)
                   && isolatedHostModeFor(e.path) != 1 && vst3host::readyCopyState(e.path.toUtf8().constData()) == 2;
        };
        if (destinationHintShown(w)) {
            hooks.hintTitle = QStringLiteral("You choose where it goes");
            hooks.hintBody = state->trackBased
                                 ? QStringLiteral("An instrument gets a new track of its own, an effect goes on the "
                                                  "selected track. Click here to choose another track.")
                                 : QStringLiteral("A plug-in can go on a track, or on no track (it waits in Global "
                                                  "Plugins). Click here to choose.");
        }
        MixerView* mixer = w.mixerView();
        // Starts on instruments when they were asked for, or when everything was asked for and
        // either no track is given or the given track is empty. A track with a clip but no plug-in
        // counts as occupied and starts on the other list.
        startOnInstruments = request.kind == 2 || (request.kind == 0 && request.track < 0)
                             || (request.kind == 0 && request.track >= 0 && mixer
                                 && mixer->pluginForTrack(request.track) < 1 && !w.occupiedTracks().contains(request.track));
    }

    // The entries and hooks are moved into the overlay and must not be read after this line. The
    // window is its parent and deletes it at the latest with itself.
    auto* overlay = new spotlight::Overlay(&w, std::move(entries), std::move(hooks), startOnInstruments);
    w.spotlightOverlay = overlay;
    w.hidePluginWindowsUnder(overlay);
    overlay->present();
    if (!request.query.isEmpty())
        overlay->searchField()->setText(request.query);
}

} // namespace

int windowEffectTrack(const MainWindow& w)
{
    // The first selected track of a suitable kind wins, in display order rather than click order.
    // If none is selected, the first listed track serves, and -1 means there is none.
    for (int t : w.selectedTrackIdsInOrder()) {
        const int k = laneKind(w, t);
        if (k != 2 && k != 3 && k != 4)
            return t;
    }
    for (int t : trackDisplayOrder(w))
        if (listsAsTrack(w, t))
            return t;
    return -1;
}

void MainWindow::showPluginSpotlight()
{
    showPluginSpotlight(SpotlightRequest());
}

void MainWindow::showPluginSpotlight(SpotlightRequest request)
{
    if (spotlightOverlay || !pluginController())
        return;
    // Opens on the next turn of the event loop, after the click or key that asked for it has been
    // handled.
    QTimer::singleShot(0, this, [this, request] { openPluginSpotlight(*this, request); });
}

void MainWindow::finishSpotlightRescan()
{
    // Cleared before the early return below, so a missing controller cannot block later rescans.
    spotlightRescanRunning = false;
    PluginController* controller = pluginController();
    if (!controller)
        return;
    QHash<QString, PluginDescriptor> before;
    catalogPlugins(0, &before);
    controller->askAboutPicturesAfterScan = true;
    controller->rescanPluginFolders();
    QHash<QString, PluginDescriptor> after;
    catalogPlugins(0, &after);
    // New identities, not the change of the total: a plug-in that went does not hide one that came.
    int n = 0;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        n += before.contains(it.key()) ? 0 : 1;
    const QString message = n <= 0 ? QStringLiteral("No new plug-ins. Installed somewhere else? Add its folder in "
                                                    "Settings > Plugins")
                                   : QStringLiteral("Found %1 new plug-in%2")
                                         .arg(n)
                                         .arg(n == 1 ? QString() : QStringLiteral("s"));
    // The overlay may have been closed during the wait, so the result goes to the status text and
    // toast as well as to the hint.
    report(*this, message);
    refreshPluginFinder();
    if (auto* overlay = dynamic_cast<spotlight::Overlay*>(spotlightOverlay.data()))
        overlay->setHintText(message);
}

QSet<int> MainWindow::occupiedTracks() const
{
    QSet<int> out;
    if (!timeline)
        return out;
    // Detached clips do not hold their track.
    for (const ClipItem* item : timeline->clipItems())
        if (item && item->clip && !item->clip->detached)
            out.insert(item->clip->trackIndex);
    for (int t = 0; t < timeline->tree.kinds.size(); ++t) {
        const int k = timeline->tree.kind(t);
        // Wider than the test in listsAsTrack: kind 1 can be chosen as a destination, yet it is
        // not handed out as an unused track.
        if (k >= 1 && k <= 4)
            out.insert(t);
    }
    if (MixerView* mixer = mixerViewWidget.data()) {
        const auto routed = mixer->routedPluginsByTrack({});
        // A key below 0 is no track, and a track whose list is empty stays free.
        for (auto it = routed.constBegin(); it != routed.constEnd(); ++it)
            if (!it.value().isEmpty() && it.key() >= 0)
                out.insert(it.key());
    }
    return out;
}

QString MainWindow::destinationName(int destination) const
{
    if (destination == -2)
        return QStringLiteral("A new track");
    if (destination < 0)
        return QStringLiteral("Global Plugins");
    const QString name = trackName(destination);
    // Indexes start at 0 and shown numbers at 1, so an unnamed track 2 reads "Track 3".
    return name.isEmpty() ? QStringLiteral("Track %1").arg(destination + 1) : name;
}

QList<int> MainWindow::selectedTrackIdsInOrder() const
{
    QList<int> out;
    for (int t : trackDisplayOrder(*this))
        if (t >= 0 && t < trackHeaders.size() && trackHeaders[t] && trackHeaders[t]->selected && laneKind(*this, t) != 3)
            out.append(t);
    return out;
}

QList<int> MainWindow::livePluginInstances() const
{
    int room = 256;
    for (;;) {
        std::vector<std::int32_t> ids(room);
        std::vector<char> names(size_t(room) * 128);
        const int count = engine::listPluginInstances(ids.data(), names.data(), 128, room);
        // A count equal to the room may mean the list was cut off, so the room doubles until some
        // is left: 300 instances fill 256 places, then fit into 512. Growth ends at 65536, and the
        // clamp keeps a negative or too large count inside the buffer.
        if (count < room || room > 65535)
            return QList<int>(ids.begin(), ids.begin() + std::clamp(count, 0, room));
        room *= 2;
    }
}

void MainWindow::showCommandPalette()
{
    // exec runs its own event loop, in which the shortcut can arrive again; the flag stops a
    // second palette.
    if (paletteOpen)
        return;
    paletteOpen = true;
    const auto scopeTest = [this](Shortcuts::Scope scope) {
        switch (int(scope)) {
        case 0: return true;
        case 1: return !timeline.isNull() && !editorPageInFront();
        case 2: return editorPageInFront();
        case 3: return mixerShown;
        default: return false;
        }
    };
    QString chosen;
    {
        CommandPalette palette(this, scopeTest);
        // The timer fires inside the event loop of exec, when the palette is already running.
        if (paletteShown)
            QTimer::singleShot(0, &palette, [this, p = &palette] { paletteShown(p); });
        if (palette.exec() == QDialog::Accepted)
            chosen = palette.chosenActionId();
    }
    // The inner block has destroyed the palette by now and the flag is cleared before the action
    // runs, so the action meets no modal dialog and may open the palette again.
    paletteOpen = false;
    if (!chosen.isEmpty())
        Actions::trigger(chosen, {});
}
