// Library patterns and MIDI files dropped on the timeline: a placement of the
// pattern, or a new pattern clip filled through the piano roll's MIDI import,
// each as one undo step.
#include "ui/mainwindow/MainWindow.h"

#include "interchange/midi/MidiFile.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/tracks/TimelineCommands.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <QFileInfo>
#include <QPointer>
#include <QUndoStack>

#include <algorithm>

// The receiver is the window, so Qt ends both connections when either side is destroyed.
void MainWindow::connectDropReceivers(TimelineView* view)
{
    if (!view)
        return;
    QPointer<MainWindow> self(this);
    connect(view, &TimelineView::patternPlaced, this, [self](const QString& id, int track, double start) {
        if (self)
            patternclips::placeClipAt(*self, id, track, start, true);
    });
    connect(view, &TimelineView::midiFileDropped, this, &MainWindow::importDroppedMidiFile, Qt::UniqueConnection);
}

// Reads the file first, then creates the clip, and only then opens the undo macro, so both early
// returns leave no macro open.
void MainWindow::importDroppedMidiFile(const QString& path, int track, double startSeconds)
{
    if (!pianoRollView)
        return;
    const QFileInfo info(path);
    // An unreadable file leaves no empty pattern behind.
    const midifile::Result file = midifile::read(path, 4);
    // A file that parses but holds neither notes nor controllers is reported as a failed import
    // too.
    if (!file.ok || (file.notes.isEmpty() && file.controllers.isEmpty())) {
        flashStatus(QStringLiteral("Could not import MIDI: %1").arg(info.fileName()));
        return;
    }
    TimelineView* view = timeline.data();
    // A drop before the start of the song lands at 0.
    morvellan::ClipData* clip =
        view ? patternclips::addMidiPatternClip(*this, track, std::max(0.0, startSeconds), false) : nullptr;
    if (!clip) {
        statusText = QStringLiteral("Could not create a pattern for %1").arg(info.fileName());
        showToast(statusText, 4500);
        return;
    }
    // Only the last suffix is cut: "song.v2.mid" names the clip "song.v2".
    clip->name = info.completeBaseName();
    if (undoStack) {
        // Commands pushed until endMacro() join this one undo step, so the import has to stay
        // between the two calls.
        undoStack->beginMacro(QStringLiteral("Import MIDI File"));
        undoStack->push(new AddClipCommand(view, *clip));
    }
    // The roll is given the new clip before the notes are loaded into it.
    showClipInRoll(clip);
    pianoRollView->loadMidiFile(file, info.fileName(), 0);
    if (undoStack)
        undoStack->endMacro();
    syncPatternToLibrary(*clip);
    view->relayoutClips();
    refreshPatternBin();
    refreshZoomLimits();
    markProjectModified();
}
