// Audio files dropped or placed on the timeline: the loop tempo check, then the
// placement through the window's loader (one undoable "Add Clip" step, made
// once the file has decoded).
#include "ui/mainwindow/MainWindow.h"

#include "engine/audition/Audition.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/tracks/TimelineCommands.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/browser/AuditionBar.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

/** The file tempo, its half or its double, whichever is closest to the song tempo in log2
    (of equally close ones the earlier stays). */
double closestLoopTempo(double fileTempo, double songTempo)
{
    double best = fileTempo;
    for (const double candidate : { fileTempo * 0.5, fileTempo * 2.0 })
        if (std::abs(std::log2(best / songTempo)) > std::abs(std::log2(candidate / songTempo)))
            best = candidate;
    return best;
}

} // namespace

void MainWindow::placeAudioWithTempoCheck(const QString& path, int track, double seconds, bool checkTempo)
{
    audioclips::Host& host = audioClips();
    // Only with the audition's tempo sync on does a loop's detected tempo count.
    const double fileTempo = engine::previewFollowsTransport() ? browsernav::rememberedLoopTempo(path) : 0.0;
    if (checkTempo && !isHeadlessRender() && fileTempo > 0.0 && timeline) {
        const double song = timeline->tempoMap().bpmAt(std::max(seconds, 0.0));
        if (song > 0.0 && std::abs(song / closestLoopTempo(fileTempo, song) - 1.0) > 0.002) {
            host.pendingTempoQuestions.append({ path, track, seconds, checkTempo, fileTempo });
            if (host.pendingTempoQuestions.size() == 1)
                QTimer::singleShot(0, this, [this] { askLoopTempoSync(); });
            return;
        }
    }
    placeAudioAndFollow(path, track, seconds, checkTempo);
}

void MainWindow::askLoopTempoSync()
{
    audioclips::Host& host = audioClips();
    QPointer<MainWindow> self(this);
    audioclips::askLoopTempoSync(
        host, host.pendingTempoQuestions, this,
        [this](QMenu* menu, QAction* active) -> QAction* {
            if (runLoopTempoMenu)
                return runLoopTempoMenu(menu, active);
            return menu->exec(QCursor::pos(), active);
        },
        [self](const audioclips::PendingLoop& item) {
            if (self)
                self->placeAudioAndFollow(item.path, item.track, item.time, item.flag);
        });
}

void MainWindow::placeAudioAndFollow(const QString& path, int track, double seconds, bool flag)
{
    audioclips::Host& host = audioClips();
    const QString clean = QDir::cleanPath(path);
    host.followCheck.insert(clean);
    // A drop lands where it was made; a file still decoding lands there once it arrives.
    morvellan::ClipData* clip = requestAudioPlacement(clean, track, seconds, false, flag);
    if (!clip) {
        if (!audioLoads || !audioLoads->isLoading(clean))
            host.followCheck.remove(clean);
        return;
    }
    if (host.syncOnPlacement.remove(clean))
        warpClipToTempo(clip);
    if (host.followCheck.remove(clean))
        considerTempoFollow(clip, clip->timelinePositionSeconds);
}
