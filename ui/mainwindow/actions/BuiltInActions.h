#pragma once

// The main window's built-in actions and the global key routing. The actions
// reach the window through BuiltInActionHost; each operation there does the
// least when the part it acts on is missing (nothing, or false), so an action
// whose target does not exist reports failure. GUI thread only.

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>

class QKeyEvent;
class QWidget;

class BuiltInActionHost
{
public:
    /** A destroyed host is no longer the actions' host; they then do the least. */
    virtual ~BuiltInActionHost();

    /** The window the actions belong to (the key routing's window gate). */
    virtual QWidget* actionWindow() = 0;

    // Edit.
    virtual void flashEditBadge() {}
    virtual bool canUndo() const { return false; }
    virtual bool canRedo() const { return false; }
    virtual void undoRedo(bool /*undo*/) {}

    // The piano roll as the active editor, its selection and clipboard.
    virtual bool pianoRollActive() const { return false; }
    virtual int pianoRollSelectedNotes() const { return 0; }
    virtual bool pianoRollHasClipboard() const { return false; }
    virtual bool pianoRollCut() { return false; }
    virtual bool pianoRollCopy() { return false; }
    virtual bool pianoRollPaste() { return false; }
    virtual bool pianoRollDuplicate() { return false; }
    virtual bool pianoRollDelete() { return false; }
    virtual void pianoRollSelectAll() {}

    // The track list and the arrangement timeline.
    virtual bool selectionInTrackList() const { return false; }
    virtual bool hasTimeline() const { return false; }
    virtual bool timelineHasSelection() const { return false; }
    virtual bool timelineHasClipboard() const { return false; }
    virtual void timelineCut() {}
    virtual void timelineCopy() {}
    virtual void timelinePaste() {}
    virtual void timelineDeleteSelected() {}
    virtual QList<int> selectedTracks() const { return {}; }
    virtual bool duplicateTracks(const QList<int>& /*tracks*/) { return false; }
    virtual bool deleteTracks(const QList<int>& /*tracks*/) { return false; }
    virtual void groupSelectedTracks() {}
    /** False without a visible timeline and its ruler. */
    virtual bool addMarkerAtPlayhead() { return false; }
    virtual double zoomFactor() const { return 1.0; }
    virtual void setZoomPercent(double /*percent*/) {}
    virtual bool loopEnabled() const { return false; }
    virtual void setLoopEnabled(bool /*on*/) {}

    // Transport and recording.
    virtual void toggleSpacebarPlayback() {}
    virtual void restartPlayback() {}
    virtual void onRecordButtonClicked() {}
    virtual bool enginePlaying() const { return false; }
    /** The audio recorder records, or MIDI recording runs or is armed. */
    virtual bool recordingTake() const { return false; }
    /** Any audio, MIDI, pad or loop recording runs. */
    virtual bool isRecordingAnything() const { return recordingTake(); }
    virtual void stopRecordingKeepTake() {}
    virtual void stopRecordingDiscardTake() {}
    virtual bool metronomeOn() const { return false; }
    virtual void onLcdMetronomeToggled(bool /*on*/) {}
    /** The transport display's metronome light, when the display exists. */
    virtual void setDisplayMetronome(bool /*on*/) {}

    // Tracks.
    virtual int trackRowCount() const { return 0; }
    /** The first free row of the lane kind, or -1. */
    virtual int firstFreeRow(int /*laneKind*/) const { return -1; }
    /** The new track's index, or -1. */
    virtual int addTrack() { return -1; }
    virtual void renameTrack(int /*index*/, const QString& /*name*/) {}
    virtual void addVca() {}

    // Status.
    virtual void setLastStatusText(const QString& /*text*/) {}
    virtual void showToast(const QString& /*text*/, int /*milliseconds*/) {}
    virtual void setStatusLabel(const QString& /*text*/) {}

    // Pages and panes.
    virtual void toggleMixer() {}
    virtual void togglePianoRoll() {}
    virtual void toggleStepSequencer() {}
    virtual void togglePadSampler() {}
    virtual void toggleBrowser() {}
    virtual void togglePlugins() {}
    /** False without the extension panel dock or with nothing to show. */
    /** The extension layer's toggle when it installed one; else false. */
    virtual bool toggleScriptPanels();
    virtual void openCustomizeArea() {}
    virtual void toggleProjectDiff() {}
    virtual void toggleProjectVersions() {}
    virtual bool typingKeyboardEnabled() const { return false; }
    virtual void setTypingKeyboardEnabled(bool /*on*/, bool /*announce*/) {}
    virtual bool solidClips() const { return false; }
    /** The flag, the timeline and the top bar's clip-style entry, where they exist. */
    virtual void setSolidClips(bool /*on*/) {}

    // Files.
    virtual bool maybeSaveChanges() { return true; }
    virtual bool resolveUnsavedMedia() { return true; }
    virtual void clearProject() {}
    /** Forgets the file path and clears the modified flag. */
    virtual void forgetProjectFile() {}
    virtual void clearSessionSnapshot() {}
    virtual void restartAutosaveClock() {}
    virtual void clearUndoStack() {}
    virtual void setProjectTitle(const QString& /*title*/) {}
    virtual void refreshZoomLimits() {}
    virtual void openProjectDialog() {}
    virtual void saveProject() {}
    virtual void saveProjectAs() {}
    virtual void revertToLastSave(bool /*ask*/) {}
    virtual void saveAsTemplate() {}
    virtual void sendForEditing() {}
    virtual void chooseMidiFileToImport() {}
    virtual void chooseAudioFilesToImport() {}
    /** -1 opens on the destination used last. */
    virtual void showExportDialog(int /*destination*/) {}

    // Help, search and the palette.
    virtual void showBugReportWindow() {}
    virtual void showShortcutsCheatSheet() {}
    virtual void showFirstSoundTutorial() {}
    virtual void checkForUpdates() {}
    virtual void findPlugin() {}
    virtual void openExtensionStore() {}
    virtual void showCommandPalette() {}

    // Pattern notes for scripts.
    /** The target clip's identifier (0 when none): the current clip for an
        empty pattern id, else the live or detached clip of that pattern. */
    virtual std::uint64_t patternNotesTarget(const QString& /*patternId*/) const { return 0; }
    virtual bool replacePatternNotesForScript(const QString& /*patternId*/, const QVariant& /*notes*/)
    {
        return false;
    }

    // The key routing.
    /** A loaded project's plug-ins are still coming in (the load overlay is up). */
    virtual bool pluginsStillLoading() const { return false; }
    /** Clears the piano-roll articulation chosen for new notes; false when none was. */
    virtual bool clearChosenArticulation() { return false; }
    /** The piano roll holds a pattern and is the page in front. */
    virtual bool pianoRollPatternInFront() const { return false; }
    /** Picks entry 1..9 of the articulation map, 0 its default; false when none was picked. */
    virtual bool pickArticulation(int /*digit*/) { return false; }

    // Registrations that follow the built-in ones (script, launcher and note actions).
    virtual void registerScriptArrangementActions() {}
    virtual void registerScriptPluginActions() {}
    virtual void registerLauncherActions() {}
    virtual void registerScriptNoteActions() {}
};

/** Registers the sixty built-in actions in order, then the script, launcher
    and note actions. The actions act on the host last registered. */
void registerBuiltInActions(BuiltInActionHost* host);

/** Offers a key press: text fields, editors that claim keys, the piano roll's
    Escape and digits, then the bound actions in catalogue order, then
    Backspace as delete. True when the press was handled. */
bool routeGlobalShortcut(BuiltInActionHost* host, QKeyEvent* event);

/** The focus widget is a text field: a line edit, a spin box, a text editor,
    or a widget whose morvellanOwnsEditKeys property is true. */
bool focusOwnsEditKeys();
