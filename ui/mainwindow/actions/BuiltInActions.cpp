/*
 * Registers the window's commands under text ids and routes key presses to them. The registered
 * handlers hold no host pointer: they look up g_host on every use, and get an inert host once the
 * real one is destroyed. A key press passes the window and focus checks first, with undo and redo
 * settled on their own path, and then goes through the shortcut catalogue, which triggers the
 * matching action by its id. Widgets influence the routing through dynamic properties that are
 * read from the focus widget or its parents.
 */
#include "ui/mainwindow/actions/BuiltInActions.h"

#include "app/core/ActionRegistry.h"
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "app/core/Shortcuts.h"
#include "ui/mainwindow/extensions/ExtensionPanels.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <functional>

namespace {

// The host the actions act on; a host that does nothing once it is gone.
BuiltInActionHost* g_host = nullptr;

// Stands in after the real host is gone, so that a handler still in the registry has something to
// call. Everything but actionWindow comes from the base class; a new pure virtual there needs an
// override here as well.
class InertHost : public BuiltInActionHost
{
public:
    QWidget* actionWindow() override { return nullptr; }
};

BuiltInActionHost* currentHost()
{
    if (g_host)
        return g_host;
    static InertHost* inert = new InertHost; // lives to the end of the process
    return inert;
}

// What the handlers hold: the current host, looked up on every use.
struct HostRef
{
    BuiltInActionHost* operator->() const { return currentHost(); }
    // Lets a HostRef be passed to the helpers that take a plain pointer. The lookup happens at
    // that moment, so the helper works with one host throughout.
    operator BuiltInActionHost*() const { return currentHost(); }
};

// The selection that cut, duplicate and delete need.
bool selectionCheck(const BuiltInActionHost* w)
{
    // The piano roll decides alone while it is active: with no notes selected the answer is false,
    // even if tracks or clips are selected behind it.
    if (w->pianoRollActive())
        return w->pianoRollSelectedNotes() > 0;
    if (w->selectionInTrackList())
        return true;
    return w->timelineHasSelection();
}

bool pasteCheck(const BuiltInActionHost* w)
{
    if (w->pianoRollActive())
        return w->pianoRollHasClipboard();
    return w->timelineHasClipboard();
}

// The argument `name` of track.add: absent, or a text that is not blank.
bool trackNameArgumentOk(const QVariantMap& args)
{
    const auto it = args.constFind(QStringLiteral("name"));
    if (it == args.constEnd())
        return true;
    // The type is tested as well as the text, because a number such as 5 would convert to a text
    // that is not blank.
    return it->typeId() == QMetaType::QString && !it->toString().trimmed().isEmpty();
}

// Runs `act` on the selected tracks and passes its result on. With no track selected it shows
// `text` both as the status and as a toast, and returns false.
bool tracksOrToast(BuiltInActionHost* w, const QString& text, bool (BuiltInActionHost::*act)(const QList<int>&))
{
    const QList<int> tracks = w->selectedTracks();
    if (tracks.isEmpty()) {
        w->setLastStatusText(text);
        w->showToast(text, 4500);
        return false;
    }
    return (w->*act)(tracks);
}

// A new project: both questions that closing asks, never during a recording.
bool newProject(BuiltInActionHost* w)
{
    if (w->isRecordingAnything())
        return false;
    // The second question is asked only if the first one lets the change go on. Backing out of
    // either returns true: the command was dealt with, although the project stays as it was.
    if (!w->maybeSaveChanges() || !w->resolveUnsavedMedia())
        return true;
    w->clearProject();
    w->forgetProjectFile();
    w->clearSessionSnapshot();
    w->restartAutosaveClock();
    // Cleared along with the project, so that undo cannot reach back into the one just dropped.
    w->clearUndoStack();
    w->setProjectTitle(QStringLiteral("Untitled"));
    w->refreshZoomLimits();
    w->setStatusLabel(QStringLiteral("New project"));
    return true;
}

} // namespace

BuiltInActionHost::~BuiltInActionHost()
{
    // The comparison matters when a newer host has been registered: destroying the older one must
    // not unhook its successor.
    if (g_host == this)
        g_host = nullptr;
}

bool BuiltInActionHost::toggleScriptPanels()
{
    return extpanels::hooks().toggle && extpanels::hooks().toggle();
}

// Sets the current host and registers the actions. `host` must not be null, since the calls at the
// end use it directly and not through the inert fallback.
void registerBuiltInActions(BuiltInActionHost* host)
{
    g_host = host;
    const HostRef w;
    // Wraps a command without arguments as an action; whatever arguments the caller passes are
    // dropped. Without a `check` the action's `enabled` stays unset.
    const auto add = [](const char* id, const char* label, int scope, bool undoable, std::function<bool()> run,
                        std::function<bool()> check = {}) {
        Actions::Action a;
        a.id = QString::fromLatin1(id);
        a.label = QString::fromLatin1(label);
        a.scope = scope;
        a.undoable = undoable;
        a.handler = [run = std::move(run)](const QVariantMap&) { return run(); };
        if (check)
            a.enabled = [check = std::move(check)](const QVariantMap&) { return check(); };
        Actions::registerAction(std::move(a));
    };
    const auto selection = [w] { return selectionCheck(w); };

    // Reports success even with nothing to undo, and the badge flashes either way. Redo behaves
    // alike, and its two ids share one handler so that each can have its own key binding.
    add("edit.undo", "Undo", 0, false, [w] {
        w->flashEditBadge();
        if (w->canUndo())
            w->undoRedo(true);
        return true;
    });
    const auto redo = [w] {
        w->flashEditBadge();
        if (w->canRedo())
            w->undoRedo(false);
        return true;
    };
    add("edit.redo", "Redo", 0, false, redo);
    add("edit.redoAlt", "Redo (alternate binding)", 0, false, redo);
    add("edit.cut", "Cut", 0, true, [w] {
        w->flashEditBadge();
        // The timeline gets the cut when the piano roll is not active, and also when the roll is
        // active but its own cut returns false. Copy and paste follow the same pattern.
        if (!(w->pianoRollActive() && w->pianoRollCut()) && w->hasTimeline())
            w->timelineCut();
        return true;
    }, selection);
    add("edit.copy", "Copy", 0, false, [w] {
        w->flashEditBadge();
        if (!(w->pianoRollActive() && w->pianoRollCopy()) && w->hasTimeline())
            w->timelineCopy();
        return true;
    });
    add("edit.paste", "Paste", 0, true, [w] {
        w->flashEditBadge();
        if (!(w->pianoRollActive() && w->pianoRollPaste()) && w->hasTimeline())
            w->timelinePaste();
        return true;
    }, [w] { return pasteCheck(w); });
    add("edit.duplicate", "Duplicate Selection", 0, true, [w] {
        w->flashEditBadge();
        // Unlike cut, a refusal by the piano roll leads to the track list first, and only then to
        // the timeline.
        if (w->pianoRollActive() && w->pianoRollDuplicate())
            return true;
        if (w->selectionInTrackList()) {
            w->duplicateTracks(w->selectedTracks());
        } else if (w->hasTimeline()) {
            // The timeline's duplicate is a copy followed by a paste, so the copy has to come
            // first for the paste to bring in the current selection.
            w->timelineCopy();
            w->timelinePaste();
        }
        return true;
    }, selection);
    add("edit.delete", "Delete Selection", 0, true, [w] {
        w->flashEditBadge();
        if (w->pianoRollActive() && w->pianoRollDelete())
            return true;
        if (w->selectionInTrackList())
            w->deleteTracks(w->selectedTracks());
        else if (w->hasTimeline())
            w->timelineDeleteSelected();
        return true;
    }, selection);
    add("roll.selectAll", "Select All Notes", 2, false, [w] {
        if (!w->pianoRollActive())
            return false;
        w->pianoRollSelectAll();
        // Counting after the call tells whether there was anything to select; an empty roll gives
        // false and no badge.
        if (w->pianoRollSelectedNotes() < 1)
            return false;
        w->flashEditBadge();
        return true;
    });
    add("transport.play", "Play / Pause", 0, false, [w] {
        w->toggleSpacebarPlayback();
        return true;
    });
    add("transport.restart", "Restart Playback", 0, false, [w] {
        w->restartPlayback();
        return true;
    });
    add("transport.record", "Record", 0, false, [w] {
        w->onRecordButtonClicked();
        return true;
    });
    add("transport.recordKeep", "Stop Recording (keep take)", 0, false, [w] {
        if (!w->recordingTake())
            return false;
        w->stopRecordingKeepTake();
        return true;
    });
    add("transport.recordDiscard", "Stop Recording (discard take)", 0, false, [w] {
        if (!w->recordingTake())
            return false;
        w->stopRecordingDiscardTake();
        return true;
    });
    add("transport.stop", "Stop", 0, false, [w] {
        // The call below is a toggle, so without this test a stop while the engine is idle would
        // start playback.
        if (!w->enginePlaying())
            return false;
        w->toggleSpacebarPlayback();
        return true;
    });
    add("transport.toggleLoop", "Toggle Loop", 0, false, [w] {
        if (!w->hasTimeline())
            return false;
        w->setLoopEnabled(!w->loopEnabled());
        return true;
    });
    add("transport.metronome", "Toggle Metronome", 0, false, [w] {
        // Worked out once, before the first call can change the state, so that both calls receive
        // the same value.
        const bool on = !w->metronomeOn();
        w->onLcdMetronomeToggled(on);
        w->setDisplayMetronome(on);
        return true;
    });
    add("view.zoomIn", "Zoom In", 1, false, [w] {
        if (!w->hasTimeline())
            return false;
        // A zoom factor of 1.0 asks for 100 * 1.25 = 125 percent. Zooming out divides by the same
        // step, 125 / 1.25 = 100, so the two undo each other as long as no limit or rounding steps
        // in.
        w->setZoomPercent(w->zoomFactor() * 100.0 * 1.25);
        return true;
    });
    add("view.zoomOut", "Zoom Out", 1, false, [w] {
        if (!w->hasTimeline())
            return false;
        w->setZoomPercent(w->zoomFactor() * 100.0 / 1.25);
        return true;
    });
    add("track.group", "Group Tracks", 1, false, [w] {
        if (w->pianoRollActive())
            return false;
        w->groupSelectedTracks();
        return true;
    });
    add("marker.add", "Add Marker at Playhead", 1, false, [w] {
        if (w->pianoRollActive())
            return false;
        return w->addMarkerAtPlayhead();
    });
    {
        Actions::Action a;
        a.id = QStringLiteral("track.add");
        a.label = QStringLiteral("Add Track");
        a.scope = 0;
        a.params.append({ QStringLiteral("name"), 3, QVariant(), {} });
        a.enabled = [w](const QVariantMap& args) {
            // Having 128 rows does not by itself refuse a new track; firstFreeRow must also come
            // back negative.
            if (w->trackRowCount() >= 128 && w->firstFreeRow(4) < 0)
                return false;
            return trackNameArgumentOk(args);
        };
        a.handler = [w](const QVariantMap& args) {
            // Tested again before addTrack, so that a bad name fails without leaving an unnamed
            // track behind.
            if (!trackNameArgumentOk(args))
                return false;
            const int index = w->addTrack();
            if (index < 0)
                return false;
            const auto it = args.constFind(QStringLiteral("name"));
            if (it != args.constEnd()) {
                const QString name = it->toString().trimmed();
                if (!name.isEmpty())
                    w->renameTrack(index, name);
            }
            // Hands the new track's index to whoever triggered the action, next to the plain
            // success value.
            Actions::setResult(index);
            return true;
        };
        Actions::registerAction(std::move(a));
    }
    add("track.addVca", "Add VCA", 0, false, [w] {
        w->addVca();
        return true;
    });
    add("track.delete", "Delete Track", 1, false, [w] {
        // The HostRef turns into a plain pointer here, and the member pointer says which operation
        // gets the selected tracks.
        return tracksOrToast(w, QStringLiteral("Click a track's header first, then delete it"),
                             &BuiltInActionHost::deleteTracks);
    });
    add("track.duplicate", "Duplicate Track", 1, false, [w] {
        return tracksOrToast(w, QStringLiteral("Click a track's header first, then duplicate it"),
                             &BuiltInActionHost::duplicateTracks);
    });

    // Calls that always report success.
    using Call = void (BuiltInActionHost::*)();
    // Capturing by reference is fine for this helper, which is used only while the function runs.
    // The handler it makes outlives the function and therefore copies `w` and `call`.
    const auto always = [&](const char* id, const char* label, Call call) {
        add(id, label, 0, false, [w, call] {
            (static_cast<BuiltInActionHost*>(w)->*call)();
            return true;
        });
    };
    always("view.mixer", "Toggle Mixer", &BuiltInActionHost::toggleMixer);
    always("view.pianoRoll", "Toggle Piano Roll", &BuiltInActionHost::togglePianoRoll);
    always("view.stepSequencer", "Toggle Step Sequencer", &BuiltInActionHost::toggleStepSequencer);
    always("view.padSampler", "Toggle Live Trigger", &BuiltInActionHost::togglePadSampler);
    always("view.browser", "Toggle Browser", &BuiltInActionHost::toggleBrowser);
    always("view.plugins", "Toggle Plugin Panel", &BuiltInActionHost::togglePlugins);
    // Not registered through `always`, because the toggle returns false when no panel hook is
    // installed and that result should reach the caller.
    add("view.extensionPanels", "Toggle Extension Panels", 0, false, [w] { return w->toggleScriptPanels(); });
    always("view.customize", "Customize", &BuiltInActionHost::openCustomizeArea);
    always("view.changes", "Changes Since Last Save", &BuiltInActionHost::toggleProjectDiff);
    always("view.versions", "Project Versions", &BuiltInActionHost::toggleProjectVersions);
    add("midi.typingKeyboard", "Play Notes From Computer Keyboard", 0, false, [w] {
        w->setTypingKeyboardEnabled(!w->typingKeyboardEnabled(), true);
        return true;
    });
    add("view.solidClips", "Toggle Solid Clips", 0, false, [w] {
        const bool on = !w->solidClips();
        w->setSolidClips(on);
        // Written to the settings as well as to the window, so that the stored choice matches what
        // is shown.
        app::openSettings()->setValue(settingskey::timelineSolidClips, on);
        return true;
    });
    add("file.new", "New Project", 0, false, [w] { return newProject(w); });
    always("file.open", "Open Project", &BuiltInActionHost::openProjectDialog);
    always("file.save", "Save Project", &BuiltInActionHost::saveProject);
    always("file.saveAs", "Save Project As", &BuiltInActionHost::saveProjectAs);
    add("file.revert", "Revert to Last Save", 0, false, [w] {
        w->revertToLastSave(true);
        return true;
    });
    always("file.saveAsTemplate", "Save as Template", &BuiltInActionHost::saveAsTemplate);
    always("file.sendForEditing", "Send for Editing", &BuiltInActionHost::sendForEditing);
    always("file.importMidi", "Import MIDI File", &BuiltInActionHost::chooseMidiFileToImport);
    always("file.importAudio", "Import Audio File", &BuiltInActionHost::chooseAudioFilesToImport);
    // All export commands open the same dialog and differ only in the destination number; the
    // general one passes -1. As in `always`, the handler copies what it needs.
    const auto exportTo = [&](const char* id, const char* label, int destination) {
        add(id, label, 0, false, [w, destination] {
            w->showExportDialog(destination);
            return true;
        });
    };
    exportTo("file.export", "Export...", -1);
    exportTo("file.exportDawProject", "Export DAWproject", 3);
    exportTo("file.exportFlp", "Export FL Studio Project", 2);
    exportTo("file.exportRpp", "Export REAPER Project", 6);
    exportTo("file.exportAls", "Export Ableton Live Set", 7);
    exportTo("file.exportVideo", "Export Video", 8);
    always("help.reportBug", "Report a Bug", &BuiltInActionHost::showBugReportWindow);
    always("help.shortcuts", "Shortcuts Cheat Sheet", &BuiltInActionHost::showShortcutsCheatSheet);
    always("help.firstSoundTutorial", "Tutorial: First Sound", &BuiltInActionHost::showFirstSoundTutorial);
    always("help.checkUpdates", "Check for Updates", &BuiltInActionHost::checkForUpdates);
    always("plugins.find", "Find a Plug-in", &BuiltInActionHost::findPlugin);
    always("extensions.get", "Get Extensions", &BuiltInActionHost::openExtensionStore);
    always("palette.open", "Command Palette", &BuiltInActionHost::showCommandPalette);
    {
        Actions::Action a;
        a.id = QStringLiteral("pattern.setNotes");
        a.label = QStringLiteral("Set Pattern Notes");
        a.scope = 0;
        a.undoable = true;
        a.hidden = true;
        a.params.append({ QStringLiteral("patternId"), 3, QString(), {} });
        a.params.append({ QStringLiteral("notes"), 3, QVariant(), {} });
        a.enabled = [w](const QVariantMap& args) {
            // Needs the notes argument and a pattern that the host can resolve to a non-zero
            // target. A missing patternId reaches the host as an empty text.
            return args.contains(QStringLiteral("notes"))
                && w->patternNotesTarget(args.value(QStringLiteral("patternId")).toString()) != 0;
        };
        a.handler = [w](const QVariantMap& args) {
            return w->replacePatternNotesForScript(args.value(QStringLiteral("patternId")).toString(),
                                                   args.value(QStringLiteral("notes")));
        };
        Actions::registerAction(std::move(a));
    }

    host->registerScriptArrangementActions();
    host->registerScriptPluginActions();
    host->registerLauncherActions();
    host->registerScriptNoteActions();
}

// Tells whether the focus widget handles editing keys itself: line edits, spin boxes, both Qt text
// editors with their subclasses, and any widget that sets the property. Without a focus widget the
// answer is false.
bool focusOwnsEditKeys()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus)
        || focus->property("morvellanOwnsEditKeys").toBool() || focus->inherits("QTextEdit")
        || focus->inherits("QPlainTextEdit");
}

namespace {

// Searches upwards through the parents, so setting the property on a container covers everything
// inside it. A null widget gives false.
bool keepsFunctionKeys(QWidget* widget)
{
    for (; widget; widget = widget->parentWidget())
        if (widget->property("morvellanKeepsFunctionKeys").toBool())
            return true;
    return false;
}

// Undo and redo go to a line edit that has its own step, else to the project.
bool routeUndoRedo(bool redo, bool* handled)
{
    QWidget* focus = QApplication::focusWidget();
    QWidget* field = focus;
    // A spin box keeps its undo steps in an inner line edit, so that is the one to ask.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(focus))
        if (auto* inner = spin->findChild<QLineEdit*>())
            field = inner;
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        // Returning with `handled` still false leaves the key to the field. Once the field has no
        // step left, the same key goes on to the project.
        if (redo ? edit->isRedoAvailable() : edit->isUndoAvailable())
            return false;
    }
    // These editors keep undo and redo in every case, whether or not they have a step available.
    if (focus && (focus->inherits("QTextEdit") || focus->inherits("QPlainTextEdit")))
        return false;
    *handled = true;
    return Actions::trigger(redo ? QStringLiteral("edit.redo") : QStringLiteral("edit.undo"));
}

} // namespace

// Returns true when the key was used here; false leaves it to normal handling. The order of the
// checks sets the priority: undo and redo, then the claims of the focus widget, then
// articulations, then the catalogue.
bool routeGlobalShortcut(BuiltInActionHost* host, QKeyEvent* event)
{
    if (!host || !event || host->pluginsStillLoading())
        return false;
    const bool textField = focusOwnsEditKeys();

    QWidget* window = host->actionWindow();
    QWidget* active = QApplication::activeWindow();
    // Another active window is accepted only if it is not modal and its parent widget belongs to
    // the main window, as with a floating panel. Keys pressed in dialogs, or with no active
    // window, are left alone.
    if (active != window) {
        if (!active || active->isModal() || !active->parentWidget() || active->parentWidget()->window() != window)
            return false;
    }

    const int key = event->key();
    const int eventModifiers = int(event->modifiers());
    // Without the keypad flag, a digit on the number pad compares equal to the same digit in the
    // main row and also counts as plain.
    const int modifiers = eventModifiers & ~int(Qt::KeypadModifier);
    const bool plain = modifiers == 0;

    // Settled before the text field test, because a field without an undo step of its own passes
    // the key to the project. If one key is bound to both, undo wins.
    const bool undo = Shortcuts::keyMatches(key, modifiers, QStringLiteral("edit.undo"));
    const bool redo = !undo
        && (Shortcuts::keyMatches(key, modifiers, QStringLiteral("edit.redo"))
            || Shortcuts::keyMatches(key, modifiers, QStringLiteral("edit.redoAlt")));
    if (undo || redo) {
        bool handled = false;
        const bool result = routeUndoRedo(redo, &handled);
        return handled && result;
    }

    QWidget* focus = QApplication::focusWidget();
    if (textField) {
        // In a text field only F1 to F12 without modifiers can go on, and not even those if the
        // field or one of its parents claims them.
        if (!plain || key < Qt::Key_F1 || key > Qt::Key_F12)
            return false;
        if (keepsFunctionKeys(focus))
            return false;
    }

    // Escape counts as well, so a widget that claims these keys also keeps Escape for itself.
    const bool deleteKey = key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Delete;
    if (focus && focus->property("morvellanOwnsDelete").toBool()) {
        if (deleteKey && plain)
            return false;
        if (key == Qt::Key_E && modifiers == int(Qt::ControlModifier))
            return false;
        // Shift, Alt and the keypad flag are ignored for the arrows: Shift+Left leaves 0 and stays
        // with the widget, while Ctrl+Left leaves the Ctrl bit and goes on to the catalogue.
        const int besidesArrows = eventModifiers & ~int(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier);
        if ((key == Qt::Key_Left || key == Qt::Key_Right) && besidesArrows == 0)
            return false;
    }
    // The levels build on each other: 1 keeps Ctrl+A, and 2 or more also keeps plain Up, Down and
    // the keys in `deleteKey`. A widget without the property reads as 0.
    const int noteKeys = focus ? focus->property("morvellanNoteKeys").toInt() : 0;
    if (noteKeys >= 1 && key == Qt::Key_A && modifiers == int(Qt::ControlModifier))
        return false;
    if (noteKeys >= 2 && plain && (deleteKey || key == Qt::Key_Up || key == Qt::Key_Down))
        return false;

    if (plain) {
        // Escape is used up only if there was a chosen articulation to clear; otherwise it can
        // still match a shortcut.
        if (key == Qt::Key_Escape && host->clearChosenArticulation())
            return true;
        // The key codes of the digits are consecutive, so Key_7 - Key_0 gives 7. If the host does
        // not accept the number, the digit goes on to the catalogue.
        if (key >= Qt::Key_0 && key <= Qt::Key_9 && host->pianoRollPatternInFront()
            && host->pickArticulation(key - Qt::Key_0))
            return true;
    }

    // A handler may change the catalogue; walk a copy.
    const std::vector<Shortcuts::ActionDefinition> rows = catalogShortcuts();
    const Shortcuts::KeyMatcher matcher;
    for (const Shortcuts::ActionDefinition& row : rows) {
        // Fixed shortcuts and play are skipped, so this walk never triggers them.
        if (!row.rebindable || row.id == QLatin1String("transport.play"))
            continue;
        // A match alone does not end the walk: if the action returns false, a later row with the
        // same key gets its chance.
        if (matcher.matches(key, modifiers, row) && Actions::trigger(row.id))
            return true;
    }

    // Backspace acts as a second delete key, but only after the catalogue, so an action bound to
    // it and carried out there comes first.
    if (key == Qt::Key_Backspace && plain)
        return Actions::trigger(QStringLiteral("edit.delete"));
    return false;
}
