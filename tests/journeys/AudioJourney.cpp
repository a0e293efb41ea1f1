// A sox tone imported with File > Import > Audio File, its bin card dragged
// onto a track, the clip moved, trimmed at both ends and faded by mouse,
// saved into a new song folder and the window closed; opened again from the
// start screen's recent list, and once more after the folder moved, through
// the start screen's file link: the clip plays as before, draws its waveform
// and the bin counts its file as placed.
#include "JourneyRig.h"

#include "engine/devices/DeviceState.h"
#include "ui/browser/library/SoundRows.h"

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTemporaryDir>

namespace {

using morvellan::ClipData;
using namespace journey;

/** Where the clip sits and what of its file it plays. */
struct Placed {
    int track;
    double start, length, sourceStart, fadeIn, fadeOut;
};

Placed placed(const ClipData& c)
{
    return { c.trackIndex, c.timelinePositionSeconds, c.clipLengthSeconds, c.sourceWindowStartSeconds,
             c.fadeInSeconds, c.fadeOutSeconds };
}

void expectPlaced(const ClipData& c, const Placed& p, double tolerance, const char* when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(c.trackIndex, p.track);
    EXPECT_NEAR(c.timelinePositionSeconds, p.start, tolerance);
    EXPECT_NEAR(c.clipLengthSeconds, p.length, tolerance);
    EXPECT_NEAR(c.sourceWindowStartSeconds, p.sourceStart, tolerance);
    EXPECT_NEAR(c.fadeInSeconds, p.fadeIn, tolerance);
    EXPECT_NEAR(c.fadeOutSeconds, p.fadeOut, tolerance);
}

/** What the song sounds like: its peak and its first and last frames above -60 dB. */
struct Heard {
    float peak = 0.0f;
    long first = -1, last = -1;
};

Heard heard(const Stereo& song)
{
    Heard h;
    h.peak = peak(song);
    for (std::size_t i = 0; i < song.size() / 2; ++i)
        if (std::max(std::fabs(song[2 * i]), std::fabs(song[2 * i + 1])) > 1e-3f) {
            if (h.first < 0)
                h.first = long(i);
            h.last = long(i);
        }
    return h;
}

/** The reopened window shows and plays the clip as it was saved. */
void expectSameSong(MainWindow& w, const QString& copy, const Placed& before, const Heard& sound, const char* when)
{
    SCOPED_TRACE(when);
    ASSERT_TRUE(loadrig::waitForLoads(w));
    const QList<ClipData*> back = audioClips(w);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(QDir::cleanPath(back[0]->filePath), QDir::cleanPath(copy)) << "the song's own copy plays";
    expectPlaced(*back[0], before, 1e-6, "as saved");
    ASSERT_FALSE(back[0]->sourceAudio.samples().empty()) << "the clip has its audio";

    const Heard again = heard(render(3.5));
    EXPECT_NEAR(again.peak, sound.peak, 0.01f * sound.peak);
    EXPECT_NEAR(double(again.first), double(sound.first), 2.0);
    EXPECT_NEAR(double(again.last), double(sound.last), 2.0);

    ClipItem* item = w.timeline->clipItemForId(back[0]->id);
    ASSERT_TRUE(item);
    EXPECT_TRUE(drawsWaveform(*item)) << "the clip draws its waveform";
    EXPECT_TRUE(item->clipPeaks && !item->clipPeaks->empty());

    ASSERT_GE(binRow(w, copy), 0) << "the bin lists the copy";
    wfrow::WaveformRowDelegate& cards = *w.leftSidebar->sampleDelegate;
    EXPECT_TRUE(cards.isPlaced(copy)) << "the bin does not mark it \"not placed\"";
    EXPECT_FALSE(cards.peaksFor(copy).isEmpty()) << "the bin's card has its waveform";
}

} // namespace

TEST(AudioJourney, AnImportedToneEditedByMouseComesBackWholeFromTheRecentListAndAfterItsFolderMoved)
{
    audiodev::startRenderOnly(kRate, 512);
    QTemporaryDir outside;
    const QString source = outside.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(soxTone(source, 2.0, { "sine", "440", "gain", "-12" })) << "sox makes the tone";

    Answers answers;
    answers.songName = QStringLiteral("Tone Song");
    answers.imports = { source };
    auto w = std::make_unique<MainWindow>();
    answer(*w, &answers);
    showWindow(*w, 4);
    const double px = w->timeline->secondsPerPixel();

    // Imported: the bin has the card and nothing is placed.
    ASSERT_TRUE(runMenuEntry(*w, QStringLiteral("Audio File...")));
    ASSERT_TRUE(loadrig::waitForLoads(*w));
    ASSERT_GE(binRow(*w, source), 0);
    EXPECT_FALSE(w->leftSidebar->sampleDelegate->isPlaced(source)) << "marked \"not placed\"";
    EXPECT_TRUE(audioClips(*w).isEmpty());

    // The card dragged onto track 1 at 0.5 s.
    ASSERT_TRUE(dragCardToTimeline(*w, source, 1, 0.5));
    ASSERT_TRUE(loadrig::waitFor([&] { return audioClips(*w).size() == 1; }, 15000));
    ClipData* clip = audioClips(*w).first();
    EXPECT_EQ(clip->trackIndex, 1);
    EXPECT_NEAR(clip->timelinePositionSeconds, 0.5, 2 * px);
    ASSERT_NEAR(clip->clipLengthSeconds, 2.0, 1e-3);
    EXPECT_TRUE(w->leftSidebar->sampleDelegate->isPlaced(source));

    // Moved by its body to track 2, half a second later.
    Placed was = placed(*clip);
    Placed want = was;
    want.track = 2;
    want.start = was.start + 0.5;
    dragOnTimeline(*w, timelinePoint(*w, was.start + 1.0, 1, 30), timelinePoint(*w, was.start + 1.5, 2, 30));
    expectPlaced(*clip, want, 2 * px, "moved");
    undoRedo(*w, [&] { expectPlaced(*clip, was, 1e-9, "move undone"); },
             [&] { expectPlaced(*clip, want, 2 * px, "move redone"); });

    // The left edge pulled in by 0.2 s: the start and the file's window move with it.
    was = placed(*clip);
    want = was;
    want.start += 0.2;
    want.length -= 0.2;
    want.sourceStart += 0.2;
    const QPoint left = timelinePoint(*w, was.start, 2, 30) + QPoint(2, 0);
    dragOnTimeline(*w, left, left + QPoint(int(std::lround(0.2 / px)), 0));
    expectPlaced(*clip, want, 2 * px, "left edge trimmed");
    undoRedo(*w, [&] { expectPlaced(*clip, was, 1e-9, "left trim undone"); },
             [&] { expectPlaced(*clip, want, 2 * px, "left trim redone"); });

    // The right edge pulled in by 0.3 s.
    was = placed(*clip);
    want = was;
    want.length -= 0.3;
    const QPoint right = timelinePoint(*w, was.start + was.length, 2, 30) - QPoint(2, 0);
    dragOnTimeline(*w, right, right - QPoint(int(std::lround(0.3 / px)), 0));
    expectPlaced(*clip, want, 2 * px, "right edge trimmed");
    undoRedo(*w, [&] { expectPlaced(*clip, was, 1e-9, "right trim undone"); },
             [&] { expectPlaced(*clip, want, 2 * px, "right trim redone"); });

    // Faded in by 0.1 s and out by 0.2 s from the handles at the clip's top corners.
    was = placed(*clip);
    want = was;
    want.fadeIn = 0.1;
    const QPoint in = timelinePoint(*w, was.start, 2, 5) + QPoint(1, 0);
    dragOnTimeline(*w, in, in + QPoint(int(std::lround(0.1 / px)), 0));
    expectPlaced(*clip, want, 2 * px, "faded in");
    want.fadeOut = 0.2;
    const QPoint out = timelinePoint(*w, was.start + was.length, 2, 5) - QPoint(1, 0);
    dragOnTimeline(*w, out, out - QPoint(int(std::lround(0.2 / px)), 0));
    expectPlaced(*clip, want, 2 * px, "faded out");
    Placed fadedIn = want;
    fadedIn.fadeOut = was.fadeOut;
    undoRedo(*w, [&] { expectPlaced(*clip, fadedIn, 2 * px, "fade out undone"); },
             [&] { expectPlaced(*clip, want, 2 * px, "fade out redone"); });

    const Placed edited = placed(*clip);
    const Stereo song = render(3.5);
    ASSERT_EQ(song.size(), std::size_t(2 * 3.5 * kRate)) << "the render ran";
    const Heard sound = heard(song);
    ASSERT_GT(sound.peak, 0.02f) << "the edited clip plays";
    EXPECT_NEAR(double(sound.first), edited.start * kRate, 0.02 * kRate) << "from its new start";
    EXPECT_NEAR(double(sound.last), (edited.start + edited.length) * kRate, 0.03 * kRate) << "to its new end";
    EXPECT_LT(peak(song, edited.start, edited.start + 0.01), 0.3f * sound.peak) << "faded in";
    shoot(*w, QStringLiteral("audio-edited"));

    // Saved into a new folder that holds its own copy; the imported file goes.
    ASSERT_TRUE(runMenuEntry(*w, QStringLiteral("Save As")));
    const QString saved = w->currentProjectPath;
    ASSERT_FALSE(saved.isEmpty()) << answers.boxes.join(u'\n').toStdString();
    EXPECT_EQ(QFileInfo(saved).absoluteDir().dirName(), answers.songName) << "a folder of the song's own";
    closeWindow(w);
    ASSERT_TRUE(QFile::remove(source));
    const QString copy = QFileInfo(saved).absolutePath() + QStringLiteral("/Audio/tone.wav");
    ASSERT_TRUE(QFileInfo(copy).isFile()) << copy.toStdString();

    {
        StartScreen start([&] {
            auto* made = new MainWindow();
            answer(*made, &answers);
            return made;
        });
        ASSERT_TRUE(start.present());
        MainWindow* again = start.openFromRecent(saved);
        ASSERT_TRUE(again) << answers.boxes.join(u'\n').toStdString();
        expectSameSong(*again, copy, edited, sound, "opened from the recent list");
        shoot(*again, QStringLiteral("audio-reopened"));
    }

    // The whole song folder moved elsewhere, opened with the start screen's file link.
    QTemporaryDir elsewhere;
    const QString folder = elsewhere.filePath(QStringLiteral("Moved Song"));
    ASSERT_TRUE(QDir().rename(QFileInfo(saved).absolutePath(), folder));
    const QString moved = folder + u'/' + QFileInfo(saved).fileName();
    MorvellanDashboard::fileChooser() = [moved](QWidget*, const QString&, const QString&, const QString&) {
        return moved;
    };
    {
        StartScreen start([&] {
            auto* made = new MainWindow();
            answer(*made, &answers);
            return made;
        });
        ASSERT_TRUE(start.present());
        ASSERT_TRUE(start.flow->dashboard->openFileLink);
        QTest::mouseClick(start.flow->dashboard->openFileLink, Qt::LeftButton);
        ASSERT_TRUE(loadrig::waitFor([&] {
            return start.flow->mainWindow && start.flow->mainWindow->isVisible()
                   && start.flow->mainWindow->currentProjectPath == moved;
        }, 30000)) << answers.boxes.join(u'\n').toStdString();
        expectSameSong(*start.flow->mainWindow, folder + QStringLiteral("/Audio/tone.wav"), edited, sound,
                       "opened after the folder moved");
        shoot(*start.flow->mainWindow, QStringLiteral("audio-moved-reopened"));
    }
    MorvellanDashboard::fileChooser() = {};
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join(u'\n').toStdString();
}
