// The export front end's pieces: the video sound's settings, the progress
// dialog, the outcome texts, and the run's order (dialog, worker, cancel, join)
// with workers that stand in for the render.

#include "ui/mainwindow/media/ExportFrontEnd.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

TEST(ExportFrontEnd, SoundSettingsDialogAndOutcomes)
{
    // 44100 is kept as it is, while 96000 and an engine rate of 0 both end at 48000, so the sound
    // file gets a usable rate even without an engine rate.
    for (const auto& [engineRate, rate] : { std::pair { 44100, 44100 }, { 48000, 48000 }, { 96000, 48000 }, { 0, 48000 } }) {
        const audioenc::Options o = exportfront::videoSoundSettings(engineRate);
        EXPECT_EQ(o.sampleRate, rate) << engineRate;
        EXPECT_EQ(o.format, 0);
        EXPECT_EQ(o.depth, 2);
        EXPECT_EQ(o.channels, 2);
        EXPECT_FALSE(o.dither);
    }
    // QFileInfo brings both sides to the same absolute form, so a trailing slash in the temp path
    // cannot break the comparison.
    EXPECT_EQ(QFileInfo(exportfront::videoSoundPath()).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());

    const auto dialog = exportfront::makeVideoProgressDialog(nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Exporting a video"));
    EXPECT_EQ(dialog->labelText(), QStringLiteral("Rendering the sound..."));
    EXPECT_EQ(dialog->minimum(), 0);
    EXPECT_EQ(dialog->maximum(), 1000);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    // Left on, these would make QProgressDialog reset and hide itself as soon as the bar reaches
    // 1000, although the worker may still be running.
    EXPECT_FALSE(dialog->autoClose());
    EXPECT_FALSE(dialog->autoReset());
    EXPECT_GE(dialog->minimumWidth(), 420);

    // An empty error means success. The exact text "Cancelled." gives a status without a warning,
    // and any other text becomes the warning itself.
    const struct {
        QString error, status, warning;
    } video[] = {
        { "", "Exported song.mp4", "" },
        { "Cancelled.", "Export cancelled.", "" },
        { "Could not write the video.", "Export failed.", "Could not write the video." },
    };
    for (const auto& v : video) {
        const exportfront::Outcome o = exportfront::videoOutcome(v.error, QStringLiteral("/tmp/out/song.mp4"));
        EXPECT_EQ(o.status, v.status) << v.error.toStdString();
        EXPECT_EQ(o.warning, v.warning) << v.error.toStdString();
    }
    // Neither written nor an error reads as cancelled, so a fresh run already counts as that. An
    // error text turns the same unwritten run into a failure.
    exportfront::AudioExportRun audio;
    audio.path = QStringLiteral("/tmp/out/Mix.flac");
    EXPECT_EQ(exportfront::audioOutcome(audio).status, QStringLiteral("Export cancelled.")); // nothing written
    audio.written = true;
    EXPECT_EQ(exportfront::audioOutcome(audio).status, QStringLiteral("Exported Mix.flac"));
    audio.written = false;
    audio.error = QStringLiteral("Could not write to the file. Check free space and permissions.");
    EXPECT_EQ(exportfront::audioOutcome(audio).status, QStringLiteral("Export failed."));
    EXPECT_EQ(exportfront::audioOutcome(audio).warning, audio.error);
    // Index 9 is outside the five formats and falls back to "wav".
    EXPECT_EQ(QStringList({ exportfront::audioSuffix(0), exportfront::audioSuffix(1), exportfront::audioSuffix(2),
                            exportfront::audioSuffix(3), exportfront::audioSuffix(4), exportfront::audioSuffix(9) }),
              QStringList({ "wav", "aiff", "flac", "mp3", "m4a", "wav" }));
}

TEST(ExportFrontEnd, TheRunWaitsForClipRendersAndJoinsItsWorkerHoweverTheDialogCloses)
{
    // A worker that finishes by itself: the tick accepts the dialog.
    {
        songexport::VideoExportRun run;
        QStringList order;
        exportfront::runVideoExport(
            nullptr, run,
            [&] {
                // The wait for clip renders has to happen with the dialog already up, so the user
                // can see it and cancel.
                order << (QApplication::activeModalWidget() ? "wait with the dialog shown" : "wait without a dialog");
            },
            [&](songexport::VideoExportRun& r) {
                r.progress = 0.5;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // Set last, because the dialog's tick ends the dialog once it sees done.
                r.done = true;
            });
        order << "returned";
        EXPECT_EQ(order, (QStringList { "wait with the dialog shown", "returned" }));
        EXPECT_TRUE(run.done.load());
        EXPECT_TRUE(run.error.isEmpty());
    }
    // A worker that runs until cancelled: the user's Cancel ends the dialog, and the run is cancelled
    // and joined before it returns.
    {
        songexport::VideoExportRun run;
        QTimer press;
        press.setInterval(20);
        // runVideoExport blocks this thread in the dialog's event loop, so the press must come
        // from a timer. It tries every 20 ms until the progress dialog is the active modal widget.
        QObject::connect(&press, &QTimer::timeout, [] {
            if (auto* d = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()))
                d->cancel();
        });
        press.start();
        bool sawCancel = false;
        // The empty function in place of the clip wait must be accepted. This worker ends only
        // through cancel, so a Cancel that did not reach it would hang the test here.
        exportfront::runVideoExport(nullptr, run, {}, [&](songexport::VideoExportRun& r) {
            while (!r.cancel.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            sawCancel = true;
            r.error = QStringLiteral("Cancelled.");
            r.done = true;
        });
        // sawCancel is a plain bool written on the worker's thread. Reading it here is sound only
        // because the worker was joined before the call returned.
        EXPECT_TRUE(sawCancel);
        EXPECT_EQ(run.error, QStringLiteral("Cancelled."));
    }
    // Cancelled while clip renders were awaited: no worker runs.
    {
        songexport::VideoExportRun run;
        bool ran = false;
        // Cancel arrives inside the wait, before a worker exists. The text "Cancelled." must then
        // come from the front end, as no worker is there to set it.
        exportfront::runVideoExport(
            nullptr, run,
            [] {
                if (auto* d = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget()))
                    d->cancel();
            },
            [&](songexport::VideoExportRun&) { ran = true; });
        EXPECT_FALSE(ran);
        EXPECT_EQ(run.error, QStringLiteral("Cancelled."));
    }
}
