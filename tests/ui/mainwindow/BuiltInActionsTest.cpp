// The built-in actions against a recording stand-in window, and the global
// key routing with scripted keys on text fields, spin boxes and editors that
// claim keys.
#include "ui/mainwindow/actions/BuiltInActions.h"

#include "app/core/ActionRegistry.h"
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "app/core/Shortcuts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>

#include <functional>

namespace {

// Queries are answered from public fields that a test sets directly, and most commands append a
// short tag to calls, so one list shows which commands ran and in what order. Commands without a
// tag, such as setLoopEnabled and setSolidClips, show only in their fields; this is why an action
// can succeed with an empty call list. The class must stay copy-assignable, because the table test
// resets the fixture's host by assignment.
class FakeHost : public BuiltInActionHost
{
public:
    QWidget* actionWindow() override { return window; }

    void flashEditBadge() override { calls << "flash"; }
    bool canUndo() const override { return undoSteps > 0; }
    bool canRedo() const override { return redoSteps > 0; }
    // The step counts are left alone, so canUndo and canRedo keep their answer after an undo or
    // redo until a test changes the fields.
    void undoRedo(bool undo) override { calls << (undo ? "undo" : "redo"); }

    bool pianoRollActive() const override { return rollActive; }
    int pianoRollSelectedNotes() const override { return rollSelected; }
    bool pianoRollHasClipboard() const override { return rollClipboard; }
    // The tag is recorded even when the result is false. A tag therefore shows that the roll was
    // asked, and the return value shows whether it had a selection to work on. The selection
    // itself is not cleared.
    bool pianoRollCut() override { calls << "roll.cut"; return rollSelected > 0; }
    bool pianoRollCopy() override { calls << "roll.copy"; return rollSelected > 0; }
    bool pianoRollPaste() override { calls << "roll.paste"; return rollClipboard; }
    bool pianoRollDuplicate() override { calls << "roll.duplicate"; return rollSelected > 0; }
    bool pianoRollDelete() override { calls << "roll.delete"; return rollSelected > 0; }
    // Selecting copies the note count into the selection count. With rollNotes at 0 the selection
    // stays 0, which is how the tests reach a select-all that ran but selected nothing and so
    // reports false.
    void pianoRollSelectAll() override { calls << "roll.selectAll"; rollSelected = rollNotes; }

    bool selectionInTrackList() const override { return trackListSelection; }
    bool hasTimeline() const override { return timeline; }
    bool timelineHasSelection() const override { return clipsSelected; }
    bool timelineHasClipboard() const override { return clipClipboard; }
    void timelineCut() override { calls << "tl.cut"; }
    void timelineCopy() override { calls << "tl.copy"; }
    void timelinePaste() override { calls << "tl.paste"; }
    void timelineDeleteSelected() override { calls << "tl.delete"; }
    QList<int> selectedTracks() const override { return tracks; }
    bool duplicateTracks(const QList<int>&) override { calls << "duplicateTracks"; return true; }
    bool deleteTracks(const QList<int>&) override { calls << "deleteTracks"; return true; }
    void groupSelectedTracks() override { calls << "group"; }
    // A false result with the tag present means the host was asked and could not place the marker.
    // A false result without the tag means the action declined before asking.
    bool addMarkerAtPlayhead() override { calls << "marker"; return timeline; }
    double zoomFactor() const override { return zoom; }
    // Takes a percentage and stores a factor: 80 becomes 0.8, the value zoomFactor then reports.
    void setZoomPercent(double percent) override { zoom = percent / 100.0; }
    bool loopEnabled() const override { return loop; }
    void setLoopEnabled(bool on) override { loop = on; }

    // Flips playing as well as recording the tag, so transport.stop and transport.play can be
    // checked by the state they leave.
    void toggleSpacebarPlayback() override { calls << "playPause"; playing = !playing; }
    void restartPlayback() override { calls << "restart"; }
    void onRecordButtonClicked() override { calls << "record"; }
    bool enginePlaying() const override { return playing; }
    bool recordingTake() const override { return recording; }
    // Ending the take clears recording here and in the discard variant, so the next key press in
    // the same test sees a host that is no longer recording.
    void stopRecordingKeepTake() override { calls << "keep"; recording = false; }
    void stopRecordingDiscardTake() override { calls << "discard"; recording = false; }
    bool metronomeOn() const override { return metronome; }
    void onLcdMetronomeToggled(bool on) override { metronome = on; calls << "metronome"; }
    void setDisplayMetronome(bool) override { calls << "lcdMetronome"; }

    int trackRowCount() const override { return rows; }
    int firstFreeRow(int) const override { return freeRow; }
    // The index of the new track is the row count before the increment: with 3 rows it returns 3
    // and leaves 4. At 128 rows it returns -1 and adds nothing, though the tag is still recorded.
    int addTrack() override { calls << "addTrack"; return rows < 128 ? rows++ : -1; }
    void renameTrack(int index, const QString& name) override { calls << QStringLiteral("rename %1 %2").arg(index).arg(name); }
    void addVca() override { calls << "addVca"; }

    void setLastStatusText(const QString& text) override { lastStatus = text; }
    void showToast(const QString& text, int ms) override { calls << QStringLiteral("toast %1 %2").arg(ms).arg(text); }
    void setStatusLabel(const QString& text) override { statusLabel = text; }

    void toggleMixer() override { calls << "mixer"; }
    void togglePianoRoll() override { calls << "pianoRoll"; }
    void toggleStepSequencer() override { calls << "stepSequencer"; }
    void togglePadSampler() override { calls << "padSampler"; }
    void toggleBrowser() override { calls << "browser"; }
    void togglePlugins() override { calls << "plugins"; }
    bool toggleScriptPanels() override { calls << "scriptPanels"; return scriptDock; }
    void openCustomizeArea() override { calls << "customize"; }
    void toggleProjectDiff() override { calls << "diff"; }
    void toggleProjectVersions() override { calls << "versions"; }
    bool typingKeyboardEnabled() const override { return typing; }
    // The exclamation mark in the tag tells an announced change from a silent one. The revert tag
    // uses a question mark the same way for the ask flag.
    void setTypingKeyboardEnabled(bool on, bool announce) override { typing = on; calls << (announce ? "typing!" : "typing"); }
    bool solidClips() const override { return solid; }
    void setSolidClips(bool on) override { solid = on; }

    // saveAnswer and mediaAnswer are the two gates of file.new. With saveAnswer false the media
    // question is never put, and with either one false nothing is cleared.
    bool maybeSaveChanges() override { calls << "maybeSave"; return saveAnswer; }
    bool resolveUnsavedMedia() override { calls << "unsavedMedia"; return mediaAnswer; }
    void clearProject() override { calls << "clear"; }
    void forgetProjectFile() override { calls << "forget"; }
    void clearSessionSnapshot() override { calls << "snapshot"; }
    void restartAutosaveClock() override { calls << "autosave"; }
    void clearUndoStack() override { calls << "clearUndo"; }
    void setProjectTitle(const QString& title) override { projectTitle = title; }
    void refreshZoomLimits() override { calls << "zoomLimits"; }
    void openProjectDialog() override { calls << "open"; }
    void saveProject() override { calls << "save"; }
    void saveProjectAs() override { calls << "saveAs"; }
    void revertToLastSave(bool ask) override { calls << (ask ? "revert?" : "revert"); }
    void saveAsTemplate() override { calls << "template"; }
    void sendForEditing() override { calls << "send"; }
    void chooseMidiFileToImport() override { calls << "importMidi"; }
    void chooseAudioFilesToImport() override { calls << "importAudio"; }
    void showExportDialog(int destination) override { calls << QStringLiteral("export %1").arg(destination); }

    void showBugReportWindow() override { calls << "bug"; }
    void showShortcutsCheatSheet() override { calls << "cheatSheet"; }
    void showFirstSoundTutorial() override { calls << "tutorial"; }
    void checkForUpdates() override { calls << "updates"; }
    void findPlugin() override { calls << "findPlugin"; }
    void openExtensionStore() override { calls << "store"; }
    void showCommandPalette() override { calls << "palette"; }

    // Zero means there is no pattern to write to. The id "p1" and the empty id both resolve to 7,
    // so an id such as "p9" is the refused case.
    std::uint64_t patternNotesTarget(const QString& id) const override { return id == "p1" || id.isEmpty() ? 7 : 0; }
    bool replacePatternNotesForScript(const QString& id, const QVariant&) override { calls << "notes " + id; return true; }

    bool pluginsStillLoading() const override { return loadingPlugins; }
    // Succeeds once per chosen articulation: the first call resets it to -1 and returns true, the
    // next finds -1 and returns false. The Escape test depends on this change from handled to not
    // handled.
    bool clearChosenArticulation() override
    {
        if (articulation < 0)
            return false;
        articulation = -1;
        calls << "clearArticulation";
        return true;
    }
    bool pianoRollPatternInFront() const override { return rollInFront; }
    // The digit is recorded before the answer is known, so a tag alone does not mean the key was
    // consumed; that depends on articulationMap.
    bool pickArticulation(int digit) override { calls << QStringLiteral("pick %1").arg(digit); return articulationMap; }

    void registerScriptArrangementActions() override { calls << "scriptArrangement"; }
    void registerScriptPluginActions() override { calls << "scriptPlugin"; }
    void registerLauncherActions() override { calls << "launcher"; }
    void registerScriptNoteActions() override { calls << "scriptNotes"; }

    QWidget* window = nullptr;
    QStringList calls;
    // The defaults describe an idle host with a timeline, 3 tracks, nothing selected and empty
    // clipboards. Table cases with no setup run against exactly this state, so changing a default
    // changes their expected results.
    int undoSteps = 0, redoSteps = 0;
    bool rollActive = false, rollClipboard = false, rollInFront = false, articulationMap = false;
    int rollSelected = 0, rollNotes = 0;
    bool trackListSelection = false, timeline = true, clipsSelected = false, clipClipboard = false;
    QList<int> tracks;
    double zoom = 1.0;
    bool loop = false, playing = false, recording = false, metronome = false;
    // A freeRow of -1 means no free row. It matters only when rows is at the 128 limit: track.add
    // then gives up without calling addTrack, whereas with freeRow at 5 it does call it.
    int rows = 3, freeRow = -1;
    QString lastStatus, statusLabel, projectTitle = QStringLiteral("Song");
    bool scriptDock = false, typing = false, solid = false;
    bool saveAnswer = true, mediaAnswer = true;
    bool loadingPlugins = false;
    int articulation = -1;
};

// Registers the built-in actions against a fake host for each test. The registry is global and
// outlives the fixture, so actions from one test stay registered until the next SetUp replaces
// them with ones bound to its own host.
class BuiltInActionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.window = &window;
        registerBuiltInActions(&host);
        // Registration itself calls the host four times, for the script and launcher
        // registrations. Clearing the list here lets each test expect only the calls that its own
        // triggers and keys cause.
        host.calls.clear();
    }

    // Declared before host, so it is destroyed after it, and the window pointer that host holds
    // stays valid for as long as host exists.
    QWidget window;
    FakeHost host;
};

} // namespace

TEST_F(BuiltInActionsTest, SixtyActionsInOrderThenTheLaterRegistrations)
{
    // SetUp has already registered the actions once, so this second registration with another host
    // tests replacement: the registry must not grow, and the four later registrations must run in
    // this order on the new host.
    FakeHost other;
    other.window = &window;
    const size_t before = Actions::registry().size();
    registerBuiltInActions(&other); // replaces in place
    EXPECT_EQ(Actions::registry().size(), before);
    EXPECT_EQ(other.calls, (QStringList { "scriptArrangement", "scriptPlugin", "launcher", "scriptNotes" }));
    // Binds the actions to the fixture's host again, because other is destroyed when this test
    // body ends.
    registerBuiltInActions(&host);

    // Other registrations may come before; the sixty are one run in order.
    const auto& all = Actions::registry();
    size_t base = 0;
    // Without edit.undo in the registry the loop stops at the end and base equals the size. The
    // ASSERT below then fails before the iterators could run past the end.
    while (base < all.size() && all[base].id != QStringLiteral("edit.undo"))
        ++base;
    ASSERT_GE(all.size(), base + 60);
    const std::vector<Actions::Action> reg(all.begin() + long(base), all.begin() + long(base) + 60);
    EXPECT_EQ(reg[0].id, QStringLiteral("edit.undo"));
    EXPECT_EQ(reg[8].id, QStringLiteral("roll.selectAll"));
    EXPECT_EQ(reg[21].id, QStringLiteral("track.add"));
    EXPECT_EQ(reg[46].id, QStringLiteral("file.export"));
    EXPECT_EQ(reg[59].id, QStringLiteral("pattern.setNotes"));
    EXPECT_EQ(Actions::find(QStringLiteral("edit.redoAlt"))->label, QStringLiteral("Redo (alternate binding)"));
    EXPECT_EQ(Actions::find(QStringLiteral("file.export"))->label, QStringLiteral("Export..."));
    int hidden = 0, undoable = 0;
    for (size_t i = 0; i < 60; ++i) {
        // Adding the bool counts the flags, so the checks after the loop compare totals. The
        // separate pattern.setNotes check then pins down which action is the single hidden one.
        hidden += reg[i].hidden;
        undoable += reg[i].undoable;
        // An empty provider marks an action as built in. Extension actions carry a provider id, by
        // which unregisterProvider later removes them.
        EXPECT_TRUE(reg[i].provider.isEmpty());
    }
    EXPECT_EQ(hidden, 1);
    EXPECT_TRUE(Actions::find(QStringLiteral("pattern.setNotes"))->hidden);
    EXPECT_EQ(undoable, 5); // cut, paste, duplicate, delete and the pattern notes

    // Every rebindable row has an action; twelve actions have no row.
    int withoutRow = 0;
    // A null definition means the action has no row in the shortcut table. With 12 such actions
    // out of 60, the other 48 have a row.
    for (size_t i = 0; i < 60; ++i)
        withoutRow += Shortcuts::findDefinition(reg[i].id) == nullptr;
    EXPECT_EQ(withoutRow, 12);
    // Comparing the two booleans tests both directions: a rebindable row must have an action, and
    // a row that is not rebindable must have none.
    for (const auto& row : Shortcuts::builtInActions())
        EXPECT_EQ(Actions::find(row.id) != nullptr, row.rebindable) << row.id.toStdString();
    const auto* addTrack = Actions::find(QStringLiteral("track.add"));
    // This has to be an ASSERT, because the next lines read params[0], which does not exist in an
    // empty list.
    ASSERT_EQ(addTrack->params.size(), 1);
    EXPECT_EQ(addTrack->params[0].name, QStringLiteral("name"));
    EXPECT_EQ(addTrack->params[0].kind, 3);
}

TEST_F(BuiltInActionsTest, EveryActionByIdAgainstTheStandIn)
{
    // One row is one trigger: setup changes a fresh host, result is what trigger must return, and
    // calls is the complete ordered list of tags. An extra call fails the case just as a missing
    // one does.
    struct Case {
        const char* id;
        std::function<void(FakeHost&)> setup;
        bool result;
        QStringList calls;
    };
    const auto none = [](FakeHost&) {};
    // Several rows share an id to reach its different outcomes. An active piano roll takes the
    // edit keys even when it has nothing to act on: edit.delete with rollActive and clipsSelected
    // returns false and leaves the clips alone. True does not always mean that something changed:
    // edit.undo with no steps still flashes and succeeds, and file.new returns true when the user
    // backs out at a question, while a running recording makes it return false without asking.
    const Case cases[] = {
        { "edit.undo", none, true, { "flash" } },
        { "edit.undo", [](FakeHost& h) { h.undoSteps = 1; }, true, { "flash", "undo" } },
        { "edit.redo", [](FakeHost& h) { h.redoSteps = 1; }, true, { "flash", "redo" } },
        { "edit.redoAlt", [](FakeHost& h) { h.redoSteps = 1; }, true, { "flash", "redo" } },
        { "edit.cut", none, false, {} }, // nothing selected anywhere
        { "edit.cut", [](FakeHost& h) { h.clipsSelected = true; }, true, { "flash", "tl.cut" } },
        { "edit.cut", [](FakeHost& h) { h.rollActive = true; h.rollSelected = 2; }, true, { "flash", "roll.cut" } },
        { "edit.copy", none, true, { "flash", "tl.copy" } },
        { "edit.paste", none, false, {} },
        { "edit.paste", [](FakeHost& h) { h.clipClipboard = true; }, true, { "flash", "tl.paste" } },
        { "edit.paste", [](FakeHost& h) { h.rollActive = true; h.clipClipboard = true; }, false, {} },
        { "edit.duplicate", none, false, {} },
        { "edit.duplicate", [](FakeHost& h) { h.trackListSelection = true; h.tracks = { 1 }; }, true,
          { "flash", "duplicateTracks" } },
        { "edit.duplicate", [](FakeHost& h) { h.clipsSelected = true; }, true, { "flash", "tl.copy", "tl.paste" } },
        { "edit.delete", none, false, {} },
        { "edit.delete", [](FakeHost& h) { h.rollActive = true; h.clipsSelected = true; }, false, {} },
        { "edit.delete", [](FakeHost& h) { h.clipsSelected = true; }, true, { "flash", "tl.delete" } },
        { "edit.delete", [](FakeHost& h) { h.trackListSelection = true; h.tracks = { 0 }; }, true,
          { "flash", "deleteTracks" } },
        { "roll.selectAll", none, false, {} },
        { "roll.selectAll", [](FakeHost& h) { h.rollActive = true; }, false, { "roll.selectAll" } },
        { "roll.selectAll", [](FakeHost& h) { h.rollActive = true; h.rollNotes = 4; }, true,
          { "roll.selectAll", "flash" } },
        { "transport.play", none, true, { "playPause" } },
        { "transport.restart", none, true, { "restart" } },
        { "transport.record", none, true, { "record" } },
        { "transport.recordKeep", none, false, {} },
        { "transport.recordKeep", [](FakeHost& h) { h.recording = true; }, true, { "keep" } },
        { "transport.recordDiscard", none, false, {} },
        { "transport.recordDiscard", [](FakeHost& h) { h.recording = true; }, true, { "discard" } },
        { "transport.stop", none, false, {} },
        { "transport.stop", [](FakeHost& h) { h.playing = true; }, true, { "playPause" } },
        { "transport.toggleLoop", [](FakeHost& h) { h.timeline = false; }, false, {} },
        { "transport.toggleLoop", none, true, {} },
        { "transport.metronome", none, true, { "metronome", "lcdMetronome" } },
        { "view.zoomIn", [](FakeHost& h) { h.timeline = false; }, false, {} },
        { "view.zoomOut", none, true, {} },
        { "track.group", [](FakeHost& h) { h.rollActive = true; }, false, {} },
        { "track.group", none, true, { "group" } },
        { "marker.add", [](FakeHost& h) { h.rollActive = true; }, false, {} },
        { "marker.add", [](FakeHost& h) { h.timeline = false; }, false, { "marker" } },
        { "marker.add", none, true, { "marker" } },
        { "track.add", none, true, { "addTrack" } },
        { "track.add", [](FakeHost& h) { h.rows = 128; }, false, {} },
        { "track.add", [](FakeHost& h) { h.rows = 128; h.freeRow = 5; }, false, { "addTrack" } },
        { "track.addVca", none, true, { "addVca" } },
        { "track.delete", none, false, { "toast 4500 Click a track's header first, then delete it" } },
        { "track.delete", [](FakeHost& h) { h.tracks = { 2 }; }, true, { "deleteTracks" } },
        { "track.duplicate", none, false, { "toast 4500 Click a track's header first, then duplicate it" } },
        { "track.duplicate", [](FakeHost& h) { h.tracks = { 2 }; }, true, { "duplicateTracks" } },
        { "view.mixer", none, true, { "mixer" } },
        { "view.pianoRoll", none, true, { "pianoRoll" } },
        { "view.stepSequencer", none, true, { "stepSequencer" } },
        { "view.padSampler", none, true, { "padSampler" } },
        { "view.browser", none, true, { "browser" } },
        { "view.plugins", none, true, { "plugins" } },
        { "view.extensionPanels", none, false, { "scriptPanels" } },
        { "view.extensionPanels", [](FakeHost& h) { h.scriptDock = true; }, true, { "scriptPanels" } },
        { "view.customize", none, true, { "customize" } },
        { "view.changes", none, true, { "diff" } },
        { "view.versions", none, true, { "versions" } },
        { "midi.typingKeyboard", none, true, { "typing!" } },
        { "view.solidClips", none, true, {} },
        { "file.new", [](FakeHost& h) { h.recording = true; }, false, {} },
        { "file.new", [](FakeHost& h) { h.saveAnswer = false; }, true, { "maybeSave" } },
        { "file.new", [](FakeHost& h) { h.mediaAnswer = false; }, true, { "maybeSave", "unsavedMedia" } },
        { "file.new", none, true,
          { "maybeSave", "unsavedMedia", "clear", "forget", "snapshot", "autosave", "clearUndo", "zoomLimits" } },
        { "file.open", none, true, { "open" } },
        { "file.save", none, true, { "save" } },
        { "file.saveAs", none, true, { "saveAs" } },
        { "file.revert", none, true, { "revert?" } },
        { "file.saveAsTemplate", none, true, { "template" } },
        { "file.sendForEditing", none, true, { "send" } },
        { "file.importMidi", none, true, { "importMidi" } },
        { "file.importAudio", none, true, { "importAudio" } },
        { "file.export", none, true, { "export -1" } },
        { "file.exportDawProject", none, true, { "export 3" } },
        { "file.exportFlp", none, true, { "export 2" } },
        { "file.exportRpp", none, true, { "export 6" } },
        { "file.exportAls", none, true, { "export 7" } },
        { "file.exportVideo", none, true, { "export 8" } },
        { "help.reportBug", none, true, { "bug" } },
        { "help.shortcuts", none, true, { "cheatSheet" } },
        { "help.firstSoundTutorial", none, true, { "tutorial" } },
        { "help.checkUpdates", none, true, { "updates" } },
        { "plugins.find", none, true, { "findPlugin" } },
        { "extensions.get", none, true, { "store" } },
        { "palette.open", none, true, { "palette" } },
        { "pattern.setNotes", none, false, {} }, // no notes argument
    };
    QSet<QString> covered;
    for (const Case& c : cases) {
        FakeHost fresh;
        fresh.window = &window;
        // Assigning over host keeps its address, and the registered actions are bound to that
        // address. The reset therefore drops the state of the previous case without registering
        // again, which would add four calls to the list.
        host = fresh;
        c.setup(host);
        EXPECT_EQ(Actions::trigger(QLatin1String(c.id)), c.result) << c.id;
        EXPECT_EQ(host.calls, c.calls) << c.id << ": " << host.calls.join(", ").toStdString();
        covered.insert(QLatin1String(c.id));
    }
    // Compared with the table, not with the registry, so a case removed from the table shows up
    // here by id. A new built-in action needs an id here, at least one case above, and new totals
    // wherever 60 is checked.
    const char* const all[] = { "edit.undo", "edit.redo", "edit.redoAlt", "edit.cut", "edit.copy", "edit.paste",
        "edit.duplicate", "edit.delete", "roll.selectAll", "transport.play", "transport.restart", "transport.record",
        "transport.recordKeep", "transport.recordDiscard", "transport.stop", "transport.toggleLoop",
        "transport.metronome", "view.zoomIn", "view.zoomOut", "track.group", "marker.add", "track.add",
        "track.addVca", "track.delete", "track.duplicate", "view.mixer", "view.pianoRoll", "view.stepSequencer",
        "view.padSampler", "view.browser", "view.plugins", "view.extensionPanels", "view.customize", "view.changes",
        "view.versions", "midi.typingKeyboard", "view.solidClips", "file.new", "file.open", "file.save",
        "file.saveAs", "file.revert", "file.saveAsTemplate", "file.sendForEditing", "file.importMidi",
        "file.importAudio", "file.export", "file.exportDawProject", "file.exportFlp", "file.exportRpp",
        "file.exportAls", "file.exportVideo", "help.reportBug", "help.shortcuts", "help.firstSoundTutorial",
        "help.checkUpdates", "plugins.find", "extensions.get", "palette.open", "pattern.setNotes" };
    static_assert(std::size(all) == 60);
    for (const char* id : all)
        EXPECT_TRUE(covered.contains(QLatin1String(id))) << id;
}

TEST_F(BuiltInActionsTest, OutcomesThatChangeState)
{
    // Zoom in then out restores the factor.
    host.zoom = 0.8;
    ASSERT_TRUE(Actions::trigger(QStringLiteral("view.zoomIn")));
    // The fake divides by 100, so the actions must have passed 100 and then 80 percent. Starting
    // at 0.8 shows that zooming out undoes zooming in, rather than merely moving in the right
    // direction.
    EXPECT_DOUBLE_EQ(host.zoom, 1.0);
    ASSERT_TRUE(Actions::trigger(QStringLiteral("view.zoomOut")));
    EXPECT_DOUBLE_EQ(host.zoom, 0.8);

    // The track toast is also the last status text.
    EXPECT_FALSE(Actions::trigger(QStringLiteral("track.delete")));
    // The toast text reaches the host by two calls, showToast and setLastStatusText. The table
    // sees only the first, as the second records no tag.
    EXPECT_EQ(host.lastStatus, QStringLiteral("Click a track's header first, then delete it"));

    // track.add: a blank name is refused, a name is trimmed, the index is the result.
    QVariant result;
    EXPECT_FALSE(Actions::trigger(QStringLiteral("track.add"), { { "name", QStringLiteral("   ") } }, &result));
    // A name that is not a string is refused rather than converted, so 5 does not become a track
    // called "5". The row count below shows that both refusals came before addTrack.
    EXPECT_FALSE(Actions::trigger(QStringLiteral("track.add"), { { "name", 5 } }, &result));
    EXPECT_EQ(host.rows, 3);
    // With 3 rows, addTrack returns 3. That index is used for the rename and is also handed back
    // through result, and the spaces around "Bass" are gone by then.
    ASSERT_TRUE(Actions::trigger(QStringLiteral("track.add"), { { "name", QStringLiteral("  Bass ") } }, &result));
    EXPECT_EQ(result, QVariant(3));
    EXPECT_TRUE(host.calls.contains(QStringLiteral("rename 3 Bass")));
    // Leaving the name out is allowed, unlike passing a blank one. The previous add left 4 rows,
    // so the new index is 4.
    ASSERT_TRUE(Actions::trigger(QStringLiteral("track.add"), {}, &result));
    EXPECT_EQ(result, QVariant(4));

    // file.new leaves an untitled project and says so.
    host.calls.clear();
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.new")));
    EXPECT_EQ(host.projectTitle, QStringLiteral("Untitled"));
    EXPECT_EQ(host.statusLabel, QStringLiteral("New project"));
    // The title is put back to "Song" first, because the successful run above changed it.
    // Otherwise an unchanged title could not be told from one that was reset again.
    host.projectTitle = QStringLiteral("Song");
    host.recording = true;
    EXPECT_FALSE(Actions::trigger(QStringLiteral("file.new")));
    EXPECT_EQ(host.projectTitle, QStringLiteral("Song"));

    // Toggles flip the state they read.
    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.metronome")));
    EXPECT_TRUE(host.metronome);
    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.toggleLoop")));
    EXPECT_TRUE(host.loop);
    ASSERT_TRUE(Actions::trigger(QStringLiteral("view.solidClips")));
    EXPECT_TRUE(host.solid);
    // The toggle is written to the settings store as well as to the host. The second trigger
    // checks that false is written too, and leaves the stored value off for whatever runs next.
    EXPECT_TRUE(app::openSettings()->value(settingskey::timelineSolidClips).toBool());
    ASSERT_TRUE(Actions::trigger(QStringLiteral("view.solidClips")));
    EXPECT_FALSE(app::openSettings()->value(settingskey::timelineSolidClips).toBool());
    host.playing = true;
    ASSERT_TRUE(Actions::trigger(QStringLiteral("transport.play")));
    EXPECT_FALSE(host.playing); // play while playing pauses

    // Pattern notes: a target is needed, the current clip for an empty id.
    host.calls.clear();
    // Notes travel as a list of maps inside the QVariant arguments, the shape in which a caller
    // has to build them.
    const QVariantList notes { QVariantMap { { "note", 60 } } };
    EXPECT_TRUE(Actions::trigger(QStringLiteral("pattern.setNotes"), { { "notes", notes } }));
    EXPECT_TRUE(Actions::trigger(QStringLiteral("pattern.setNotes"), { { "patternId", "p1" }, { "notes", notes } }));
    EXPECT_FALSE(Actions::trigger(QStringLiteral("pattern.setNotes"), { { "patternId", "p9" }, { "notes", notes } }));
    // The first tag ends in a space because the empty id is passed on unchanged. Nothing is
    // recorded for "p9": its target is 0, so the action stops before replacing notes.
    EXPECT_EQ(host.calls, (QStringList { "notes ", "notes p1" }));
}

namespace {

// Offers every key press to the routing, as the main window's filter does.
class RoutingFilter : public QObject
{
public:
    explicit RoutingFilter(BuiltInActionHost* h) : host(h) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only presses are routed. Releases and the shortcut override events that Qt sends before
        // a press go on to their receiver untouched.
        if (event->type() != QEvent::KeyPress)
            return false;
        const bool handled = routeGlobalShortcut(host, static_cast<QKeyEvent*>(event));
        if (handled)
            ++consumed;
        // Returning true stops delivery, so the focused widget never sees a handled key. Returning
        // false lets it act on the key itself, which the undo test on the line edit relies on.
        return handled;
    }
    BuiltInActionHost* host;
    int consumed = 0;
};

// Adds real, focusable widgets and an application-wide filter to the fixture, so that keys follow
// Qt's own delivery path. The window owns the widgets, and the raw pointers here are only for
// reaching them.
class KeyRoutingTest : public BuiltInActionsTest
{
protected:
    void SetUp() override
    {
        // Must run first: it sets the host's window and binds the actions that the routed keys
        // will trigger.
        BuiltInActionsTest::SetUp();
        auto* layout = new QVBoxLayout(&window);
        line = new QLineEdit(&window);
        spin = new QSpinBox(&window);
        timelineArea = new QWidget(&window);
        timelineArea->setFocusPolicy(Qt::StrongFocus);
        canvas = new QWidget(&window);
        canvas->setFocusPolicy(Qt::StrongFocus);
        // A dynamic property is how an editor tells the routing that it wants certain keys for
        // itself. The tests change its value between presses and expect the next press to follow
        // it.
        canvas->setProperty("morvellanOwnsDelete", true);
        pitch = new QWidget(&window);
        pitch->setFocusPolicy(Qt::StrongFocus);
        // The casts give the braced list a single element type. QLineEdit* and QSpinBox* next to
        // QWidget* would not deduce one.
        for (QWidget* w : { static_cast<QWidget*>(line), static_cast<QWidget*>(spin), timelineArea, canvas, pitch })
            layout->addWidget(w);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        // Qt reports a focus widget only in an active window, so without this wait the focus
        // checks could fail for reasons unrelated to routing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Installed on the application, the filter sees events before their receivers do,
        // whichever window they belong to. That includes the dialogs that one test opens.
        qApp->installEventFilter(&filter);
    }
    // Takes the filter off while it and the host it points to are both still alive, so later tests
    // do not send their keys through this one.
    void TearDown() override { qApp->removeEventFilter(&filter); }

    // ASSERT_EQ needs a void function, and a failure returns only from this helper; the test is
    // marked as failed but carries on.
    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }
    // Returns whether the routing consumed the key, not whether anything reacted to it. Qt passes
    // an ignored press on to the parent widget, so the filter may see one press more than once;
    // comparing the counter before and after covers all those offers.
    bool press(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const int before = filter.consumed;
        QTest::keyPress(widget, key, modifiers);
        QTest::keyRelease(widget, key, modifiers);
        return filter.consumed > before;
    }

    RoutingFilter filter { &host };
    QLineEdit* line = nullptr;
    QSpinBox* spin = nullptr;
    QWidget* timelineArea = nullptr;
    QWidget* canvas = nullptr;
    QWidget* pitch = nullptr;
};

} // namespace

TEST_F(KeyRoutingTest, UndoStaysWithAFieldThatHasItsOwnStep)
{
    // The fake never uses up this step, so the project could still undo at every later press. An
    // empty call list therefore shows that the field kept the key, not that the project had
    // nothing left.
    host.undoSteps = 1;
    focus(line);
    EXPECT_TRUE(press(line, Qt::Key_Z, Qt::ControlModifier)); // nothing to undo in the field: the project
    EXPECT_EQ(host.calls, (QStringList { "flash", "undo" }));
    QTest::keyClicks(line, QStringLiteral("abc"));
    // The typed letters passed through the filter as well, so the list is cleared to leave only
    // what the next undo does.
    host.calls.clear();
    EXPECT_FALSE(press(line, Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(line->text().isEmpty()); // the field undid its typing
    EXPECT_TRUE(host.calls.isEmpty());

    focus(spin);
    spin->setValue(5);
    // Selecting all first makes the 7 replace the 5. Ctrl+A reaches the spin box because the piano
    // roll is not active and roll.selectAll declines.
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QStringLiteral("7"));
    host.calls.clear();
    EXPECT_FALSE(press(spin, Qt::Key_Z, Qt::ControlModifier)); // the inner line edit has a step
    EXPECT_TRUE(host.calls.isEmpty());

    focus(timelineArea);
    host.redoSteps = 1;
    EXPECT_TRUE(press(timelineArea, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_EQ(host.calls, (QStringList { "flash", "redo" }));
}

TEST_F(KeyRoutingTest, TextFieldsKeepTheirKeysButFunctionKeys)
{
    focus(line);
    // F2 types no text, so it is routed even from a text field. With Shift held it is left to the
    // field, as the last of the three refusals below shows.
    EXPECT_TRUE(press(line, Qt::Key_F2));
    EXPECT_EQ(host.calls, (QStringList { "pianoRoll" }));
    host.calls.clear();
    EXPECT_FALSE(press(line, Qt::Key_S, Qt::ControlModifier));
    EXPECT_FALSE(press(line, Qt::Key_M));
    EXPECT_FALSE(press(line, Qt::Key_F2, Qt::ShiftModifier));
    EXPECT_TRUE(host.calls.isEmpty());

    // A search field whose overlay keeps the function keys.
    window.setProperty("morvellanKeepsFunctionKeys", true);
    EXPECT_FALSE(press(line, Qt::Key_F2));
    // Setting an invalid QVariant removes a dynamic property, which leaves the window as it was
    // before.
    window.setProperty("morvellanKeepsFunctionKeys", QVariant());
    EXPECT_TRUE(host.calls.isEmpty());

    // The same Ctrl+S that the line edit kept is now routed, so it was the kind of focused widget
    // that decided, not the key.
    focus(timelineArea);
    EXPECT_TRUE(press(timelineArea, Qt::Key_S, Qt::ControlModifier));
    EXPECT_EQ(host.calls, (QStringList { "save" }));
}

TEST_F(KeyRoutingTest, BackspaceStopsARecordingElseDeletes)
{
    focus(timelineArea);
    host.recording = true;
    // Both uses of Backspace are possible at once here, and the recording must win: the take is
    // discarded and the clips stay. Discarding clears recording, so the second press falls through
    // to the selection.
    host.clipsSelected = true;
    EXPECT_TRUE(press(timelineArea, Qt::Key_Backspace));
    EXPECT_EQ(host.calls, (QStringList { "discard" }));
    host.calls.clear();
    EXPECT_TRUE(press(timelineArea, Qt::Key_Backspace)); // no longer recording: the selection goes
    EXPECT_EQ(host.calls, (QStringList { "flash", "tl.delete" }));
    host.calls.clear();
    // The fake's delete does not drop the selection, so it is cleared by hand to reach the case
    // where Backspace has nothing to do and goes unhandled.
    host.clipsSelected = false;
    EXPECT_FALSE(press(timelineArea, Qt::Key_Backspace));
    host.recording = true;
    EXPECT_TRUE(press(timelineArea, Qt::Key_Return));
    EXPECT_EQ(host.calls, (QStringList { "keep" }));
    // The first Return ended the take, so this one has no recording to keep and is passed on to
    // the widget.
    EXPECT_FALSE(press(timelineArea, Qt::Key_Return));
}

TEST_F(KeyRoutingTest, EditorsThatClaimKeys)
{
    // With clips selected, a routed Delete or Backspace would record tl.delete. The empty list
    // further down therefore proves that the canvas held the keys back.
    host.clipsSelected = true;
    focus(canvas);
    for (Qt::Key key : { Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Left, Qt::Key_Right })
        EXPECT_FALSE(press(canvas, key)) << key;
    EXPECT_FALSE(press(canvas, Qt::Key_Left, Qt::ShiftModifier | Qt::AltModifier));
    EXPECT_FALSE(press(canvas, Qt::Key_E, Qt::ControlModifier));
    EXPECT_TRUE(host.calls.isEmpty());
    canvas->setProperty("morvellanOwnsDelete", false); // no range selected
    EXPECT_TRUE(press(canvas, Qt::Key_Delete));
    EXPECT_EQ(host.calls, (QStringList { "flash", "tl.delete" }));

    host.calls.clear();
    host.rollActive = true;
    // Gives select-all something to select, so that a routed Ctrl+A returns true and counts as
    // consumed.
    host.rollNotes = 3;
    focus(pitch);
    pitch->setProperty("morvellanNoteKeys", 1);
    EXPECT_FALSE(press(pitch, Qt::Key_A, Qt::ControlModifier));
    pitch->setProperty("morvellanNoteKeys", 0);
    EXPECT_TRUE(press(pitch, Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(host.calls, (QStringList { "roll.selectAll", "flash" }));
    host.calls.clear();
    // At 2 the widget keeps the delete, Escape and arrow keys. The select-all above left 3 notes
    // selected in an active roll, so a routed Delete would have recorded roll.delete.
    pitch->setProperty("morvellanNoteKeys", 2);
    for (Qt::Key key : { Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down })
        EXPECT_FALSE(press(pitch, key)) << key;
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(KeyRoutingTest, EscapeClearsAnArticulationAndDigitsPickOne)
{
    focus(timelineArea);
    host.articulation = 2;
    EXPECT_TRUE(press(timelineArea, Qt::Key_Escape));
    EXPECT_EQ(host.articulation, -1);
    // The first press reset the articulation to -1, so this one finds nothing to clear and is not
    // consumed.
    EXPECT_FALSE(press(timelineArea, Qt::Key_Escape)); // the second one goes on to the catalogue

    host.calls.clear();
    host.rollInFront = true;
    host.articulationMap = true;
    // A keypad digit counts like one from the main row, although Qt marks it with a modifier.
    // Shift is different: Shift+3 is not taken as a digit, so only two picks are recorded.
    EXPECT_TRUE(press(timelineArea, Qt::Key_3, Qt::KeypadModifier));
    EXPECT_TRUE(press(timelineArea, Qt::Key_0));
    EXPECT_FALSE(press(timelineArea, Qt::Key_3, Qt::ShiftModifier));
    EXPECT_EQ(host.calls, (QStringList { "pick 3", "pick 0" }));
    // articulationMap is still true, so the refusal comes from the roll not being in front. The
    // host is not even asked, as no pick is recorded.
    host.rollInFront = false;
    host.calls.clear();
    EXPECT_FALSE(press(timelineArea, Qt::Key_5));
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(KeyRoutingTest, NothingIsRoutedWhileAProjectLoadsOrADialogIsModal)
{
    focus(timelineArea);
    // Ctrl+T adds a track, which makes the block visible in the row count: it stays at 3 while
    // plugins load, and the same key takes it to 4 afterwards.
    host.loadingPlugins = true;
    EXPECT_FALSE(press(timelineArea, Qt::Key_T, Qt::ControlModifier));
    EXPECT_EQ(host.rows, 3);
    host.loadingPlugins = false;
    EXPECT_TRUE(press(timelineArea, Qt::Key_T, Qt::ControlModifier));
    EXPECT_EQ(host.rows, 4);

    // A non-modal tool window of the main window routes; a modal dialog does not.
    QDialog tool(&window);
    auto* toolArea = new QWidget(&tool);
    toolArea->setFocusPolicy(Qt::StrongFocus);
    tool.show();
    tool.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tool));
    focus(toolArea);
    EXPECT_TRUE(press(toolArea, Qt::Key_F3));
    // Hidden before the modal dialog appears, so that only the modal one competes for activation
    // and focus in the second half.
    tool.hide();
    QDialog modal(&window);
    // Modality has to be set before show to take effect. The key and the parent window are the
    // same as for the tool window, which leaves modality as the difference under test.
    modal.setModal(true);
    auto* modalArea = new QWidget(&modal);
    modalArea->setFocusPolicy(Qt::StrongFocus);
    modal.show();
    modal.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&modal));
    focus(modalArea);
    host.calls.clear();
    EXPECT_FALSE(press(modalArea, Qt::Key_F3));
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(KeyRoutingTest, OneKeyReachesTheFirstActionThatAccepts)
{
    // Two actions on M: marker.add declines while the piano roll is active, the next one runs.
    Actions::Action a;
    a.id = QStringLiteral("ext.alsoM");
    a.label = QStringLiteral("Also M");
    a.provider = QStringLiteral("pkg.m");
    int ran = 0;
    // The handler holds a reference to the local ran, while the registry it goes into outlives
    // this test. The action must be unregistered before ran goes out of scope.
    a.handler = [&ran](const QVariantMap&) { ++ran; return true; };
    Actions::registerAction(std::move(a));
    // The row ties the key M to the action by its id. Row and action carry the same provider,
    // which is what the two removal calls at the end go by.
    Shortcuts::ActionDefinition row { QStringLiteral("ext.alsoM"), QStringLiteral("Also M"), Actions::Global,
                                      QStringLiteral("M"), true, QStringLiteral("pkg.m") };
    ASSERT_TRUE(Shortcuts::addExtensionShortcut(row));
    focus(timelineArea);
    EXPECT_TRUE(press(timelineArea, Qt::Key_M));
    // The built-in marker.add is tried first and accepts, so the search ends there and the
    // extension's handler stays at 0 runs.
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(host.calls, (QStringList { "marker" }));
    // An active piano roll makes marker.add return false without calling the host. The same key
    // then moves on to the next action, so ran becomes 1.
    host.rollActive = true;
    EXPECT_TRUE(press(timelineArea, Qt::Key_M));
    EXPECT_EQ(ran, 1);
    // The play key is served elsewhere; Space is not routed here.
    EXPECT_FALSE(press(timelineArea, Qt::Key_Space));
    // Row and action live in separate stores, so each is removed on its own. A leftover row would
    // keep M bound for later tests.
    Shortcuts::removeExtensionShortcuts(QStringLiteral("pkg.m"));
    Actions::unregisterProvider(QStringLiteral("pkg.m"));
}

// Uses no fixture, because the host has to be destroyed while its actions are still registered and
// the window is still there.
TEST(BuiltInActionsLife, AGoneHostLeavesActionsThatDoTheLeast)
{
    QWidget window;
    {
        // The inner block ends the host's life before any trigger. The actions stay in the
        // registry and must notice that their host is gone instead of calling into it.
        FakeHost gone;
        gone.window = &window;
        registerBuiltInActions(&gone);
    }
    // Without a host, an action that reports a real outcome returns false, as track.delete and
    // view.zoomIn do here. file.save returns true even though nothing was saved, so true is no
    // proof that a host was reached.
    EXPECT_FALSE(Actions::trigger(QStringLiteral("track.delete")));
    EXPECT_FALSE(Actions::trigger(QStringLiteral("view.zoomIn")));
    EXPECT_TRUE(Actions::trigger(QStringLiteral("file.save")));
}
