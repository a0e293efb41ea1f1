/*
 * Renders audio into a 24-bit stereo WAV on a worker thread while a modal dialog keeps the GUI
 * thread pumping events. Both threads share one Outcome on the GUI's stack. The worker raises
 * begun and waits, the GUI runs the request's started callback and raises published, and the
 * worker then goes on to the first block. Cancel requests also pass from the GUI to the worker,
 * and done ends the GUI's loop.
 */
#include "ui/audiotools/RenderRunner.h"

#include "engine/devices/DeviceState.h"
#include "engine/offline/OfflineRender.h"
#include "ui/shared/ScratchFiles.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <sndfile.h>

#include <atomic>
#include <thread>
#include <vector>

namespace audiotools {

std::function<void(QWidget* dialog)> renderDialogShown;

QString renderLabel(const QString& title)
{
    return QStringLiteral("Rendering \"%1\" to audio\u2026").arg(title);
}

namespace {

/** What the render thread hands back. */
struct Outcome {
    std::atomic<bool> done { false };
    std::atomic<bool> cancelAsked { false };
    std::atomic<bool> begun { false };     // the engine renders offline; the GUI publishes now
    std::atomic<bool> published { false }; // the first block may run
    // These plain fields are written by the worker before it sets done and read by the GUI after
    // the join, so they need no atomics.
    bool started = false;
    bool writeFailed = false;
    bool cancelled = false;
    std::uint64_t late = 0;
};

void renderInto(const QByteArray& path, int rate, double length, double tail, bool patternMode, Outcome& out)
{
    if (out.cancelAsked.load()) {
        // A cancel before the start counts as started, so the caller sees a cancel without error
        // text and not a refusal.
        out.started = true;
        out.cancelled = true;
        out.done = true;
        return;
    }
    if (!engine::beginOfflineRender(0.0, length, tail, patternMode)) {
        out.done = true;
        return;
    }
    out.started = true;
    out.begun = true;
    // Holds back the first block until the started callback has run; a cancel ends the wait too.
    while (!out.published.load() && !out.cancelAsked.load())
        std::this_thread::yield();
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* file = sf_open(path.constData(), SFM_WRITE, &info);
    if (!file)
        out.writeFailed = true;
    constexpr int kBlock = 4096;
    std::vector<float> chunk(2 * kBlock);
    // A count of 0 or less ends the render. A failed open still enters the loop, so that the
    // engine's render is cancelled and finished like a running one.
    for (int n; (n = engine::renderOffline(chunk.data(), kBlock)) > 0;) {
        if (file && sf_writef_float(file, chunk.data(), n) != n)
            out.writeFailed = true;
        if (out.writeFailed) {
            engine::cancelOfflineRender();
            break;
        }
    }
    out.cancelled = out.cancelAsked.load() || engine::offlineCancelRequested();
    out.late = engine::offlineLateBlocks();
    engine::finishOfflineRender();
    // An error on closing counts as a write failure, since the file may be incomplete.
    if (file && sf_close(file) != 0)
        out.writeFailed = true;
    out.done = true;
}

} // namespace

patternbounce::Result renderAudioWithProgress(QWidget* parent, const RenderRequest& request)
{
    patternbounce::Result result;
    if (request.patternId.isEmpty() && !request.stripRender) {
        result.error = QStringLiteral("That pattern is empty - there is nothing to render.");
        return result;
    }
    const QString title = request.title.isEmpty() ? QStringLiteral("Pattern") : request.title;
    const QString path = request.outputPath.isEmpty() ? audioclips::bounceFilePath(title) : request.outputPath;
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) {
        result.error = QStringLiteral("Could not write to the file. Check free space and permissions.");
        return result;
    }

    QDialog dialog(parent);
    dialog.setWindowTitle(request.dialogTitle.isEmpty() ? QStringLiteral("Render Pattern to Audio") : request.dialogTitle);
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(renderLabel(title), &dialog);
    auto* bar = new QProgressBar(&dialog);
    bar->setRange(0, 1000);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("renderCancel"));
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    // The worker uses this by reference, so every path after the thread starts has to reach the
    // join before returning.
    Outcome outcome;
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [cancel, &outcome] {
        cancel->setText(QStringLiteral("Cancelling\u2026"));
        cancel->setEnabled(false);
        outcome.cancelAsked = true;
    });
    dialog.show();
    if (renderDialogShown)
        renderDialogShown(&dialog);

    const int rate = engine::sampleRate() > 0 ? engine::sampleRate() : 44100;
    std::thread worker(renderInto, QFile::encodeName(path), rate, request.lengthSeconds, request.tailSeconds,
                       !request.stripRender, std::ref(outcome));
    while (!outcome.done.load()) {
        if (outcome.begun.load() && !outcome.published.load()) {
            if (request.started)
                request.started();
            outcome.published = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (outcome.cancelAsked.load())
            engine::cancelOfflineRender(); // also when asked before the render began
        // Maps progress onto the bar's 0 to 1000, so 0.25 becomes 250.
        bar->setValue(int(engine::offlineRenderProgress() * 1000.0));
        QThread::msleep(5);
    }
    worker.join();
    dialog.hide();

    result.lateBlocks = std::int64_t(outcome.late);
    // writeFailed is tested before cancelled because the worker itself cancels the engine after a
    // write error. A plain cancel sets neither ok nor an error text.
    if (!outcome.started) {
        result.error = patternbounce::refusedText();
    } else if (outcome.writeFailed) {
        result.error = QStringLiteral("Could not write to the file. Check free space and permissions.");
    } else if (!outcome.cancelled) {
        result.ok = true;
        result.path = path;
    }
    // Drops the partial file of a failed or cancelled render.
    if (!result.ok)
        QFile::remove(path);
    return result;
}

} // namespace audiotools
