// Clip edits on a real main window: the arrangement growing while an edge is
// dragged past it, a stretched file remembered for its next clips, saved with
// the project and handed to a unique copy of the file, a clip's processed
// sound kept for its file, the clip
// menu's play-through routing reaching the mixer's strips, and the pencil
// placing an armed sample; each edit checked through undo and redo.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/patterns/PatternClips.h"

#include "ClipMenuTestSupport.h"
#include "interchange/media/WavIo.h"
#include "model/AudioFile.h"
#include "model/ClipProps.h"
#include "model/ProjectState.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

using morvellan::ClipData;

namespace {

// Each test edits clips on a headless MainWindow and checks the clip, the window's undo stack and,
// where it matters, the saved project, the kept audio edits or the mixer strips. Sound comes in
// two ways: decoded registers a made-up file with the window so that placeAudioClip can use it,
// while clipOf hands the view a clip that already carries its samples. dragEdge then runs a whole
// edge drag in the order begin, apply, finish. Audio is mono at 1 kHz, so one second is 1000
// samples, and SetUp fixes the tempo and turns snapping off to keep positions exact.
class EditsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w.headless = true;
        view = w.timeline.data();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use view and
        // its host without checking them again.
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->host());
        view->setTempo(120.0);
        // With snapping on, a dragged edge could land on the grid instead of at the exact second a
        // test asks for.
        view->setSnapEnabled(false);
        // Drops steps left from building the window, so undo texts and undos in a test concern its
        // own edits.
        w.undoStack->clear();
    }

    /** A decoded mono file of `seconds` at 1 kHz the window can place. */
    QString decoded(const QString& name, double seconds)
    {
        // The path is cleaned because it serves as the key of decodedAudio and is compared with
        // other cleaned paths.
        const QString path = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/edits-window/") + name);
        AudioFile file;
        file.path = path;
        file.channels = 1;
        file.sampleRate = 1000;
        file.samples.assign(std::size_t(seconds * 1000), 8000);
        file.durationSeconds = seconds;
        file.ok = true;
        // The window finds the samples here by path, so no file has to exist on disk unless a test
        // needs to copy it.
        w.audioClips().decodedAudio.insert(path, file);
        return path;
    }

    // Goes straight to the view instead of through placeAudioClip, so the path is only a label and
    // needs no file or decoded entry. Gives null when the view creates no item.
    ClipData* clipOf(const QString& path, int track, double start, double length)
    {
        ClipData clip;
        clip.kind = QStringLiteral("audio");
        clip.name = QStringLiteral("Loop");
        clip.filePath = path;
        clip.trackIndex = track;
        clip.timelinePositionSeconds = start;
        clip.clipLengthSeconds = length;
        clip.channels = 1;
        clip.sampleRate = 1000;
        clip.sourceAudio = morvellan::Pcm16Buffer::fromFloats(std::vector<float>(std::size_t(length * 1000), 0.25f));
        // Source and playing sound start out as the same buffer, which is the state of a clip
        // without processing.
        clip.playingAudio = clip.sourceAudio;
        ClipItem* item = view->createClipFromData(clip, false);
        return item ? item->clip : nullptr;
    }

    /** One edge drag through the item, as its mouse handlers run it. */
    void dragEdge(ClipData* clip, const char* edge, bool stretch, double seconds, double* liveScene = nullptr)
    {
        ClipItem* item = view->clipItemForId(clip->id);
        // A failed assertion here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(item);
        item->beginEdgeDrag(QString::fromLatin1(edge), stretch, 0.0);
        // The drag began at 0.0, so seconds is the distance the edge travels, not the place it
        // ends up.
        item->applyEdgeDrag(seconds, false);
        // Read between apply and finish, so the caller sees how far the scene reaches during the
        // drag; the width in pixels is turned into seconds.
        if (liveScene)
            *liveScene = view->sceneRect().width() * view->secondsPerPixel();
        item->finishEdgeDrag(true);
    }

    MainWindow w;
    TimelineView* view = nullptr;
};

TEST_F(EditsWindow, AnEdgeDraggedPastTheEndGrowsTheArrangementWhileItMoves)
{
    ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.timelinePositionSeconds = 40.0;
    clip.clipLengthSeconds = 4.0;
    ClipData* pattern = view->createClipFromData(clip, false)->clip;
    // Settles the extent for the clip that ends at 44 s, before the drag is measured against it.
    w.refreshZoomLimits();
    const double bar = view->secondsPerBarAt(0.0);
    ASSERT_DOUBLE_EQ(bar, 2.0);
    // If the arrangement already reached 100 s, the growth checked below would prove little.
    ASSERT_LT(w.sceneLengthSeconds, 100.0);

    // The right edge goes to 100 s: the scene reaches 16 bars past it before the release.
    double live = 0.0;
    // The clip ends at 40 + 4 = 44 s, so moving the edge by 56 s brings it to 100 s and the length
    // to 60 s.
    dragEdge(pattern, "right", false, 56.0, &live);
    EXPECT_NEAR(pattern->clipLengthSeconds, 60.0, 1e-6);
    // Sixteen bars of 2 s make the target 132 s. The live value comes from a scene width in pixels
    // and gets more slack than the stored length.
    EXPECT_GE(live, 100.0 + 16.0 * bar - 0.05);
    EXPECT_GE(w.sceneLengthSeconds, 100.0 + 16.0 * bar - 1e-6);

    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Resize Clip"));
    w.undoStack->undo();
    EXPECT_NEAR(pattern->clipLengthSeconds, 4.0, 1e-6);
    w.undoStack->redo();
    EXPECT_NEAR(pattern->clipLengthSeconds, 60.0, 1e-6);

    // A clip that ends well inside leaves the extent alone.
    const double extent = w.sceneLengthSeconds;
    view->host()->extendArrangementTo(10.0);
    // 10 s plus 16 bars is 42 s, well below the 132 s already reached, and a request like that
    // must not shrink the arrangement.
    EXPECT_EQ(w.sceneLengthSeconds, extent);
}

TEST_F(EditsWindow, AStretchedFileIsRememberedForItsNextClipsUntilItPlaysPlainAgain)
{
    const QString path = decoded(QStringLiteral("loop.wav"), 2.0);
    ClipData* first = w.placeAudioClip(path, 0, 0.0, true, false, 0.0);
    ASSERT_TRUE(first);
    ASSERT_NEAR(first->clipLengthSeconds, 2.0, 1e-9);
    // Drops the step from placing the clip, so the stack starts with the stretch.
    w.undoStack->clear();

    dragEdge(first, "right", true, 2.0);
    // The 2 s clip was pulled out to 4 s, and 4 / 2 gives the ratio 2.0.
    EXPECT_NEAR(first->timeStretchRatio, 2.0, 1e-6);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Stretch Clip"));
    w.undoStack->undo();
    EXPECT_EQ(first->timeStretchRatio, 1.0);
    w.undoStack->redo();
    EXPECT_NEAR(first->timeStretchRatio, 2.0, 1e-6);

    // The next clip of the file starts stretched: twice as long.
    ClipData* second = w.placeAudioClip(path, 1, 0.0, true, false, 0.0);
    ASSERT_TRUE(second);
    EXPECT_NEAR(second->timeStretchRatio, 2.0, 1e-6);
    EXPECT_NEAR(second->clipLengthSeconds, 4.0, 1e-6);

    // Stretched back to its own speed, the file is plain again for the clip after.
    dragEdge(first, "right", true, -2.0);
    EXPECT_NEAR(first->timeStretchRatio, 1.0, 1e-6);
    // The second clip has not been touched since it was placed stretched, so the new clip follows
    // the latest edit of the file and not its other clips.
    ClipData* third = w.placeAudioClip(path, 2, 0.0, true, false, 0.0);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->timeStretchRatio, 1.0);
    EXPECT_NEAR(third->clipLengthSeconds, 2.0, 1e-9);
}

TEST_F(EditsWindow, AFileStretchIsSavedWithTheProjectAndGoesToAUniqueCopyOfTheFile)
{
    const QString path = decoded(QStringLiteral("tape.wav"), 2.0);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Unlike the other tests this one needs a real file, because making a clip unique copies it:
    // 2000 samples at 1000 Hz, the same 2 s as the decoded entry.
    ASSERT_TRUE(wavio::writeWav16(path, std::vector<std::int16_t>(2000, 8000), 2000, 1, 1000));
    // Puts the file in the asset bin, where entryOf looks for the saved stretch.
    ASSERT_TRUE(w.addAssetFile(path, false));
    ClipData* first = w.placeAudioClip(path, 0, 0.0, true, false, 0.0);
    ASSERT_TRUE(first);
    dragEdge(first, "right", true, 2.0);
    ASSERT_NEAR(first->timeStretchRatio, 2.0, 1e-6);
    // Finds a file's bin entry by cleaned path. A missing entry is reported as a failure and
    // answered with a default one, so the caller can go on comparing.
    const auto entryOf = [](const morvellan::ProjectState& state, const QString& file) {
        for (const morvellan::AssetState& a : state.assetBin)
            if (QDir::cleanPath(a.path) == file)
                return a;
        ADD_FAILURE() << "no bin entry for " << file.toStdString();
        return morvellan::AssetState {};
    };

    // Saved in the file's bin entry; a window that opens it places the file stretched.
    const morvellan::ProjectState saved = morvellan::ProjectState::fromJson(w.buildProjectState().toJson());
    // The state went through JSON and back, so this covers writing and reading the ratio as well
    // as collecting it.
    EXPECT_NEAR(entryOf(saved, path).timeStretchRatio, 2.0, 1e-6);
    {
        MainWindow other;
        other.headless = true;
        other.applyProjectState(saved);
        // The second window gets the decoded samples directly, since placing a clip looks them up
        // in that window's own table.
        other.audioClips().decodedAudio.insert(path, w.audioClips().decodedAudio.value(path));
        ClipData* again = other.placeAudioClip(path, 3, 0.0, true, false, 0.0);
        ASSERT_TRUE(again);
        EXPECT_NEAR(again->timeStretchRatio, 2.0, 1e-6);
        EXPECT_NEAR(again->clipLengthSeconds, 4.0, 1e-6);
        // Saving again from the second window must keep the ratio, or it would be lost on the next
        // round of opening and saving.
        EXPECT_NEAR(entryOf(other.buildProjectState(), path).timeStretchRatio, 2.0, 1e-6);
    }

    // A unique copy's next clips start stretched too.
    w.undoStack->clear();
    w.makeAudioClipUnique(first);
    const QString copy = QDir::cleanPath(first->filePath);
    ASSERT_NE(copy, path);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Make Clip Unique"));
    // This placement adds a step above "Make Clip Unique", which is why two undos follow: the
    // first takes this clip away, the second gives first its old path back.
    ClipData* ofCopy = w.placeAudioClip(copy, 2, 0.0, true, false, 0.0);
    ASSERT_TRUE(ofCopy);
    EXPECT_NEAR(ofCopy->timeStretchRatio, 2.0, 1e-6);
    w.undoStack->undo();
    w.undoStack->undo();
    EXPECT_EQ(QDir::cleanPath(first->filePath), path);
    // One redo brings back only the unique copy; the placement above it stays undone.
    w.undoStack->redo();
    EXPECT_EQ(QDir::cleanPath(first->filePath), copy);

    // Played plainly again, the copy is saved plain while the original keeps its stretch.
    dragEdge(first, "right", true, -2.0);
    ASSERT_NEAR(first->timeStretchRatio, 1.0, 1e-6);
    const morvellan::ProjectState plain = w.buildProjectState();
    // The ratio is kept per file: first now plays the copy, so dragging it back to 2 s resets the
    // copy's entry and not the original's.
    EXPECT_EQ(entryOf(plain, copy).timeStretchRatio, 1.0);
    EXPECT_NEAR(entryOf(plain, path).timeStretchRatio, 2.0, 1e-6);
    // The copy is a real file in the temp folder, so the test removes it.
    QFile::remove(copy);
}

TEST_F(EditsWindow, AClipsProcessedSoundIsKeptForItsFileOnceAndAgainWhenItChanges)
{
    const QString path = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/edits-window/kept.wav"));
    ClipData* clip = clipOf(path, 0, 0.0, 1.0);
    ClipItem* item = view->clipItemForId(clip->id);
    ASSERT_TRUE(item);
    // A reference, so each check below sees what the latest refresh stored. Operator [] on a QHash
    // inserts a default entry for a missing key, hence the contains checks before it.
    QHash<QString, morvellan::AudioEditNote>& memory = w.audioClips().editMemory;
    memory.remove(path);
    item->refreshContent();
    EXPECT_FALSE(memory.contains(path)) << "a plain clip keeps nothing";

    clip->reversed = true;
    // The flag alone changes no sound; the refresh renders playingAudio and stores the result
    // under the file's path.
    item->refreshContent();
    ASSERT_TRUE(memory.contains(path));
    EXPECT_FALSE(clip->playingAudio.samples().empty());
    EXPECT_EQ(memory[path].sourceAudio.pcm, clip->playingAudio.pcm) << "the processed samples, shared";
    EXPECT_EQ(memory[path].channels, 1);
    EXPECT_EQ(memory[path].sampleRate, 1000);
    EXPECT_TRUE(memory[path].props.reversed);
    // The stamp tells a renewed entry from one left alone: it must stay equal after a refresh that
    // changes nothing and grow after the gain edit.
    const qint64 stamp = memory[path].stamp;
    item->refreshContent();
    EXPECT_EQ(memory[path].stamp, stamp) << "the same sound over the same window is kept as it was";

    clip->gainDb = -6.0;
    item->refreshContent();
    EXPECT_GT(memory[path].stamp, stamp);
    EXPECT_EQ(memory[path].props.gainDb, -6.0);
    EXPECT_EQ(memory[path].sourceAudio.pcm, clip->playingAudio.pcm);
}

TEST_F(EditsWindow, PlayThroughTrackFeedsTheStripAndFreesTheOneNoClipUsesAnyMore)
{
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(mixer);
    const QString path = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/edits-window/drums.wav"));
    ClipData* a = clipOf(path, 0, 0.0, 1.0);
    ClipData* b = clipOf(path, 1, 2.0, 1.0);
    // Builds a fresh menu for every choice, so its entries reflect the clip's routing at that
    // moment, then triggers the entry as a click would. A failed assertion leaves only the lambda.
    auto choose = [&](ClipData* clip, const QString& text) {
        QMenu menu;
        MorvellanClipMenu::populate(&menu, clip, view->clipItemForId(clip->id), view, &w);
        QAction* entry = cmtest::entry(&menu, text);
        ASSERT_TRUE(entry) << text.toStdString();
        entry->trigger();
    };

    // Reset so that the check after the choice shows that routing alone marks the project as
    // modified.
    w.projectModified = false;
    choose(a, QStringLiteral("Track 3"));
    // Menu texts count tracks from 1 and channels count from 0, so "Track 3" is channel 2 and
    // "Track 5" channel 4.
    EXPECT_EQ(a->targetMixerChannel, 2);
    EXPECT_EQ(QDir::cleanPath(mixer->audioFileOf(2)), path);
    EXPECT_TRUE(w.projectModified);
    choose(b, QStringLiteral("Track 3"));

    // a leaves for track 5; b still plays through track 3, which keeps the file.
    choose(a, QStringLiteral("Track 5"));
    EXPECT_EQ(QDir::cleanPath(mixer->audioFileOf(4)), path);
    EXPECT_EQ(QDir::cleanPath(mixer->audioFileOf(2)), path);
    EXPECT_EQ(b->targetMixerChannel, 2) << "the strip's own reaction leaves the other clip alone";

    // Back to its own track: nothing targets track 5 any more, its strip lets go of the file.
    choose(a, QStringLiteral("Its Own Track"));
    // -1 stands for no chosen strip: the clip plays through its own track.
    EXPECT_EQ(a->targetMixerChannel, -1);
    // Clip a was the only one on channel 4, so that strip is emptied, while channel 2 keeps the
    // file for b.
    EXPECT_TRUE(mixer->audioFileOf(4).isEmpty());
    EXPECT_EQ(QDir::cleanPath(mixer->audioFileOf(2)), path);
}

TEST_F(EditsWindow, ThePencilPlacesAnArmedSampleWithItsProperties)
{
    const QString path = QDir::cleanPath(QDir::tempPath() + QStringLiteral("/edits-window/hit.wav"));
    ClipData* source = clipOf(path, 0, 0.0, 1.0);
    // Stretch, length and gain are moved off their plain values so that a stamp that failed to
    // carry them over would show. The length matches the stretch: 1 s * 1.5 = 1.5 s.
    source->timeStretchRatio = 1.5;
    source->clipLengthSeconds = 1.5;
    source->gainDb = -3.0;
    EXPECT_FALSE(view->host()->hasArmedSource());
    view->host()->armClipForPlacement(source);
    ASSERT_TRUE(view->host()->hasArmedSource());
    w.undoStack->clear();

    view->setEditingTool(4);
    const int before = int(view->clips.size());
    // Turns 6 s into a scene x at the current zoom and aims 10 pixels below the top of lane 2,
    // inside the lane rather than on its border.
    view->stampArmedAt(QPointF(6.0 / view->secondsPerPixel(), view->laneTopForTrack(2) + 10));
    ASSERT_EQ(int(view->clips.size()), before + 1);
    ClipData* placed = view->clips.last();
    // Kept because the undo removes the placed clip; afterwards it is looked up by id and not
    // through placed.
    const int id = placed->id;
    EXPECT_NE(id, source->id);
    EXPECT_EQ(placed->filePath, path);
    EXPECT_EQ(placed->trackIndex, 2);
    EXPECT_NEAR(placed->timelinePositionSeconds, 6.0, 1e-6);
    EXPECT_EQ(placed->timeStretchRatio, 1.5);
    EXPECT_EQ(placed->clipLengthSeconds, 1.5);
    EXPECT_EQ(placed->gainDb, -3.0);
    EXPECT_EQ(placed->sourceAudio.pcm, source->sourceAudio.pcm) << "the samples are shared, not copied";

    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Add Clip"));
    w.undoStack->undo();
    EXPECT_EQ(view->clipItemForId(id), nullptr);
    w.undoStack->redo();
    ASSERT_NE(view->clipItemForId(id), nullptr);
    EXPECT_EQ(view->clipItemForId(id)->clip->trackIndex, 2);

    // Arming a pattern clip replaces the armed sample.
    const QString pattern = w.createPattern(QColor(), QString());
    ClipData* patternClip = patternclips::placeClipAt(w, pattern, 3, 0.0, false);
    ASSERT_TRUE(patternClip);
    view->host()->armClipForPlacement(patternClip);
    // Places whatever is armed now, so the kind of the new clip shows which source won.
    ClipData* stamped = view->host()->placeArmedAt(1, 10.0);
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->kind, QStringLiteral("pattern"));
}

} // namespace
