// The window's video export on a real offline render and FFmpeg writer: the
// export action's dialog, the progress dialog and its bar, the replace
// question, cancel, a failure's box, the temporary sound file and the status.

#include "AudioLoadRig.h"

#include "app/core/ActionRegistry.h"
#include "app/core/SettingsStore.h"
#include "engine/devices/DeviceState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/export/ExportDialog.h"
#include "ui/mainwindow/media/ExportFrontEnd.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

using morvellan::ClipData;

namespace {

/** A video of 64 x 64 pixels at 10 frames per second with a sine on its sound; false when ffmpeg failed. */
bool makeVideo(const QString& path, int seconds)
{
    // Both inputs are generated by ffmpeg's own test sources, so no media file is needed;
    // -shortest ends the file with the shorter stream.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 { "-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("testsrc=s=64x64:r=10:d=%1").arg(seconds),
                   "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
                   "-c:v", "mpeg4", "-c:a", "aac", "-shortest", path });
    // Three things can go wrong: ffmpeg does not start or finish within two minutes, it crashes,
    // or it ends with an error code. The exit code means something only after a normal exit, so
    // that is tested first.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

/** The video as a clip at 0 s on the first track, playing for `seconds`. */
ClipData* videoClip(MainWindow& w, const QString& path, double seconds)
{
    // The clip is filled in by hand instead of being loaded, so no decoding has to be waited for.
    // Its kind is "audio" although the file holds a picture. The result is null when the timeline
    // made no item.
    ClipData clip;
    clip.kind = QStringLiteral("audio");
    clip.filePath = QDir::cleanPath(path);
    clip.name = QFileInfo(path).fileName();
    clip.trackIndex = 0;
    clip.timelinePositionSeconds = 0.0;
    clip.clipLengthSeconds = seconds;
    clip.channels = 2;
    clip.sampleRate = 48000;
    // 2 s x 48000 frames x 2 channels = 192000 samples of one constant level. The buffer does not
    // grow with `seconds`: a clip may be set to play for 600 s and still hold these two seconds.
    clip.sourceAudio.pcm = std::make_shared<const std::vector<std::int16_t>>(2 * 48000 * 2, std::int16_t(4000));
    // Source and playing audio share the same read-only samples.
    clip.playingAudio = clip.sourceAudio;
    ClipItem* item = commandclips::recreate(w.timeline, clip);
    return item ? item->clip : nullptr;
}

// The kinds are sorted, so a caller can compare with { audio, video } whatever order the streams
// have in the file. When ffprobe prints nothing the list is empty and such a comparison fails.
QStringList streamKinds(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), { "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path });
    p.waitForFinished(60000);
    QStringList kinds = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    kinds.sort();
    return kinds;
}

// A file that cannot be opened gives the same empty result as an empty file, so compare with known
// text.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/** Calls `seen` with the front modal window every few milliseconds, nested loops included. */
struct ModalWatch {
    QTimer timer;
    // runExport and the dialogs block their caller in nested event loops, and a timer still fires
    // there, which lets a test act on a dialog from inside. The watch ends with its timer, so it
    // must be declared after the variables its callback refers to.
    explicit ModalWatch(std::function<void(QWidget*)> seen)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [seen] {
            if (QWidget* modal = QApplication::activeModalWidget())
                seen(modal);
        });
        timer.start();
    }
};

/** What the watch saw of the progress dialog. */
struct ProgressSeen {
    // Filled by note() from the watch's callback; times stays 0 when no progress dialog was ever
    // seen.
    int times = 0;
    QString title;
    int minimum = -1, maximum = -1, width = 0;
    Qt::WindowModality modality = Qt::NonModal;
    QList<int> values;
    QSet<QString> labels;
    bool soundFileWhileShown = false;

    void note(QProgressDialog* d, const QString& soundPath)
    {
        // Title, range, width and modality are taken at the first look only; values and labels are
        // gathered at each one.
        if (times++ == 0) {
            title = d->windowTitle();
            minimum = d->minimum();
            maximum = d->maximum();
            width = d->width();
            modality = d->windowModality();
        }
        // A value is stored only when it differs from the last one. A bar that jumps back
        // therefore leaves a drop in the list, which a sorted check finds.
        if (values.isEmpty() || values.last() != d->value())
            values.append(d->value());
        labels.insert(d->labelText());
        // Stays true once the file has been seen, since it is gone again when the export ends.
        soundFileWhileShown = soundFileWhileShown || QFileInfo::exists(soundPath);
    }
};

// A window with one video clip on its timeline, ready to export. A constructor cannot use ASSERT,
// so success is kept in `ok`, which each test checks before anything else.
struct ExportRig : loadrig::Rig {
    QString video;
    ExportRig(double songSeconds)
    {
        QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
        audiodev::startRenderOnly(48000, 512);
        video = file(QStringLiteral("scene.mp4"));
        // The video file lasts 4 s whatever songSeconds says; only the clip's length on the
        // timeline follows that argument. The clip is not made when ffmpeg failed.
        ok = makeVideo(video, 4) && videoClip(*w, video, songSeconds) != nullptr;
    }
    // This initialiser runs before the constructor's body, so it does not overwrite the result
    // stored there.
    bool ok = false;
};

/** Every case makes its video with ffmpeg and most read the result with ffprobe. */
class WindowExport : public ::testing::Test {
protected:
    // A skip raised in SetUp keeps the test body from running, so a machine without the two tools
    // reports skipped tests and not failed ones.
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            GTEST_SKIP() << "ffmpeg missing";
    }
};

} // namespace

TEST_F(WindowExport, TheVideoIsWrittenBehindItsProgressDialogAndTheStatusSaysExported)
{
    ExportRig rig(4.0);
    ASSERT_TRUE(rig.ok);
    MainWindow& w = *rig.w;
    // The name carries the process id, so two test processes running at once do not share a sound
    // file.
    const QString sound = exportfront::videoSoundPath();
    EXPECT_EQ(QFileInfo(sound).fileName(),
              QStringLiteral("morvellan-video-sound-%1.wav").arg(QCoreApplication::applicationPid()));

    ProgressSeen seen;
    bool pictured = false;
    ModalWatch watch([&](QWidget* modal) {
        auto* d = qobject_cast<QProgressDialog*>(modal);
        if (!d)
            return;
        // Read before note(), which appends the current value; afterwards the comparison could not
        // tell that the bar had moved. Starting from -1 lets a bar at 0 count as progress.
        const int before = seen.values.isEmpty() ? -1 : seen.values.last();
        seen.note(d, sound);
        if (d->value() > before) // the picture of the furthest bar seen
            pictured = d->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/video-export-progress.png"));
    });
    const QString target = rig.file(QStringLiteral("song.mp4"));
    // Returns only when the export is over; the watch above looks on meanwhile. The 0.5 s is the
    // tail after the 4 s song.
    w.runExport(target, 0.5);
    EXPECT_TRUE(pictured);

    EXPECT_EQ(w.statusText, QStringLiteral("Exported song.mp4"));
    EXPECT_EQ(streamKinds(target), (QStringList { "audio", "video" }));
    EXPECT_FALSE(QFileInfo::exists(sound));
    // Neither the temporary sound nor the partly written video may be left beside the finished
    // file.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part.mp4")));
    // With at least one look there is also at least one value, so first() and last() below have
    // something to read.
    ASSERT_GT(seen.times, 0);
    EXPECT_EQ(seen.title, QStringLiteral("Exporting a video"));
    EXPECT_EQ(seen.minimum, 0);
    EXPECT_EQ(seen.maximum, 1000);
    EXPECT_GE(seen.width, 420);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    EXPECT_TRUE(seen.soundFileWhileShown);
    EXPECT_TRUE(seen.labels.contains(QStringLiteral("Rendering the sound...")));
    // Any label seen has to be one of the two stages. The second is allowed but not demanded, as a
    // short write might fall between two looks.
    for (const QString& label : std::as_const(seen.labels))
        EXPECT_TRUE(label == QStringLiteral("Rendering the sound...") || label == QStringLiteral("Writing the video..."))
            << label.toStdString();
    EXPECT_TRUE(std::is_sorted(seen.values.cbegin(), seen.values.cend()));
    EXPECT_GE(seen.values.first(), 0);
    EXPECT_LE(seen.values.last(), 1000);

    // The plan covers the song plus the tail: 4.5 s at 15 frames per second (the slowest a plan takes).
    QProcess probe;
    // Counts the frames by decoding them. 4.5 s x 15 = 67.5, and the half frame is rounded up, so
    // 68 are expected although the source video has 10 frames per second.
    probe.start(QStringLiteral("ffprobe"), { "-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                                            "stream=nb_read_frames", "-of", "csv=p=0", target });
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("68"));
}

TEST_F(WindowExport, AnExistingVideoIsAskedAboutAndSurvivesACancelledExport)
{
    ExportRig rig(600.0); // long enough that the cancel lands while the sound renders
    ASSERT_TRUE(rig.ok);
    MainWindow& w = *rig.w;
    const QString target = rig.file(QStringLiteral("song.mp4"));
    {
        // The inner scope closes the file, so its text is on disk before the export looks at it.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the video already there");
    }
    const QString sound = exportfront::videoSoundPath();

    QStringList questions;
    // The callback reads this by reference, so changing it between the two runs changes the reply
    // without a second watch.
    QMessageBox::StandardButton answer = QMessageBox::No;
    ProgressSeen seen;
    ModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questions.append(box->windowTitle() + QLatin1Char('|') + box->text());
            box->button(answer)->click();
        } else if (auto* d = qobject_cast<QProgressDialog*>(modal)) {
            seen.note(d, sound);
            // The dialog may be seen again while the export winds down; the guard cancels it just
            // once.
            if (!d->wasCanceled())
                d->cancel();
        }
    });

    // Cleared first, so that an empty status afterwards shows that the refused export wrote none.
    w.statusText.clear();
    w.runExport(target, 0.0);
    EXPECT_EQ(questions, (QStringList { "Replace existing file?|song.mp4 already exists in that folder. Replace?" }));
    EXPECT_EQ(seen.times, 0) << "a No writes nothing";
    EXPECT_TRUE(w.statusText.isEmpty());

    answer = QMessageBox::Yes;
    w.runExport(target, 0.0);
    // The first reply is not remembered: the second run asks again.
    EXPECT_EQ(questions.size(), 2);
    EXPECT_GT(seen.times, 0);
    EXPECT_EQ(w.statusText, QStringLiteral("Export cancelled."));
    // The old bytes are intact because a cancelled export never replaces the target, and the
    // partial file is gone as well.
    EXPECT_EQ(contents(target), QByteArray("the video already there"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".part.mp4")));
    EXPECT_FALSE(QFileInfo::exists(sound));
}

TEST_F(WindowExport, AFailedVideoShowsItsTextInABoxAndLeavesNoSoundFile)
{
    ExportRig rig(2.0);
    ASSERT_TRUE(rig.ok);
    MainWindow& w = *rig.w;
    QStringList boxes;
    ModalWatch watch([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            boxes.append(box->windowTitle() + QLatin1Char('|') + box->text());
            // The box is modal and would hold runExport until it is closed.
            box->accept();
        }
    });
    // The parent folders do not exist, so the target cannot be written.
    const QString target = rig.file(QStringLiteral("no/such/folder/song.mp4"));
    w.runExport(target, 0.0);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Export failed|"))) << boxes[0].toStdString();
    // The words after the title depend on the failure, so it is only required that there are some.
    EXPECT_GT(boxes[0].size(), QStringLiteral("Export failed|").size());
    EXPECT_EQ(w.statusText, QStringLiteral("Export failed."));
    EXPECT_FALSE(QFileInfo::exists(exportfront::videoSoundPath()));
    EXPECT_FALSE(QFileInfo::exists(target));

    // Nothing to show: no file is touched and no box opens.
    const struct {
        const char* name;
        std::function<void()> setUp;
        QString status;
    } nothing[] = {
        { "hidden video", [&] { w.timeline->clips.first()->videoHidden = true; },
          "Nothing to export - no video clip is showing its picture." },
        { "empty song", [&] { w.timeline->clearClips(); }, "Nothing to export - the project is empty." },
    };
    for (const auto& n : nothing) {
        n.setUp();
        w.runExport(rig.file(QStringLiteral("nothing.mp4")), 0.0);
        EXPECT_EQ(w.statusText, n.status) << n.name;
        EXPECT_FALSE(QFileInfo::exists(rig.file(QStringLiteral("nothing.mp4")))) << n.name;
    }
    // Still the one box of the failed export; the two empty runs spoke through the status only.
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(WindowExport, TheExportVideoActionRunsTheDialogsChoiceAndRemembersTheDestination)
{
    ExportRig rig(2.0);
    ASSERT_TRUE(rig.ok);
    MainWindow& w = *rig.w;
    QTemporaryDir out;
    QList<int> destinations;
    bool press = true;
    int looks = 0;
    ModalWatch watch([&](QWidget* modal) {
        auto* d = qobject_cast<exportui::detail::ExportDialog*>(modal);
        // The counter goes up only for a visible export dialog, as the earlier conditions cut the
        // test short. Looks 0 and 2 are passed over, 1 and 3 act, so the same rule serves both
        // dialogs of this test.
        if (!d || !d->isVisible() || looks++ % 2 == 0) // acts on the second look, once it has settled
            return;
        destinations.append(d->destination());
        if (!press) {
            d->reject();
            return;
        }
        d->folder->setText(out.path());
        d->fileName->setText(QStringLiteral("My song"));
        d->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/video-export-dialog.png"));
        // Inside a lambda ASSERT leaves only the lambda, not the test; the dialog would stay open
        // and be looked at again.
        ASSERT_TRUE(d->exportButton->isEnabled());
        d->exportButton->click();
    });

    // Returns after the dialog and the export it started are done, so the results can be checked
    // straight away.
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.exportVideo")));
    EXPECT_EQ(destinations, QList<int> { 8 });
    EXPECT_EQ(w.statusText, QStringLiteral("Exported My song.mp4"));
    EXPECT_EQ(streamKinds(out.filePath(QStringLiteral("My song.mp4"))), (QStringList { "audio", "video" }));
    EXPECT_FALSE(QFileInfo::exists(exportfront::videoSoundPath()));

    // "Export..." opens on the destination used last, in the folder used last.
    press = false;
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.export")));
    EXPECT_EQ(destinations, (QList<int> { 8, 8 }));
    EXPECT_EQ(app::openSettings()->value(QStringLiteral("export/folder")).toString(), out.path());
}

TEST_F(WindowExport, AnAudioFileOfTheWholeSongIsRenderedWithTheDialogsSettings)
{
    ExportRig rig(2.0);
    ASSERT_TRUE(rig.ok);
    MainWindow& w = *rig.w;
    QTemporaryDir out;
    QStringList seen;
    ModalWatch watch([&](QWidget* modal) {
        // Both branches are needed: this one fills in the dialog and starts the export, the other
        // watches the progress that follows.
        if (auto* d = qobject_cast<exportui::detail::ExportDialog*>(modal); d && d->isVisible()) {
            d->folder->setText(out.path());
            d->fileName->setText(QStringLiteral("Mix"));
            // Entries are chosen by their stored data, so the test does not depend on their order
            // or wording.
            d->fileType->setCurrentIndex(d->fileType->findData(2)); // FLAC
            d->bitDepth->setCurrentIndex(d->bitDepth->findData(0));
            d->sampleRate->setCurrentIndex(d->sampleRate->findData(44100));
            d->tail->setValue(0.5);
            d->exportButton->click();
        } else if (auto* p = qobject_cast<QProgressDialog*>(modal)) {
            // The first entry is the window title, the rest are distinct labels; the checks below
            // rely on that order.
            if (seen.isEmpty())
                seen << p->windowTitle();
            if (!seen.contains(p->labelText()))
                seen << p->labelText();
        }
    });
    w.showExportDialog(0);
    EXPECT_EQ(w.statusText, QStringLiteral("Exported Mix.flac"));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), QStringLiteral("Exporting"));
    for (const QString& label : seen.mid(1))
        EXPECT_TRUE(label == QStringLiteral("Rendering...") || label == QStringLiteral("Rendering Mix..."))
            << label.toStdString();

    SF_INFO info {};
    // sf_open fills `info`, which stays readable after the handle is closed.
    SNDFILE* f = sf_open(QFile::encodeName(out.filePath(QStringLiteral("Mix.flac"))).constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    // The format value packs the container and the sample type into separate bits, so each is
    // masked out on its own. The bit depth entry with data 0 has to come out as 16 bit.
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    // 2 s of song and 0.5 s of tail at 44100 Hz make 110250 frames; 64 either way are allowed.
    EXPECT_NEAR(double(info.frames), 2.5 * 44100, 64.0); // the song and the tail
}
