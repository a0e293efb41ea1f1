// Patterns, MIDI files and samples dropped on the window's timeline and track
// headers reach the window: a placement, a new pattern filled from the file (one
// undo step each), a sampler on the header's track.

#include "interchange/midi/MidiFixtures.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUndoStack>

namespace {

using morvellan::ClipData;

/** A csvmidi text at 96 ticks per quarter (24 per step): one note track. */
QString csv(const QStringList& notes)
{
    // The header's 96 ticks per quarter set the scale for the ticks callers pass in: 96 is one
    // quarter, which is step 4.
    QString out = QStringLiteral("0, 0, Header, 0, 1, 96\n1, 0, Start_track\n");
    // Callers give a line without its track number, so "0, Note_on_c, 0, 40, 100" becomes "1, 0,
    // Note_on_c, 0, 40, 100". The closing End_track stands at tick 2000, so the ticks passed in
    // have to stay at or below that.
    for (const QString& l : notes)
        out += QStringLiteral("1, ") + l + QLatin1Char('\n');
    out += QStringLiteral("1, 2000, End_track\n0, 0, End_of_file\n");
    return out;
}

QList<ClipData*> patternClips(MainWindow& w)
{
    // Null entries and other kinds are skipped and the timeline's own order is kept, which is why
    // the tests can take last() as the newest clip. The pointers still belong to the window, so
    // the tests call this again after an undo or redo instead of keeping the old ones.
    QList<ClipData*> found;
    for (ClipData* c : std::as_const(w.timeline->clips))
        if (c && c->kind == QLatin1String("pattern"))
            found.append(c);
    return found;
}

class DropWiring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(w.timeline);
        w.timeline->setRowCount(6);
        w.timeline->setTempo(120.0);
        w.setProjectTempo(120.0);
        // A message box would wait for a click that no test makes. Its text is noted and the box
        // rejected at once, and TearDown then fails the test if any text was noted.
        w.modalBoxShown = [this](QMessageBox* box) {
            unasked << box->text();
            box->reject();
        };
        w.undoStack->clear();
    }
    void TearDown() override { EXPECT_TRUE(unasked.isEmpty()) << unasked.join('\n').toStdString(); }

    QTemporaryDir dir;
    MainWindow w;
    QStringList unasked;
};

} // namespace

TEST_F(DropWiring, DroppedPatternIsPlacedAsOneUndoStep)
{
    // Creating the pattern may leave clips and undo steps of its own, so the stack is cleared and
    // the clips counted only afterwards.
    const QString id = w.createPattern(QColor(), QString());
    w.undoStack->clear();
    const int before = int(patternClips(w).size());

    // An id that matches no pattern must change nothing, neither the clips nor the undo stack.
    emit w.timeline->patternPlaced(QStringLiteral("no such pattern"), 1, 2.0);
    EXPECT_EQ(int(patternClips(w).size()), before);
    EXPECT_EQ(w.undoStack->count(), 0);

    emit w.timeline->patternPlaced(id, 2, 3.0);
    QList<ClipData*> clips = patternClips(w);
    ASSERT_EQ(int(clips.size()), before + 1);
    const ClipData* placed = clips.last();
    EXPECT_EQ(placed->patternId, id);
    EXPECT_EQ(placed->trackIndex, 2);
    EXPECT_DOUBLE_EQ(placed->timelinePositionSeconds, 3.0);
    EXPECT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Place Pattern"));

    w.undoStack->undo();
    EXPECT_EQ(int(patternClips(w).size()), before);
    w.undoStack->redo();
    clips = patternClips(w);
    ASSERT_EQ(int(clips.size()), before + 1);
    EXPECT_EQ(clips.last()->patternId, id);
    EXPECT_EQ(clips.last()->trackIndex, 2);
}

TEST_F(DropWiring, DroppedMidiFileBecomesANewPatternWithItsNotes)
{
    // The name has two dots on purpose: only the last suffix is cut off, so the pattern is called
    // "bass.line" and not "bass".
    const QString path = dir.filePath(QStringLiteral("bass.line.mid"));
    ASSERT_TRUE(midifixtures::writeMidi(
        csv({ "0, Note_on_c, 0, 40, 100", "48, Note_off_c, 0, 40, 0", "96, Note_on_c, 0, 43, 90",
              "144, Note_off_c, 0, 43, 0" }),
        path));
    const int before = int(patternClips(w).size());

    // A drop left of the song's start lands at 0.
    emit w.timeline->midiFileDropped(path, 3, -2.0);
    QList<ClipData*> clips = patternClips(w);
    ASSERT_EQ(int(clips.size()), before + 1);
    const ClipData* made = clips.last();
    EXPECT_EQ(made->name, QStringLiteral("bass.line"));
    EXPECT_EQ(made->trackIndex, 3);
    EXPECT_DOUBLE_EQ(made->timelinePositionSeconds, 0.0);
    ASSERT_EQ(made->midiNotes.size(), 2);
    EXPECT_EQ(made->midiNotes[0].note, 40);
    EXPECT_DOUBLE_EQ(made->midiNotes[0].startStep, 0.0);
    EXPECT_EQ(made->midiNotes[1].note, 43);
    // The second note starts at tick 96, and 96 / 24 ticks per step gives step 4.
    EXPECT_DOUBLE_EQ(made->midiNotes[1].startStep, 4.0);
    EXPECT_TRUE(w.projectModified);
    EXPECT_EQ(w.undoStack->count(), 1) << "the clip and its notes are one step";
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Import MIDI File"));
    // The id is copied out because the undo below takes the clip away, and made must not be read
    // after that.
    const QString patternId = made->patternId;

    w.undoStack->undo();
    EXPECT_EQ(int(patternClips(w).size()), before);
    w.undoStack->redo();
    clips = patternClips(w);
    ASSERT_EQ(int(clips.size()), before + 1);
    EXPECT_EQ(clips.last()->patternId, patternId);
    EXPECT_EQ(clips.last()->name, QStringLiteral("bass.line"));
    EXPECT_EQ(clips.last()->midiNotes.size(), 2);
}

TEST_F(DropWiring, UnreadableMidiFilesLeaveNoPattern)
{
    QFile corrupt(dir.filePath(QStringLiteral("bad.mid")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    // The track chunk announces 0x40 = 64 bytes but only the four of "junk" follow.
    corrupt.write("MThd\0\0\0\6\0\1\0\2\0\x60MTrk\0\0\0\x40junk", 26);
    corrupt.close();
    const QString empty = dir.filePath(QStringLiteral("empty.mid"));
    ASSERT_TRUE(midifixtures::writeMidi(csv({}), empty));
    const int before = int(patternClips(w).size());
    // A damaged file, a well-formed one without notes and one that does not exist are refused
    // alike. The message names the file without its folder.
    for (const QString& path : { corrupt.fileName(), empty, dir.filePath(QStringLiteral("missing.mid")) }) {
        emit w.timeline->midiFileDropped(path, 1, 4.0);
        EXPECT_EQ(w.statusText, QStringLiteral("Could not import MIDI: %1").arg(QFileInfo(path).fileName()));
        EXPECT_EQ(int(patternClips(w).size()), before) << path.toStdString();
        EXPECT_EQ(w.undoStack->count(), 0) << path.toStdString();
    }
}

TEST_F(DropWiring, SampleDroppedOnAHeaderLoadsASamplerOnItsTrack)
{
    w.addTrackHeaderRow(4, QStringLiteral("Drums"));
    ASSERT_GT(w.trackHeaders.size(), 4);
    TrackHeaderWidget* header = w.trackHeaders[4].data();
    ASSERT_TRUE(header);
    QList<QPair<int, QString>> loads;
    // The hook only notes what it is asked for. No kick.wav is ever written, so the test covers
    // the passing on of track and path, not the loading of a sound.
    w.samplerCreator = [&loads](int track, const QString& path) {
        loads.append({ track, path });
        return 7;
    };
    const QString sample = dir.filePath(QStringLiteral("kick.wav"));
    emit header->sampleDropped(4, sample);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0].first, 4);
    EXPECT_EQ(loads[0].second, sample);
    EXPECT_TRUE(w.projectModified);
}
