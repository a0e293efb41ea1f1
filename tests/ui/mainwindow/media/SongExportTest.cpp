// The song rendered offline into a file, the video export's worker on a real
// render and FFmpeg writer, and its dialog's timer tick.

#include "ui/mainwindow/media/SongExport.h"

#include "engine/clips/ArrangementClip.h"
#include "engine/devices/DeviceState.h"
#include "engine/mixer/MixerState.h"
#include "support/TestSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>

namespace {

QString sandboxFile(const QString& name) { return QString::fromStdString(testsupport::sandboxDir()) + "/" + name; }

/** A render-only engine at 48 kHz holding one half-second clip of constant level at 0.5 s. */
void engineWithOneClip()
{
    ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1);
    audiodev::startRenderOnly(48000, 512);
    engine::setChannelCount(16);
    engine::setMasterVolume(1.0f);
    // The engine's state outlives a test, so clips added by an earlier one have to go first or
    // they would sound in this render.
    engine::clearArrangementClips();
    auto data = std::make_shared<engine::ClipSampleData>();
    // 24000 samples at 48 kHz last half a second, and 16384 / 32768 is a level of 0.5.
    data->samples.assign(24000, std::int16_t(16384));
    ASSERT_TRUE(engine::addAudioClip(0, 0.5, data, 1, 48000, -1, {}, 1.0, 0.0));
}

// Stays at rate 0, no channels and no frames when the file cannot be opened, so a failed read
// shows up in the callers' checks.
struct Read {
    int rate = 0, channels = 0;
    std::vector<float> frames;
};

Read readWav(const QString& path)
{
    Read r;
    SF_INFO info {};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        return r;
    r.rate = info.samplerate;
    r.channels = info.channels;
    r.frames.resize(std::size_t(info.frames * info.channels));
    sf_readf_float(f, r.frames.data(), info.frames);
    sf_close(f);
    return r;
}

/** The streams ffprobe lists ("audio", "video"), in order. */
QStringList streamKinds(const QString& path)
{
    QProcess p;
    p.start("ffprobe", { "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path });
    p.waitForFinished(60000);
    // ffprobe prints one kind per line; skipping empty parts drops the piece after the last line
    // break.
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(SongExport, TheRangeIsRenderedIntoTheFileAndEveryFailureHasItsText)
{
    engineWithOneClip();
    audioenc::Options wav;
    wav.sampleRate = 48000;
    const QString path = sandboxFile("song.wav");
    // Progress and text start with stale values, so the checks prove that a successful render
    // really sets progress to 1 and clears the text.
    std::atomic<double> progress { 0.5 };
    QString text = "old";
    ASSERT_TRUE(songexport::renderSongToFile(path, wav, { 0.0, 2.0, 0.0, false }, nullptr, &progress, &text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_DOUBLE_EQ(progress.load(), 1.0);
    const Read song = readWav(path);
    EXPECT_EQ(song.rate, 48000);
    ASSERT_EQ(song.channels, 2);
    // 2 s at 48 kHz are 96000 frames with two values each.
    ASSERT_EQ(song.frames.size(), 2u * 96000u);
    // The size stands for "nothing found" and also keeps the loop going. A silent file would leave
    // 192000 here and fail the check, which expects 0.5 s * 48000 = 24000 frames.
    std::size_t firstLoud = song.frames.size();
    for (std::size_t i = 0; i < song.frames.size() && firstLoud == song.frames.size(); ++i)
        if (std::fabs(song.frames[i]) > 1e-3f)
            firstLoud = i / 2;
    EXPECT_NEAR(double(firstLoud), 24000.0, 2.0) << "the clip starts at 0.5 s";

    // Mono settings mix both sides down.
    audioenc::Options mono = wav;
    mono.channels = 1;
    // Written over the stereo file. Cancel flag, progress and text are all optional and may be
    // null.
    ASSERT_TRUE(songexport::renderSongToFile(path, mono, { 0.0, 1.0, 0.0, false }, nullptr, nullptr, nullptr));
    const Read one = readWav(path);
    EXPECT_EQ(one.channels, 1);
    EXPECT_EQ(one.frames.size(), 48000u);

    const struct {
        const char* name;
        QString path;
        songexport::Range range;
        bool cancel;
        QString text;
    } failures[] = {
        { "empty range", sandboxFile("empty.wav"), { 1.0, 1.0, 0.0, false }, false,
          "The engine refused to start the render." },
        { "cancelled", sandboxFile("cancelled.wav"), { 0.0, 2.0, 0.0, false }, true, "Cancelled." },
        { "no folder", sandboxFile("no/such/folder/x.wav"), { 0.0, 1.0, 0.0, false }, false,
          "Could not write to the file. Check free space and permissions." },
    };
    for (const auto& f : failures) {
        // Already set before the call, so the cancelled row does not depend on timing. In all
        // three rows the file must not exist afterwards.
        std::atomic<bool> cancel { f.cancel };
        QString why;
        EXPECT_FALSE(songexport::renderSongToFile(f.path, wav, f.range, &cancel, nullptr, &why)) << f.name;
        EXPECT_EQ(why, f.text) << f.name;
        EXPECT_FALSE(QFile::exists(f.path)) << f.name;
    }
    // The engine renders again after each failure.
    EXPECT_TRUE(songexport::renderSongToFile(path, wav, { 0.0, 0.5, 0.0, false }, nullptr, nullptr, nullptr));
}

TEST(SongExport, TheWorkerRendersTheSoundWritesTheVideoAndRemovesTheSound)
{
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        GTEST_SKIP() << "ffprobe missing";
    engineWithOneClip();
    songexport::VideoExportRun run;
    // The process id keeps test programs that run side by side from sharing one sound file.
    run.soundPath = sandboxFile(QStringLiteral("morvellan-video-sound-%1.wav").arg(QCoreApplication::applicationPid()));
    run.sound.sampleRate = 48000;
    run.range = { 0.0, 1.0, 0.0, false };
    const QString clipVideo = sandboxFile("picture.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", { "-v", "error", "-y", "-f", "lavfi", "-i", "color=red:s=64x64:d=1:r=10", "-c:v", "mpeg4",
                             clipVideo });
    ASSERT_TRUE(ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0);
    run.plan.sources = { clipVideo };
    run.plan.width = 64;
    run.plan.height = 64;
    run.plan.framesPerSecond = 10;
    // Ten frames at 10 per second, taken at 0.0 to 0.9 s, fill the same one second as the sound's
    // range.
    for (int i = 0; i < 10; ++i)
        run.plan.frames.push_back({ 0, i / 10.0, 1.0f });
    run.videoPath = sandboxFile("song.mp4");
    // Removes a video from an earlier run, so the streams found below come from this one.
    QFile::remove(run.videoPath);
    // Called directly and not on a thread, so its results can be read as soon as it returns.
    songexport::videoExportWorker(run);
    EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_TRUE(run.done.load());
    EXPECT_EQ(run.phase.load(), 1);
    EXPECT_FALSE(QFile::exists(run.soundPath));
    QStringList kinds = streamKinds(run.videoPath);
    // Sorted because only the presence of both streams matters, not their order in the file.
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList { "audio", "video" }));

    // A cancelled render writes no video and keeps the one already there.
    const qint64 size = QFileInfo(run.videoPath).size();
    // The run holds atomics and cannot be copied as a whole. Each attempt takes over the settings
    // and starts with its own error, phase and done.
    songexport::VideoExportRun again;
    again.soundPath = run.soundPath;
    again.sound = run.sound;
    again.range = run.range;
    again.plan = run.plan;
    again.videoPath = run.videoPath;
    again.cancel = true;
    songexport::videoExportWorker(again);
    EXPECT_EQ(again.error, QStringLiteral("Cancelled."));
    // Phase 0 is the sound render, so the cancel took effect before the video writer was reached.
    // Done is set all the same, since the dialog waits for it.
    EXPECT_EQ(again.phase.load(), 0);
    EXPECT_TRUE(again.done.load());
    EXPECT_FALSE(QFile::exists(again.soundPath));
    EXPECT_EQ(QFileInfo(again.videoPath).size(), size);

    // A video that cannot be written says so and leaves no part file.
    songexport::VideoExportRun bad;
    bad.soundPath = run.soundPath;
    bad.sound = run.sound;
    bad.range = run.range;
    bad.plan = run.plan;
    bad.videoPath = sandboxFile("no/such/folder/song.mp4");
    songexport::videoExportWorker(bad);
    EXPECT_FALSE(bad.error.isEmpty());
    // Phase 1 shows that the sound was rendered and the failure came from writing the video. The
    // sound file must be gone on this way out too.
    EXPECT_EQ(bad.phase.load(), 1);
    EXPECT_FALSE(QFile::exists(bad.soundPath));
    EXPECT_FALSE(QFile::exists(bad.videoPath + ".part.mp4"));
}

TEST(SongExport, TheTickShowsThePhaseAndShareOfTheBarAndEndsTheDialog)
{
    QProgressDialog dialog(QStringLiteral("Rendering the sound..."), QStringLiteral("Cancel"), 0, 1000);
    // With auto reset on, reaching 1000 would reset the bar and value() would no longer answer
    // 1000 in the last row.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    QTimer timer;
    timer.start(60);
    songexport::VideoExportRun run;
    // The sound takes the first 300 of 1000 steps and the video the other 700: half of phase 1 is
    // 300 + 0.5 * 700 = 650. The end of phase 0 and the start of phase 1 both give 300, so the bar
    // does not jump.
    const struct {
        int phase;
        double progress;
        int value;
        const char* label;
    } ticks[] = {
        { 0, 0.0, 0, "Rendering the sound..." },   { 0, 0.5, 150, "Rendering the sound..." },
        { 0, 1.0, 300, "Rendering the sound..." }, { 1, 0.0, 300, "Writing the video..." },
        { 1, 0.5, 650, "Writing the video..." },   { 1, 1.0, 1000, "Writing the video..." },
    };
    for (const auto& t : ticks) {
        run.phase = t.phase;
        run.progress = t.progress;
        songexport::videoExportProgressTick(dialog, timer, run);
        EXPECT_EQ(dialog.value(), t.value) << t.phase << " " << t.progress;
        EXPECT_EQ(dialog.labelText(), QString::fromLatin1(t.label));
    }
    EXPECT_FALSE(run.cancel.load());
    EXPECT_TRUE(timer.isActive());

    // Cancelling the dialog only passes the wish on to the run at the next tick. The timer must
    // keep going, because the worker still has to notice and finish.
    dialog.cancel();
    songexport::videoExportProgressTick(dialog, timer, run);
    EXPECT_TRUE(run.cancel.load());
    EXPECT_TRUE(timer.isActive());

    // Only done stops the timer and closes the dialog. The result is Accepted even after a cancel,
    // so whether the export succeeded has to be read from the run.
    run.done = true;
    songexport::videoExportProgressTick(dialog, timer, run);
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
