// Audio files dropped or placed on the timeline: the loop tempo check, then the
// clip itself as one undoable "Add Clip" step.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mainwindow/AudioClips.h"
#include "ui/mainwindow/TimelineCommands.h"
#include "ui/mainwindow/media/AudioLoader.h"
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

/** The decoded file from the window's cache, decoded now when it is not there yet. */
const AudioFile* decodedFile(audioclips::Host& host, const QString& clean)
{
    auto it = host.decodedAudio.find(clean);
    if (it == host.decodedAudio.end()) {
        AudioFile file = audio::loadFile(clean);
        if (!file.ok)
            return nullptr;
        it = host.decodedAudio.insert(clean, std::move(file));
    }
    return it->ok && !it->samples.empty() ? &*it : nullptr;
}

/** A new clip of the decoded file on a track of the timeline; null when nothing could be placed. */
morvellan::ClipData* placeAudioFileClip(MainWindow& w, const QString& clean, int track, double seconds)
{
    TimelineView* view = w.timeline.data();
    if (!view)
        return nullptr;
    audioclips::Host& host = w.audioClips();
    const AudioFile* file = decodedFile(host, clean);
    if (!file) {
        w.flashStatus(QStringLiteral("Could not read %1").arg(QFileInfo(clean).fileName()));
        return nullptr;
    }
    w.addAssetFile(clean, false);
    morvellan::ClipData clip;
    clip.kind = QStringLiteral("audio");
    clip.filePath = clean;
    clip.name = audioclips::assetDisplayName(host, clean);
    clip.trackIndex = view->rowCount() > 0 ? std::clamp(track, 0, view->rowCount() - 1) : std::max(track, 0);
    clip.timelinePositionSeconds = std::max(0.0, seconds);
    clip.clipLengthSeconds = file->durationSeconds;
    clip.channels = std::max(1, file->channels);
    clip.sampleRate = file->sampleRate;
    clip.sourceAudio.pcm = std::make_shared<const std::vector<std::int16_t>>(file->samples);
    clip.sourceAudio.scale = file->gain;
    clip.playingAudio = clip.sourceAudio;
    ClipItem* item = commandclips::recreate(view, clip);
    if (!item || !item->clip)
        return nullptr;
    view->relayoutClips();
    QUndoStack* stack = view->undoStack() ? view->undoStack() : w.undoStack;
    if (stack)
        stack->push(new AddClipCommand(view, *item->clip));
    w.markProjectModified();
    return item->clip;
}

} // namespace

void MainWindow::placeAudioWithTempoCheck(const QString& path, int track, double seconds, bool checkTempo)
{
    audioclips::Host& host = audioClips();
    const double fileTempo = loopTempos.value(QDir::cleanPath(path).toLower(), 0.0);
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

void MainWindow::placeAudioAndFollow(const QString& path, int track, double seconds, bool /*flag*/)
{
    audioclips::Host& host = audioClips();
    const QString clean = QDir::cleanPath(path);
    host.followCheck.insert(clean);
    morvellan::ClipData* clip = placeAudioFileClip(*this, clean, track, seconds);
    if (!clip) {
        host.followCheck.remove(clean);
        return;
    }
    if (host.syncOnPlacement.remove(clean))
        warpClipToTempo(clip);
    // The tempo analysis of a placed clip is not part of this build; its mark goes.
    host.followCheck.remove(clean);
}
