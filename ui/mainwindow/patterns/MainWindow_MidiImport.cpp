// The song's side of a MIDI file import: which tempo the song keeps, the
// file's tempo map and later time signatures as markers, and the song metre
// and tempo as undo steps (inside the import's own step when it has one).
#include "ui/mainwindow/MainWindow.h"

#include "ui/shared/UndoCommands.h"
#include "ui/timeline/SongMarkers.h"
#include "ui/timeline/TimelineView.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// Brings the tempo map and time signatures of an imported MIDI file into the song. Both imports
// work on a copy of the timeline's markers: they clear the old values of their kind, drop markers
// left empty, add the file's values and hand the copy back only if it differs. The opening tempo
// may instead become the song tempo, which goes through setProjectTempoRecorded. Song tempo and
// metre changes are pushed as undo steps holding the values before and after.
QString bpmText(double bpm)
{
    return QString::number(bpm, 'f', 2);
}

// Run after one kind of value has been cleared: a marker that still carries something else stays,
// one that carried only that value goes.
void dropEmptyMarkers(TimelineMarkers& markers)
{
    markers.removeIf([](const TimelineMarker& m) { return isEmptyMarker(m); });
}

} // namespace

// Each point pairs a position in beats with a tempo in BPM, and the first point is taken as the
// opening tempo. Returns true only when the file's map was applied; keeping the project's tempo,
// an empty list or a missing timeline gives false.
bool MainWindow::applyImportedMidiTempo(const QList<QPair<double, double>>& points)
{
    if (points.isEmpty())
        return false;
    const double a = points.first().second;
    const double t = songTempo;
    // The tolerance treats 120.005 and 120 as the same tempo, so such a file raises no question by
    // itself.
    const bool differs = std::abs(a - t) > 0.01;
    const bool hasChanges = timeline && std::any_of(timeline->markers().begin(), timeline->markers().end(),
                                                    [](const TimelineMarker& m) { return m.tempo > 0.0; });
    // Tempo changes already in the song (a locked song tempo's among them) go only when the user says so.
    if (differs || hasChanges) {
        // Stays false when headless, so without a user to ask the project's tempo is kept.
        bool use = false;
        if (!headless) {
            QMessageBox box(QMessageBox::Question, QStringLiteral("Imported MIDI Tempo"),
                            differs ? QStringLiteral("This MIDI file is %1 BPM, but the project is %2 BPM.")
                                          .arg(bpmText(a), bpmText(t))
                                    : QStringLiteral("This MIDI file is %1 BPM; its tempo map replaces the project's.")
                                          .arg(bpmText(a)),
                            QMessageBox::NoButton, this);
            box.setInformativeText(points.size() == 1
                                       ? QStringLiteral("Which tempo should the project use?")
                                       : QStringLiteral("The file also contains %1 tempo changes.\n\nWhich tempo "
                                                        "should the project use?")
                                             .arg(points.size() - 1));
            QPushButton* useButton =
                box.addButton(QStringLiteral("Use MIDI Tempo (%1 BPM)").arg(bpmText(a)), QMessageBox::AcceptRole);
            QPushButton* keepButton =
                box.addButton(QStringLiteral("Keep Project Tempo (%1 BPM)").arg(bpmText(t)), QMessageBox::RejectRole);
            // Enter and Escape both keep the project's tempo, so replacing it takes a deliberate
            // click.
            box.setDefaultButton(keepButton);
            box.setEscapeButton(keepButton);
            if (modalBoxShown)
                modalBoxShown(&box);
            else
                box.exec();
            use = box.clickedButton() == useButton;
        }
        if (!use) {
            flashStatus(QStringLiteral("Kept project tempo (%1 BPM); MIDI file tempo ignored").arg(bpmText(t)));
            return false;
        }
    }
    if (!timeline)
        return false;

    TimelineMarkers markers = timeline->markers();
    for (TimelineMarker& m : markers) {
        m.tempo = 0.0;
        m.tempoShape = 0;
        m.tempoBend = 0.0;
    }
    dropEmptyMarkers(markers);
    int nextId = timeline->nextMarkerId();
    // The opening tempo is the song tempo when the file lands at the song's start;
    // further in, it becomes a tempo change where the file's notes begin.
    const bool openingIsSongTempo = points.first().first <= 1e-6;
    // With points (0, 120) and (16, 140) only beat 16 gets a marker and 120 goes to the song
    // tempo; with a first point at beat 8 both points become markers and the song tempo stays.
    for (qsizetype i = openingIsSongTempo ? 1 : 0; i < points.size(); ++i) {
        const double beats = std::max(points[i].first, 0.0);
        TimelineMarker& m = markerAtBeat(markers, beats, nextId);
        // An id equal to nextId shows that a new marker took it, so the next one needs a fresh id;
        // a marker already at that beat is reused and uses none up.
        if (m.id == nextId)
            ++nextId;
        const double bpm = points[i].second;
        // Finite tempos are held within 20 to 999, so 5 becomes 20; infinity or NaN becomes 120.
        m.tempo = std::isfinite(bpm) ? std::clamp(bpm, 20.0, 999.0) : 120.0;
    }
    if (markers != timeline->markers())
        timeline->editMarkers(markers, QStringLiteral("Import MIDI Tempo"));
    if (differs && openingIsSongTempo)
        setProjectTempoRecorded(a);
    flashStatus(QStringLiteral("Applied tempo map: %1 change(s), starting at %2 BPM").arg(points.size()).arg(bpmText(a)));
    projectModified = true;
    return true;
}

void MainWindow::setProjectTempoRecorded(double bpm)
{
    const double before = songTempo;
    setProjectTempo(bpm);
    // Read back rather than taken from bpm, so the undo step stores the tempo the song really
    // ended up with, and no step is pushed if it did not move.
    const double after = songTempo;
    if (after == before || !undoStack)
        return;
    // The step can outlive the window; the guarded pointer then turns undo and redo into no-ops.
    QPointer<MainWindow> self(this);
    undoStack->push(new FnCommand([self, after] { if (self) self->setProjectTempo(after); },
                                  [self, before] { if (self) self->setProjectTempo(before); },
                                  QStringLiteral("Change Tempo")));
}

bool MainWindow::setTimeSignature(int numerator, int denominator)
{
    // Taken before the change, since the call below overwrites them. If that call refuses the
    // signature, no undo step is pushed.
    const int beforeN = timeSigNumerator, beforeD = timeSigDenominator;
    if (!setTimeSignature(numerator, denominator, true))
        return false;
    if ((beforeN != numerator || beforeD != denominator) && undoStack) {
        QPointer<MainWindow> self(this);
        undoStack->push(new FnCommand([self, numerator, denominator] {
                                          if (self) self->setTimeSignature(numerator, denominator, false);
                                      },
                                      [self, beforeN, beforeD] {
                                          if (self) self->setTimeSignature(beforeN, beforeD, false);
                                      },
                                      QStringLiteral("Change Time Signature")));
    }
    return true;
}

void MainWindow::applyImportedMidiSignatures(const QList<ImportedSignature>& records)
{
    if (!timeline || records.isEmpty())
        return;
    TimelineMarkers markers = timeline->markers();
    for (TimelineMarker& m : markers) {
        m.sigNum = 0;
        m.sigDen = 0;
    }
    dropEmptyMarkers(markers);
    int nextId = timeline->nextMarkerId();
    int taken = 0;
    for (const ImportedSignature& r : records) {
        const int d = r.denominator;
        const bool validDen = d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
        // Only signatures after the song's start are placed: 7/8 at beat 16 is taken, 4/4 at beat
        // 0 and 5/3 anywhere are skipped. Written as a negated comparison, the test also rejects a
        // NaN position.
        if (r.numerator < 1 || r.numerator > 32 || !validDen || !(r.beats > 1e-9))
            continue;
        TimelineMarker& m = markerAtBeat(markers, r.beats, nextId);
        if (m.id == nextId)
            ++nextId;
        m.sigNum = r.numerator;
        m.sigDen = d;
        ++taken;
    }
    if (markers != timeline->markers())
        timeline->editMarkers(markers, QStringLiteral("Import MIDI Time Signatures"));
    if (taken > 0)
        projectModified = true;
}
