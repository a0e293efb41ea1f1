// The window's connections: the timeline and the header list coupled, the
// autosave settings, the header bar's menu signals to actions, the mixer's
// signals and shortcuts, and the handlers that menus of other windows reach.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/header/HeaderRowOrder.h"

#include "app/core/ActionRegistry.h"
#include "engine/transport/TransportControl.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/plugins/controller/AutoEditorMenus.h"
#include "ui/shared/ExtensionPages.h"
#include "ui/mainwindow/project/MainWindowProjectBridge.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"
#include "ui/mainwindow/tracks/MixerHooks.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mainwindow/transport/SequencerRouting.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include <algorithm>

// Connects the signals of the header bar, mixer, timeline, piano roll and extension panels to
// window methods and named actions. Most handlers either forward a request or copy a change to
// another view and mark the project modified; several skip that mark while a project is being
// applied, so that loading doesn't look like an edit. Layout changes are gathered into one
// deferred rebuild of the track headers, which runs from the event loop. The connect methods don't
// guard against repetition, so a second call on the same objects would make handlers run twice.
const std::vector<MainWindow::HeaderBarAction>& MainWindow::headerBarActions()
{
    static const std::vector<HeaderBarAction> table {
        { &TopHeaderBar::newProjectRequested, "file.new" },
        { &TopHeaderBar::openProjectRequested, "file.open" },
        { &TopHeaderBar::saveProjectRequested, "file.save" },
        { &TopHeaderBar::saveProjectAsRequested, "file.saveAs" },
        { &TopHeaderBar::saveAsTemplateRequested, "file.saveAsTemplate" },
        { &TopHeaderBar::sendForEditingRequested, "file.sendForEditing" },
        { &TopHeaderBar::revertToLastSaveRequested, "file.revert" },
        { &TopHeaderBar::importMidiRequested, "file.importMidi" },
        { &TopHeaderBar::importAudioRequested, "file.importAudio" },
        { &TopHeaderBar::exportRequested, "file.export" },
        { &TopHeaderBar::exportDawProjectRequested, "file.exportDawProject" },
        { &TopHeaderBar::exportFlpRequested, "file.exportFlp" },
        { &TopHeaderBar::addTrackRequested, "track.add" },
        { &TopHeaderBar::groupTracksRequested, "track.group" },
        { &TopHeaderBar::addVcaRequested, "track.addVca" },
        { &TopHeaderBar::deleteTrackRequested, "track.delete" },
        { &TopHeaderBar::duplicateTrackRequested, "track.duplicate" },
        { &TopHeaderBar::findPluginRequested, "plugins.find" },
        { &TopHeaderBar::toggleExtensionPanelsRequested, "view.extensionPanels" },
        { &TopHeaderBar::customizeRequested, "view.customize" },
        { &TopHeaderBar::toggleProjectDiffRequested, "view.changes" },
        { &TopHeaderBar::toggleProjectVersionsRequested, "view.versions" },
        { &TopHeaderBar::getExtensionsRequested, "extensions.get" },
        { &TopHeaderBar::toggleSolidClipsRequested, "view.solidClips" },
        { &TopHeaderBar::toggleTypingKeyboardRequested, "midi.typingKeyboard" },
        { &TopHeaderBar::reportBugRequested, "help.reportBug" },
        { &TopHeaderBar::firstSoundTutorialRequested, "help.firstSoundTutorial" },
        { &TopHeaderBar::shortcutsCheatSheetRequested, "help.shortcuts" },
        { &TopHeaderBar::checkForUpdatesRequested, "help.checkUpdates" },
        { &TopHeaderBar::undoRequested, "edit.undo" },
        { &TopHeaderBar::redoRequested, "edit.redo" },
        { &TopHeaderBar::cutRequested, "edit.cut" },
        { &TopHeaderBar::copyRequested, "edit.copy" },
        { &TopHeaderBar::pasteRequested, "edit.paste" },
        { &TopHeaderBar::duplicateRequested, "edit.duplicate" },
        { &TopHeaderBar::deleteRequested, "edit.delete" },
    };
    return table;
}

// Connects the rows of the table to their actions, then the signals that need the window itself. A
// menu signal that only triggers an action needs just a new row in the table.
void MainWindow::connectHeaderBar()
{
    TopHeaderBar* bar = topHeaderBar();
    for (const HeaderBarAction& row : headerBarActions()) {
        // The lambda keeps its own copy of the id, which is converted once here and not at each
        // click.
        const QString id = QString::fromLatin1(row.actionId);
        connect(bar, row.signal, this, [id] { Actions::trigger(id, {}); });
    }
    connect(bar, &TopHeaderBar::settingsClicked, this, [this] { openSettings(QString()); });
    connect(bar, &TopHeaderBar::homeClicked, this, &MainWindow::homeRequested);
    connect(bar, &TopHeaderBar::projectNameClicked, this, [this](QRect anchor) { showRecentVersionsMenu(anchor); });
    connect(bar, &TopHeaderBar::websiteRequested, this, [this] {
        const QUrl url(websiteUrl);
        // A handler set on the window takes the place of the desktop's own way of opening links.
        if (openUrl)
            openUrl(url);
        else
            QDesktopServices::openUrl(url);
    });
    // Captured by value in the two connections below, so it stays usable after this method
    // returns.
    auto browserTo = [this](bool plugins) {
        if (!rightSidebar || !browserPanel)
            return;
        // The toggle would close a browser that is already open, so it runs only when the sidebar
        // is hidden.
        if (!rightSidebar->isVisible())
            toggleBrowser();
        if (sidebarTabs)
            sidebarTabs->setCurrentIndex(0);
        if (plugins)
            browserPanel->openPath({ QStringLiteral("Audio Plugins") });
        else
            browserPanel->openPath({ QStringLiteral("Extensions"), QStringLiteral("Themes") });
    };
    connect(bar, &TopHeaderBar::pluginsRequested, this, [browserTo] { browserTo(true); });
    connect(bar, &TopHeaderBar::themesRequested, this, [browserTo] { browserTo(false); });
}

// Connects the mixer to the headers, the undo stack and the project's modified flag. Without a
// mixer it does nothing, so it has to run after the mixer exists.
void MainWindow::connectMixer()
{
    MixerView* mixer = mixerViewWidget.data();
    if (!mixer)
        return;
    connect(mixer, &MixerView::minimizeRequested, this, &MainWindow::closeMixer);
    connect(mixer, &MixerView::viewStateToggleRequested, this, &MainWindow::toggleMixerState);
    seqrouting::connectReactions(*this, mixer, nullptr);
    connect(mixer, &MixerView::channelWidthChanged, this, [this] { projectModified = true; });
    connect(mixer, &MixerView::pluginInstanceRetired, this, [this](std::int32_t id) {
        if (m_pluginController)
            m_pluginController->dropForgottenInstance(id);
    });
    connect(mixer, &MixerView::channelRenamed, this, [this](int index, const QString& name) { renameTrack(index, name); });
    connect(mixer, &MixerView::sourceJumpRequested, this, [this](int channel) {
        TimelineView* view = timeline.data();
        if (!view || channel < 0)
            return;
        // The first clip, in time, whose output goes through the channel.
        ClipItem* first = nullptr;
        // Clips without an item in the view are passed over. The comparison is strict: clips at 8
        // s and 3 s select the one at 3 s, and of two at the same time the one earlier in the list
        // stays.
        for (morvellan::ClipData* clip : view->clips)
            if (clip && clip->targetMixerChannel == channel)
                if (ClipItem* item = view->clipItemForId(clip->id);
                    item && (!first || clip->timelinePositionSeconds < first->clip->timelinePositionSeconds))
                    first = item;
        if (!first)
            return;
        view->scene()->clearSelection();
        first->setSelected(true);
        view->centerOn(first);
        first->update();
    });
    connect(mixer, &MixerView::insertMixEdited, this, [this] { projectModified = true; });
    // Applying a project sets sends as well, and that must not count as an edit by the user.
    connect(mixer, &MixerView::channelSendsChanged, this, [this] {
        if (!applyingProject)
            projectModified = true;
    });
    connect(mixer, &MixerView::addChannelRequested, this, [] { Actions::trigger(QStringLiteral("track.add")); });
    connect(mixer, &MixerView::channelArmRequested, this, &MainWindow::setTrackArmed);
    // Only mirrors the mixer's state in the header; the index is checked because the header list
    // may be shorter or have empty places.
    connect(mixer, &MixerView::channelMuteSoloChanged, this, [this](int index, bool mute, bool solo) {
        if (index >= 0 && index < trackHeaders.size() && trackHeaders[index]) {
            trackHeaders[index]->setMuted(mute);
            trackHeaders[index]->setSoloed(solo);
        }
    });
    connect(mixer, &MixerView::channelFaderStateChanged, this, [this](int index) {
        if (!headerBadgesOn || !mixerViewWidget || index < 0 || index >= trackHeaders.size() || !trackHeaders[index])
            return;
        const double gain = mixerViewWidget->stripGain(index);
        trackHeaders[index]->setGainShown(gain);
        // Counted only if the header still shows no badge after being told the gain and the gain
        // differs from 1.0 by more than 0.0001, so rounding noise around unity doesn't count.
        if (!trackHeaders[index]->badgeShown && std::abs(gain - 1.0) > 1e-4)
            ++headerChangeCounter;
    });
    mixer->statusText = [this](const QString& text) {
        statusText = text;
        showToast(text, 4500);
    };
    // Commands pushed between begin and end become a single undo step, so each begin needs its
    // matching end; a macro left open would swallow later edits.
    mixer->undoMacro = [this](bool begin, const QString& text) {
        if (!undoStack)
            return;
        if (begin)
            undoStack->beginMacro(text);
        else
            undoStack->endMacro();
    };
    installMixerUndoHooks(mixer, undoStack, [this] { projectModified = true; });
    connectWindowMixerEdits(*this);
    // F9 anywhere and Escape inside the mixer switch it between docked and page.
    auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
    connectMixerMenus();
    // Application scope lets the key work while another window of the program has the focus.
    f9->setContext(Qt::ApplicationShortcut);
    connect(f9, &QShortcut::activated, this, &MainWindow::toggleMixerState);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), mixer);
    // Limited to the mixer and its children, so Escape keeps its own meaning in the rest of the
    // window.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &MainWindow::toggleMixerState);
}

namespace {

/** The timeline's row, marker, take and loop signals the window follows. */
void connectTimeline(MainWindow* w, TimelineView* view)
{
    // Shared by the handlers below that change saved data. It tests the flag when the signal
    // arrives, not when the connection is made.
    auto modified = [w] {
        if (!w->applyingProject)
            w->projectModified = true;
    };
    QObject::connect(view, &TimelineView::trackHierarchyChanged, w, [w] { w->scheduleLayoutRefresh(); });
    QObject::connect(view, &TimelineView::automationLanesChanged, w, [w] { w->syncAutomationHeaders(); });
    QObject::connect(view, &TimelineView::automationEditorRequested, w, &MainWindow::openAutomationEditor);
    QObject::connect(view, &TimelineView::automationCurveSaveRequested, w, &MainWindow::saveCurveToLibrary);
    QObject::connect(view, &TimelineView::punchRegionChanged, w, [w] {
        if (w->ruler)
            w->ruler->update();
    });
    QObject::connect(view, &TimelineView::markersChanged, w, [w, modified] {
        if (w->ruler)
            w->ruler->update();
        w->markersChangedSinceUpdate = true;
        modified();
    });
    QObject::connect(view, &TimelineView::loopRegionChanged, w, [w, view, modified] {
        // The engine loops the timeline's region while it is on and longer than 0.1 ms.
        if (w->ruler)
            w->ruler->update();
        // Negative times are cut to zero: a region from -1 s to 3 s loops from 0 to 3. The range
        // is sent even when looping is off, with the last argument telling the engine not to use
        // it.
        const double start = std::max(0.0, view->loopStartSeconds());
        const double end = std::max(0.0, view->loopEndSeconds());
        engine::setSongLoopRange(start, end, view->loopEnabled() && end - start > 1e-4);
        modified();
    });
    QObject::connect(view, &TimelineView::songTempoViewChanged, w, modified);
    QObject::connect(view, &TimelineView::clipPlaced, w, &MainWindow::placeAudioWithTempoCheck);
    QObject::connect(view, &TimelineView::openClipEditor, w, &MainWindow::showClipEditor);
    QObject::connect(view, &TimelineView::openPatternEditor, w, &MainWindow::openPatternInPianoRoll);
    QObject::connect(view, &TimelineView::openAudioPitchEditor, w, [w](morvellan::ClipData* clip) {
        if (!clip || !w->pianoRollView)
            return;
        // The pattern is loaded in pitch mode before the workspace is shown, so the roll doesn't
        // appear with its previous content.
        w->pianoRollView->showPattern(clip, QStringLiteral("pitch_notes"));
        w->showPianoRollWorkspace(false);
    });
    w->connectDropReceivers(view);
    QObject::connect(view, &TimelineView::takesChanged, w, [w, modified] {
        w->scheduleLayoutRefresh();
        modified();
    });
}

} // namespace

// The window's entry to the helper above, called from setupConnections. Call it once per view,
// since the connections would otherwise double.
void MainWindow::connectTimelineSignals(TimelineView* view)
{
    connectTimeline(this, view);
}

// Scale changes mark the project modified here; loop changes go through followPianoRollLoop, which
// decides that for itself.
void MainWindow::connectPianoRoll()
{
    PianoRollView* roll = pianoRollView;
    if (!roll)
        return;
    connect(roll, &PianoRollView::loopRegionChanged, this, &MainWindow::followPianoRollLoop);
    connect(roll, &PianoRollView::scaleChanged, this, [this] { projectModified = true; });
    connect(roll, &PianoRollView::songKeyRequested, this, &MainWindow::setSongKey);
    connect(roll, &PianoRollView::zoomChanged, this, &MainWindow::applySnapSettings);
}

// Carries a loop drawn in the piano roll to where it belongs: to the timeline's region when the
// roll shows song time, otherwise to the engine's pattern loop.
void MainWindow::followPianoRollLoop()
{
    PianoRollView* roll = pianoRollView;
    TimelineView* view = timeline.data();
    // The flag is up while the window itself hands a loop to the roll; without this test the
    // roll's signal would send that loop straight back.
    if (!view || !roll || passingLoopToPianoRoll)
        return;
    const double start = roll->loopStartSteps, end = roll->loopEndSteps;
    if (roll->songTime) {
        // In song time an empty range leaves the timeline's loop as it is, while in pattern time
        // it switches the loop off.
        if (end - start <= 1e-4)
            return;
        // Steps are sixteenths: a quarter of a beat each.
        view->setLoopRange(view->tempoMap().secondsAt(start * 0.25), view->tempoMap().secondsAt(end * 0.25));
    } else {
        // A tempo of zero or less falls back to 120, and others are held to 20..999, which keeps
        // the division sound. At 120 a step lasts 0.125 s, so a loop from step 0 to 32 runs from 0
        // to 4 s.
        const double tempo = songTempo > 0.0 ? std::clamp(songTempo, 20.0, 999.0) : 120.0;
        const double step = 60.0 / tempo * 0.25;
        const bool on = roll->loopOn && end - start > 1e-4;
        if (engineLoopRange)
            engineLoopRange(start * step, end * step, on);
        else
            engine::setLoopRange(start * step, end * step, on);
    }
    if (!applyingProject)
        projectModified = true;
}

// Reads the autosave settings, then couples the timeline with the header list and the window. The
// widgets have to exist by now, since a missing one is skipped and not connected later by this
// method.
void MainWindow::setupConnections()
{
    loadAutosaveSettings();
    QScrollBar* tv = timelineVerticalBar();
    if (tv && trackHeaderList) {
        QScrollBar* hv = trackHeaderList->verticalScrollBar();
        // Each bar drives the other, so rows and headers scroll together. The range signals are
        // needed as well, because a changed range can shift what a position means without the
        // value itself changing.
        connect(tv, &QScrollBar::valueChanged, this, &MainWindow::syncTrackScrollFromTimeline);
        connect(hv, &QScrollBar::valueChanged, this, &MainWindow::syncTimelineScrollFromTrack);
        connect(tv, &QScrollBar::rangeChanged, this, [this](int, int) { resyncVerticalScroll(); });
        connect(hv, &QScrollBar::rangeChanged, this, [this](int, int) { resyncVerticalScroll(); });
        // Equal single steps make both sides move by the same distance for one arrow click.
        tv->setSingleStep(12);
        hv->setSingleStep(12);
    }
    registerChangeListener(this, [this] { smoothScrollStep(); });
    // Both viewports send their events through the window's event filter first.
    if (QWidget* viewport = timelineViewport())
        viewport->installEventFilter(this);
    if (trackHeaderList)
        trackHeaderList->viewport()->installEventFilter(this);
    if (QScrollBar* h = timelineHorizontalBar())
        connect(h, &QScrollBar::valueChanged, this, &MainWindow::onTimelineScrollbarChanged);
    if (TimelineView* view = timeline.data()) {
        connect(view, &TimelineView::trackVisibilityChanged, this, [this] {
            syncFolderHeaders();
            if (!applyingProject)
                projectModified = true;
        });
        connect(view, &TimelineView::trackHeightChanged, this, &MainWindow::onTrackHeightChanged);
        connectTimelineSignals(view);
    }
    refreshZoomLimits();
    installParameterMenuCallback(this);
}

// Missing keys give autosave on and 120 seconds. The interval is held to 15..3600: 5 becomes 15,
// 9999 becomes 3600, and text that is no number reads as 0 and so becomes 15.
void MainWindow::loadAutosaveSettings()
{
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    autosaveEnabled = settings.value(QStringLiteral("saving/autosaveEnabled"), true).toBool();
    autosaveIntervalSeconds
        = std::clamp(settings.value(QStringLiteral("saving/autosaveIntervalSeconds"), 120).toInt(), 15, 3600);
    // Started only once, so reading the settings again doesn't restart the time already counted.
    if (!autosaveClock.isValid())
        autosaveClock.start();
}

// Adds the entries to whatever the menu already holds. A current signature that is not in the
// list, such as 11/8, leaves no entry checked.
void MainWindow::fillTimeSignatureMenu(QMenu* menu)
{
    if (!menu)
        return;
    static const int signatures[][2] = { { 4, 4 }, { 3, 4 }, { 2, 4 }, { 5, 4 }, { 6, 8 },
                                         { 7, 8 }, { 9, 8 }, { 12, 8 }, { 2, 2 } };
    // An action group is exclusive by default, so checking one entry clears the others; the menu
    // owns the group and its actions.
    auto* group = new QActionGroup(menu);
    for (const auto& sig : signatures) {
        const int n = sig[0], d = sig[1];
        QAction* action = menu->addAction(QStringLiteral("%1/%2").arg(n).arg(d));
        action->setCheckable(true);
        action->setChecked(n == timeSigNumerator && d == timeSigDenominator);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, n, d] { setTimeSignature(n, d, true); });
    }
}

// Requests made before the event loop runs again share one rebuild, so a burst of track changes
// costs a single pass.
void MainWindow::scheduleLayoutRefresh()
{
    // A rebuild asked for while a project is applied or opened belongs to that load.
    const bool load = applyingProject || loadingProject;
    if (std::exchange(layoutRefreshPending, true)) {
        // The rebuild counts as part of a load only if each request did: load, load, edit gives
        // false, and the edit still marks the project modified.
        layoutRefreshForLoad = layoutRefreshForLoad && load;
        return;
    }
    layoutRefreshForLoad = load;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the sync, so that a request made during it queues another pass and isn't
        // swallowed. The load flag is cleared afterwards because syncTrackList reads it.
        layoutRefreshPending = false;
        syncTrackList();
        layoutRefreshForLoad = false;
    });
}

// Rebuilds what the header list shows from the timeline. Headers are brought up to date first,
// then put in the timeline's order, and only then are selection and layout refreshed, since both
// depend on the final rows.
void MainWindow::syncTrackList()
{
    ++trackListSyncs;
    // A name being typed into a header is ended (and kept) first.
    if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget()); edit && trackHeaderList
        && trackHeaderList->isAncestorOf(edit))
        edit->clearFocus();
    syncFolderHeaders();
    nameTakeLaneHeaders();
    // Rows may have moved, so a remembered row number could now point at another header.
    headerShiftAnchor = -1;
    syncAutomationHeaders();
    headerrows::followTimelineOrder(*this);
    syncHeaderSelection();
    if (trackHeaderList)
        trackHeaderList->relayoutNow();
    refreshTrackInstrumentBadges(true);
    // A rebuild caused by a load, or running while the load overlay is still visible, must not
    // make a freshly opened project look edited.
    if (!applyingProject && !loadingProject && !layoutRefreshForLoad && !(m_loadOverlay && m_loadOverlay->isVisible()))
        markProjectModified();
}

// Installs the hooks through which extension pages and windows appear in, change in and leave this
// window. The hooks are in place before the installer runs, so panels it adds at once already
// reach them.
void MainWindow::wireExtensionPanels()
{
    // Scripts read this window's project once extensions may run.
    if (skinparts::scriptingEnabled())
        MainWindowProjectBridge::instance().setWindow(this);
    // A change event that finds no added-hook is dropped, told once in the log.
    auto ignored = [this](const char* what) {
        // The old count is tested, so only the first dropped event writes a warning; pages and
        // windows share the counter.
        if (ignoredPanelEvents++ == 0)
            qWarning("Extension panels: a %s change arrived before the window could add it; ignored", what);
    };
    pagePanels.onPageAdded = [this](const extpanels::PagePanels::Page& page) {
        addExtensionPage(page.id, page.widget, page.wantsMixer);
    };
    pagePanels.onPageChanged = [this, ignored](const extpanels::PagePanels::Page& page) {
        // A change is replayed through the added-hook, which must therefore cope with an id it has
        // seen before. The hook is looked up when the change arrives, so a replaced one is
        // respected.
        if (pagePanels.onPageAdded)
            pagePanels.onPageAdded(page);
        else
            ignored("page");
    };
    pagePanels.onPageRemoved = [this](const QString& id) { extpages::pageRemoved(*this, id); };
    windowPanels.onWindowAdded = [this](const extpanels::WindowPanels::Window& window) {
        extpages::windowAdded(*this, window.id);
    };
    windowPanels.onWindowChanged = [this, ignored](const extpanels::WindowPanels::Window& window) {
        if (windowPanels.onWindowAdded)
            windowPanels.onWindowAdded(window);
        else
            ignored("window");
    };
    // Removing a window unregisters its open action, whose id is the fixed prefix followed by the
    // window's id.
    windowPanels.onWindowRemoved = [](const QString& id) { Actions::unregisterAction(QStringLiteral("window.open.") + id); };
    if (extpanels::hooks().install)
        extpanels::hooks().install(*this);
    // The header's pages-and-windows menu is filled as it opens.
    if (QMenu* menu = m_topHeaderBar ? m_topHeaderBar->extensionPagesMenu : nullptr)
        connect(menu, &QMenu::aboutToShow, menu, [this, menu] { extpages::fillPagesMenu(*this, *menu); });
}

// Opens an extension's window, or brings it to the front if it is already open. Returns false when
// the id is unknown or its widget is gone.
bool MainWindow::openExtensionWindow(const QString& id)
{
    // An installed hook takes over completely, and the window's own list is then not consulted.
    if (extpanels::hooks().openWindow)
        return extpanels::hooks().openWindow(id);
    // Entries that have gone are dropped before the search, so the pointer found below isn't
    // disturbed by the list shrinking.
    windowPanels.dropGone();
    extpanels::WindowPanels::Window* window = windowPanels.findWindow(id);
    if (!window || !window->widget)
        return false;
    // Centred over the main window only at the first opening; later the window returns to where
    // the user left it.
    if (!window->placed) {
        window->placed = true;
        window->widget->move(geometry().center() - window->widget->rect().center());
    }
    window->widget->show();
    window->widget->raise();
    window->widget->activateWindow();
    return true;
}

// Decides which tracks a header's menu acts on. With 5 and 2 selected, a menu on track 2 gives 2
// and 5, while one on track 7 gives 7 alone, so a click outside the selection never touches it.
QList<int> MainWindow::menuTracks(int track) const
{
    // Vacated rows never take part.
    auto vacated = [this](int t) { return timeline && timeline->tree.kind(t) == TrackTree::Vacated; };
    QList<int> selected;
    if (trackHeaderList)
        for (QListWidgetItem* item : trackHeaderList->selectedItems())
            if (auto* header = qobject_cast<TrackHeaderWidget*>(trackHeaderList->itemWidget(item)))
                if (!vacated(header->trackIndex))
                    selected.append(header->trackIndex);
    // A vacated track is never in the selection list, so it ends up here and gives an empty
    // result, which callers must expect.
    if (!selected.contains(track))
        return vacated(track) ? QList<int>() : QList<int> { track };
    // The selection's order need not follow the rows, so the result is put in ascending track
    // order.
    std::sort(selected.begin(), selected.end());
    return selected;
}

