/*
 * Runs audio and video exports behind a modal progress dialog and words their outcome for the
 * user. Both kinds go through runBehindDialog, which gives the rendering to a worker thread while
 * a timer on the dialog's thread polls the run's atomic flags. The error string is not atomic, so
 * it is read after the worker is joined. The outcome functions then turn that error into a status
 * line and, for a real failure, a warning text.
 */
#include "ui/mainwindow/media/ExportFrontEnd.h"

#include "engine/offline/OfflineRender.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <system_error>
#include <thread>

namespace exportfront {

QString videoSoundPath()
{
    // The process id keeps two running instances from writing to the same temporary file.
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("morvellan-video-sound-%1.wav").arg(QCoreApplication::applicationPid()));
}

audioenc::Options videoSoundSettings(int engineRate)
{
    audioenc::Options o;
    o.format = 0;
    o.depth = 2;
    o.sampleRate = engineRate == 44100 ? 44100 : 48000;
    o.channels = 2;
    o.bitRate = 320;
    o.dither = false;
    return o;
}

namespace {

/** An application-modal 0..1000 progress dialog with "Cancel", neither closed nor reset by itself, at
    least 420 pixels wide. */
std::unique_ptr<QProgressDialog> makeProgressDialog(QWidget* parent, const QString& title, const QString& label)
{
    auto dialog = std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 1000, parent);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    // Reaching 1000 must not close or reset the dialog, since the worker may still be finishing
    // its file; the tick accepts the dialog once the run is done.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumWidth(420);
    dialog->setValue(0);
    return dialog;
}

} // namespace

std::unique_ptr<QProgressDialog> makeVideoProgressDialog(QWidget* parent)
{
    return makeProgressDialog(parent, QStringLiteral("Exporting a video"), QStringLiteral("Rendering the sound..."));
}

Outcome videoOutcome(const QString& error, const QString& videoPath)
{
    if (error.isEmpty())
        return { QStringLiteral("Exported %1").arg(QFileInfo(videoPath).fileName()), {} };
    // Cancelling is recognised by this exact text, which runBehindDialog and renderSongToFile also
    // use, so the wording must change in all of them together.
    if (error == QStringLiteral("Cancelled."))
        return { QStringLiteral("Export cancelled."), {} };
    return { QStringLiteral("Export failed."), error };
}

namespace {

/** Shows the dialog, awaits clip renders, runs work on its own thread while a 60 ms timer runs tick, and
    runs the dialog until the tick accepts it or the user cancels; then stops and joins the worker. */
void runBehindDialog(QProgressDialog& dialog, std::atomic<bool>& cancel, QString& error,
                     const std::function<void()>& waitForClipRenders, const std::function<void()>& work,
                     const std::function<void(QTimer&)>& tick)
{
    dialog.show();
    if (waitForClipRenders)
        waitForClipRenders();
    QTimer timer;
    timer.setInterval(60);
    // The tick runs inside the dialog's event loop, on the thread that owns the dialog, so it may
    // touch widgets while the worker may not.
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] { tick(timer); });

    std::thread thread;
    if (dialog.wasCanceled()) {
        // Cancelled while clip renders were awaited: nothing was rendered.
        error = QStringLiteral("Cancelled.");
    } else {
        // std::thread throws when the system cannot create a thread; the error is set here and the
        // dialog is then not run.
        try {
            thread = std::thread(work);
        } catch (const std::system_error&) {
            error = QStringLiteral("The export could not be started.");
        }
    }
    // Without a worker nothing would set done, so no tick would accept the dialog and exec would
    // wait for the user.
    if (thread.joinable()) {
        timer.start();
        dialog.exec();
    }
    // However the dialog closed, the worker stops before anything of the run is read.
    timer.stop();
    // The flag is raised after a successful run too, so a true cancel does not mean the user
    // cancelled; the outcome is taken from the error text.
    cancel.store(true);
    engine::cancelOfflineRender();
    if (thread.joinable())
        thread.join();
}

} // namespace

void runVideoExport(QWidget* parent, songexport::VideoExportRun& run, const std::function<void()>& waitForClipRenders,
                    const std::function<void(songexport::VideoExportRun&)>& worker)
{
    std::unique_ptr<QProgressDialog> dialog = makeVideoProgressDialog(parent);
    // An empty std::function throws when called, so the default worker is filled in here. The
    // worker thread gets its own copy of the function, while run is captured by reference and must
    // outlive the join.
    const std::function<void(songexport::VideoExportRun&)> body =
        worker ? worker : std::function<void(songexport::VideoExportRun&)>(songexport::videoExportWorker);
    runBehindDialog(
        *dialog, run.cancel, run.error, waitForClipRenders, [&run, body] { body(run); },
        [&](QTimer& timer) { songexport::videoExportProgressTick(*dialog, timer, run); });
}

QString audioSuffix(int format)
{
    switch (format) {
    case 1: return QStringLiteral("aiff");
    case 2: return QStringLiteral("flac");
    case 3: return QStringLiteral("mp3");
    case 4: return QStringLiteral("m4a");
    default: return QStringLiteral("wav");
    }
}

void audioExportWorker(AudioExportRun& run)
{
    QString text;
    run.written = songexport::renderSongToFile(run.path, run.settings, run.range, &run.cancel, &run.progress, &text);
    if (!run.written)
        run.error = text;
    // Stored after the result fields, because the tick accepts the dialog as soon as it sees done.
    run.done.store(true);
}

void audioExportProgressTick(QProgressDialog& dialog, QTimer& timer, AudioExportRun& run)
{
    if (songexport::cancelOrFinishTick(dialog, timer, run.cancel, run.done))
        return;
    // The bar counts in thousandths: a progress of 0.42 shows as 420.
    dialog.setValue(int(1000.0 * std::clamp(run.progress.load(), 0.0, 1.0)));
    dialog.setLabelText(QStringLiteral("Rendering %1...").arg(run.label));
}

Outcome audioOutcome(const AudioExportRun& run)
{
    // A run with neither an error nor a written file has nothing to report as exported, so it
    // counts as cancelled.
    if (run.error.isEmpty() && !run.written)
        return { QStringLiteral("Export cancelled."), {} };
    return videoOutcome(run.error, run.path);
}

void runAudioExport(QWidget* parent, AudioExportRun& run, const std::function<void()>& waitForClipRenders)
{
    std::unique_ptr<QProgressDialog> dialog =
        makeProgressDialog(parent, QStringLiteral("Exporting"), QStringLiteral("Rendering..."));
    runBehindDialog(
        *dialog, run.cancel, run.error, waitForClipRenders, [&run] { audioExportWorker(run); },
        [&](QTimer& timer) { audioExportProgressTick(*dialog, timer, run); });
}

} // namespace exportfront
