// A video clip's sound turned into an audio file: the window asks where to
// write it, runs one conversion at a time on a thread of its own, and on the
// job's return moves every clip of the video to the new file in one undo step,
// shifted by how late the encoder put the sound.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "model/media/VideoFiles.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/media/VideoConvert.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QUndoStack>

#include <algorithm>
#include <system_error>

namespace {

/** The status text, also as a toast. */
void say(MainWindow& w, const QString& text)
{
    // Stays in statusText after the toast has gone.
    w.statusText = text;
    w.showToast(text, 4500);
}

/** Whether the project already uses the file: a clip plays it or the bin lists it. */
bool projectUses(MainWindow& w, const QString& clean)
{
    // Expects a path already run through cleanPath. Clip and bin paths are cleaned before
    // comparing, while assetFiles is searched as it stands.
    if (w.timeline)
        for (const morvellan::ClipData* c : std::as_const(w.timeline->clips))
            if (c && QDir::cleanPath(c->filePath) == clean)
                return true;
    if (w.audioClips().assetFiles.contains(clean))
        return true;
    for (const morvellan::AssetState& entry : std::as_const(w.appliedState.assetBin))
        if (QDir::cleanPath(entry.path) == clean)
            return true;
    return false;
}

} // namespace

// Checks the clip, settles the output path, fills a job and starts the thread; clips and bin are
// not changed until finishVideoConversion. Has to run on the GUI thread, since it may open dialogs
// and touches the window's state.
void MainWindow::convertVideoAudio(morvellan::ClipData* clip, const QString& formatName)
{
    if (!clip || !timeline || clip->kind == QLatin1String("pattern") || !media::isVideoFileName(clip->filePath))
        return;
    // A set job means one is running; finishVideoConversion clears it.
    if (videoConvertJob) {
        say(*this, QStringLiteral("Convert: one conversion is already running - wait for it to finish"));
        return;
    }
    const std::optional<videoconvert::Format> format = videoconvert::formatByName(formatName.toLower());
    if (!format)
        return;
    // The job takes over the clip's decoded samples, so they must have been loaded.
    if (clip->sourceAudio.samples().empty()) {
        say(*this, QStringLiteral("Convert: this video has not finished loading"));
        return;
    }
    const QString source = QDir::cleanPath(clip->filePath);
    if (!QFileInfo(source).isFile()) {
        flashStatus(QStringLiteral("Convert: the video file could not be found"));
        return;
    }
    const QFileInfo video(source);
    const QString label = QString::fromLatin1(format->label);
    const QString ext = QString::fromLatin1(format->suffix);
    // Drops only the last suffix: "take.1.mp4" gives "take.1".
    const QString base = video.fileName().section(QLatin1Char('.'), 0, -2);
    QString output;
    // With this variable set, the folder it names is used and no file dialog opens.
    if (const QString folder = qEnvironmentVariable("MORVELLAN_CONVERT_OUT"); !folder.isEmpty()) {
        output = QDir(folder).filePath(base + QLatin1Char('.') + ext);
    } else {
        output = QFileDialog::getSaveFileName(this, QStringLiteral("Convert Video to %1").arg(label),
                                              video.dir().filePath(base + QLatin1Char('.') + ext),
                                              QStringLiteral("%1 audio (*.%2)").arg(label, ext));
        if (output.isEmpty())
            return;
        // A name typed with another suffix keeps it and gains the right one: "song.wav" with the
        // suffix "flac" becomes "song.wav.flac". Case does not matter.
        if (QFileInfo(output).suffix().compare(ext, Qt::CaseInsensitive) != 0)
            output += QLatin1Char('.') + ext;
    }
    output = QDir::cleanPath(output);
    // Writing over a file the project plays or lists would change sound that other clips rely on.
    if (projectUses(*this, output)) {
        const QString text = QStringLiteral("\"%1\" is already part of this project, so it cannot be replaced. "
                                            "Choose another name.")
                                 .arg(QFileInfo(output).fileName());
        // A headless run has nobody to close a modal box, so the text goes into the notes.
        if (isHeadlessRender())
            harnessNotes.append(text);
        else
            QMessageBox::warning(this, QStringLiteral("Convert Video"), text);
        return;
    }

    // Carries what the conversion needs, so the thread does not reach into the window or the clip.
    // Shared ownership keeps it alive until both the thread and the queued call are done with it.
    auto job = std::make_shared<videoconvert::Job>();
    job->sourcePath = source;
    job->outputPath = output;
    job->temporaryPath = videoconvert::temporaryPathFor(output);
    job->formatLabel = label;
    job->formatIndex = format->index;
    job->clipSound = clip->sourceAudio.pcm;
    job->clipGain = clip->sourceAudio.scale;
    // At least 1 here and for the rate, so neither can be zero in later divisions.
    job->clipChannels = std::max(1, clip->channels);
    job->clipSampleRate = std::max(1, clip->sampleRate);
    // Compared again at the end, to tell whether the same project is still loaded.
    job->projectGeneration = loadGeneration;
    blackbox::noteText(QStringLiteral("convert video to %1").arg(ext).toStdString());
    // The last conversion's thread has ended: only one runs at a time.
    videoConvertWorker.reset();
    videoConvertJob = job;
    flashStatus(QStringLiteral("Converting \"%1\" to %2...").arg(video.fileName(), label));
    auto worker = std::make_shared<videoconvert::Worker>();
    QPointer<MainWindow> self(this);
    try {
        worker->thread = std::thread([self, job] {
            videoconvert::run(*job);
            // Queued to the application object rather than the window, which may have been
            // destroyed by then. The guarded pointer is tested only inside the queued call, on the
            // GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [self, job] {
                    if (self)
                        self->finishVideoConversion(job);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error& e) {
        // No thread: said as a failed conversion rather than thrown into the event loop.
        job->error = QString::fromLocal8Bit(e.what());
        finishVideoConversion(job);
        return;
    }
    // Even a very quick conversion cannot finish before this line, as its queued call has to wait
    // for the event loop.
    videoConvertWorker = std::move(worker);
}

void MainWindow::finishVideoConversion(const std::shared_ptr<videoconvert::Job>& job)
{
    if (!job)
        return;
    // The thread posts this call as its last step, so the join is brief. The id check prevents a
    // thread from joining itself, which would throw.
    if (videoConvertWorker && videoConvertWorker->thread.joinable()
        && videoConvertWorker->thread.get_id() != std::this_thread::get_id())
        videoConvertWorker->thread.join();
    // Cleared before any message box, so a failed job does not block the next conversion.
    if (videoConvertJob == job)
        videoConvertJob.reset();
    const QString name = job->formatLabel;
    const QString video = QFileInfo(job->sourcePath).fileName();
    if (!job->error.isEmpty()) {
        const QString text = QStringLiteral("\"%1\" could not be converted to %2:\n%3").arg(video, name, job->error);
        if (isHeadlessRender())
            harnessNotes.append(text);
        else
            QMessageBox::warning(this, QStringLiteral("Convert Video"), text);
        flashStatus(QStringLiteral("Convert: failed"));
        return;
    }
    const QString output = QDir::cleanPath(job->outputPath);
    const QString shown = QDir::toNativeSeparators(job->outputPath);
    TimelineView* v = timeline.data();
    // If the timeline is gone or another project was loaded, the file stays on disk and no clip is
    // touched.
    if (!v || loadGeneration != job->projectGeneration) {
        flashStatus(QStringLiteral("Converted to %1").arg(shown));
        return;
    }

    // Names a clip gets from its file rather than from the user; only clips still called one of
    // these, or unnamed, are renamed below.
    const QStringList videoNames = { assetDisplayName(job->sourcePath), video,
                                     QFileInfo(job->sourcePath).completeBaseName() };
    const AudioFile& made = job->result;
    // Keyed by the same cleaned path the clips receive as filePath.
    audioClips().decodedAudio.insert(output, made);
    // The bin's stored settings of the video go with its sound.
    QList<morvellan::AssetState>& entries = appliedState.assetBin;
    const auto hasEntry = [&entries](const QString& path) {
        return std::any_of(entries.cbegin(), entries.cend(),
                           [&path](const morvellan::AssetState& e) { return QDir::cleanPath(e.path) == path; });
    };
    // Copies the first bin entry of the video under the new path, unless the output already has an
    // entry, whose settings then stay.
    if (!hasEntry(output))
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (QDir::cleanPath(entries[i].path) == job->sourcePath) {
                morvellan::AssetState copy = entries[i];
                copy.path = output;
                entries.append(copy);
                break;
            }
    AssetBin::instance().noteFile(output, AssetBin::Import, QFileInfo(output).completeBaseName());
    addAssetFile(output, false);
    const QString outName = assetDisplayName(output);

    // Ids are collected first and each clip is looked up again in the loop, so no clip pointer is
    // held across the undo pushes.
    QList<int> ids;
    for (morvellan::ClipData* c : std::as_const(v->clips))
        if (c && c->kind != QLatin1String("pattern") && QDir::cleanPath(c->filePath) == job->sourcePath)
            ids.append(v->assignClipId(c));
    QUndoStack* stack = undoStack;
    const QString text = QStringLiteral("Convert Video to %1").arg(name);
    // Groups the pushes below into one undo step; it must be closed by endMacro after the loop.
    if (stack)
        stack->beginMacro(text);
    // One copy of the samples, shared by the converted clips.
    auto samples = std::make_shared<const std::vector<std::int16_t>>(made.samples);
    const int ch = std::max(1, made.channels);
    const double duration = made.durationSeconds;
    const double lag = job->lag;
    int converted = 0;
    for (int id : std::as_const(ids)) {
        ClipItem* item = v->clipItemForId(id);
        if (!item || !item->clip)
            continue;
        morvellan::ClipData& c = *item->clip;
        // Taken before the first change, since undo returns to this state.
        const audioclips::ClipFileState before = audioclips::captureClipFileState(c);
        const int oldCh = std::max(1, c.channels);
        // Interleaved samples to seconds: 960000 samples, 2 channels and 48000 Hz make 10 s. Has
        // to be worked out before the clip's audio, channels and rate are replaced.
        const double oldSeconds =
            double(c.sourceAudio.samples().size() / std::size_t(oldCh)) / std::max(1, c.sampleRate);
        // A window of 0 or less means "to the end of the source": a 10 s source starting at 4 s
        // gives 6 s.
        const double window = c.sourceWindowSeconds > 0.0 ? c.sourceWindowSeconds
                                                          : std::max(0.0, oldSeconds - c.sourceWindowStartSeconds);
        // Moves the start with the sound and leaves at least 1 ms before the end when the file is
        // that long. A start of 2.0 s with a lag of 0.025 s becomes 2.025 s.
        const double start = std::clamp(c.sourceWindowStartSeconds + lag, 0.0, std::max(0.0, duration - 0.001));
        c.filePath = output;
        c.sourceAudio.pcm = samples;
        c.sourceAudio.scale = made.gain;
        c.playingAudio = c.sourceAudio;
        c.playingCompanion.reset();
        c.sourceCompanion.reset();
        c.channels = ch;
        c.sampleRate = made.sampleRate;
        c.sourceWindowStartSeconds = start;
        // Cuts the window to what the new file holds: 8 s wanted from 2.025 s in a 10 s file
        // leaves 7.975 s.
        c.sourceWindowSeconds = std::min(window, duration - start);
        // Markers, pitch edits and levels are placed in source time, so they shift by the same lag
        // to stay on the same sound. Moving both ends keeps each edit's length; markers are held
        // at 0 or later.
        if (lag != 0.0) {
            for (morvellan::WarpMarker& m : c.warp.markers)
                m.sourceSeconds = std::max(0.0, m.sourceSeconds + lag);
            for (auto& e : c.pitchEdits) {
                e.start += lag;
                e.end += lag;
            }
            for (auto& l : c.levels) {
                l.start += lag;
                l.end += lag;
            }
        }
        if (c.name.isEmpty() || videoNames.contains(c.name))
            c.name = outName;
        // The cached peaks belong to the old samples and must go before the content is refreshed.
        item->clipPeaks.reset();
        item->refreshContent();
        item->syncGeometry();
        item->update();
        // The clip is already changed here, so the redo that push triggers sets the state it
        // already has. The after state is captured last, so it includes the new name.
        if (stack)
            stack->push(new audioclips::ConsolidateClipCommand(v, id, before, audioclips::captureClipFileState(c), text));
        ++converted;
    }
    if (stack)
        stack->endMacro();
    v->relayoutClips();
    if (isHeadlessRender())
        harnessNotes.append(QStringLiteral("convert: %1 in %2 s, lag %3 ms, %4 clip(s)")
                                .arg(QFileInfo(output).fileName())
                                .arg(job->elapsed, 0, 'f', 2)
                                .arg(lag * 1000.0, 0, 'f', 1)
                                .arg(converted));
    flashStatus(QStringLiteral("Converted to %1 (%2)").arg(name, shown));
}
