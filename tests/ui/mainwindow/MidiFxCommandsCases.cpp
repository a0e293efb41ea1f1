// "Apply MIDI FX to Notes" through the window: the roll's clip takes its
// instrument's active effects, which go off, as one undo step. And the
// "Import MIDI File" command with an answered file chooser, also into a
// pattern that no clip on the timeline plays.
#include "model/ClipData.h"
#include "model/edits/MidiFxChain.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <optional>

namespace {

// The one instrument id the fixture reports as running. The clip plays it and the chains are
// stored under it; any other id counts as absent.
constexpr std::int32_t kInstrument = 7;

// Starts from the defaults of makeEffect and overwrites only what a test depends on. `first`
// reaches the settings for kind 1 alone, where it shifts the pitch: 2 turns 60 into 62. Kind 4
// ignores it.
midifx::Effect effect(int kind, bool on, float first = 0.0f)
{
    midifx::Effect e = midifx::makeEffect(kind);
    e.on = on;
    if (kind == 1)
        e.settings[0] = first;
    if (kind == 4) { // a major triad: each voice counts from the played note
        e.settings[0] = 4;
        e.settings[1] = 7;
    }
    return e;
}

// Sorted so that a comparison doesn't depend on the order in which an edit stores the notes.
// Duplicates stay in, so two notes on one pitch are still counted as two.
QList<int> pitches(const morvellan::ClipData& clip)
{
    QList<int> out;
    for (const auto& n : clip.midiNotes)
        out.append(n.note);
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test a window whose roll shows one pattern clip with the notes 60 and 64, played by
// kInstrument, and an empty undo stack. Tests put chains straight into w.midiFxChains, which
// records no undo step, so whatever lands on the stack comes from the command under test.
class MidiFxCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Reads `alive` at every call rather than copying it, so a test can stop the instrument
        // later by flipping the flag.
        w.instrumentAlive = [this](std::int32_t id) { return alive && id == kInstrument; };
        clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
        ASSERT_TRUE(clip);
        clip->patternSteps = 64;
        clip->patternBeats = 16;
        clip->clipLengthSeconds = 8;
        clip->patternLengthLocked = true;
        clip->pluginId = kInstrument;
        // Pitch 60 at step 0 and pitch 64 at step 4. Each is two steps long, so they never
        // overlap.
        for (int i = 0; i < 2; ++i) {
            NoteData n;
            n.note = 60 + 4 * i;
            n.startStep = 4.0 * i;
            n.lengthSteps = 2.0;
            clip->midiNotes.append(n);
        }
        w.showClipInRoll(clip);
        ASSERT_EQ(w.pianoRollView->clip, clip);
        // Comes last, because the set-up itself may have pushed steps and the tests compare
        // absolute counts.
        w.undoStack->clear();
    }

    MainWindow w;
    morvellan::ClipData* clip = nullptr;
    bool alive = true;
};

TEST_F(MidiFxCommands, applyingWritesTheNotesAndSwitchesTheEffectsOffAsOneStep)
{
    // The second effect is off and must not count: 60 and 64 become 62 and 66. Had it been applied
    // too, they would be 67 and 71.
    const midifx::Chain chain { effect(1, true, 2.0f), effect(1, false, 5.0f) };
    w.midiFxChains.insert(kInstrument, chain);
    ASSERT_TRUE(w.rollHasActiveMidiFx());

    w.applyMidiFxToNotes();
    EXPECT_EQ(pitches(*clip), (QList<int> { 62, 66 }));
    const midifx::Chain after = w.midiFxChains.value(kInstrument);
    ASSERT_EQ(after.size(), 2);
    EXPECT_FALSE(after[0].on || after[1].on);
    // Only the switch changes. The settings survive, so turning the effect on again brings back
    // the same shift.
    EXPECT_EQ(after[0].settings, chain[0].settings);
    EXPECT_FALSE(w.rollHasActiveMidiFx());
    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Apply MIDI FX to Notes"));

    // One undo has to restore both the notes and the chain. With the notes back but the effects
    // still off, the pattern would sound different from before the command.
    w.undoStack->undo();
    EXPECT_EQ(pitches(*clip), (QList<int> { 60, 64 }));
    EXPECT_EQ(w.midiFxChains.value(kInstrument), chain);
    w.undoStack->redo();
    EXPECT_EQ(pitches(*clip), (QList<int> { 62, 66 }));
    EXPECT_EQ(w.midiFxChains.value(kInstrument), after);
}

TEST_F(MidiFxCommands, aChordOnEachNoteUndoesWhole)
{
    w.midiFxChains.insert(kInstrument, { effect(4, true) });
    w.applyMidiFxToNotes();
    // Both intervals count from the played note, so 60 gives 60, 64, 67 and 64 gives 64, 68, 71.
    // Pitch 64 comes out twice and is not merged.
    EXPECT_EQ(pitches(*clip), (QList<int> { 60, 64, 64, 67, 68, 71 }));
    w.undoStack->undo();
    EXPECT_EQ(pitches(*clip), (QList<int> { 60, 64 }));
    EXPECT_TRUE(w.rollHasActiveMidiFx());
}

TEST_F(MidiFxCommands, aScaleFollowingTheSongKeyWritesItsNotesInThatKey)
{
    midifx::Effect scale = midifx::makeEffect(2);
    scale.settings[1] = 4095; // its own scale lets every note through
    scale.settings[3] = 1;    // follow the song key
    w.midiFxChains.insert(kInstrument, { scale });
    w.applyMidiFxToNotes();
    // The effect must also stay switched on here. Otherwise the second call below would find
    // nothing active and leave the notes as they are.
    EXPECT_EQ(w.undoStack->count(), 0) << "no song key: nothing changes";

    // Set on the fields rather than through an undoable edit, so the undo further down meets the
    // apply step and nothing else.
    w.songKeyRoot = 2;
    w.songKeyMode = 1; // D major: C goes down to B, E stays
    w.applyMidiFxToNotes();
    // C lies one semitone from both B and C sharp. The tie goes to the lower note, so 60 becomes
    // 59, while 64 is already in the key.
    EXPECT_EQ(pitches(*clip), (QList<int> { 59, 64 }));
    EXPECT_FALSE(w.rollHasActiveMidiFx());
    w.undoStack->undo();
    EXPECT_EQ(pitches(*clip), (QList<int> { 60, 64 }));
    EXPECT_TRUE(w.rollHasActiveMidiFx());
    w.undoStack->redo();
    EXPECT_EQ(pitches(*clip), (QList<int> { 59, 64 }));
}

TEST_F(MidiFxCommands, nothingHappensWithoutAnActiveEffectOrInstrument)
{
    struct Case {
        const char* name;
        midifx::Chain chain;
        bool alive;
        bool inRoll;
    };
    // Each row departs in one respect from a set-up that would work. In the last one the effect is
    // active but shifts by 0, so an active effect alone is not enough: the notes have to come out
    // different before a step is recorded.
    const Case cases[] = {
        { "only effect off", { effect(1, false, 2.0f) }, true, true },
        { "no chain", {}, true, true },
        { "instrument not running", { effect(1, true, 2.0f) }, false, true },
        { "no clip in the roll", { effect(1, true, 2.0f) }, true, false },
        { "effect changes nothing", { effect(1, true, 0.0f) }, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one window, so the chain of the previous row has to go first. An empty
        // chain is not inserted at all; value() then returns a default chain, which still equals
        // c.chain in the check below.
        w.midiFxChains.clear();
        if (!c.chain.isEmpty())
            w.midiFxChains.insert(kInstrument, c.chain);
        alive = c.alive;
        // Only the roll loses its clip. The fixture keeps its own pointer, through which the notes
        // are still checked.
        if (!c.inRoll)
            w.pianoRollView->clip = nullptr;
        w.applyMidiFxToNotes();
        // Put back straight after the call, so that the next row starts with the clip in the roll
        // again.
        w.pianoRollView->clip = clip;
        EXPECT_EQ(pitches(*clip), (QList<int> { 60, 64 }));
        EXPECT_EQ(w.midiFxChains.value(kInstrument), c.chain);
        EXPECT_EQ(w.undoStack->count(), 0);
    }
}

// ---- the "Import MIDI File" command ----

/** A format-0 file at 96 ticks a quarter: C4 then E4, a quarter each. */
QByteArray twoNoteFile()
{
    const QByteArray track = QByteArray::fromHex("00903c64" "60803c00" "0090406e" "60804000" "00ff2f00");
    QByteArray out = QByteArray::fromHex("4d54686400000006000000010060") + "MTrk";
    // A MIDI chunk states its length as four bytes, highest first. Taking it from the track keeps
    // it right when the events are edited: the 20 bytes here give 00 00 00 14.
    const quint32 n = quint32(track.size());
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + track;
}

// Sets up two patterns, one holding a note and one empty with a clip on the timeline, and replaces
// the file chooser by a hook. A test sets `answer`, calls runMidiImport and reads the result
// through emptyClip; an empty `answer` means that the user cancelled.
class MidiImportCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        w.modalBoxShown = [](QMessageBox*) {};
        // Looks up `answer` when the window asks, so tests may change it between two imports. The
        // folder the window proposes is kept in askedIn.
        w.midiFileChooser = [this](const QString& folder) {
            askedIn = folder;
            return answer;
        };
        full = w.createPattern(QColor(), QString());
        empty = w.createPattern(QColor(), full);
        ASSERT_FALSE(full.isEmpty() || empty.isEmpty());
        // One default note is enough for the import to pass this pattern over and take the second.
        w.patterns[full].notes.push_back(NoteData {});
        emptyClip = patternclips::placeClipAt(w, empty, 0, 0.0, false, std::nullopt);
        ASSERT_TRUE(emptyClip);
        w.undoStack->clear();
    }

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value. The && keeps the write from running when the open failed.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        // The local QFile closes on return, so the bytes are on disk before the caller uses the
        // path.
        return f.fileName();
    }

    QString lastDir() const
    {
        // A new QSettings with the same two names sees what the window stored, since instances in
        // one process share their values.
        return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"))
            .value(QStringLiteral("import/lastMidiDir"))
            .toString();
    }

    // Declared before the window and therefore destroyed after it, so the files outlive everything
    // that may refer to them.
    QTemporaryDir dir;
    MainWindow w;
    QString full, empty, askedIn, answer;
    morvellan::ClipData* emptyClip = nullptr;
};

TEST_F(MidiImportCommand, aChosenFileFillsTheFirstEmptyPatternAndNamesIt)
{
    answer = write(QStringLiteral("riff.take.mid"), twoNoteFile());
    w.runMidiImport();
    EXPECT_EQ(pitches(*emptyClip), (QList<int> { 60, 64 }));
    // Only the last suffix is cut off. Cutting at the first dot would leave "riff".
    EXPECT_EQ(w.patterns[empty].name, QStringLiteral("riff.take"));
    EXPECT_EQ(emptyClip->name, QStringLiteral("riff.take"));
    EXPECT_EQ(w.statusText, QStringLiteral("Imported riff.take.mid into riff.take"));
    EXPECT_EQ(lastDir(), QFileInfo(answer).absolutePath());
    EXPECT_EQ(w.patterns.size(), 2u);

    // The next dialog starts where the last file was.
    answer.clear();
    // With `answer` empty this run is a cancelled one. It only fills askedIn and pushes nothing,
    // so the undo below still reaches the first import.
    w.runMidiImport();
    // The file "x" need not exist: absolutePath works on the path alone and yields the folder in
    // the same form as the stored one.
    EXPECT_EQ(askedIn, QFileInfo(dir.filePath(QStringLiteral("x"))).absolutePath());

    w.undoStack->undo();
    EXPECT_TRUE(emptyClip->midiNotes.isEmpty());
    w.undoStack->redo();
    EXPECT_EQ(pitches(*emptyClip), (QList<int> { 60, 64 }));
}

TEST(MidiImportUnplaced, aPatternNoClipPlaysTakesTheFileThroughItsDefinitionClip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MainWindow w;
    w.modalBoxShown = [](QMessageBox*) {};
    QFile file(dir.filePath(QStringLiteral("lead.mid")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(twoNoteFile());
    file.close();
    w.midiFileChooser = [&](const QString&) { return file.fileName(); };
    const QString id = w.createPattern(QColor(), QString());
    ASSERT_FALSE(id.isEmpty());
    // The precondition of the test. With a clip on the timeline the import would have an ordinary
    // clip to write to.
    ASSERT_EQ(patternclips::firstClipOfPattern(w, id), nullptr);
    w.undoStack->clear();
    // Reads the pattern's own notes anew at each call, so the same lambda serves after the import,
    // the undo and the redo.
    auto library = [&] {
        QList<int> out;
        for (const auto& n : w.patterns[id].notes)
            out.append(n.note);
        std::sort(out.begin(), out.end());
        return out;
    };

    w.runMidiImport();
    ASSERT_TRUE(w.pianoRollView->clip);
    EXPECT_EQ(w.pianoRollView->clip->patternId, id);
    // The roll shows a clip of this pattern that is not part of the arrangement, which is why
    // firstClipOfPattern still finds none further down.
    EXPECT_TRUE(w.pianoRollView->clip->detached);
    EXPECT_EQ(library(), (QList<int> { 60, 64 }));
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("lead"));
    EXPECT_EQ(w.statusText, QStringLiteral("Imported lead.mid into lead"));
    EXPECT_EQ(patternclips::firstClipOfPattern(w, id), nullptr) << "still off the arrangement";
    EXPECT_EQ(w.undoStack->count(), 1);

    w.undoStack->undo();
    EXPECT_TRUE(library().isEmpty());
    // The open roll has to follow as well. A grid left with the old notes would no longer match
    // the pattern.
    EXPECT_TRUE(w.pianoRollView->grid->notes().isEmpty());
    w.undoStack->redo();
    EXPECT_EQ(library(), (QList<int> { 60, 64 }));
    EXPECT_EQ(w.pianoRollView->grid->notes().size(), 2);

    // Placed afterwards, the pattern plays what was imported.
    morvellan::ClipData* placed = patternclips::placeClipAt(w, id, 0, 0.0, false, std::nullopt);
    ASSERT_TRUE(placed);
    EXPECT_EQ(pitches(*placed), (QList<int> { 60, 64 }));
}

TEST_F(MidiImportCommand, aCancelledOrUnreadableFileLeavesThePatternsAlone)
{
    const QString name = w.patterns[empty].name;
    struct Case {
        const char* label;
        QString file;
        QString status;
    };
    // The second file exists and opens but doesn't begin like a MIDI file, so its content is what
    // gets it refused. The status column tells the two apart: a cancel leaves the text alone, a
    // failed import replaces it.
    const Case cases[] = {
        { "cancelled", QString(), QStringLiteral("before") },
        { "not a MIDI file", write(QStringLiteral("bad.mid"), "RIFF0000WAVEfmt "),
          QStringLiteral("Could not import MIDI: bad.mid") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Written again for each row, so a text left by the previous one can't pass for this
        // one's.
        w.statusText = QStringLiteral("before");
        answer = c.file;
        w.runMidiImport();
        EXPECT_TRUE(emptyClip->midiNotes.isEmpty());
        EXPECT_EQ(w.patterns[empty].name, name);
        EXPECT_EQ(w.patterns.size(), 2u);
        EXPECT_EQ(w.statusText, c.status);
        EXPECT_EQ(w.undoStack->count(), 0);
    }
}

TEST(MidiImportDrop, aDroppedFileBecomesANamedClipWithItsPatternInTheLibrary)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    MainWindow w;
    w.modalBoxShown = [](QMessageBox*) {};
    QFile file(dir.filePath(QStringLiteral("hook.take.mid")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(twoNoteFile());
    file.close();
    // Cleared so that the check after the drop proves the import itself set the flag.
    w.projectModified = false;

    // The drop position of -3 seconds lies before the start of the timeline and is raised to 0, as
    // the check on timelinePositionSeconds shows.
    w.importDroppedMidiFile(file.fileName(), 0, -3.0);
    morvellan::ClipData* clip = w.pianoRollView->clip;
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name, QStringLiteral("hook.take"));
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 0.0);
    EXPECT_EQ(clip->midiNotes.size(), 2);
    QList<int> library;
    for (const auto& n : w.patterns[clip->patternId].notes)
        library.append(n.note);
    std::sort(library.begin(), library.end());
    EXPECT_EQ(library, (QList<int> { 60, 64 }));
    EXPECT_TRUE(w.projectModified);

    // A file that cannot be read adds nothing.
    const qsizetype before = w.patterns.size();
    // This file was never written, so reading fails. The pattern count stays the same and the
    // status text gives the file name without its folder.
    w.importDroppedMidiFile(dir.filePath(QStringLiteral("missing.mid")), 0, 0.0);
    EXPECT_EQ(w.patterns.size(), before);
    EXPECT_EQ(w.statusText, QStringLiteral("Could not import MIDI: missing.mid"));
}

} // namespace
