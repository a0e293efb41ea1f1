// Audio brought in with File > Import > Audio File lands in the sounds bin
// only. Its card dragged onto the timeline, edited, saved into a new project
// folder and reopened in a fresh window (also once the folder moved): the clip
// plays as before, its item draws its waveform and the bin counts its file as
// placed.
#include "AudioLoadRig.h"
#include "BinDragRig.h"

#include "engine/devices/DeviceState.h"
#include "engine/offline/OfflineRender.h"
#include "engine/transport/TransportControl.h"
#include "model/MissingMedia.h"
#include "support/MenuTexts.h"
#include "ui/browser/library/SoundRows.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

using morvellan::ClipData;

// Drives whole MainWindow objects from import to reopen and compares what the song sounds like
// before and after, using an offline render of its first seconds. Each window gets callbacks that
// answer its questions and write every message box or missing file into a shared list, which has
// to be empty at the end. The engine is started once for the suite in render-only mode, and that
// must happen before anything is rendered. PrintTo lets GoogleTest show a QString as readable text
// when a check fails.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

/** A window that answers its name sheet and boxes itself and imports the given files. */
std::unique_ptr<MainWindow> newWindow(QStringList* boxes, const QStringList& imports = {})
{
    // The callbacks keep the pointer to boxes, so that list must outlive the window; the fixture
    // owns it and the windows are locals of the tests.
    auto w = std::make_unique<MainWindow>();
    w->modalBoxShown = [boxes](QMessageBox* box) { boxes->append(box->windowTitle() + u'|' + box->text()); };
    // Each missing file is noted as "missing|path" and the dialog is answered with false, so a
    // lost file shows up in the final check instead of blocking the test.
    w->missingMediaDialog = [boxes](QList<missingmedia::Item>& items, const QString&) {
        for (const missingmedia::Item& i : std::as_const(items))
            boxes->append(QStringLiteral("missing|") + i.path);
        return false;
    };
    // Saving asks for a name; this answer lets saveProjectAs() run through without a user.
    w->askNameSheet = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("Reopen Song"));
    };
    // The list is copied into the callback, so the caller's list may go away. Without imports the
    // callback returns an empty list.
    w->chooseAudioAssets = [imports] { return imports; };
    return w;
}

/** Runs FILE > Import > Audio File... as the menu does. */
bool runImportEntry(MainWindow& w)
{
    // Triggers the real menu entry, so its connection is tested too. A null menu is skipped and
    // the first menu holding the entry wins; false means that none has it.
    for (QMenu* menu : std::as_const(w.topHeaderBar()->menus))
        if (QAction* entry = menu ? nestedMenuAction(menu, QStringLiteral("Audio File...")) : nullptr) {
            entry->trigger();
            return true;
        }
    return false;
}

/** The arrangement's audio clips. */
QList<ClipData*> audioClips(const MainWindow& w)
{
    // The timeline's list may hold null entries and clips of other kinds; both are left out.
    QList<ClipData*> out;
    for (ClipData* c : std::as_const(w.timeline->clips))
        if (c && c->kind == QLatin1String("audio"))
            out.append(c);
    return out;
}

using bindrag::binRow;
using bindrag::dragCardToTimeline;
using bindrag::drawsWaveform;

/** What an offline render of the song's first seconds holds: its loudest sample and its
    first and last frames above -60 dB. */
struct Heard {
    float peak = 0.0f;
    // Counted in frames from the start of the render; -1 in both means nothing rose above the
    // threshold.
    long first = -1;
    long last = -1;
};

// If the render cannot begin, the empty result comes back with a peak of 0, which the caller's
// check before the save turns into a failure.
Heard render(double seconds)
{
    Heard h;
    if (!engine::beginOfflineRender(0.0, seconds, 0.0, false))
        return h;
    // Room for 512 stereo frames, interleaved: frame i has its two channels at 2 * i and 2 * i +
    // 1.
    std::vector<float> block(2 * 512);
    long frame = 0;
    // renderOffline() returns the frames it wrote and the loop ends at 0 or less. frame moves on
    // by that number, so frame + i is a position in the whole render: i = 3 in the second full
    // block is 512 + 3 = 515.
    for (int n; (n = engine::renderOffline(block.data(), 512)) > 0; frame += n)
        for (int i = 0; i < n; ++i) {
            const float v = std::max(std::abs(block[2 * i]), std::abs(block[2 * i + 1]));
            h.peak = std::max(h.peak, v);
            // 0.001 of full scale is -60 dB. first is set once and last is overwritten by each
            // later loud frame.
            if (v > 1e-3f) {
                if (h.first < 0)
                    h.first = frame + i;
                h.last = frame + i;
            }
        }
    // Closes the render opened above, so that the next call can begin a new one.
    engine::finishOfflineRender();
    return h;
}

class AudioReopen : public ::testing::Test
{
protected:
    // Runs once for the suite. The test tones are written at the same 48000 Hz.
    static void SetUpTestSuite() { audiodev::startRenderOnly(48000, 512); }

    void TearDown() override
    {
        // The engine is shared by the whole process, so a render left open would carry over into
        // the next test.
        if (engine::isOfflineRendering())
            engine::finishOfflineRender();
    }

    QTemporaryDir outside;  // where the imported file comes from
    QStringList boxes;
};

TEST_F(AudioReopen, ImportAudioFileFillsTheBinAndPlacesNothing)
{
    QStringList files;
    for (const char* name : { "kick.wav", "pad.wav" }) {
        files << outside.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(loadrig::writeTone(files.last(), 0.5, 48000));
    }
    // Neither the selected track nor the play cursor draws them onto the timeline.
    std::unique_ptr<MainWindow> w = newWindow(&boxes, files);
    // Taken before the import, to show that it adds no track.
    const int tracks = w->trackCount();
    w->selectTrackRow(1, Qt::NoModifier);
    w->timeline->seekToSeconds(1.5);
    ASSERT_TRUE(runImportEntry(*w));
    ASSERT_TRUE(loadrig::waitForLoads(*w));
    EXPECT_EQ(w->statusText, QStringLiteral("Imported 2 files to the Asset Bin"));
    for (const QString& file : std::as_const(files)) {
        EXPECT_GE(binRow(*w, file), 0) << file.toStdString();
        // The bin must list the file and still mark it as not placed, since no clip uses it.
        EXPECT_FALSE(w->leftSidebar->sampleDelegate->isPlaced(file)) << file.toStdString();
    }
    EXPECT_TRUE(audioClips(*w).isEmpty());
    EXPECT_EQ(w->trackCount(), tracks);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

TEST_F(AudioReopen, AnEditedClipComesBackWholeAfterASaveAndAReopen)
{
    // Each pass builds its own windows and its own source file, "tone 0.wav" and then "tone
    // 1.wav", so the second cannot find audio left by the first.
    for (const bool moveFolder : { false, true }) {
        SCOPED_TRACE(moveFolder ? "the project folder moved" : "the project folder where it was saved");
        const QString source = outside.filePath(QStringLiteral("tone %1.wav").arg(int(moveFolder)));
        ASSERT_TRUE(loadrig::writeTone(source, 2.0, 48000));
        const QString name = QFileInfo(source).fileName();

        // Imported into the bin, its card dragged onto track 1 at 0.5 s, moved to track 2 at
        // 1 s, a quarter second trimmed off each end and faded in and out.
        std::unique_ptr<MainWindow> w = newWindow(&boxes, { source });
        // This also shows the window, gives it four tracks and turns snapping off, so the card
        // lands where it is dropped and track 2 exists for the move.
        const std::optional<QPointF> at = loadrig::shownTimelinePoint(*w, 1, 0.5);
        ASSERT_TRUE(at);
        ASSERT_TRUE(runImportEntry(*w));
        ASSERT_TRUE(loadrig::waitForLoads(*w));
        ASSERT_TRUE(audioClips(*w).isEmpty());
        ASSERT_TRUE(dragCardToTimeline(*w, source, *at));
        // The clip may appear only after its audio has loaded, so the event loop is turned until
        // it is there, for at most 15 seconds.
        ASSERT_TRUE(loadrig::waitFor([&] { return audioClips(*w).size() == 1; }, 15000));
        ClipData* clip = audioClips(*w).first();
        ASSERT_EQ(QDir::cleanPath(clip->filePath), QDir::cleanPath(source));
        ASSERT_EQ(clip->trackIndex, 1);
        // The drop point was rounded to whole pixels, so the position is only good to about two
        // pixels' worth of seconds. The move that follows sets it to exactly 1.0.
        ASSERT_NEAR(clip->timelinePositionSeconds, 0.5, 2.0 * w->timeline->secondsPerPixel());
        ASSERT_TRUE(w->timeline->moveClip(clip->id, 1.0, 2));
        ClipItem* item = w->timeline->clipItemForId(clip->id);
        ASSERT_TRUE(item);
        // The left edge moves in by 0.25 s: start 1.0 to 1.25, source window 0 to 0.25, length 2.0
        // to 1.75. The right edge then takes the length to 1.5.
        for (const auto& [edge, seconds] : { std::pair{ "left", 0.25 }, std::pair{ "right", -0.25 } }) {
            item->beginEdgeDrag(QString::fromLatin1(edge), false, 0.0);
            item->applyEdgeDrag(seconds, false);
            item->finishEdgeDrag(true);
        }
        // The fades are written straight into the clip, so the item and the layout have to be
        // refreshed by hand afterwards.
        clip->fadeInSeconds = 0.1;
        clip->fadeOutSeconds = 0.2;
        item->refreshContent();
        w->timeline->relayoutClips();
        ASSERT_NEAR(clip->timelinePositionSeconds, 1.25, 1e-6);
        ASSERT_NEAR(clip->clipLengthSeconds, 1.5, 1e-6);
        ASSERT_NEAR(clip->sourceWindowStartSeconds, 0.25, 1e-6);
        // The clip ends at 1.25 + 1.5 = 2.75 s, so 3.5 s holds all of it with some silence after
        // it.
        const Heard before = render(3.5);
        // Without this, silence before and silence after would count as a match.
        ASSERT_GT(before.peak, 0.01f) << "the edited clip plays before the save";

        w->saveProjectAs();
        const QString saved = w->currentProjectPath;
        ASSERT_FALSE(saved.isEmpty()) << boxes.join(u'\n').toStdString();
        // The first window goes before the files are touched, so nothing it holds in memory can
        // help the reopened project.
        w.reset();
        // The file the import came from goes: the project plays its own copy.
        ASSERT_TRUE(QFile::remove(source));
        QString project = saved;
        QTemporaryDir elsewhere;
        if (moveFolder) {
            // Renaming the whole folder makes every path under the old place invalid; the project
            // has to find its audio from where it now lies.
            const QString folder = elsewhere.filePath(QStringLiteral("Moved Song"));
            ASSERT_TRUE(QDir().rename(QFileInfo(saved).absolutePath(), folder));
            project = folder + u'/' + QFileInfo(saved).fileName();
        }
        // Worked out from the project's present place, so after a move the clip must point into
        // the new folder and not at the path it was saved with.
        const QString copy = QFileInfo(project).absolutePath() + QStringLiteral("/Audio/") + name;
        ASSERT_TRUE(QFileInfo(copy).isFile());

        std::unique_ptr<MainWindow> again = newWindow(&boxes);
        again->loadProjectFromFile(project);
        ASSERT_EQ(again->currentProjectPath, project) << boxes.join(u'\n').toStdString();
        // Reopening decodes the audio in the background; samples, render and waveform are only
        // checked once that is done.
        ASSERT_TRUE(loadrig::waitForLoads(*again));
        const QList<ClipData*> back = audioClips(*again);
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(back[0]->filePath, copy);
        EXPECT_EQ(back[0]->trackIndex, 2);
        EXPECT_NEAR(back[0]->timelinePositionSeconds, 1.25, 1e-6);
        EXPECT_NEAR(back[0]->clipLengthSeconds, 1.5, 1e-6);
        EXPECT_NEAR(back[0]->sourceWindowStartSeconds, 0.25, 1e-6);
        EXPECT_NEAR(back[0]->fadeInSeconds, 0.1, 1e-9);
        EXPECT_NEAR(back[0]->fadeOutSeconds, 0.2, 1e-9);
        ASSERT_FALSE(back[0]->sourceAudio.samples().empty()) << "the clip has its audio";

        // On the timeline the clip spans frames 60000 (1.25 * 48000) to 132000 (2.75 * 48000). A
        // lost trim or fade would shift the first or last audible frame, which may differ by only
        // two.
        const Heard after = render(3.5);
        EXPECT_NEAR(after.peak, before.peak, 0.01f * before.peak);
        EXPECT_NEAR(double(after.first), double(before.first), 2.0);
        EXPECT_NEAR(double(after.last), double(before.last), 2.0);

        ClipItem* shown = again->timeline->clipItemForId(back[0]->id);
        ASSERT_TRUE(shown);
        // Checks the painted result, and the next line the peaks behind it, so a failure tells
        // whether data or drawing is missing.
        EXPECT_TRUE(drawsWaveform(*shown));
        EXPECT_TRUE(shown->clipPeaks && !shown->clipPeaks->empty()) << "the peaks the item draws from";

        ASSERT_GE(binRow(*again, copy), 0) << "the bin lists the copy";
        // The bin is asked about the project's copy, not the deleted source: its card must count
        // as placed and have peaks of its own.
        wfrow::WaveformRowDelegate& cards = *again->leftSidebar->sampleDelegate;
        EXPECT_TRUE(cards.isPlaced(copy)) << "not marked \"not placed\"";
        EXPECT_FALSE(cards.peaksFor(copy).isEmpty()) << "the bin's card has its waveform";
    }
    // The list is never cleared between the passes, so this one check covers both.
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
}

} // namespace
