// Finished take files become clips: a readable name, the register of media made
// here, a bin row, decoding, and the placement where the take was played. Runs
// of several rows land together as one step in one bin folder; discarded runs
// delete their files, punch takes cut the region first and land trimmed to it.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/audio/FileProcessing.h"
#include "ui/mainwindow/tracks/TimelineCommands.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/shared/AudioLoader.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/timeline/TrackTree.h"

#include "engine/devices/takes/TakeRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QTime>
#include <QUndoStack>

#include <algorithm>

namespace {

// The text is both kept as the status and shown as a toast, so a second call soon after replaces
// the status of the first.
void say(MainWindow& w, const QString& text)
{
    w.statusText = text;
    w.showToast(text, 4500);
}

// Names and arming belong to a track, while a take may have been recorded on one of its lanes. A
// lane with a valid parent gives the parent row; any other row gives itself.
int ownerOf(const MainWindow& w, int row)
{
    const TimelineView* v = w.timeline;
    if (v && v->tree.kind(row) == TrackTree::TakeLane && v->tree.parent(row) >= 0)
        return v->tree.parent(row);
    return row;
}

// Rows count from zero and the text from one: row 2 with 3.24 s gives "Track 3 take - 3.2s".
QString registerName(const RecordedClipInfo& c)
{
    return QStringLiteral("Track %1 take - %2s").arg(c.track + 1).arg(c.durationSeconds, 0, 'f', 1);
}

// The timeline's stack comes first, the window's is the fallback. Macros and the commands inside
// them must land on the same stack, so both get it from here. The result can be null, and callers
// check for that.
QUndoStack* stackOf(MainWindow& w)
{
    return w.timeline && w.timeline->undoStack() ? w.timeline->undoStack() : w.undoStack;
}

/** Deletes a take file of a discarded run; true when a file went. */
bool deleteTake(const QString& path)
{
    // The bin entry goes whether or not the file can be deleted; the result speaks for the file
    // alone.
    AssetBin::instance().removeFile(path);
    return QFile::remove(path);
}

/** The row a new clip goes to: limited to the rows, off rows that hold no clips. */
int placementRow(const TimelineView* v, int row)
{
    // At least one row is assumed, because std::clamp needs an upper bound that is not below the
    // lower one.
    const int rows = std::max(v->trackCount(), 1);
    row = std::clamp(row, 0, rows - 1);
    auto holds = [v](int r) {
        const int k = v->tree.kind(r);
        return k != TrackTree::Folder && k != TrackTree::Vca && k != TrackTree::TakenOut;
    };
    if (holds(row))
        return row;
    // Searches outwards and tries the row below before the one above: from a folder at row 3 the
    // order is 4, 2, 5, 1. If no row can hold clips, the limited row itself is returned.
    for (int d = 1; d < rows; ++d) {
        if (row + d < rows && holds(row + d))
            return row + d;
        if (row - d >= 0 && holds(row - d))
            return row - d;
    }
    return row;
}

using Adjust = std::function<void(morvellan::ClipData&)>;

// Common core of placeAudioClip() and the take landing. It needs the file to be decoded already
// and returns null otherwise. The adjust callback changes the clip before the timeline item is
// built, which is how a punch take is trimmed.
morvellan::ClipData* placeClip(MainWindow& w, const QString& path, int row, double startSeconds, bool relayout,
                               bool pianoRoll, double sourceOffsetSeconds, const Adjust& adjust)
{
    TimelineView* v = w.timeline;
    audioclips::Host& host = w.audioClips();
    const QString clean = QDir::cleanPath(path);
    const auto found = host.decodedAudio.constFind(clean);
    if (!v || found == host.decodedAudio.constEnd() || !found->ok)
        return nullptr;
    // This refers to the entry inside decodedAudio, so that table must not change until the
    // samples have been copied below.
    const AudioFile& file = *found;
    morvellan::ClipData clip;
    clip.kind = QStringLiteral("audio");
    clip.filePath = clean;
    clip.name = audioclips::assetDisplayName(host, clean);
    clip.trackIndex = placementRow(v, row);
    clip.timelinePositionSeconds = startSeconds;
    clip.clipLengthSeconds = file.durationSeconds;
    clip.sourceWindowStartSeconds = 0.0;
    clip.pianoRollEnabled = pianoRoll;
    clip.channels = std::max(1, file.channels);
    clip.sampleRate = file.sampleRate;
    // The samples are copied once into a shared constant buffer. The playing audio starts out as
    // the same audio as the source.
    clip.sourceAudio.pcm = std::make_shared<const std::vector<std::int16_t>>(file.samples);
    clip.sourceAudio.scale = file.gain;
    clip.playingAudio = clip.sourceAudio;
    // The head is skipped only when more than 10 ms remain after it. The clip length stays that of
    // the whole file here, and punchTrim() relies on this when it subtracts the window start.
    if (sourceOffsetSeconds > 0.0 && sourceOffsetSeconds < clip.clipLengthSeconds - 0.01)
        clip.sourceWindowStartSeconds = sourceOffsetSeconds;
    if (v->tree.kind(clip.trackIndex) == TrackTree::TakeLane) {
        // Zero means the lane has no known take number, and the clip then keeps its name from the
        // bin.
        clip.takeNumber = w.recordFlow.laneTakeNumbers.value(clip.trackIndex, 0);
        if (clip.takeNumber > 0)
            clip.name = QStringLiteral("Take %1").arg(clip.takeNumber);
    }
    // Stored processing comes before adjust, so the trim works on the final values, and both come
    // before the item is created from the clip.
    if (const fileprocessing::Table* stored = fileprocessing::findTable(w))
        fileprocessing::applyTo(*stored, clip);
    if (adjust)
        adjust(clip);
    ClipItem* item = commandclips::recreate(v, clip);
    if (!item || !item->clip)
        return nullptr;
    if (relayout)
        v->relayoutClips();
    // push() runs the command's redo() at once, when the clip is already on the timeline. The
    // command is built after the relayout, so it receives the clip as it stands then.
    if (QUndoStack* stack = stackOf(w))
        stack->push(new AddClipCommand(v, *item->clip));
    w.markProjectModified();
    return item->clip;
}

/** Keeps exactly [in, out] of a punch take (or from its start when it began later). */
Adjust punchTrim(double in, double out)
{
    // With a region of 10 s to 14 s, a 7 s take starting at 8 s moves to 10 s, skips 2 s and keeps
    // min(4, 7 - 2) = 4 s. One starting at 11 s skips nothing and keeps 3 s. The window start has
    // to be moved before the length is worked out from it; a take that starts after the region
    // ends gets length 0.
    return [in, out](morvellan::ClipData& c) {
        const double from = std::max(in, c.timelinePositionSeconds);
        const double skip = from - c.timelinePositionSeconds;
        c.timelinePositionSeconds = from;
        c.sourceWindowStartSeconds += skip;
        c.clipLengthSeconds = std::max(0.0, std::min(out - from, c.clipLengthSeconds - c.sourceWindowStartSeconds));
    };
}

// A failed load counts as ready too; otherwise one unreadable file would keep its whole group from
// landing.
bool audioReady(MainWindow& w, const QString& clean)
{
    return w.audioClips().decodedAudio.contains(clean) || w.recordFlow.failedLoads.contains(clean);
}

} // namespace

morvellan::ClipData* MainWindow::placeAudioClip(const QString& path, int row, double startSeconds, bool relayout,
                                                bool pianoRoll, double sourceOffsetSeconds)
{
    return placeClip(*this, path, row, startSeconds, relayout, pianoRoll, sourceOffsetSeconds, {});
}

// Leads to placeWaitingTakes() either right away, when the audio is known, or when the loader
// answers. Callers must therefore store the placement, trim or group entry before calling.
void MainWindow::ensureTakeAudioLoaded(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    audioclips::Host& host = audioClips();
    // The window's loader hands every decoded file to decodedAudio; its own cache stays empty.
    if (host.decodedAudio.contains(clean)) {
        placeWaitingTakes(clean);
        return;
    }
    // Decoded off the GUI thread by the window's loader; placed when it answers.
    recordFlow.failedLoads.remove(clean);
    // Entered before loading starts, because takeAudioArrived() ignores files that are not in this
    // set.
    recordFlow.decodingTakes.insert(clean);
    ensureAudioLoaded(clean);
    // The callbacks are wrapped once per loader object. Wrapping the same loader again would nest
    // the handlers deeper with every take.
    if (audioLoads && recordFlow.chainedLoader != audioLoads.get()) {
        recordFlow.chainedLoader = audioLoads.get();
        // The loader holds these callbacks, so they check that the window still exists before
        // calling into it.
        QPointer<MainWindow> self(this);
        auto loaded = audioLoads->audioLoaded;
        // The earlier handler must run first: it puts the audio into decodedAudio, and
        // takeAudioArrived() reads a missing entry as a failure.
        audioLoads->audioLoaded = [self, loaded](const QString& file, const AudioPayload& payload) {
            if (loaded)
                loaded(file, payload);
            if (self)
                self->takeAudioArrived(file);
        };
        // Failures take the same path as successes; takeAudioArrived() tells them apart by looking
        // in decodedAudio.
        auto failed = audioLoads->audioLoadFailed;
        audioLoads->audioLoadFailed = [self, failed](const QString& file, const QString& error) {
            if (failed)
                failed(file, error);
            if (self)
                self->takeAudioArrived(file);
        };
    }
    // A file the loader will not try again (an unchanged failure) lands as failed now.
    if (!host.decodedAudio.contains(clean) && !(audioLoads && audioLoads->isLoading(clean)))
        takeAudioArrived(clean);
}

void MainWindow::takeAudioArrived(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // The loader reports other files as well, and a take can be reported twice. Only the first
    // report of a waiting take gets past this line.
    if (!recordFlow.decodingTakes.remove(clean))
        return;
    if (!audioClips().decodedAudio.contains(clean))
        recordFlow.failedLoads.insert(clean);
    placeWaitingTakes(clean);
}

void MainWindow::placeWaitingTakes(const QString& clean)
{
    audioclips::Host& host = audioClips();
    // Both entries are taken out, so a take is placed at most once. If decoding failed, its
    // placement and trim are dropped here.
    const QList<QList<double>> placements = recordFlow.pendingPlacements.take(clean);
    const RecordFlowState::PunchRange trim = recordFlow.punchTrims.take(clean);
    if (host.decodedAudio.contains(clean)) {
        // Only a range whose end lies after its start counts as a punch, so a file without a
        // stored range lands untrimmed.
        const bool punch = trim.out > trim.in;
        QUndoStack* stack = stackOf(*this);
        // Each list holds the row, the start in seconds, the piano roll flag, a value not read
        // here, and the seconds to skip at the head of the file. Shorter lists are ignored.
        for (const QList<double>& p : placements) {
            if (p.size() < 5)
                continue;
            // A punch take cuts its region out first; both are one step.
            if (punch && stack)
                stack->beginMacro(QStringLiteral("Punch Record"));
            if (punch) {
                // applyPunchReplace() receives only the row, so the range of this take is put into
                // recordFlow for the call and the current one is restored afterwards. The user may
                // have moved the region since recording.
                RecordFlowState& f = recordFlow;
                const double in = f.punchIn, out = f.punchOut;
                f.punchIn = trim.in;
                f.punchOut = trim.out;
                // The cut comes before the new clip exists, so it affects older material only.
                applyPunchReplace(int(p[0]));
                f.punchIn = in;
                f.punchOut = out;
            }
            placeClip(*this, clean, int(p[0]), std::max(p[1], 0.0), true, p[2] != 0.0, p[4],
                      punch ? punchTrim(trim.in, trim.out) : Adjust {});
            if (punch && stack)
                stack->endMacro();
        }
    }
    // Called even when nothing was placed: takes of a group have no entry in pendingPlacements,
    // and a failed file may be the last one its group was waiting for.
    landReadyTakeGroups();
}

// Returns a copy whose path changes only if the rename succeeded, so callers must go on with the
// returned info rather than the one they passed in.
RecordedClipInfo MainWindow::nameTakeFile(const RecordedClipInfo& clip)
{
    RecordedClipInfo out = clip;
    const QFileInfo old(clip.path);
    if (!old.exists())
        return out;
    const int owner = ownerOf(*this, clip.track);
    QString base;
    if (owner >= 0 && owner < trackHeaders.size() && trackHeaders[owner])
        base = trackHeaders[owner]->displayName().trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Track %1").arg(owner + 1);
    // Replaces control characters and those Windows forbids in file names: "Lead/Vox" becomes
    // "Lead_Vox".
    for (QChar& ch : base)
        if (ch.unicode() < 32 || QStringLiteral("<>:\"/\\|?*").contains(ch))
            ch = QLatin1Char('_');
    // Names shown in the bin count as taken too, even when their files lie in another folder.
    QSet<QString> shown;
    if (assetList)
        for (int r = 0; r < assetList->count(); ++r)
            shown.insert(assetList->item(r)->text());
    const QDir folder = old.absoluteDir();
    // Picks the first number free both on disk and in the bin: if "Vocal - Take 1.wav" exists, the
    // file becomes "Vocal - Take 2.wav".
    for (int n = 1; n <= 9999; ++n) {
        const QString candidate = QStringLiteral("%1 - Take %2").arg(base).arg(n);
        const QString fileName = candidate + QLatin1Char('.') + old.suffix();
        if (folder.exists(fileName) || shown.contains(candidate) || shown.contains(fileName))
            continue;
        const QString target = folder.absoluteFilePath(fileName);
        // Through the recorder's record, so a later save copies the file under its new name.
        if (audiodev::renameTakeFile(old.absoluteFilePath().toStdString(), target.toStdString()))
            out.path = target;
        // One rename is tried. If it fails, the take keeps its old name instead of moving on to
        // the next number.
        break;
    }
    return out;
}

// Entry point for each finished file. Runs of two or more files are gathered in collectTakeFile();
// a single file is named, registered, queued for placement and then loaded, in that order, because
// every later step uses the final path as its key.
void MainWindow::onRecordedClipReady(const RecordedClipInfo& incoming)
{
    if (incoming.groupSize >= 2) {
        collectTakeFile(incoming);
        return;
    }
    RecordFlowState& f = recordFlow;
    const qint64 run = incoming.takeGroup;
    // remove() both tests and clears the mark, so it cannot affect a later run. The file is
    // deleted under its original name, without being renamed or registered.
    if (f.discardedRuns.remove(run)) {
        const bool silent = f.silentDiscards.remove(run);
        setTrackArmed(ownerOf(*this, incoming.track), false);
        if (deleteTake(QDir::cleanPath(incoming.path)) && !silent)
            say(*this, QStringLiteral("Take discarded"));
        return;
    }
    const RecordedClipInfo clip = nameTakeFile(incoming);
    const QString path = QDir::cleanPath(clip.path);
    AssetBin::instance().noteFile(path, AssetBin::Recording, registerName(clip));
    // Asked before take(), which removes the entry and returns a default range when there is none.
    const bool punch = f.punchRuns.contains(run);
    const RecordFlowState::PunchRange range = f.punchRuns.take(run);
    if (punch)
        f.punchTakePending = false;
    audioclips::Host& host = audioClips();
    // The trim and the placement must both be stored before ensureTakeAudioLoaded() below, which
    // can place the clip immediately.
    if (punch)
        f.punchTrims.insert(path, range);
    f.pendingPlacements[path].append({ double(clip.track), clip.startSeconds, 0.0, 0.0, clip.trimSeconds });
    // Keeps the bin to one row per path.
    if (!host.assetFiles.contains(path)) {
        host.assetFiles.insert(path);
        addAssetFile(path, false);
    }
    ensureTakeAudioLoaded(path);
    if (clip.strayInput >= 0)
        say(*this, QStringLiteral("Input %1 also had sound, but a take keeps one input or pair. Choose the input on "
                                  "the track's chip.")
                       .arg(clip.strayInput + 1));
    setTrackArmed(ownerOf(*this, clip.track), false);
    QString suffix;
    // A shift of 0.0123 s is shown as 12.3 ms.
    if (clip.latencyCompensated && clip.latencySeconds > 0.0)
        suffix = QStringLiteral(" (shifted %1 ms for latency%2)")
                     .arg(clip.latencySeconds * 1000.0, 0, 'f', 1)
                     .arg(clip.headTrimmed ? QStringLiteral(", clamped to the start") : QString());
    if (punch)
        say(*this, QStringLiteral("Punched take replaced %1 s - %2 s on Track %3%4")
                       .arg(range.in, 0, 'f', 2)
                       .arg(range.out, 0, 'f', 2)
                       .arg(clip.track + 1)
                       .arg(suffix));
    else
        say(*this, QStringLiteral("Recorded clip added to Track %1%2").arg(clip.track + 1).arg(suffix));
}

// Gathers the files of one run until all have arrived. The first file creates the group and
// settles whether it is discarded or punched; later files follow that decision.
void MainWindow::collectTakeFile(const RecordedClipInfo& incoming)
{
    RecordFlowState& f = recordFlow;
    const qint64 run = incoming.takeGroup;
    // The mark may sit in either set: discardedRuns before the first file, discardedTakeGroups
    // after it. Discarded files are not renamed, as they are deleted below.
    const bool discarded = f.discardedTakeGroups.contains(run) || f.discardedRuns.contains(run);
    const RecordedClipInfo clip = discarded ? incoming : nameTakeFile(incoming);
    const QString path = QDir::cleanPath(clip.path);
    std::shared_ptr<PendingTakeGroup> group = f.pendingTakeGroups.value(run);
    if (!group) {
        group = std::make_shared<PendingTakeGroup>();
        group->expectedTakes = std::max(clip.groupSize, 1);
        // The mark moves to the group's set so that it lasts until the final file has come in,
        // while the run's own mark is used up.
        if (f.discardedRuns.remove(run)) {
            f.discardedTakeGroups.insert(run);
        } else if (f.punchRuns.contains(run)) {
            const RecordFlowState::PunchRange range = f.punchRuns.take(run);
            f.punchTakePending = false;
            group->punch = true;
            // The range is taken from punchRuns once, so the group has to keep it for the
            // remaining files.
            group->punchInSeconds = range.in;
            group->punchOutSeconds = range.out;
        }
        f.pendingTakeGroups.insert(run, group);
    }
    // Added before the audio is requested, because that request can land the group at once and
    // every take must be in it by then.
    group->takes.append(clip);
    if (f.discardedTakeGroups.contains(run)) {
        if (deleteTake(path))
            ++group->deleted;
        // The group and its marks are cleared only after the last expected file; dropping them
        // earlier would let the remaining files start a new group and be kept.
        if (group->takes.size() >= group->expectedTakes) {
            const bool silent = f.silentDiscards.remove(run);
            f.pendingTakeGroups.remove(run);
            f.discardedTakeGroups.remove(run);
            QList<int> owners;
            for (const RecordedClipInfo& t : std::as_const(group->takes))
                owners.append(ownerOf(*this, t.track));
            disarmAfterTake(owners);
            if (group->deleted > 0 && !silent)
                say(*this, QStringLiteral("Take discarded"));
        }
        return;
    }
    AssetBin::instance().noteFile(path, AssetBin::Recording, registerName(clip));
    audioclips::Host& host = audioClips();
    if (!host.assetFiles.contains(path)) {
        host.assetFiles.insert(path);
        addAssetFile(path, false);
    }
    ensureTakeAudioLoaded(path);
}

// Lands each run whose files have all arrived and have all been decoded or failed. It runs after
// every take that arrives, so runs that are not ready are simply passed over.
void MainWindow::landReadyTakeGroups()
{
    RecordFlowState& f = recordFlow;
    if (!timeline || f.pendingTakeGroups.isEmpty())
        return;
    // A copy of the keys, because runs are removed inside the loop. Each group is looked up again,
    // since a nested call may have landed it already.
    const QList<qint64> runs = f.pendingTakeGroups.keys();
    for (qint64 run : runs) {
        std::shared_ptr<PendingTakeGroup> group = f.pendingTakeGroups.value(run);
        if (!group || f.discardedTakeGroups.contains(run) || group->takes.size() < group->expectedTakes)
            continue;
        bool ready = true;
        for (const RecordedClipInfo& t : std::as_const(group->takes))
            ready = ready && audioReady(*this, QDir::cleanPath(t.path));
        if (!ready)
            continue;
        // Out of the table first: placing may come back here.
        f.pendingTakeGroups.remove(run);
        QList<RecordedClipInfo> takes = group->takes;
        // Files can arrive in any order; this restores the order within the run, and equal indexes
        // keep their order of arrival.
        std::stable_sort(takes.begin(), takes.end(),
                         [](const RecordedClipInfo& a, const RecordedClipInfo& b) { return a.indexInGroup < b.indexInGroup; });
        const int n = int(takes.size());
        QUndoStack* stack = stackOf(*this);
        // Punch cuts and placed clips share one undo step. The code up to endMacro() must not
        // leave the loop early, or the macro would stay open.
        if (stack)
            stack->beginMacro(QStringLiteral("Record %1 Tracks").arg(n));
        if (group->punch) {
            const double in = f.punchIn, out = f.punchOut;
            f.punchIn = group->punchInSeconds;
            f.punchOut = group->punchOutSeconds;
            // All rows are cut before any take is placed, so no cut can touch a clip of the same
            // run.
            for (const RecordedClipInfo& t : std::as_const(takes))
                applyPunchReplace(t.track);
            f.punchIn = in;
            f.punchOut = out;
        }
        qint64 dropped = 0;
        int placed = 0;
        QList<int> owners;
        const Adjust trim = group->punch ? punchTrim(group->punchInSeconds, group->punchOutSeconds) : Adjust {};
        for (const RecordedClipInfo& t : std::as_const(takes)) {
            dropped += t.droppedFrames;
            owners.append(ownerOf(*this, t.track));
            const QString path = QDir::cleanPath(t.path);
            // A take that failed to decode is left out while the others still land; only clips
            // that were really placed are counted.
            if (audioClips().decodedAudio.contains(path)
                && placeClip(*this, path, t.track, std::max(t.startSeconds, 0.0), true, false, t.trimSeconds, trim))
                ++placed;
        }
        if (stack)
            stack->endMacro();
        if (owners.size() == 1)
            setTrackArmed(owners.first(), false);
        if (assetList) {
            QStringList paths;
            for (const RecordedClipInfo& t : std::as_const(takes))
                paths.append(QDir::cleanPath(t.path));
            {
                // Moving rows changes the current item and selection, so the list's signals are
                // held back for this block and work again before the group is created.
                const QSignalBlocker block(assetList);
                // The items are collected first because moving them shifts the row numbers.
                QList<QListWidgetItem*> rows;
                for (int r = 0; r < assetList->count(); ++r)
                    if (paths.contains(QDir::cleanPath(assetList->item(r)->data(AssetBinList::PathRole).toString()))
                        && !assetList->item(r)->data(AssetBinList::GroupHeaderRole).toBool())
                        rows.append(assetList->item(r));
                // takeItem() releases the item and insertItem() puts it back higher up: takes at
                // rows 5 and 7 end up at 0 and 1, in the same order.
                for (int i = 0; i < rows.size(); ++i)
                    assetList->insertItem(i, assetList->takeItem(assetList->row(rows[i])));
            }
            const QString name = QStringLiteral("Recording %1 · %2 tracks")
                                     .arg(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat))
                                     .arg(n);
            // The group gets the paths of all takes, including any that could not be placed. Its
            // key is used to find the new header row below.
            const QString id = createAssetGroup(name, paths);
            if (!id.isEmpty()) {
                for (int r = 0; r < assetList->count(); ++r) {
                    QListWidgetItem* item = assetList->item(r);
                    if (item->data(AssetBinList::GroupHeaderRole).toBool()
                        && item->data(AssetBinList::GroupKeyRole).toString() == id) {
                        // The collapsed state is only data on the header, so the filter is applied
                        // again to bring the rows in line with it.
                        item->setData(AssetBinList::GroupCollapsedRole, true);
                        audioclips::applyAssetBinFilter(assetList, QString());
                        assetList->scrollToItem(item);
                        break;
                    }
                }
            }
        }
        QString suffix;
        const RecordedClipInfo& first = takes.first();
        if (first.latencyCompensated && first.latencySeconds > 0.0)
            suffix = QStringLiteral(", shifted %1 ms for latency").arg(first.latencySeconds * 1000.0, 0, 'f', 1);
        // The lost frames of all takes are added up and converted with the first take's rate: 480
        // frames at 48000 Hz give 10 ms.
        if (dropped != 0)
            suffix += QStringLiteral(" - the disk fell behind and %1 ms of audio is missing")
                          .arg(first.sampleRate >= 1 ? double(dropped) * 1000.0 / first.sampleRate : 0.0, 0, 'f', 0);
        if (group->punch)
            say(*this, QStringLiteral("Punched take replaced %1 s - %2 s on %3 tracks%4")
                           .arg(group->punchInSeconds, 0, 'f', 2)
                           .arg(group->punchOutSeconds, 0, 'f', 2)
                           .arg(placed)
                           .arg(suffix));
        else
            say(*this, QStringLiteral("Recorded %1 tracks%2").arg(placed).arg(suffix));
        refreshZoomLimits();
    }
}

// Returns the key of the new group, or an empty string when there is no list or no group was made.
// The project is marked as modified only on success.
QString MainWindow::createAssetGroup(const QString& name, const QStringList& paths)
{
    if (!assetList)
        return {};
    // The members keep their order in the list.
    QStringList ordered;
    QStringList cleaned;
    for (const QString& p : paths)
        if (!p.isEmpty())
            cleaned.append(QDir::cleanPath(p));
    // Walking the list rather than paths gives the list's order, drops paths that have no row,
    // skips group headers and enters each path once.
    for (int r = 0; r < assetList->count(); ++r) {
        const QListWidgetItem* item = assetList->item(r);
        const QString p = QDir::cleanPath(item->data(AssetBinList::PathRole).toString());
        if (!item->data(AssetBinList::GroupHeaderRole).toBool() && cleaned.contains(p) && !ordered.contains(p))
            ordered.append(p);
    }
    QListWidgetItem* header = audioclips::createAssetGroup(audioClips(), name, ordered);
    if (!header)
        return {};
    markProjectModified();
    return header->data(AssetBinList::GroupKeyRole).toString();
}
