// Files brought into the shown pattern: a MIDI file's notes and controller
// events with its tempo and metre (one undo step), and an audio file that
// becomes the pattern's sample.
#include "ui/pianoroll/PianoRollView.h"

#include "interchange/midi/MidiFile.h"
#include "model/ClipData.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/shared/UndoCommands.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

// Reads the file and leaves the rest to the other overload, which also reports a failed read. The
// clip and grid are checked first so that no file is read in vain.
void PianoRollView::loadMidiFile(const QString& path, int targetStep)
{
    if (!clip || !grid)
        return;
    loadMidiFile(midifile::read(path, 4), QFileInfo(path).fileName(), targetStep);
}

// Adds the file's events to the pattern and keeps the notes already there. Notes, controllers,
// tempo, metre and the final commit all run between beginMacro and endMacro, so a return added in
// that stretch must close the macro too.
void PianoRollView::loadMidiFile(const midifile::Result& file, const QString& name, int targetStep)
{
    if (!clip || !grid)
        return;
    int target = std::max(targetStep, 0);
    // In context the target can't lie before the clip's own origin: with origin 32, a target step
    // of 10 becomes 32.
    if (inContext)
        target = std::max(target, int(std::lround(contextOrigin)));
    // A file with neither notes nor controllers stops here, which also guarantees that the search
    // below finds a finite first position.
    if (!file.ok || (file.notes.isEmpty() && file.controllers.isEmpty())) {
        if (window)
            window->flashStatus(QStringLiteral("Could not import MIDI: %1").arg(name));
        return;
    }
    double first = INFINITY;
    for (const midifile::Note& n : file.notes)
        first = std::min(first, n.start);
    for (const midifile::Controller& c : file.controllers)
        first = std::min(first, double(c.position));
    // The file's first event lands on the target step; leading silence goes.
    const double offset = target - first;

    QUndoStack* stack = window ? window->windowUndoStack() : nullptr;
    if (stack)
        stack->beginMacro(QStringLiteral("Import MIDI File"));
    QList<NoteData> notes = grid->notes();
    notes.reserve(notes.size() + file.notes.size());
    for (const midifile::Note& f : file.notes) {
        NoteData n;
        n.note = std::clamp(f.note, 0, 127);
        n.velocity = std::clamp(f.velocity, 1, 127);
        // Notes past the last step are gathered on 8191 rather than dropped. The velocity floor of
        // 1 above matters because MIDI reads a note-on with velocity 0 as a note-off.
        n.startStep = std::clamp(offset + f.start, 0.0, 8191.0);
        n.lengthSteps = std::max(f.length, noteops::kMinLength);
        // Every imported note goes to the instrument being edited, whatever the file says.
        n.pluginId = instrumentId;
        notes.append(n);
    }
    grid->setNotes(notes);
    // Controller points sit on whole steps, so their shift is rounded while notes keep the exact
    // offset. With target 16 and a first event at 1.5, notes move by 14.5 and controllers by 15.
    const long shift = std::lround(offset);
    for (const midifile::Controller& c : file.controllers)
        setEventValue(c.controller, double(std::clamp(shift + c.position, 0L, 8191L)), c.value);

    // The file's tempo and metre points go where its notes went in the song.
    TimelineView* songTimeline = window ? window->timelineView() : nullptr;
    const double clipBeats = songTimeline ? songTimeline->tempoMap().beatsAt(clip->timelinePositionSeconds) : 0.0;
    auto songBeats = [&](double fileSteps) {
        // The offset counts from the roll's zero, so in context the clip's origin is taken off
        // again. With the clip at beat 8, an offset of 4 and no context, file step 12 becomes clip
        // step 16, four beats in, and so song beat 12. Points that fall before the clip are held
        // at its start.
        const double inClip = fileSteps + offset - (inContext ? contextOrigin : 0.0);
        return clipBeats + std::max(inClip, 0.0) / 4.0;
    };
    bool tempoApplied = false;
    if (window && !file.tempos.isEmpty()) {
        QList<QPair<double, double>> points;
        for (const midifile::Tempo& t : file.tempos)
            points.append({songBeats(t.position), t.bpm});
        tempoApplied = window->applyImportedMidiTempo(points);
    }
    if (window) {
        QList<PianoRollHost::ImportedSignature> later;
        for (const midifile::TimeSignature& s : file.timeSignatures) {
            const double beats = songBeats(s.position);
            // The loop variable refers into the list itself, so comparing addresses tells whether
            // this is the first entry. If it lands on the song's start it sets the window's time
            // signature, while entries after the start are collected with their beat. The small
            // tolerance absorbs rounding.
            if (&s == &file.timeSignatures.first() && beats <= 1e-9)
                window->setTimeSignature(s.numerator, s.denominator);
            else if (beats > 1e-9)
                later.append({s.denominator, s.numerator, beats});
        }
        window->applyImportedMidiSignatures(later);
    }
    onNotesChanged();
    // Committed before the macro closes, so that whatever this pushes on the stack joins the same
    // undo step.
    commitEdit(QStringLiteral("Import MIDI File"));
    if (stack)
        stack->endMacro();
    repaintEventLane();

    if (!window)
        return;
    QString status = QStringLiteral("Imported %1 notes").arg(file.notes.size());
    if (!file.controllers.isEmpty())
        status += QStringLiteral(", %1 controller events").arg(file.controllers.size());
    // The tempo is named only if the window reports that it was applied, and then only the file's
    // first one.
    if (tempoApplied)
        status += QStringLiteral(", tempo %1 BPM").arg(file.tempos.first().bpm, 0, 'f', 2);
    if (file.hasTimeSignature)
        status += QStringLiteral(", %1/%2").arg(file.numerator).arg(file.denominator);
    window->flashStatus(status + QStringLiteral(" from ") + name);
}

// Makes the dropped file the pattern's sound in place of its plugin or earlier sample. Returns
// false, with the pattern unchanged, if the file is neither added to the asset bin nor already in
// it.
bool PianoRollView::useDroppedAudioFile(const QString& path)
{
    if (!clip || !window || path.isEmpty())
        return false;
    // Both sides of the bin comparison are cleaned, so that two spellings of one path count as the
    // same file.
    const QString cleaned = QDir::cleanPath(path);
    // A file the asset bin holds already counts as taken.
    auto inBin = [&] {
        AssetBinList* bin = window->assetBinList();
        for (int row = 0; bin && row < bin->count(); ++row)
            if (QDir::cleanPath(bin->item(row)->data(AssetBinList::PathRole).toString()) == cleaned)
                return true;
        return false;
    };
    if (!window->addAssetFileOnce(path) && !inBin())
        return false;
    // The undo command can outlive the view and the clip object, so the closure keeps ids and
    // guarded pointers and looks the clip up on each run.
    const int clipId = clip->id;
    const QString patternId = clip->patternId;
    const std::pair<std::int32_t, QString> before {clip->pluginId, clip->samplePath};
    const std::pair<std::int32_t, QString> after {0, cleaned};
    QPointer<PianoRollView> self(this);
    PianoRollHostGuard win(window);
    auto apply = [self, win, clipId, patternId](const std::pair<std::int32_t, QString>& sound) {
        if (!win)
            return;
        ClipData* c = win->patternClip(clipId, patternId);
        if (!c)
            return;
        c->pluginId = sound.first;
        c->samplePath = sound.second;
        win->syncPatternToLibrary(*c);
        // The header is refreshed only if the roll still shows this clip; an undo may run while
        // another pattern is open.
        if (self && self->clip == c) {
            self->buildInstrumentList();
            emit self->pluginSelectionChanged(sound.first);
            emit self->sampleSelectionChanged(sound.second);
        }
        // Going back to a plugin leaves the path empty, and then there is no sample to load.
        if (!sound.second.isEmpty())
            win->useSongSamplerSample(sound.second);
    };
    apply(after);
    // Dropping the sample the pattern already plays applies it again but adds no undo step.
    if (QUndoStack* stack = window->windowUndoStack(); before != after && stack)
        stack->push(new FnCommand([apply, after] { apply(after); }, [apply, before] { apply(before); },
                                  QStringLiteral("Use Sample")));
    return true;
}
