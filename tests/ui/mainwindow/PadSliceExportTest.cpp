// A kit's pad slices sent to the arrangement: clips of slice files end to end
// on a new blank track, one undo step for all of them; the folder export.
#include "model/ProjectState.h"
#include "ui/shared/PadMedia.h"
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "ui/mainwindow/project/ClipRecords.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PadSliceExport.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The rate and length of the source loop: 4800 frames at 48000 per second are 0.1 s. The expected
// positions and the ramp are both worked out from these two.
constexpr int kRate = 48000;
constexpr int kFrames = 4800;

/** A mono ramp: every frame has its own value, so a clip's audio shows which frames it holds. */
float rampAt(std::int64_t frame) { return float(frame) / kFrames * 0.9f - 0.45f; }

// Writes the ramp as a mono file under the given name and returns its path, or an empty string if
// the write failed. Each test uses a name of its own, which also shows up in the status texts it
// expects.
QString writeLoop(const QString& name)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QDir().mkpath(dir);
    std::vector<float> v(kFrames);
    for (int i = 0; i < kFrames; ++i)
        v[i] = rampAt(i);
    const QString path = dir + '/' + name;
    return writePadWav(path, v.data(), kFrames, 1, kRate) ? path : QString();
}

// What one clip should look like: its place on the timeline in seconds and the part of the source
// it plays in frames, with the end frame not included.
struct Placed {
    double start;
    double length;
    std::int64_t from; // source frames the clip plays
    std::int64_t to;
};

/** The clips on the track in time order, each checked against the source ramp. */
std::vector<Placed> clipsOn(const TimelineView& view, int track)
{
    std::vector<Placed> out;
    for (const morvellan::ClipData* clip : view.clips) {
        // The list may hold null entries, and clips of other tracks do not belong to the result.
        if (!clip || clip->trackIndex != track)
            continue;
        const std::vector<float> audio = clip->playingAudio.toFloats();
        EXPECT_FALSE(audio.empty()) << clip->name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(clip->filePath)) << clip->filePath.toStdString();
        // The expectation above records a failure but does not stop the loop, and front() and
        // back() need at least one sample.
        if (audio.empty())
            continue;
        // The ramp solved for the frame: a first sample of -0.225 gives (-0.225 + 0.45) / 0.9 *
        // 4800 = 1200. Neighbouring frames differ by 0.0001875, about six steps of 16-bit audio,
        // so rounding finds the exact frame even after the samples were stored in 16 bits.
        const auto from = std::int64_t(std::lround((audio.front() + 0.45f) / 0.9f * kFrames));
        // The last sample must match the ramp as well. The tolerance of 1e-4 is below the ramp's
        // step per frame, so a slice that is wrong by one frame fails.
        EXPECT_NEAR(audio.back(), rampAt(from + std::int64_t(audio.size()) - 1), 1e-4);
        out.push_back({ clip->timelinePositionSeconds, clip->clipLengthSeconds, from, from + std::int64_t(audio.size()) });
    }
    std::sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) { return a.start < b.start; });
    return out;
}

// Compares clip by clip. The size assertion returns from this function only, which keeps the loop
// inside both lists; the calling test goes on.
void expectPlaced(const std::vector<Placed>& got, const std::vector<Placed>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].start, want[i].start, 1e-9);
        EXPECT_NEAR(got[i].length, want[i].length, 1e-9);
        EXPECT_EQ(got[i].from, want[i].from);
        EXPECT_EQ(got[i].to, want[i].to);
    }
}

} // namespace

// Three cases for the choice of track, each taken through export, undo and redo. The slices go on
// the first track that is past both the existing rows and the highest track with a clip: 2 rows
// and a clip on track 6 give track 7.
TEST(PadSliceExport, SlicesSitEndToEndOnANewBlankTrackAndUndoAsOneStep)
{
    const QString loop = writeLoop("loop.wav");
    ASSERT_FALSE(loop.isEmpty());
    // Ranges in kit order: a slice, an earlier one, a whole-tail range (no end) and one past the end.
    const SliceRanges ranges { { 1200, 2400 }, { 0, 600 }, { 3000, 3000 }, { 5000, 6000 } };
    const double s = 1.0 / kRate;
    // The clips follow the order of the ranges, not of the source, and each starts where the one
    // before ends: 0, 1200 and 1200 + 600 = 1800 frames. The range 3000 to 3000 runs to the
    // source's end and is 1800 frames long; the one starting at 5000 lies past frame 4800 and
    // gives no clip.
    const std::vector<Placed> want { { 0.0, 1200 * s, 1200, 2400 },
                                     { 1200 * s, 600 * s, 0, 600 },
                                     { 1800 * s, 1800 * s, 3000, 4800 } };
    struct Case {
        const char* what;
        int rows;         // tracks the window has added
        int existingClip; // track of a clip already there, -1 for none
        int track;        // where the slices go
    };
    for (const Case c : { Case { "new project", 0, -1, 0 }, Case { "after the added tracks", 5, -1, 5 },
                          Case { "after a clip beyond the added tracks", 2, 6, 7 } }) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<morvellan::ClipData> existing; // outlives the window, which does not own it
        MainWindow window;
        TimelineView* view = window.timeline.data();
        ASSERT_NE(view, nullptr);
        QUndoStack* stack = view->undoStack();
        ASSERT_NE(stack, nullptr);
        // Sets the number of rows before the export; undo has to come back to exactly this number.
        view->setRowCount(c.rows);
        if (c.existingClip >= 0) {
            existing = std::make_unique<morvellan::ClipData>();
            existing->trackIndex = c.existingClip;
            existing->clipLengthSeconds = 1.0;
            // The clip is put on track 6 while the view has only 2 rows, so the row count alone
            // would not reveal that the track is in use.
            view->addClipItem(existing.get(), false);
        }
        const int before = stack->count();

        // The last argument picks the target: true places clips on the timeline, false writes
        // files to a folder.
        window.exportPadSlices(loop, ranges, true);
        EXPECT_EQ(window.statusText, QString("Placed 3 slices of loop on track %1").arg(c.track + 1));
        expectPlaced(clipsOn(*view, c.track), want);
        EXPECT_GT(view->rowCount(), c.track);
        // Three clips and a new track, but a single step on the stack.
        EXPECT_EQ(stack->count(), before + 1);
        EXPECT_TRUE(window.projectModified);

        stack->undo();
        EXPECT_TRUE(clipsOn(*view, c.track).empty());
        EXPECT_EQ(view->rowCount(), c.rows); // the added track goes with the clips
        // Undo takes away only what the export added; the clip that was there before stays in the
        // list.
        if (existing) {
            EXPECT_TRUE(view->clips.contains(existing.get()));
        }
        stack->redo();
        expectPlaced(clipsOn(*view, c.track), want);
        EXPECT_EQ(view->rowCount(), c.track + 1);
        // A second round of undo and redo shows that the step can be replayed more than once with
        // the same result.
        stack->undo();
        EXPECT_EQ(view->rowCount(), c.rows);
        stack->redo();
        expectPlaced(clipsOn(*view, c.track), want);
    }
}

// In all four cases the clips, undo steps and rows stay as they were. A source that cannot be read
// and a full timeline are reported; an empty list of ranges and an empty source path pass without
// a message.
TEST(PadSliceExport, NothingIsPlacedWithoutAReadableSourceOrAFreeTrack)
{
    const QString loop = writeLoop("full.wav");
    ASSERT_FALSE(loop.isEmpty());
    struct Case {
        const char* what;
        QString source;
        SliceRanges ranges;
        int rows;
        QString status;
    };
    for (const Case& c : { Case { "unreadable source", loop + ".missing.wav", { { 0, 100 } }, 0, "Could not read full.wav.missing.wav" },
                           Case { "every track taken", loop, { { 0, 100 } }, 128, "Track limit reached." },
                           Case { "no ranges", loop, {}, 0, "" }, Case { "no source", QString(), { { 0, 100 } }, 0, "" } }) {
        SCOPED_TRACE(c.what);
        MainWindow window;
        TimelineView* view = window.timeline.data();
        ASSERT_NE(view, nullptr);
        // With 128 rows there is no free track left for the slices.
        view->setRowCount(c.rows);
        const int clips = view->clips.size();
        const int steps = view->undoStack()->count();
        // Emptied so that a text set while the window was built cannot be taken for the export's
        // own.
        window.statusText.clear();
        window.exportPadSlices(c.source, c.ranges, true);
        // The message names the file without its folder, although the full path was handed in.
        EXPECT_EQ(window.statusText, c.status);
        EXPECT_EQ(view->clips.size(), clips);
        EXPECT_EQ(view->undoStack()->count(), steps);
        EXPECT_EQ(view->rowCount(), c.rows);
    }
}

// The same export runs twice, first with the folder question cancelled and then answered. Files
// are numbered by the position of their range in the list, so a skipped range leaves a gap in the
// numbers.
TEST(PadSliceExport, TheFolderExportAsksForTheFolderAndWritesEveryRange)
{
    const QString loop = writeLoop("beat.wav");
    ASSERT_FALSE(loop.isEmpty());
    const QString folder = QFileInfo(loop).absolutePath() + "/exported";
    ASSERT_TRUE(QDir().mkpath(folder));
    QString asked;
    // An empty answer stands for a cancelled dialog. The lambda captures it by reference, so
    // setting it later changes the next reply.
    QString answer;
    // The asker is shared by the whole program, so the real one is kept and put back at the end.
    // The lambda refers to local variables and must not outlive this test; between the swap and
    // the return there is therefore no ASSERT, which could leave early.
    const padslices::FolderAsker dialog = padslices::folderAsker();
    padslices::folderAsker() = [&](QWidget*, const QString& caption, const QString& start) {
        asked = caption + '|' + start;
        return answer;
    };
    MainWindow window;
    window.statusText.clear();
    window.exportPadSlices(loop, { { 0, 100 }, { 6000, 7000 }, { 100, 300 } }, false);
    // The dialog is asked to open in the folder of the source file.
    EXPECT_EQ(asked, "Export slices to folder|" + QFileInfo(loop).absolutePath());
    EXPECT_TRUE(window.statusText.isEmpty()); // cancelled
    EXPECT_FALSE(QFileInfo::exists(folder + "/beat_slice01.wav"));

    answer = folder;
    window.exportPadSlices(loop, { { 0, 100 }, { 6000, 7000 }, { 100, 300 } }, false);
    EXPECT_EQ(window.statusText, "Exported 2 slices to " + QDir::toNativeSeparators(folder));
    EXPECT_TRUE(QFileInfo::exists(folder + "/beat_slice01.wav"));
    // The second range starts at frame 6000, past the source's 4800, so number 02 is left out and
    // the third range keeps 03. The status counts the two files written.
    EXPECT_FALSE(QFileInfo::exists(folder + "/beat_slice02.wav"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/beat_slice03.wav"));
    padslices::folderAsker() = dialog;
}

// A round trip through the project file: clips become records, records become JSON, and the JSON
// is read into a second window. Both the records and the audio that plays are compared with the
// first save.
TEST(PadSliceExport, PlacedSlicesSurviveSavingAndReopening)
{
    const QString loop = writeLoop("saved.wav");
    ASSERT_FALSE(loop.isEmpty());
    // The last range, 4000 to 4000, runs to the end of the source and is 800 frames long.
    const SliceRanges ranges { { 2400, 3600 }, { 0, 600 }, { 4000, 4000 } };
    MainWindow window;
    TimelineView* view = window.timeline.data();
    ASSERT_NE(view, nullptr);
    window.exportPadSlices(loop, ranges, true);
    ASSERT_EQ(clipsOn(*view, 0).size(), 3u);

    // Saved: each clip of the timeline as its record, numbered in list order, on its track.
    morvellan::ProjectState saved;
    QList<morvellan::ClipState> records;
    for (const morvellan::ClipData* clip : view->clips)
        if (clip && !clip->detached)
            records.append(clipStateFromData(*clip, std::int32_t(records.size()) + 1));
    for (const morvellan::ClipState& r : records) {
        // Tracks are added until the record's index exists, so tracks without clips are saved too.
        // Each trackId equals the track's index: after the first append the size is 1 and the id
        // 0.
        while (saved.tracks.size() <= r.trackIndex) {
            saved.tracks.append(morvellan::TrackState {});
            saved.tracks.last().trackId = std::int32_t(saved.tracks.size()) - 1;
        }
        saved.tracks[r.trackIndex].clips.append(r);
    }
    const QString file = QFileInfo(loop).absolutePath() + "/song.morvellan";
    {
        // The file object lives in a block of its own, so it is closed and its data written before
        // the same file is opened for reading.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QJsonDocument(saved.toJson()).toJson());
    }

    // Reopened in a fresh window: each record rebuilt as a live clip playing its slice file.
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    bool ok = false;
    const morvellan::ProjectState reopened = morvellan::readProjectDocument(in.readAll(), &ok);
    ASSERT_TRUE(ok);
    MainWindow again;
    TimelineView* second = again.timeline.data();
    ASSERT_NE(second, nullptr);
    QList<morvellan::ClipState> back;
    for (const morvellan::TrackState& track : reopened.tracks)
        for (const morvellan::ClipState& r : track.clips) {
            morvellan::ClipData clip = clipDataFromState(r);
            // The audio is read from the slice file named in the record, so this also shows that
            // the file exists and can be decoded.
            const audio::RawAudio decoded = audio::loadRaw(clip.filePath);
            ASSERT_TRUE(decoded.ok) << clip.filePath.toStdString();
            clip.sourceAudio = morvellan::Pcm16Buffer::fromFloatsWithHeadroom(*decoded.samples);
            clip.playingAudio = clip.sourceAudio;
            // Makes sure the clip's row exists before the clip goes in, and never lowers the row
            // count.
            second->setRowCount(std::max(second->rowCount(), clip.trackIndex + 1));
            ASSERT_NE(commandclips::recreate(second, clip), nullptr);
            // The old id is passed on, since a new one would make the written records differ.
            back.append(clipStateFromData(clip, r.clipId));
        }
    // Saved again, the reopened clips write what the first save wrote (an audio
    // clip's pattern fields are not kept, so the records are compared as written).
    ASSERT_EQ(back.size(), records.size());
    // The records are compared as JSON text, which also makes a mismatch readable in the test
    // output.
    for (qsizetype i = 0; i < back.size(); ++i)
        EXPECT_EQ(QJsonDocument(back[i].toJson()).toJson().toStdString(),
                  QJsonDocument(records[i].toJson()).toJson().toStdString());
    const double s = 1.0 / kRate;
    // The same layout in the second window: starts at 0, 1200 and 1800 frames, with the tail slice
    // holding frames 4000 to 4800.
    expectPlaced(clipsOn(*second, 0), { { 0.0, 1200 * s, 2400, 3600 }, { 1200 * s, 600 * s, 0, 600 },
                                        { 1800 * s, 800 * s, 4000, 4800 } });
}
