// What a decoded file finishes beyond filling its clips: an effect chain saved
// beside the file comes back with its placed clip, a long recording is offered
// to tempo follow, the sounds bin gets its waveform thumbnail, and the bin file
// that no timeline clip plays gets its preview clip.
#include "ui/mainwindow/MainWindow.h"

#include "plugins/load/NotLoadedReport.h"
#include "ui/audiotools/TempoFollowAnalysis.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/layout/LeftSidebarNames.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// Carries a decoded audio file on once its samples are in: it places a clip with a stored effect
// chain, starts tempo analysis, and builds waveform thumbnails and hidden preview clips for the
// sounds bin. Files are matched by cleaned path, so each method that takes a path cleans it before
// a lookup. Thumbnails and previews are built on demand from decoded samples and cached in the
// window. Nothing is cached while the samples are missing, so a later call can still succeed. The
// analysis answers later and names its clip by id, not by pointer.
constexpr double kTempoFollowMinSeconds = 60.0;

// Adding 1 gives values near zero a usable scale: 0 and 1e-13 become 1 and 1 + 1e-13, which differ
// by less than 1e-12 and count as equal. A purely relative test on the raw values would tell them
// apart.
bool sameValue(double a, double b)
{
    // Compared as 1 + value with a relative tolerance of 1e-12.
    const double x = 1.0 + a, y = 1.0 + b;
    return std::abs(x - y) <= 1e-12 * std::max(std::abs(x), std::abs(y));
}

/** Holds a preview clip for as long as its item lives (the item only points at it). */
class ClipKeeper : public QObject
{
public:
    // Being a QObject child of the item, the keeper is deleted by the item's base destructor,
    // after the item's own destructor has run, so the clip is still there for that destructor.
    ClipKeeper(QObject* item, std::shared_ptr<morvellan::ClipData> clip) : QObject(item), m_clip(std::move(clip)) {}

private:
    std::shared_ptr<morvellan::ClipData> m_clip;
};

} // namespace

morvellan::ClipData* MainWindow::placeAudioClipWithSavedChain(const QString& path, int track, double start,
                                                              bool pianoRoll, double sourceOffsetSeconds)
{
    const QString clean = QDir::cleanPath(path);
    MixerView* mixer = mixerViewWidget.data();
    // The chain is restored only with a mixer, a real track and a sidecar file beside the audio;
    // in every other case this is a plain placement without a macro.
    const bool chain = mixer && track >= 0 && QFileInfo::exists(effectChainSidecarPath(clean));
    if (!chain)
        return placeAudioClip(clean, track, start, true, pianoRoll, sourceOffsetSeconds);
    QUndoStack* stack = undoStack;
    // The macro joins what the chain restore and the placement push into one undo step. It must be
    // closed on every path, so nothing may return between here and endMacro.
    if (stack)
        stack->beginMacro(QStringLiteral("Add Clip"));
    // Copied deep before the restore changes the strip, because the layout hook needs the old
    // inserts to compare with or go back to.
    const QList<MixerInsert> before = copyInsertsDeep(mixer->stripInserts(track));
    if (restoreEffectChainSidecar(clean, track) > 0 && mixer->insertLayoutHook)
        mixer->insertLayoutHook(track, before, QStringLiteral("Restore Effect Chain"), 0);
    morvellan::ClipData* clip = placeAudioClip(clean, track, start, true, pianoRoll, sourceOffsetSeconds);
    if (stack)
        stack->endMacro();
    return clip;
}

void MainWindow::considerTempoFollow(morvellan::ClipData* clip, double start)
{
    TimelineView* view = timeline.data();
    if (!clip || !view || clip->kind != QLatin1String("audio") || clip->playingAudio.samples().empty())
        return;
    // One analysis or prompt at a time: a long file that arrives meanwhile is passed over, not
    // queued.
    if ((tempoFollowJobs && tempoFollowJobs->busy()) || tempoFollowPrompt)
        return;
    const int channels = std::max(1, int(clip->channels));
    const int rate = clip->sampleRate > 0 ? int(clip->sampleRate) : 44100;
    // Samples are interleaved, so they are divided by the channel count. 5,292,000 stereo samples
    // are 2,646,000 frames, exactly 60 s at 44100 Hz, which is just long enough to go on.
    const std::int64_t frames = std::int64_t(clip->playingAudio.samples().size()) / channels;
    if (double(frames) / rate < kTempoFollowMinSeconds)
        return;
    // A single marker with a tempo of its own ends the offer, as the song's tempo has then already
    // been set by hand or by an earlier step.
    for (const TimelineMarker& m : view->markers())
        if (m.tempo > 0.0)
            return;
    if (songMetreNumerator != 4 || songMetreDenominator != 4 || isRecordingAnything())
        return;
    if (!tempoFollowJobs)
        tempoFollowJobs = new audioclips::TempoFollowJobs(this);
    // A copy, since it is moved into the job below and the member must stay usable for the next
    // clip.
    audioclips::TempoFollowAnalysis analysis = tempoFollowAnalysis;
    if (!analysis)
        analysis = [](const std::vector<float>& mono, int r) {
            return audiotools::analyseTempoFollow(mono, std::int64_t(mono.size()), r, {});
        };
    Q_UNUSED(start); // the plan reads the clip's start when the answer is applied
    QPointer<MainWindow> self(this);
    tempoFollowJobs->start(clip->playingAudio, channels, rate, view->assignClipId(clip), std::move(analysis),
                           [self](audioclips::TempoFollowResultPtr result, int clipId) {
                               if (self)
                                   self->onTempoFollowAnalysed(result, clipId);
                           });
}

// Returns a reference into the cache, or to a shared empty vector when there are no samples yet.
// It holds only until that entry is removed, so a caller that keeps the peaks should copy them.
const QVector<float>& MainWindow::assetWaveThumb(const QString& path)
{
    static const QVector<float> none;
    const QString p = QDir::cleanPath(path);
    // A file's thumbnail goes with its bin rows.
    if (AssetBinList* bin = assetList.data(); bin && assetThumbsWatched != bin) {
        // Remembering the watched list keeps the connection to one per list, however often
        // thumbnails are asked for.
        assetThumbsWatched = bin;
        QPointer<MainWindow> self(this);
        // The signal comes before the rows go, so their items can still be read for the paths to
        // forget.
        connect(bin->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [self, bin](const QModelIndex&, int first, int last) {
                    if (!self)
                        return;
                    for (int row = first; row <= last; ++row)
                        if (const QListWidgetItem* item = bin->item(row))
                            self->assetWaveThumbs.remove(
                                QDir::cleanPath(item->data(AssetBinList::PathRole).toString()));
                });
    }
    if (const auto it = assetWaveThumbs.constFind(p); it != assetWaveThumbs.constEnd())
        return *it;
    // The decoded cache is consulted only when no loadedAudio hook is set; a null answer from the
    // hook is final for this call.
    const AudioFile* found = loadedAudio ? loadedAudio(p) : nullptr;
    if (!loadedAudio)
        if (const auto it = audioClips().decodedAudio.constFind(p); it != audioClips().decodedAudio.constEnd())
            found = &*it;
    if (!found || found->samples.empty())
        return none; // asked again once the file is there
    // The first channel, as the file sounds.
    const int channels = std::max(1, found->channels);
    QVector<float> first;
    first.reserve(qsizetype(found->samples.size() / std::size_t(channels)));
    // Stepping by the channel count picks the first channel: stereo data is read at 0, 2, 4 and so
    // on. A sample of 32767 with a gain of 0.5 becomes 0.5.
    for (std::size_t i = 0; i < found->samples.size(); i += std::size_t(channels))
        first.append(float(found->samples[i]) / 32767.0f * found->gain);
    return *assetWaveThumbs.insert(p, leftsidebar::waveformPeaks(first.constData(), first.size()));
}

// Items leave the view first, found by the ids of their clips; only then does the window let go of
// its own share of those clips.
void MainWindow::dropAssetPreviewClips()
{
    if (TimelineView* view = timeline.data())
        for (const std::shared_ptr<morvellan::ClipData>& clip : std::as_const(assetPreviewClips))
            if (clip)
                view->removeAssetItem(clip->id);
    assetPreviewClips.clear();
}

// The returned pointer is owned by the window's map and by the item's ClipKeeper, not by the
// caller. It is null when the path is empty, there is no timeline or the file has no decoded
// samples.
morvellan::ClipData* MainWindow::ensureAssetPreviewClip(const QString& path)
{
    TimelineView* view = timeline.data();
    if (path.isEmpty() || !view)
        return nullptr;
    const QString p = QDir::cleanPath(path);
    if (const auto it = assetPreviewClips.constFind(p); it != assetPreviewClips.constEnd()) {
        // Kept while its item lives on this timeline.
        if (*it && view->clipItemForId((*it)->id))
            return it->get();
        assetPreviewClips.remove(p);
    }
    audioclips::Host& host = audioClips();
    const auto found = host.decodedAudio.constFind(p);
    if (found == host.decodedAudio.constEnd() || found->samples.empty())
        return nullptr;
    auto clip = std::make_shared<morvellan::ClipData>();
    clip->kind = QStringLiteral("audio");
    clip->filePath = p;
    clip->name = assetDisplayName(p);
    clip->trackIndex = 0;
    clip->timelinePositionSeconds = 0.0;
    clip->clipLengthSeconds = found->durationSeconds;
    // The samples are copied into the clip's own buffer, so it does not depend on the decoded
    // cache entry staying in place.
    clip->sourceAudio.pcm = std::make_shared<const std::vector<std::int16_t>>(found->samples);
    clip->sourceAudio.scale = found->gain;
    clip->playingAudio = clip->sourceAudio;
    clip->channels = std::max(1, found->channels);
    clip->sampleRate = found->sampleRate;
    // Edits remembered in this session win over the saved bin entry; of several saved entries for
    // one path, the first is used.
    if (const auto edit = host.editMemory.constFind(p); edit != host.editMemory.constEnd()) {
        edit->props.applyTo(*clip);
    } else {
        for (const morvellan::AssetState& entry : appliedState.assetBin) {
            if (QDir::cleanPath(entry.path) != p)
                continue;
            clip->sourceWindowStartSeconds = entry.trimStartSeconds;
            clip->sourceWindowSeconds = entry.sourceWindowSeconds;
            clip->timeStretchRatio = entry.timeStretchRatio;
            clip->stretchMode = entry.stretchMode;
            clip->warp = entry.warp;
            clip->pitchEdits = entry.pitchEdits;
            break;
        }
    }
    // The id must exist before the clip is stored, because both the lookup above and
    // dropAssetPreviewClips find the item by it.
    view->assignClipId(clip.get());
    auto* item = new ClipItem(clip.get(), view);
    // No track holds it: it never shows on the timeline and nothing lays it out.
    item->setVisible(false);
    new ClipKeeper(item, clip);
    view->addAssetItem(item);
    item->refreshContent();
    assetPreviewClips.insert(p, clip);
    return clip.get();
}

// Acts only on a file with remembered edits that carry no source audio of their own. If a timeline
// clip already plays the file with the same sound and source window, no preview is needed.
void MainWindow::refreshAssetPreviewClip(const QString& path)
{
    const QString p = QDir::cleanPath(path);
    audioclips::Host& host = audioClips();
    const auto edit = host.editMemory.constFind(p);
    if (edit == host.editMemory.constEnd() || !edit->sourceAudio.samples().empty())
        return;
    if (const morvellan::ClipData* playing = audioClipForFile(p)) {
        const morvellan::ClipProps props = morvellan::ClipProps::capture(*playing);
        if (morvellan::ClipProps::soundCopy(props) == morvellan::ClipProps::soundCopy(edit->props)
            && sameValue(playing->sourceWindowStartSeconds, edit->props.sourceWindowStartSeconds)
            && sameValue(playing->sourceWindowSeconds, edit->props.sourceWindowSeconds))
            return;
    }
    ensureAssetPreviewClip(p);
}
