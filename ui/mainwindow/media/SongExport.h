#pragma once
// The song's mix rendered offline into an audio file, and the two pieces of a
// video export that run beside its progress dialog: the worker that renders the
// sound and writes the video, and the dialog's timer tick.

#include "ui/mainwindow/media/AudioEncoder.h"
#include "ui/timeline/video/VideoExport.h"

#include <QString>

#include <atomic>

class QProgressDialog;
class QTimer;

namespace songexport {

/** What of the song is rendered, in seconds. */
struct Range {
    double start = 0.0;
    double end = 0.0;
    double tail = 0.0;
    bool patternMode = false;
};

/** Renders the range's mix into path with the encoder settings, reading cancel between blocks and
    writing 0..1 to progress; false with "The engine refused to start the render.", "Cancelled." or
    "Could not write to the file. Check free space and permissions." (a cancelled or failed file is
    removed). [[ any_thread ]] */
bool renderSongToFile(const QString& path, const audioenc::Options& options, const Range& range,
                      const std::atomic<bool>* cancel, std::atomic<double>* progress, QString* text);

/** Shared between the export's worker and its dialog's timer. */
struct VideoExportRun {
    QString soundPath;          // the temporary sound file
    audioenc::Options sound;    // its settings
    Range range;
    videoexport::Plan plan;
    QString videoPath;
    std::atomic<bool> cancel { false };
    std::atomic<double> progress { 0.0 };
    std::atomic<int> phase { 0 }; // 0 rendering the sound, 1 writing the video
    std::atomic<bool> done { false };
    QString error;                // read once done
};

/** Renders the sound, writes the video from it (a failed video leaves no part file and keeps what was
    at the target) and removes the sound file; sets done last. [[ any_thread ]] */
void videoExportWorker(VideoExportRun& run);

/** What every export's progress tick does first: a cancelled dialog sets cancel and asks the engine's
    offline render to stop; a done run stops the timer and accepts the dialog. True once done (nothing
    is left for the tick to show). */
bool cancelOrFinishTick(QProgressDialog& dialog, QTimer& timer, std::atomic<bool>& cancel,
                        const std::atomic<bool>& done);

/** One tick of the export dialog's timer: a cancelled dialog cancels the run, a finished run stops the
    timer and accepts the dialog, otherwise the label and the bar (the sound is its first 30 percent). */
void videoExportProgressTick(QProgressDialog& dialog, QTimer& timer, VideoExportRun& run);

} // namespace songexport
