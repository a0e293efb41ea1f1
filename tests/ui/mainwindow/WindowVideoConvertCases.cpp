// A video clip's sound into an audio file through the window: the real job on
// a video ffmpeg made, and finished jobs handed in with a known lag, of another
// project, failed, and in a headless run; plus the open dialogs' media filter.

#include "AudioLoadRig.h"

#include "ui/shared/PadMedia.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/AudioLoader.h"
#include "ui/mainwindow/media/VideoConvert.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QStandardPaths>
#include <QUndoStack>

using loadrig::clipsOfFile;
using loadrig::waitFor;
using morvellan::ClipData;

namespace {

/** A two-second video with a sine on its sound track; false when ffmpeg failed. */
bool makeVideo(const QString& path, int rate, int channels)
{
    QProcess ffmpeg;
    // Both inputs are generated by ffmpeg itself, so no media file is needed. The rate and channel
    // count are parameters because the tests check that a conversion keeps them.
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 { "-v", "error", "-y", "-f", "lavfi", "-i", "color=black:s=64x64:d=2", "-f", "lavfi", "-i",
                   QStringLiteral("sine=frequency=440:sample_rate=%1:duration=2").arg(rate), "-ac",
                   QString::number(channels), "-c:v", "mpeg4", "-c:a", "aac", "-shortest", path });
    // A missing program or a timeout fails the first check, a crash the second, and an error
    // reported by ffmpeg the third.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

/** A clip of the file with two seconds of silent stereo samples (none without `samples`). */
ClipData* videoClip(MainWindow& w, const QString& path, int track, double start, bool samples = true)
{
    ClipData clip;
    clip.kind = QStringLiteral("audio");
    clip.filePath = QDir::cleanPath(path);
    clip.name = QFileInfo(path).fileName();
    clip.trackIndex = track;
    clip.timelinePositionSeconds = start;
    // The clip plays one second of a two-second source, so clip length and source length stay
    // distinguishable.
    clip.clipLengthSeconds = 1.0;
    clip.channels = 2;
    clip.sampleRate = 44100;
    if (samples)
        clip.sourceAudio.pcm = std::make_shared<const std::vector<std::int16_t>>(2 * 44100 * 2, std::int16_t(0));
    clip.playingAudio = clip.sourceAudio;
    // The timeline item has the clip data the window works on. The pointer returned is to that,
    // not to the local variable used to describe it.
    ClipItem* item = commandclips::recreate(w.timeline, clip);
    return item ? item->clip : nullptr;
}

/** A finished job of the video whose result is the decoded audio file. */
std::shared_ptr<videoconvert::Job> finishedJob(MainWindow& w, const QString& video, const QString& audio, double lag)
{
    auto job = std::make_shared<videoconvert::Job>();
    // Paths are cleaned in the same way as in videoClip, because the clips to change are found by
    // comparing paths.
    job->sourcePath = QDir::cleanPath(video);
    job->outputPath = QDir::cleanPath(audio);
    job->formatLabel = QStringLiteral("MP3");
    job->formatIndex = 3;
    // Taking the window's current generation makes the job belong to the open project. A test can
    // change it afterwards to make the job stale.
    job->projectGeneration = w.loadGeneration;
    // The result is decoded here, so the audio file has to exist before this is called.
    job->result = audio::loadFile(audio);
    job->lag = lag;
    job->elapsed = 1.5;
    return job;
}

} // namespace

TEST(WindowVideoConvert, TheVideosDecodedSoundBecomesAnM4aThatEveryClipOfTheVideoPlaysAsOneStep)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString video = rig.file(QStringLiteral("scene.mp4"));
    ASSERT_TRUE(makeVideo(video, 48000, 2));
    // The window's loader decodes the video's sound into its clips.
    QList<ClipData*> clips = { videoClip(w, video, 0, 0.0, false), videoClip(w, video, 1, 4.0, false) };
    ASSERT_TRUE(clips[0] && clips[1]);
    // Without samples there is nothing to convert yet: the request is turned down with a message
    // and no job starts.
    w.convertVideoAudio(clips[0], QStringLiteral("m4a"));
    EXPECT_EQ(w.statusText, QStringLiteral("Convert: this video has not finished loading"));
    EXPECT_FALSE(w.videoConversionRunning());
    // Loading is asked for by path, and the samples must arrive in both clips.
    w.ensureAudioLoaded(video);
    ASSERT_TRUE(loadrig::waitForLoads(w));
    loadrig::settle();
    ASSERT_FALSE(clips[0]->sourceAudio.samples().empty());
    ASSERT_FALSE(clips[1]->sourceAudio.samples().empty());
    // Counted after loading, so that the difference later comes from the conversion alone.
    const int steps = w.undoStack->count();

    QTemporaryDir out;
    // With this variable set, the output goes into the given folder under the video's base name
    // and no save dialog has to be answered.
    qputenv("MORVELLAN_CONVERT_OUT", out.path().toUtf8());
    // The format is given in capitals here and in small letters above, and both are understood.
    w.convertVideoAudio(clips[0], QStringLiteral("M4A"));
    EXPECT_TRUE(w.videoConversionRunning());
    EXPECT_EQ(w.statusText, QStringLiteral("Converting \"scene.mp4\" to M4A (AAC)..."));
    // A second request while a job runs is refused even for another clip and another format.
    w.convertVideoAudio(clips[1], QStringLiteral("wav"));
    EXPECT_EQ(w.statusText, QStringLiteral("Convert: one conversion is already running - wait for it to finish"));
    // The job finishes in the background, so the test has to wait for it before looking at files
    // or clips.
    ASSERT_TRUE(waitFor([&w] { return !w.videoConversionRunning(); }, 120000));
    // The environment belongs to the whole process, so the variable is taken out again before
    // other tests run.
    qunsetenv("MORVELLAN_CONVERT_OUT");

    const QString m4a = QDir::cleanPath(out.filePath(QStringLiteral("scene.m4a")));
    ASSERT_TRUE(QFileInfo::exists(m4a));
    // The work is done under a separate name, which must be gone once the finished file is there.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("scene.converting.m4a"))));
    EXPECT_EQ(w.statusText, QStringLiteral("Converted to M4A (AAC) (%1)").arg(QDir::toNativeSeparators(m4a)));
    const audio::RawAudio written = audio::loadRaw(m4a); // a 48 kHz sound stays at 48 kHz
    EXPECT_EQ(written.sampleRate, 48000);
    EXPECT_EQ(written.channels, 2);
    // The new file is registered with the window under its clean path, both as decoded audio and
    // as an asset.
    ASSERT_TRUE(w.audioClips().decodedAudio.contains(m4a));
    EXPECT_TRUE(w.audioClips().assetFiles.contains(m4a));
    for (const ClipData* c : std::as_const(clips)) {
        EXPECT_EQ(c->filePath, m4a);
        EXPECT_EQ(c->sourceAudio.samples().size(), w.audioClips().decodedAudio.value(m4a).samples.size());
        EXPECT_EQ(c->channels, 2);
        EXPECT_EQ(c->name, QStringLiteral("scene.m4a")); // named after the video: the new file's bin name
        // The lag of a real conversion depends on the encoder, so just the lower limit is checked:
        // a start before the file's beginning would be invalid.
        EXPECT_GE(c->sourceWindowStartSeconds, 0.0);
    }
    // Two clips changed, but one step is added, so a single undo brings both back to the video.
    ASSERT_EQ(w.undoStack->count(), steps + 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Convert Video to M4A (AAC)"));
    w.undoStack->undo();
    for (const ClipData* c : std::as_const(clips)) {
        EXPECT_EQ(c->filePath, QDir::cleanPath(video));
        EXPECT_EQ(c->name, QStringLiteral("scene.mp4"));
    }
    w.undoStack->redo();
    for (const ClipData* c : std::as_const(clips))
        EXPECT_EQ(c->filePath, m4a);

    // The project uses that file now: the same name is refused, nothing starts.
    qputenv("MORVELLAN_CONVERT_OUT", out.path().toUtf8());
    // In a headless run the refusal lands in harnessNotes, where it can be read, instead of a
    // message box that would wait for an answer.
    w.headlessRender = true;
    // This clip has samples, so it gets past the loading check and reaches the check of the output
    // name.
    ClipData* third = videoClip(w, video, 2, 8.0);
    ASSERT_NE(third, nullptr);
    w.convertVideoAudio(third, QStringLiteral("m4a"));
    qunsetenv("MORVELLAN_CONVERT_OUT");
    EXPECT_FALSE(w.videoConversionRunning());
    EXPECT_EQ(w.harnessNotes.last(),
              QStringLiteral("\"scene.m4a\" is already part of this project, so it cannot be replaced. Choose another name."));
    EXPECT_EQ(third->filePath, QDir::cleanPath(video));
}

TEST(WindowVideoConvert, AFinishedJobShiftsEachClipByTheLagKeepsChosenNamesAndUndoesAtOnce)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString video = rig.file(QStringLiteral("scene.mp4"));
    const QString mp3 = rig.file(QStringLiteral("scene.mp3")); // the job's output, here a WAV read back
    // Three seconds, longer than the two of the old sound, so a window that grew with the new file
    // would be noticed.
    ASSERT_TRUE(loadrig::writeTone(mp3, 3.0, 44100, 2));
    ClipData* named = videoClip(w, video, 0, 0.0);
    ClipData* mine = videoClip(w, video, 1, 2.0);
    // A clip of a different video is the control: it must keep its path.
    ClipData* other = videoClip(w, rig.file(QStringLiteral("other.mp4")), 2, 0.0);
    ASSERT_TRUE(named && mine && other);
    // The bare base name counts as a name taken from the video and is replaced, while "My cut" was
    // chosen by the user and stays.
    named->name = QStringLiteral("scene");
    mine->name = QStringLiteral("My cut");
    // This clip has a source window and edits at source times, all of which must move along with
    // the lag for it to sound the same.
    mine->sourceWindowStartSeconds = 1.0;
    mine->sourceWindowSeconds = 0.5;
    mine->pitchEdits = { { 1.1, 1.3, 2.0, 0.0, 0.0 } };
    mine->warp.markers = { { 1.0, 0.0 }, { 1.4, 1.0 } };
    mine->levels = { { 1.0, 1.2, -6.0, 0.005, 0.005 } };
    // A full copy is kept, because the job changes the clip in place and undo is compared with the
    // state before it.
    const ClipData mineBefore = *mine;
    const int steps = w.undoStack->count();

    w.finishVideoConversion(finishedJob(w, video, mp3, 0.25));
    const QString clean = QDir::cleanPath(mp3);
    EXPECT_EQ(w.undoStack->count(), steps + 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Convert Video to MP3"));
    EXPECT_EQ(named->filePath, clean);
    EXPECT_EQ(named->name, QStringLiteral("scene.mp3")); // the video's base name: the audio file's bin name
    // The sound comes 0.25 s later in the new file, so a start of 0 becomes 0.25.
    EXPECT_NEAR(named->sourceWindowStartSeconds, 0.25, 1e-9);
    EXPECT_NEAR(named->sourceWindowSeconds, 2.0, 1e-9); // what was left of the old sound after its start
    EXPECT_EQ(mine->filePath, clean);
    EXPECT_EQ(mine->name, QStringLiteral("My cut"));
    // 1.0 + 0.25 = 1.25. The lag moves the start but not the length, which stays 0.5.
    EXPECT_NEAR(mine->sourceWindowStartSeconds, 1.25, 1e-9);
    EXPECT_NEAR(mine->sourceWindowSeconds, 0.5, 1e-9);
    ASSERT_EQ(mine->pitchEdits.size(), 1);
    // Both ends move by the same amount: 1.1 becomes 1.35 and 1.3 becomes 1.55.
    EXPECT_NEAR(mine->pitchEdits[0].start, 1.35, 1e-9);
    EXPECT_NEAR(mine->pitchEdits[0].end, 1.55, 1e-9);
    ASSERT_EQ(mine->warp.markers.size(), 2);
    // Warp markers pair a source time with another value, and the source side is the one that
    // follows the file.
    EXPECT_NEAR(mine->warp.markers[0].sourceSeconds, 1.25, 1e-9);
    EXPECT_NEAR(mine->warp.markers[1].sourceSeconds, 1.65, 1e-9);
    ASSERT_EQ(mine->levels.size(), 1);
    EXPECT_NEAR(mine->levels[0].start, 1.25, 1e-9);
    // The samples are exchanged too: 3 * 44100 * 2 = 264600 values in place of the silent 176400.
    EXPECT_EQ(mine->sourceAudio.samples().size(), std::size_t(3 * 44100 * 2));
    EXPECT_EQ(other->filePath, QDir::cleanPath(rig.file(QStringLiteral("other.mp4"))));
    EXPECT_EQ(w.statusText, QStringLiteral("Converted to MP3 (%1)").arg(QDir::toNativeSeparators(clean)));

    w.undoStack->undo();
    EXPECT_EQ(mine->filePath, mineBefore.filePath);
    EXPECT_EQ(mine->name, mineBefore.name);
    // Undo returns the exact old value, so this is compared more strictly than the shifted ones.
    EXPECT_DOUBLE_EQ(mine->sourceWindowStartSeconds, 1.0);
    EXPECT_EQ(mine->pitchEdits, mineBefore.pitchEdits);
    EXPECT_EQ(mine->warp.markers, mineBefore.warp.markers);
    EXPECT_EQ(mine->levels, mineBefore.levels);
    EXPECT_EQ(mine->sourceAudio.samples().size(), mineBefore.sourceAudio.samples().size());
    EXPECT_EQ(named->filePath, QDir::cleanPath(video));
    EXPECT_EQ(named->name, QStringLiteral("scene"));
    w.undoStack->redo();
    EXPECT_EQ(mine->filePath, clean);
    EXPECT_NEAR(mine->sourceWindowStartSeconds, 1.25, 1e-9);
    // Redo must not add the lag a second time: the edit starts at 1.35 again and not at 1.60.
    EXPECT_NEAR(mine->pitchEdits[0].start, 1.35, 1e-9);
}

TEST(WindowVideoConvert, JobsOfAnotherProjectFailuresAndHeadlessRunsOnlyReport)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString video = rig.file(QStringLiteral("scene.mp4"));
    const QString mp3 = rig.file(QStringLiteral("scene.mp3"));
    ASSERT_TRUE(loadrig::writeTone(mp3, 1.0));
    ClipData* clip = videoClip(w, video, 0, 0.0);
    ASSERT_NE(clip, nullptr);
    const int steps = w.undoStack->count();
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(mp3));

    // Another project is open by now: only said.
    auto stale = finishedJob(w, video, mp3, 0.25);
    // A different generation means the project was changed while the job ran. Its clips must not
    // be touched, even though one here has the same path.
    stale->projectGeneration = w.loadGeneration + 1;
    w.finishVideoConversion(stale);
    // The file itself was still written, so the user is told where it is, without a format name.
    EXPECT_EQ(w.statusText, QStringLiteral("Converted to %1").arg(shown));
    EXPECT_EQ(w.undoStack->count(), steps);
    EXPECT_EQ(clip->filePath, QDir::cleanPath(video));

    // Failures and successes of a headless run go to its report.
    w.headlessRender = true;
    auto failed = finishedJob(w, video, mp3, 0.0);
    // The job still carries a decoded result. The error text alone has to stop it from reaching
    // the clips.
    failed->error = QStringLiteral("writing the file failed (is the disk full?)");
    w.finishVideoConversion(failed);
    EXPECT_EQ(w.harnessNotes.last(),
              QStringLiteral("\"scene.mp4\" could not be converted to MP3:\nwriting the file failed (is the disk full?)"));
    EXPECT_EQ(w.statusText, QStringLiteral("Convert: failed"));
    // A failure leaves nothing to undo.
    EXPECT_EQ(w.undoStack->count(), steps);

    w.finishVideoConversion(finishedJob(w, video, mp3, 0.0123));
    // The elapsed 1.5 is shown with two decimals, and 0.0123 s * 1000 = 12.3 ms.
    EXPECT_EQ(w.harnessNotes.last(), QStringLiteral("convert: scene.mp3 in 1.50 s, lag 12.3 ms, 1 clip(s)"));
    EXPECT_EQ(clip->filePath, QDir::cleanPath(mp3));
    // A headless run changes the clip and records the step just as a normal one does; what differs
    // is where the report goes.
    EXPECT_EQ(w.undoStack->count(), steps + 1);
}

TEST(WindowVideoConvert, TheOpenDialogsMediaFilterListsElevenAudioAndSixVideoPatterns)
{
    const QString audio = QStringLiteral("*.wav *.mp3 *.flac *.aiff *.aif *.aifc *.m4a *.aac *.wv *.wma *.ogg");
    const QString video = QStringLiteral("*.mp4 *.mov *.m4v *.avi *.wmv *.webm");
    // The two-argument form of arg fills in each marker wherever it occurs, so the combined entry
    // and the separate ones use the same lists. The comparison is exact, including the order of
    // the patterns.
    EXPECT_EQ(media::fileDialogMediaFilter(), QStringLiteral("Audio & Video (%1 %2);;Audio Files (%1);;Video Files (%2)")
                                                  .arg(audio, video));
}

TEST(WindowVideoConvert, TheSaveDialogAddsTheSuffixOnlyWhenTheNameLacksIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg missing";
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    const QString video = rig.file(QStringLiteral("scene.mp4"));
    // Mono at 32 kHz differs from the stereo and the rates used elsewhere, so a forced default
    // would show up in the checks at the end.
    ASSERT_TRUE(makeVideo(video, 32000, 1));
    // The dialog appears only without this variable, so a value left in the environment must be
    // removed first.
    qunsetenv("MORVELLAN_CONVERT_OUT");
    const struct {
        const char* typed;
        // "cut" gets the suffix added. "LOUD.MP3" already has it, since case does not matter, and
        // must not become "LOUD.MP3.mp3".
        const char* written;
    } cases[] = { { "cut", "cut.mp3" }, { "LOUD.MP3", "LOUD.MP3" } };
    for (const auto& c : cases) {
        // A fresh clip of the video is needed for each round, because the one before plays the
        // converted file by then.
        ClipData* clip = videoClip(w, video, 0, 0.0);
        ASSERT_NE(clip, nullptr);
        QString title;
        QTimer answer;
        // The request below blocks in the modal dialog, so the answer has to come from a timer
        // that fires inside the dialog's own event loop.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // The timer may fire before the dialog is up. Returning leaves it running, and the
            // next tick tries again.
            if (!dialog)
                return;
            title = dialog->windowTitle();
            // Typed into the name field, as a user does: the dialog selects its first name
            // again once its folder has loaded, which would undo a selectFile made before.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name || !dialog->isVisible())
                return;
            name->setText(QString::fromLatin1(c.typed));
            // accept is protected in QFileDialog but public in QDialog, so it is called through
            // the base class. It is virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        });
        // Started before the request, as no line after it runs until the dialog is closed.
        answer.start(20);
        w.convertVideoAudio(clip, QStringLiteral("mp3"));
        // Stopped at once, so that it cannot answer a later dialog.
        answer.stop();
        // The title is read while the dialog is open. An empty one here would mean that none ever
        // appeared.
        EXPECT_EQ(title, QStringLiteral("Convert Video to MP3"));
        // Closing the dialog only starts the job, so the written file is not there before this
        // wait ends.
        ASSERT_TRUE(waitFor([&w] { return !w.videoConversionRunning(); }, 120000)) << c.typed;
        const QString written = QDir::cleanPath(rig.file(QString::fromLatin1(c.written)));
        EXPECT_EQ(clip->filePath, written) << c.typed;
        EXPECT_TRUE(QFileInfo::exists(written)) << c.typed;
        EXPECT_EQ(audio::loadRaw(written).channels, 1) << "a mono sound stays mono";
        EXPECT_EQ(audio::loadRaw(written).sampleRate, 32000) << "MP3 keeps 32 kHz";
    }
}
