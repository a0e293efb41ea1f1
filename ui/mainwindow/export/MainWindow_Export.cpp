// The export command: the export dialog on a destination, and the video export
// that renders the song's sound and writes an MP4 behind its progress dialog.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/SettingsStore.h"
#include "engine/devices/DeviceState.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/mainwindow/export/ExportDialog.h"
#include "ui/mainwindow/media/ExportFrontEnd.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/video/VideoExport.h"

#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>

#include <algorithm>

namespace {

// Written by showExportDialog when the dialog is accepted, and read back by savedDestination and
// startFolder the next time.
const QString kDestinationKey = QStringLiteral("export/destination");
const QString kFolderKey = QStringLiteral("export/folder");

using Dialog = exportui::detail::ExportDialog;

int savedDestination()
{
    // The stored number is checked against the known destinations because settings can hold
    // anything: 5 belongs to none of them and opens as an audio file, as does a missing or
    // non-numeric value.
    const int d = app::openSettings()->value(kDestinationKey, 0).toInt();
    switch (d) {
    case Dialog::AudioFile: case Dialog::Stems: case Dialog::FlStudio: case Dialog::DawProject: case Dialog::Midi:
    case Dialog::Reaper: case Dialog::Live: case Dialog::Video:
        return d;
    default:
        return Dialog::AudioFile;
    }
}

QString startFolder(const QString& projectPath)
{
    const QString saved = app::openSettings()->value(kFolderKey).toString();
    // A remembered folder may have been deleted or be on an unmounted drive, so it is used just
    // while it exists; after it come the project's own folder and then the general projects
    // folder.
    if (!saved.isEmpty() && QFileInfo(saved).isDir())
        return saved;
    if (!projectPath.isEmpty())
        return QFileInfo(projectPath).absolutePath();
    return app::projectsFolder();
}

/** True to write over an existing file. */
bool replaceAllowed(MainWindow& w, const QString& path, const QString& title)
{
    // A headless render has nobody to answer a modal question and would hang on it, so there an
    // existing file is replaced without asking.
    if (!QFileInfo::exists(path) || w.isHeadlessRender())
        return true;
    return QMessageBox::question(&w, title,
                                 QStringLiteral("%1 already exists in that folder. Replace?")
                                     .arg(QFileInfo(path).fileName()),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

/** Lets pending clip renders finish first, so stretched and pitch-edited clips are heard as edited. */
std::function<void()> clipRenderWait(TimelineView* timeline)
{
    // Runs later, from inside the export, so the view is held weakly and a timeline that has gone
    // by then is not waited for.
    return [view = QPointer<TimelineView>(timeline)] {
        if (view)
            view->renderService().waitIdle(600000);
    };
}

void finishExport(MainWindow& w, const exportfront::Outcome& outcome)
{
    // In a headless run the warning is collected in harnessNotes, since a message box would block.
    // The status is flashed in both cases, after the box has been closed.
    if (!outcome.warning.isEmpty()) {
        if (w.isHeadlessRender())
            w.harnessNotes.append(outcome.warning);
        else
            QMessageBox::warning(&w, QStringLiteral("Export failed"), outcome.warning);
    }
    w.flashStatus(outcome.status);
}

/** The whole song plus the tail rendered into the run's file behind an "Exporting" progress dialog; the
    same outcomes as the video. */
void exportAudioFile(MainWindow& w, exportfront::AudioExportRun& run, double tailSeconds)
{
    TimelineView* timeline = w.timeline.data();
    const double song = timeline ? timeline->contentEndSeconds() : 0.0;
    if (song <= 0.0) {
        w.flashStatus(QStringLiteral("Nothing to export - the project is empty."));
        return;
    }
    // Asked after the empty-project check, so nobody confirms a replacement for an export that
    // cannot start.
    if (!replaceAllowed(w, run.path, QStringLiteral("Replace existing files?")))
        return;
    // The caller fills in settings, path and label; the range is set here, with a negative tail
    // counted as 0.
    run.range = { 0.0, song, std::max(0.0, tailSeconds), false };
    exportfront::runAudioExport(&w, run, clipRenderWait(timeline));
    finishExport(w, exportfront::audioOutcome(run));
}


} // namespace

void MainWindow::showExportDialog(int destination)
{
    exportui::ExportContext context;
    context.songSeconds = timeline ? timeline->contentEndSeconds() : 0.0;
    // Must precede the move of the context into the dialog below.
    Dialog::takeVideoFrom(timeline.data(), context);
    // A negative destination asks for the one used last.
    if (destination < 0)
        destination = savedDestination();

    Dialog dialog(std::move(context), destination, this);
    // Setting the two texts fires textChanged and so refresh, which can then enable Export. The
    // base name drops just the last suffix: "song.v2.ext" becomes "song.v2".
    dialog.fileName->setText(currentProjectPath.isEmpty() ? QStringLiteral("Untitled")
                                                          : QFileInfo(currentProjectPath).completeBaseName());
    dialog.folder->setText(startFolder(currentProjectPath));
    if (dialog.exec() != QDialog::Accepted)
        return;

    const QString folder = dialog.folder->text();
    const QString name = dialog.fileName->text().trimmed();
    {
        // Stored before the export starts, so the choices are remembered even if it is refused or
        // fails; cancelling the dialog has already returned and leaves them alone.
        const auto settings = app::openSettings();
        settings->setValue(kDestinationKey, dialog.destination());
        settings->setValue(kFolderKey, folder);
    }
    switch (dialog.destination()) {
    case Dialog::Video:
        runExport(QDir(folder).filePath(name + QStringLiteral(".mp4")), dialog.tail->value());
        break;
    case Dialog::AudioFile: {
        exportfront::AudioExportRun run;
        // All settings are copied, including those whose row is hidden for the chosen type. The
        // format comes first because the file suffix below is derived from it.
        run.settings.format = dialog.fileType->currentData().toInt();
        run.settings.depth = dialog.bitDepth->currentData().toInt();
        run.settings.sampleRate = dialog.sampleRate->currentData().toInt();
        run.settings.bitRate = dialog.bitrate->currentData().toInt();
        run.settings.dither = dialog.dither->isChecked();
        run.path = QDir(folder).filePath(name + QLatin1Char('.') + exportfront::audioSuffix(run.settings.format));
        run.label = name;
        exportAudioFile(*this, run, dialog.tail->value());
        break;
    }
    case Dialog::Midi:
        flashStatus(QStringLiteral("MIDI export is not available in this build."));
        break;
    default:
        break;
    }
}


void MainWindow::runExport(const QString& videoPath, double tailSeconds)
{
    const double song = timeline ? timeline->contentEndSeconds() : 0.0;
    if (song <= 0.0) {
        flashStatus(QStringLiteral("Nothing to export - the project is empty."));
        return;
    }
    songexport::VideoExportRun run;
    // A length above zero means the timeline is not null here. The plan covers song plus clamped
    // tail, the same span as the sound range set below, so picture and sound end together.
    timeline->buildVideoPlan(run.plan, song + std::max(0.0, tailSeconds));
    // A frame with a negative source shows no picture. A plan may list sources and still have
    // nothing but such frames, so both are checked before a file is written.
    const bool pictures = std::any_of(run.plan.frames.cbegin(), run.plan.frames.cend(),
                                      [](const videoexport::PlanFrame& f) { return f.source >= 0; });
    if (run.plan.sources.isEmpty() || !pictures) {
        flashStatus(QStringLiteral("Nothing to export - no video clip is showing its picture."));
        return;
    }
    if (!replaceAllowed(*this, videoPath, QStringLiteral("Replace existing file?")))
        return;

    run.soundPath = exportfront::videoSoundPath();
    // The sound follows the engine's running rate; the dialog hides its sample rate row for video.
    run.sound = exportfront::videoSoundSettings(engine::sampleRate());
    run.range = { 0.0, song, std::max(0.0, tailSeconds), false };
    run.videoPath = videoPath;
    exportfront::runVideoExport(this, run, clipRenderWait(timeline));
    finishExport(*this, exportfront::videoOutcome(run.error, videoPath));
}
