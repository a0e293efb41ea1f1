// The main window's built-in actions and its key routing: the window answers
// the action host's questions from its own members; what the window does not
// have yet does the least (nothing, or false).
#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "app/core/SettingsStore.h"
#include "services/crash/CrashReports.h"
#include "ui/mainwindow/actions/BuiltInActions.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/project/ProjectLive.h"
#include "ui/startscreen/BugReportWindow.h"
#include "ui/mainwindow/actions/ShortcutsCheatSheet.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mainwindow/media/ImportAudio.h"
#include "ui/mainwindow/actions/WindowUpdates.h"
#include "ui/browser/ExtensionLevels.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineRuler.h"
#include "ui/timeline/TimelineView.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/topbar/AudioLCDDisplay.h"

#include <QFileDialog>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

// The host is found again by this name among the window's direct children, so the window needs no
// member for it.
const char* const kHostName = "morvellanBuiltInActionHost";

// Answers the actions from the window's own members. It is a QObject so that the window can own it
// and find it by name, and a BuiltInActionHost so that the actions need not know the window. Where
// an answer depends on an optional view, that view is tested first and a neutral value returned
// without it.
class WindowActionHost : public QObject, public BuiltInActionHost
{
public:
    // The window becomes the parent and deletes the host, so the host must not be deleted
    // elsewhere while it is registered.
    explicit WindowActionHost(MainWindow* window) : QObject(window), w(window)
    {
        setObjectName(QString::fromLatin1(kHostName));
    }

    QWidget* actionWindow() override { return w; }

    void flashEditBadge() override { w->flashEditBadge(); }

    bool canUndo() const override { return w->undoStack && w->undoStack->canUndo(); }
    bool canRedo() const override { return w->undoStack && w->undoStack->canRedo(); }
    void undoRedo(bool undo) override { w->undoWithFlash(undo); }

    bool hasTimeline() const override { return !w->timeline.isNull(); }
    // This and the next question share one test, so here an active piano roll and a pattern in
    // front mean the same.
    bool pianoRollActive() const override { return w->editorPageInFront(); }
    bool pianoRollPatternInFront() const override { return w->editorPageInFront(); }
    bool pickArticulation(int digit) override { return w->pianoRollView && w->pianoRollView->pickArticulation(digit); }
    bool clearChosenArticulation() override
    {
        return w->pianoRollView && w->pianoRollView->clearChosenArticulation();
    }
    int pianoRollSelectedNotes() const override
    {
        // Zero when either the view or its grid is missing, which reads the same as an empty
        // selection.
        return w->pianoRollView && w->pianoRollView->grid ? int(w->pianoRollView->grid->selection().size()) : 0;
    }
    // The clipboard belongs to the grid class and not to one view, so this can be true with no
    // piano roll open; pasting still needs the view and fails without it.
    bool pianoRollHasClipboard() const override { return !PianoRollGridWidget::clipboard().isEmpty(); }
    bool pianoRollCut() override { return w->pianoRollView && w->pianoRollView->cutSelection(); }
    bool pianoRollCopy() override { return w->pianoRollView && w->pianoRollView->copySelection(); }
    bool pianoRollPaste() override { return w->pianoRollView && w->pianoRollView->pasteAtPlayhead(); }
    bool pianoRollDuplicate() override { return w->pianoRollView && w->pianoRollView->duplicateSelection(); }
    bool pianoRollDelete() override { return w->pianoRollView && w->pianoRollView->deleteSelection(); }
    void pianoRollSelectAll() override
    {
        if (w->pianoRollView)
            w->pianoRollView->selectAllNotes();
    }
    bool loopEnabled() const override { return w->timeline && w->timeline->loopEnabled(); }
    bool addMarkerAtPlayhead() override
    {
        // The cast gives null both for a missing ruler and for a widget of another type, so one
        // test covers the two.
        auto* r = qobject_cast<TimelineRuler*>(w->ruler);
        if (!r || !w->timeline || !w->timeline->isVisible())
            return false;
        r->addMarkerAtPlayhead();
        return true;
    }
    void setLoopEnabled(bool on) override
    {
        if (w->timeline)
            w->timeline->setLoopEnabled(on);
    }
    int trackRowCount() const override { return w->timeline ? w->timeline->rowCount() : 0; }
    int addTrack() override { return w->addTrackStep(); }
    int firstFreeRow(int laneKind) const override { return w->firstFreeRow(laneKind); }
    void addVca() override { w->addVca(); }
    void groupSelectedTracks() override { w->groupSelectedTracks(); }
    bool selectionInTrackList() const override { return w->selectionInTrackList(); }
    QList<int> selectedTracks() const override { return w->selectedTracks(); }

    bool timelineHasSelection() const override
    {
        // A view can exist without a scene, so the scene is tested before its selection is read.
        return w->timeline && w->timeline->scene() && !w->timeline->scene()->selectedItems().isEmpty();
    }
    bool timelineHasClipboard() const override { return w->timeline && !w->timeline->clipboard().isEmpty(); }
    void timelineCut() override
    {
        if (w->timeline)
            w->timeline->cutSelection();
    }
    void timelineCopy() override
    {
        if (w->timeline)
            w->timeline->copySelection();
    }
    void timelinePaste() override
    {
        if (w->timeline)
            w->timeline->pasteAtPlayhead();
    }
    void timelineDeleteSelected() override
    {
        if (w->timeline)
            w->timeline->deleteSelectedClips();
    }
    // 1.0 is the unscaled factor, so a caller that multiplies by the answer gets a usable number
    // without a timeline.
    double zoomFactor() const override { return w->timeline ? w->timeline->zoomFactor() : 1.0; }
    void setZoomPercent(double percent) override
    {
        if (w->timeline)
            w->timeline->setZoomPercent(percent);
    }
    // Without a timeline the answer is true, unlike the base class, which says false.
    bool solidClips() const override { return w->timeline ? w->timeline->solidClips() : true; }
    void setSolidClips(bool on) override
    {
        if (w->timeline)
            w->timeline->setSolidClips(on);
        // Updated apart from the timeline, so the bar's entry follows the flag even when no
        // timeline exists.
        if (TopHeaderBar* bar = w->topHeaderBar())
            bar->setClipStyleAction(on);
    }
    void refreshZoomLimits() override { w->refreshZoomLimits(); }
    // Windows this build does not have say so instead of doing nothing.
    void sendForEditing() override { notAvailable(QStringLiteral("Send for Editing")); }
    void showBugReportWindow() override
    {
        // Stays empty unless an upload is configured; the window is opened either way and is
        // handed whichever it is.
        helpui::SubmitFunction send;
        if (crashreports::uploadConfigured())
            send = [](const QString& summary, const QString& notes, const QString& email, const QStringList& files,
                      std::function<void(bool, const QString&)> done) {
                // The callback arrived by value and is not used again here, so it is moved on to
                // the report.
                crashreports::createManualReport(summary, notes, email, files, std::move(done));
            };
        helpui::showBugReport(w, QString(), std::move(send));
    }
    void showFirstSoundTutorial() override { w->showFirstSoundTutorial(); }
    // Fills in the name of the feature, as in "Send for Editing is not available in this build.",
    // keeps it as the status text and shows it for 4.5 seconds. The status label is left alone.
    void notAvailable(const QString& what)
    {
        w->statusText = QStringLiteral("%1 is not available in this build.").arg(what);
        w->showToast(w->statusText, 4500);
    }
    void restartAutosaveClock() override { w->autosaveClock.restart(); }
    bool duplicateTracks(const QList<int>& tracks) override
    {
        // A function installed on the window takes precedence. Its own result is not consulted:
        // the comma expression calls it and then yields true. Without one, the built-in
        // duplication decides whether the action succeeded.
        return w->duplicateTracks ? (w->duplicateTracks(tracks), true) : duplicateWindowTracks(*w, tracks);
    }
    bool deleteTracks(const QList<int>& tracks) override
    {
        // Same choice as for duplicating: an installed function counts as success, the built-in
        // deletion reports its own result.
        return w->deleteTracks ? (w->deleteTracks(tracks), true) : deleteWindowTracks(*w, tracks);
    }
    void renameTrack(int index, const QString& name) override { w->renameTrack(index, name); }

    void toggleSpacebarPlayback() override { w->toggleSpacebarPlayback(); }
    void toggleProjectVersions() override { w->toggleProjectVersions(); }
    void toggleProjectDiff() override { w->toggleProjectDiff(); }
    void openExtensionStore() override
    {
        // The store comes from a hook that may not be set; the user is then told so instead of
        // seeing nothing happen.
        if (browserext::hooks().openStore)
            browserext::hooks().openStore(w);
        else
            notAvailable(QStringLiteral("The extension store"));
    }
    void restartPlayback() override { w->restartPlayback(); }
    bool enginePlaying() const override
    {
        // Pattern playback counts by itself, whatever the engine's state. Otherwise the transport
        // is asked, but only once the engine is ready and the query has been supplied.
        return w->patternPlaying || (w->engineReady && w->transportCalls.isPlaying && w->transportCalls.isPlaying());
    }
    void onRecordButtonClicked() override { w->onRecordButtonClicked(); }
    // Uses the same window test as the next question, so for this host the two answers do not
    // differ.
    bool recordingTake() const override { return w->isRecordingAnything(); }
    bool isRecordingAnything() const override { return w->isRecordingAnything(); }
    void stopRecordingKeepTake() override { w->stopRecordingKeepTake(); }
    void stopRecordingDiscardTake() override { w->stopRecordingDiscardTake(); }
    bool metronomeOn() const override { return w->metronomeOn; }
    void onLcdMetronomeToggled(bool on) override { w->onLcdMetronomeToggled(on); }
    void setDisplayMetronome(bool on) override
    {
        if (w->lcdDisplay)
            w->lcdDisplay->setMetronomeOn(on);
    }

    // Changes the remembered text alone; setStatusLabel also puts it on the label.
    void setLastStatusText(const QString& text) override { w->statusText = text; }
    void showToast(const QString& text, int milliseconds) override { w->showToast(text, milliseconds); }
    void setStatusLabel(const QString& text) override
    {
        w->statusText = text;
        if (w->engineStatusLabel)
            w->engineStatusLabel->setText(text);
    }
    bool typingKeyboardEnabled() const override { return w->typingKeyboard; }
    void setTypingKeyboardEnabled(bool on, bool announce) override { w->setTypingKeyboardEnabled(on, announce); }

    bool maybeSaveChanges() override { return w->maybeSaveChanges(); }
    bool resolveUnsavedMedia() override { return w->resolveUnsavedMedia(w); }
    void clearProject() override
    {
        // The fresh state goes in first because applyLive is handed this same object further down.
        // Calling applyLive earlier would bring the old project back into the window.
        w->appliedState = morvellan::ProjectState();
        forgetWindowTrackSlots(*w);
        w->resetArrangements();
        projectlive::applyLive(*w, w->appliedState);
        w->padSamplerProjectCleared();
        w->resetSongPosition();
    }
    void forgetProjectFile() override
    {
        // Path and flag go together: a cleared project has neither a file to save to nor changes
        // to ask about.
        w->currentProjectPath.clear();
        w->projectModified = false;
    }
    void openProjectDialog() override
    {
        // The question about unsaved changes comes before the file dialog. Refusing there, or
        // leaving the dialog without a choice, which gives an empty path, keeps the open project
        // as it is.
        if (!w->maybeSaveChanges())
            return;
        const QString path = QFileDialog::getOpenFileName(w, QStringLiteral("Open Project"), app::projectsFolder());
        if (!path.isEmpty())
            w->loadProjectFromFile(path);
    }
    void saveProject() override { w->saveProject(); }
    void revertToLastSave(bool ask) override { w->revertToLastSave(ask); }
    void saveProjectAs() override { w->saveProjectAs(); }
    void chooseMidiFileToImport() override { w->runMidiImport(); }
    void chooseAudioFilesToImport() override { audioimport::importIntoWindow(*w); }
    void showExportDialog(int destination) override { w->showExportDialog(destination); }
    void saveAsTemplate() override { w->saveAsTemplate(); }
    void clearSessionSnapshot() override
    {
        if (w->sessionRecord)
            w->sessionRecord->clear();
    }
    void clearUndoStack() override
    {
        if (!w->undoStack)
            return;
        // Clearing deletes the stored commands, so canUndo and canRedo both answer false
        // afterwards.
        w->undoStack->clear();
        w->undoStack->setClean();
    }
    void setProjectTitle(const QString& title) override { w->topHeaderBar()->setProjectTitle(title); }

    // Either sign is enough: a restore still pending, or the overlay still waiting.
    bool pluginsStillLoading() const override { return w->pendingRestore != nullptr || w->overlayWaiting; }

    void toggleMixer() override { w->toggleMixer(); }
    void togglePadSampler() override { w->togglePadSampler(); }
    void togglePianoRoll() override { w->togglePianoRoll(); }
    void toggleStepSequencer() override { w->toggleStepSequencer(); }
    void toggleBrowser() override { w->toggleBrowser(); }
    // The leading colons are needed: the member of the same name hides the free function, which is
    // the one that takes the window.
    void showShortcutsCheatSheet() override { ::showShortcutsCheatSheet(w); }
    void checkForUpdates() override
    {
        // False means that no check could be started, and that is reported like any other
        // unavailable feature.
        if (!windowupdates::checkNow(*w))
            notAvailable(QStringLiteral("Checking for updates"));
    }
    void togglePlugins() override { w->togglePlugins(); }
    void openCustomizeArea() override { w->openCustomizeArea(); }
    void findPlugin() override { w->showPluginSpotlight(); }
    void showCommandPalette() override
    {
        // A repeated key press while the palette is open must not queue a second one.
        if (w->paletteOpen)
            return;
        MainWindow* window = w;
        // Opens on the next turn of the event loop, after the key press that asked for it has been
        // dealt with. The window is the timer's context, so the call is dropped if the window goes
        // first, and the lambda holds the window instead of the host.
        QTimer::singleShot(0, window, [window] { window->showCommandPalette(); });
    }

    std::uint64_t patternNotesTarget(const QString& id) const override { return patternclips::patternNotesTarget(*w, id); }
    bool replacePatternNotesForScript(const QString& id, const QVariant& notes) override
    {
        return patternclips::setPatternNotesForScript(*w, id, notes);
    }
    void registerScriptArrangementActions() override
    {
        // Script arrangement actions come from two modules, the pattern clips' and the tracks',
        // registered in this order.
        patternclips::registerArrangementActions(*w);
        scriptactions::registerTrackActions(*w);
    }
    void registerScriptPluginActions() override { scriptactions::registerPluginActions(*w); }
    void registerLauncherActions() override
    {
        // Launcher actions also come in two sets, the pattern clips' before the script ones.
        patternclips::registerLauncherActions(*w);
        scriptactions::registerLauncherActions(*w);
    }
    void registerScriptNoteActions() override { scriptactions::registerNoteActions(*w); }

private:
    MainWindow* w;
};

WindowActionHost* actionHostOf(const MainWindow* window)
{
    // The class has no Q_OBJECT macro, so it cannot be searched for by its own type; the search is
    // by name and dynamic_cast then checks the type. Looking at direct children alone keeps a host
    // nested deeper from being taken for this window's. Null when nothing fits.
    return dynamic_cast<WindowActionHost*>(
        window->findChild<QObject*>(QString::fromLatin1(kHostName), Qt::FindDirectChildrenOnly));
}

} // namespace

void MainWindow::registerBuiltInActions()
{
    // A host from an earlier call is used again, so registering twice does not leave two children
    // of the same name.
    WindowActionHost* host = actionHostOf(this);
    if (!host)
        host = new WindowActionHost(this);
    ::registerBuiltInActions(host);
}

bool MainWindow::handleGlobalShortcut(QKeyEvent* event)
{
    // Before registration there is no host, and routing is skipped; quitting by key still works.
    WindowActionHost* host = actionHostOf(this);
    if (host && routeGlobalShortcut(host, event))
        return true;
    // Ctrl+Q closes the window the way its close button does (the unsaved-changes question included).
    if (event && event->matches(QKeySequence::Quit) && isActiveWindow()) {
        // Closing waits for the next turn of the event loop, so the window is not closed from
        // inside its own key handling. The guarded pointer is tested again when the call runs.
        QTimer::singleShot(0, this, [self = QPointer<MainWindow>(this)] {
            if (self)
                self->close();
        });
        // The key counts as handled at once, even though the user may still cancel the close.
        return true;
    }
    return false;
}

// Takes one undo or redo step and, when wanted, lets the timeline highlight the clips that the
// step changed.
void MainWindow::undoWithFlash(bool undo)
{
    if (!undoStack)
        return;
    // The view compares what the step changed with the clips as they were.
    TimelineView* view = timeline.data();
    // Decided once before the step, so a hidden timeline or switched-off panel animation also
    // saves the cost of the snapshot.
    const bool flash = view && view->isVisible() && uiprefs::current().animatePanels;
    // Has to be taken before the stack moves; taken afterwards it would equal the new state and
    // show no difference.
    const TimelineView::ClipSnapshot before = flash ? view->snapshotClipsForFlash() : TimelineView::ClipSnapshot {};
    if (undo)
        undoStack->undo();
    else
        undoStack->redo();
    // The guarded pointer is tested afresh, because the step runs arbitrary commands between the
    // first test and this use.
    if (flash && timeline)
        timeline->flashUndoChanges(before);
}
