// The window's side of audio loading: files decode on the pool's workers, and
// each answer lands here on the GUI thread. A placement asked for while its
// file still decodes waits as a record and becomes its clip on arrival; clips
// that have no samples yet get them; a failure is stamped, said, and reported.
#include "ui/mainwindow/MainWindow.h"

#include "model/WinPath.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/shared/AudioLoader.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/AudioLCDDisplay.h"
#include "ui/topbar/LCDWaveformOverview.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

namespace {

/** A record's find-a-gap flag: on when above 0.5, and on for records of fewer than four values. */
bool findsGap(const QList<double>& record)
{
    return record.size() < 4 || record[3] > 0.5;
}

/** The decoded file's samples given to a clip that has none; true when it took them. */
bool fillClip(morvellan::ClipData& clip, const AudioFile& file,
              std::shared_ptr<const std::vector<std::int16_t>>& shared)
{
    if (clip.kind != QLatin1String("audio") || !clip.sourceAudio.samples().empty() || file.samples.empty())
        return false;
    if (!shared)
        shared = std::make_shared<const std::vector<std::int16_t>>(file.samples);
    clip.sourceAudio.pcm = shared;
    clip.sourceAudio.scale = file.gain;
    clip.playingAudio = clip.sourceAudio;
    clip.channels = std::max(1, file.channels);
    clip.sampleRate = file.sampleRate;
    if (clip.clipLengthSeconds <= 0.0)
        clip.clipLengthSeconds = file.durationSeconds;
    return true;
}

} // namespace

AudioLoadPool& MainWindow::audioLoadPool()
{
    if (audioLoads)
        return *audioLoads;
    audioLoads = std::make_shared<AudioLoadPool>(this);
    AudioLoadPool& pool = *audioLoads;
    QPointer<MainWindow> self(this);
    pool.flashStatus = [self](const QString& text) {
        if (self)
            self->flashStatus(text);
    };
    // The busy card, not a toast: a toast would cover the message of the action that asked for the file.
    pool.showLoadingOverlay = [self](const QString& text) {
        if (self)
            self->showLoadingOverlay(text);
    };
    pool.hideLoadingOverlay = [self] {
        if (self && !self->loadingProject)
            self->hideLoadingOverlay();
    };
    if (headless || headlessRender)
        pool.headlessReport = [self](const QString& line) {
            if (self)
                self->harnessNotes.append(line);
        };
    pool.presentReport = [self](const QString& text, const QString& lines, const std::function<void()>& closed) {
        if (!self) {
            closed();
            return;
        }
        if (self->presentLoadReport) {
            self->presentLoadReport(text, lines, closed);
            return;
        }
        // Window-modal and without a nested event loop: loads keep landing while it is open.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Morvellan"), text, QMessageBox::Ok, self);
        box->setObjectName(QStringLiteral("AudioLoadReport"));
        box->setInformativeText(lines);
        box->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(box, &QDialog::finished, box, [closed] { closed(); });
        box->open();
    };
    pool.audioLoaded = [self](const QString& file, const AudioPayload& payload) {
        if (self)
            self->onAudioLoaded(file, payload);
    };
    pool.audioLoadFailed = [self](const QString& file, const QString& error) {
        if (!self)
            return;
        // A file the open already reported missing is not listed again.
        if (self->reportedMediaPaths.contains(file))
            self->audioLoads->markReported(file);
        self->onAudioLoadFailed(file, error);
    };
    // A clip whose removal is undone after its file arrived comes back without samples.
    if (undoStack)
        connect(undoStack, &QUndoStack::indexChanged, this, [self] {
            if (self)
                self->fillClipsFromCache();
        });
    return pool;
}

void MainWindow::ensureAudioLoaded(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || audioClips().decodedAudio.contains(clean))
        return;
    audioLoadPool().ensureAudioLoaded(clean);
}

bool MainWindow::isKnownLoadFailure(const QString& path)
{
    return audioLoads && audioLoads->isKnownLoadFailure(path);
}

morvellan::ClipData* MainWindow::requestAudioPlacement(const QString& path, int track, double seconds, bool findGap,
                                                       bool /*flag*/)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || !timeline)
        return nullptr;
    if (!addAssetFile(clean, false))
        return nullptr;
    audioclips::Host& host = audioClips();
    const auto found = host.decodedAudio.constFind(clean);
    if (found != host.decodedAudio.constEnd() && found->ok) {
        const double start = findGap ? patternclips::findGapForClip(*this, track, seconds, found->durationSeconds)
                                     : std::max(seconds, 0.0);
        morvellan::ClipData* clip = placeAudioClipWithSavedChain(clean, track, start, false, 0.0);
        refreshZoomLimits();
        return clip;
    }
    addPendingPlacement(clean, { double(track), seconds, 0.0, findGap ? 1.0 : 0.0 });
    ensureAudioLoaded(clean);
    return nullptr;
}

void MainWindow::addPendingPlacement(const QString& path, const QList<double>& record)
{
    // Records of a cleared project do not land in the next one.
    if (pendingPlacementsGeneration != loadGeneration) {
        pendingPlacements.clear();
        pendingPlacementsGeneration = loadGeneration;
    }
    pendingPlacements[QDir::cleanPath(path)].append(record);
}

void MainWindow::onAudioLoaded(const QString& path, const AudioPayload& payload)
{
    const QString p = QDir::cleanPath(path);
    audioclips::Host& host = audioClips();
    host.decodedAudio.insert(p, payload);
    const AudioFile& file = host.decodedAudio[p];
    assetWaveThumbs.remove(p);
    if (assetList)
        assetList->viewport()->update();
    rebuildAssetSlotMap();
    // A launcher slot of the file plays it once the sequencer has it.
    if (patternclips::holdsPatternSampleSlot(*this, p))
        publishSequencerSnapshot();

    if (assetList && lcdDisplay && lcdDisplay->overview() && file.peaks)
        if (const QListWidgetItem* current = assetList->currentItem();
            current && QDir::cleanPath(current->data(AssetBinList::PathRole).toString()) == p)
            lcdDisplay->overview()->showWaveform(*file.peaks);

    // Waiting placements, once each, in the order they were asked for.
    if (pendingPlacementsGeneration != loadGeneration)
        pendingPlacements.clear();
    const QList<QList<double>> records = pendingPlacements.take(p);
    for (const QList<double>& r : records) {
        if (r.size() < 2)
            continue;
        const int track = int(r[0]);
        const double start = findsGap(r) ? patternclips::findGapForClip(*this, track, r[1], file.durationSeconds)
                                         : std::max(r[1], 0.0);
        const bool pianoRoll = r.size() > 2 && r[2] > 0.5;
        morvellan::ClipData* clip = placeAudioClipWithSavedChain(p, track, start, pianoRoll, r.size() > 4 ? r[4] : 0.0);
        if (!clip)
            continue;
        if (host.syncOnPlacement.remove(p))
            warpClipToTempo(clip);
        if (host.followCheck.remove(p))
            considerTempoFollow(clip, clip->timelinePositionSeconds);
    }

    fillClipsFromCache(p);
    applyPendingBounceLinks();
    refreshAssetPreviewClip(p);
    refreshZoomLimits();
    finishPadBounces();
}

int MainWindow::fillClipsFromCache(const QString& path)
{
    TimelineView* view = timeline.data();
    if (!view)
        return 0;
    audioclips::Host& host = audioClips();
    if (host.decodedAudio.isEmpty())
        return 0;
    const QString only = path.isEmpty() ? QString() : QDir::cleanPath(path);
    QHash<QString, std::shared_ptr<const std::vector<std::int16_t>>> shared;
    int filled = 0;
    for (ClipItem* item : view->clipItems()) {
        morvellan::ClipData* clip = item ? item->clip : nullptr;
        if (!clip || clip->kind != QLatin1String("audio") || !clip->sourceAudio.samples().empty())
            continue;
        const QString key = QDir::cleanPath(clip->filePath);
        if (key.isEmpty() || (!only.isEmpty() && key != only))
            continue;
        const auto found = host.decodedAudio.constFind(key);
        if (found == host.decodedAudio.constEnd() || !found->ok)
            continue;
        if (!fillClip(*clip, *found, shared[key]))
            continue;
        item->refreshContent();
        item->syncGeometry();
        item->update();
        ++filled;
    }
    if (filled > 0)
        view->relayoutClips();
    return filled;
}

void MainWindow::onAudioLoadFailed(const QString& path, const QString& /*error*/)
{
    const QString p = QDir::cleanPath(path);
    audioclips::Host& host = audioClips();
    pendingPlacements.remove(p);
    host.syncOnPlacement.remove(p);
    host.followCheck.remove(p);
    // The file's rows leave the bin: it holds only sounds that can play.
    if (assetList) {
        bool removed = false;
        for (int row = assetList->count() - 1; row >= 0; --row)
            if (QListWidgetItem* item = assetList->item(row);
                item && QDir::cleanPath(item->data(AssetBinList::PathRole).toString()) == p) {
                delete assetList->takeItem(row);
                removed = true;
            }
        host.assetFiles.remove(p);
        if (removed) {
            rebuildAssetSlotMap();
            if (pianoRollView)
                pianoRollView->buildInstrumentList();
            stepseqwin::refreshLanes(*this);
        }
    }
    finishPadBounces();
}

void MainWindow::beginProjectAudioApply()
{
    audioLoadPool().setApplying(true);
}

void MainWindow::finishProjectAudioApply()
{
    AudioLoadPool& pool = audioLoadPool();
    pool.setApplying(false);
    audioclips::Host& host = audioClips();
    // Decoded files the project neither lists in its bin nor plays on the timeline go.
    QSet<QString> kept = host.assetFiles;
    QStringList binFiles;
    for (const morvellan::AssetState& entry : std::as_const(appliedState.assetBin)) {
        binFiles.append(winpath::resolve(mediaBaseFolder, entry.path));
        kept.insert(binFiles.last());
    }
    QStringList wanted;
    if (timeline)
        for (const morvellan::ClipData* clip : std::as_const(timeline->clips))
            if (clip && clip->kind == QLatin1String("audio") && !clip->filePath.isEmpty()) {
                const QString p = QDir::cleanPath(clip->filePath);
                kept.insert(p);
                if (clip->sourceAudio.samples().empty())
                    wanted.append(p);
            }
    for (auto it = host.decodedAudio.begin(); it != host.decodedAudio.end();)
        it = kept.contains(it.key()) ? std::next(it) : host.decodedAudio.erase(it);
    fillClipsFromCache();
    wanted += binFiles;
    // The clips' files, then the bin's; missing files are the missing-media step's to say.
    for (const QString& p : std::as_const(wanted))
        if (!p.isEmpty() && QFileInfo::exists(p))
            ensureAudioLoaded(p);
    // Failures of files that decoded during the apply are reported together after it.
    QTimer::singleShot(0, this, [self = QPointer<MainWindow>(this)] {
        if (self && self->audioLoads && self->audioLoads->loadingCount() == 0)
            self->audioLoads->flushLoadFailureReport();
    });
}
