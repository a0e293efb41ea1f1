#pragma once
// The video branch of the window's export: the temporary sound file, the
// application-modal progress dialog driven by a 60 ms timer, the worker thread
// that renders the sound and writes the video, and what the finished run tells
// the user. The run's state lives on the caller's stack; the worker is always
// joined before its error is read.
// [[ gui_thread ]]

#include "ui/mainwindow/media/SongExport.h"

#include <QString>

#include <atomic>

#include <functional>
#include <memory>

class QProgressDialog;
class QTimer;
class QWidget;

namespace exportfront {

/** "morvellan-video-sound-<process id>.wav" in the temporary folder. */
QString videoSoundPath();

/** The sound of a video: 32-bit float stereo WAV, undithered, at 44.1 kHz when the engine runs at
    that rate and 48 kHz otherwise. */
audioenc::Options videoSoundSettings(int engineRate);

/** The progress dialog: "Exporting a video", "Rendering the sound...", "Cancel", 0..1000, application-
    modal, neither closed nor reset by itself, at least 420 pixels wide. */
std::unique_ptr<QProgressDialog> makeVideoProgressDialog(QWidget* parent);

/** What a finished run tells. */
struct Outcome {
    QString status;  // "Exported %1", "Export cancelled." or "Export failed."
    QString warning; // the "Export failed" box's text; empty when no box is shown
};

/** The outcome of a run's final error for the file at videoPath (a video's or an audio file's). */
Outcome videoOutcome(const QString& error, const QString& videoPath);

/** Runs one export: shows the dialog, lets waitForClipRenders finish pending clip renders, starts the
    worker (videoExportWorker by default) on its own thread and a 60 ms timer running the progress tick,
    and runs the dialog until the tick accepts it or the user cancels. Then the timer stops, the run is
    cancelled, the engine's offline render is asked to stop and the worker is joined, so run.error is
    final on return. A worker thread that cannot start leaves "The export could not be started.". */
void runVideoExport(QWidget* parent, songexport::VideoExportRun& run,
                    const std::function<void()>& waitForClipRenders = {},
                    const std::function<void(songexport::VideoExportRun&)>& worker = {});

/** One audio file of the whole song, shared by its worker and its dialog's timer. */
struct AudioExportRun {
    QString path;               // the file to write
    QString label;              // the name shown while it renders
    audioenc::Options settings;
    songexport::Range range;
    std::atomic<bool> cancel { false };
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> done { false };
    QString error;              // read once the worker is joined
    bool written = false;
};

/** The file extension of an encoder format: "wav", "aiff", "flac", "mp3", "m4a" ("wav" for others). */
QString audioSuffix(int format);

/** Renders the run's file (a cancelled or failed file is removed); sets done last. [[ any_thread ]] */
void audioExportWorker(AudioExportRun& run);

/** One tick of the audio dialog's timer: a cancelled dialog cancels the run, a finished run stops the
    timer and accepts the dialog, otherwise the bar and "Rendering %1..." with the run's label. */
void audioExportProgressTick(QProgressDialog& dialog, QTimer& timer, AudioExportRun& run);

/** "Exported %1" with the file's name, "Export cancelled." (also when nothing was written), or
    "Export failed." with the error for the box. */
Outcome audioOutcome(const AudioExportRun& run);

/** As runVideoExport, for one audio file behind an "Exporting" dialog labelled "Rendering...". */
void runAudioExport(QWidget* parent, AudioExportRun& run, const std::function<void()>& waitForClipRenders = {});

} // namespace exportfront
