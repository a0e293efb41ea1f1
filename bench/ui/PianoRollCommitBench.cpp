// One finished edit of a 10,000-note pattern in the window's piano roll: the
// grid written back into the clip, the clip compared with the baseline and one
// undo step pushed. budget_ratio >= 1 means a commit fits in one 60 Hz frame;
// undo_step_bytes is what the two note lists of one step hold.
#include "bench/BenchApplication.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollView.h"

#include <QUndoStack>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

void PianoRollCommit_10000Notes(benchmark::State& state)
{
    const BenchApplication benchApp;
    MainWindow w;
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    clip->patternSteps = 4096;
    clip->patternBeats = 1024.0;
    clip->patternLengthLocked = true;
    for (int i = 0; i < 10'000; ++i) {
        NoteData n;
        n.note = 36 + i % 60;
        n.startStep = (i / 3) * 1.0;
        n.lengthSteps = 1.0;
        n.velocity = 60 + i % 60;
        clip->midiNotes.append(n);
    }
    w.showClipInRoll(clip);
    PianoRollView* roll = w.pianoRollView;

    double total = 0.0;
    int commits = 0;
    bool exact = true;
    for (auto _ : state) {
        QList<NoteData> notes = roll->grid->notes();
        notes[commits % notes.size()].velocity = 1 + (notes[commits % notes.size()].velocity % 126);
        roll->grid->replaceNotes(notes);
        const int before = w.undoStack->count();
        const auto start = std::chrono::steady_clock::now();
        roll->onNotesChanged();
        roll->commitEdit(QStringLiteral("Velocity"));
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++commits;
        exact = exact && clip->midiNotes.size() == 10'000 && w.undoStack->count() == before + 1;
        if (w.undoStack->count() > 150)
            w.undoStack->clear();
    }
    const double mean = commits > 0 ? total / commits : 0.0;
    state.counters["commit_ms"] = mean;
    state.counters["exact"] = exact ? 1 : 0;
    state.counters["budget_ratio"] = mean > 0.0 ? (1000.0 / 60.0) / mean : 0.0;
    state.counters["undo_step_bytes"] = double(2 * 10'000 * sizeof(NoteData));
}

} // namespace

BENCHMARK(PianoRollCommit_10000Notes)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
