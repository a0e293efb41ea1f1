/*
 * Renders the song offline into an audio file and carries a video export through its two stages,
 * sound first and then picture. renderSongToFile pulls blocks from the engine and pushes them into
 * an encoder until no frames are left. The worker and the dialog's tick share just the run's
 * atomics while both are active: the tick raises cancel, the worker reports progress, phase and
 * finally done.
 */
#include "ui/mainwindow/media/SongExport.h"

#include "engine/devices/DeviceState.h"
#include "engine/offline/OfflineRender.h"

#include <QFile>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace songexport {

namespace {

const QString kWriteFailed = QStringLiteral("Could not write to the file. Check free space and permissions.");

bool fail(QString* text, const QString& why)
{
    if (text)
        *text = why;
    return false;
}

} // namespace

bool renderSongToFile(const QString& path, const audioenc::Options& options, const Range& range,
                      const std::atomic<bool>* cancel, std::atomic<double>* progress, QString* text)
{
    if (progress)
        progress->store(0.0);
    // An engine that reports no sample rate is taken to run at 44100 Hz.
    const int rate = engine::sampleRate() > 0 ? engine::sampleRate() : 44100;
    const int channels = options.channels == 1 ? 1 : 2;
    audioenc::Options settings = options;
    settings.channels = channels;
    std::unique_ptr<audioenc::BaseEncoder> encoder = audioenc::makeEncoder(settings.format);
    QString openError;
    if (!encoder->open(path, settings, rate, openError))
        return fail(text, kWriteFailed);
    if (!engine::beginOfflineRender(range.start, range.end, range.tail, range.patternMode)) {
        // The encoder has already created the file, so it is closed and destroyed before the file
        // is removed.
        encoder->finish(nullptr);
        encoder.reset();
        QFile::remove(path);
        return fail(text, QStringLiteral("The engine refused to start the render."));
    }
    constexpr int kBlock = 4096;
    std::vector<float> stereo(std::size_t(2 * kBlock));
    std::vector<float> mono(channels == 1 ? std::size_t(kBlock) : 0);
    bool written = true;
    for (int n; (n = engine::renderOffline(stereo.data(), kBlock)) > 0;) {
        const float* frames = stereo.data();
        if (channels == 1) {
            for (int i = 0; i < n; ++i)
                mono[std::size_t(i)] = 0.5f * (stereo[std::size_t(2 * i)] + stereo[std::size_t(2 * i + 1)]);
            frames = mono.data();
        }
        written = encoder->write(frames, n);
        if (progress)
            progress->store(std::clamp(engine::offlineRenderProgress(), 0.0, 1.0));
        // After a cancel the loop goes on until the engine returns no more frames; a failed write
        // leaves it at once.
        if (!written || (cancel && cancel->load()))
            engine::cancelOfflineRender();
        if (!written)
            break;
    }
    // A failed write also asks the engine to cancel, so written is tested first; otherwise a disk
    // error would be reported as a cancel.
    const bool cancelled = written && ((cancel && cancel->load()) || engine::offlineCancelRequested());
    engine::finishOfflineRender();
    const bool finished = encoder->finish(nullptr);
    encoder.reset();
    if (cancelled || !written || !finished) {
        QFile::remove(path);
        return fail(text, cancelled ? QStringLiteral("Cancelled.") : kWriteFailed);
    }
    if (progress)
        progress->store(1.0);
    if (text)
        text->clear();
    return true;
}

void videoExportWorker(VideoExportRun& run)
{
    QString text;
    if (renderSongToFile(run.soundPath, run.sound, run.range, &run.cancel, &run.progress, &text)) {
        // Progress starts again from zero for the second stage, and phase tells the tick which
        // part of the bar it fills.
        run.phase.exchange(1);
        run.progress.exchange(0.0);
        QString videoError;
        if (!VideoExport::run(run.plan, run.soundPath, run.videoPath, &run.cancel, &run.progress, &videoError)) {
            run.error = videoError.isEmpty() ? QStringLiteral("Could not write the video.") : videoError;
            // Only the part file is removed: a video already at the target stays.
            QFile::remove(run.videoPath + QStringLiteral(".part.mp4"));
        }
    } else {
        run.error = text;
    }
    // The sound file is temporary and goes whether the video succeeded, failed or was never begun.
    QFile::remove(run.soundPath);
    run.done.store(true);
}

bool cancelOrFinishTick(QProgressDialog& dialog, QTimer& timer, std::atomic<bool>& cancel,
                        const std::atomic<bool>& done)
{
    if (dialog.wasCanceled()) {
        cancel.store(true);
        engine::cancelOfflineRender();
    }
    // A cancel does not end the run by itself; the timer is stopped and the dialog accepted once
    // the worker has set done.
    if (!done.load())
        return false;
    timer.stop();
    dialog.accept();
    return true;
}

void videoExportProgressTick(QProgressDialog& dialog, QTimer& timer, VideoExportRun& run)
{
    if (cancelOrFinishTick(dialog, timer, run.cancel, run.done))
        return;
    const bool writing = run.phase.load() == 1;
    const double p = std::clamp(run.progress.load(), 0.0, 1.0);
    dialog.setLabelText(writing ? QStringLiteral("Writing the video...") : QStringLiteral("Rendering the sound..."));
    // Half of the sound gives 0.3 * 0.5, so 150 on the bar; half of the video gives 0.3 + 0.7 *
    // 0.5, so 650.
    dialog.setValue(int(std::lround(1000.0 * (writing ? 0.3 + 0.7 * p : 0.3 * p))));
}

} // namespace songexport
