/*
 * Runs a stem separation from a timeline clip to finished tracks. The GUI thread checks the clip,
 * asks which stems are wanted, fills a shared job and starts a worker; the worker loads the model,
 * separates, writes a WAV per stem and reads it back, then queues the finish to the GUI thread.
 * There the thread is joined, and the stems are placed or their folder is removed. One runner
 * object per window holds the current job, so a second request is refused while one runs. During
 * the run the two threads meet in the job's stage, progress and cancel flags.
 */
#include "tools/ui/StemFlow.h"

#include "interchange/media/WavIo.h"
#include "model/AssetBin.h"
#include "model/ClipProps.h"
#include "platform/ThreadPriority.h"
#include "services/crash/Blackbox.h"
#include "tools/ui/StemDialog.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/shared/AudioLoader.h"
#include "model/media/AudioFiles.h"
#include "ui/shared/ScratchFiles.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <exception>

namespace stemflow {

namespace {

// StemRunner has no Q_OBJECT, so it is found by this object name; no other direct child of the
// window may carry it.
const char* const kRunnerName = "morvellanStemRunner";

/** The window's separation: the job, its banner and the tick's timer. */
class StemRunner : public QObject
{
public:
    explicit StemRunner(QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(kRunnerName)); }
    std::shared_ptr<StemJob> job;
    QPointer<stemsep::ProgressBanner> banner;
    QTimer* timer = nullptr;
};

// Finds the window's runner or creates it as a child, so the window owns it and it goes when the
// window does.
StemRunner* runnerOf(MainWindow& w)
{
    auto* found = w.findChild<StemRunner*>(QString::fromLatin1(kRunnerName), Qt::FindDirectChildrenOnly);
    return found ? found : new StemRunner(&w);
}

// With nobody at the screen, outcomes go to harnessNotes instead of message boxes, which would
// wait for a click.
bool unattended(MainWindow& w) { return w.headless || w.headlessRender; }

// The clip's own name, or the file's when it has none. A name that is itself an audio file name
// loses its extension, so "loop.wav" gives "loop" and the stem files do not become "loop.wav -
// Drums.wav".
QString displayNameOf(const morvellan::ClipData& clip)
{
    QString name = clip.name.isEmpty() ? QFileInfo(clip.filePath).completeBaseName() : clip.name;
    if (media::isAudioFile(name))
        name = QFileInfo(name).completeBaseName();
    return name;
}

QDateTime nowTime() { return seams().now ? seams().now() : QDateTime::currentDateTime(); }

void removeFolder(const QString& dir)
{
    if (!dir.isEmpty())
        QDir(dir).removeRecursively();
}

void finishStemJob(MainWindow& w, const std::shared_ptr<StemJob>& job);

// The worker's body. It touches no widget: results go into the job, and the queued call at the end
// hands over to finishStemJob(). `windowCancel` points into the window, so the window has to join
// the thread before that flag is destroyed.
void runStemJob(QPointer<MainWindow> guard, std::shared_ptr<StemJob> job, std::atomic<bool>* windowCancel)
{
    platform::lowerThreadPriority();
    // Two ways to stop: the job's flag is set by the banner's Cancel, the other belongs to the
    // window.
    const auto stopped = [&] { return job->cancelRequested.load() || windowCancel->load(); };
    try {
        sepscnet::Model model;
        std::string loadError;
        const bool loaded = seams().loadModel
            ? seams().loadModel(model, job->modelPath, &loadError)
            : model.load(std::filesystem::path(job->modelPath.toStdWString()), sepscnet::Config(), &loadError);
        if (!loaded) {
            job->error = QStringLiteral("The separation model could not be read (%1)").arg(QString::fromStdString(loadError));
        } else if (stopped()) {
            job->cancelled = true;
        } else {
            // Stage 0 is loading, 1 separating, 2 writing; updateStemProgress() chooses its text
            // by it.
            job->stage = 1;
            const std::vector<float> samples = job->audio.toFloats();
            // A frame is one sample per channel, so 88200 samples of a stereo clip are 44100
            // frames. The lower bound of 1 keeps the division valid.
            const std::int64_t frames = std::int64_t(samples.size()) / std::max(1, job->channels);
            // Called by the separator as it works: it publishes the fraction for the GUI's timer
            // and returns false once a stop was asked for.
            const sepscnet::Progress report = [&](double x) {
                job->progress = x;
                return !stopped();
            };
            sepscnet::Result result = seams().separate
                ? seams().separate(model, samples.data(), frames, job->channels, double(job->sampleRate), report)
                : sepscnet::separate(model, samples.data(), frames, job->channels, double(job->sampleRate), report);
            if (result.cancelled || stopped()) {
                job->cancelled = true;
            } else if (!result.error.empty()) {
                job->error = QString::fromStdString(result.error);
            } else {
                job->stage = 2;
                job->seconds = result.seconds;
                // Stems are matched by source name, not by position, so the model may list them in
                // its own order. The first failure ends the loop with an error, and
                // finishStemJob() then removes the folder with whatever was already written.
                for (int kind : job->kinds) {
                    const std::string source = stemsep::stemSourceName(kind).toStdString();
                    const auto at = std::find(result.sources.begin(), result.sources.end(), source);
                    if (at == result.sources.end() || std::size_t(at - result.sources.begin()) >= result.stems.size()) {
                        job->error = QStringLiteral("the model has no %1 stem").arg(stemsep::stemDisplayName(kind));
                        break;
                    }
                    std::vector<float>& buffer = result.stems[std::size_t(at - result.sources.begin())];
                    const QString path = QDir(job->outputDir)
                                             .filePath(QStringLiteral("%1 - %2.wav")
                                                           .arg(job->baseName, stemsep::stemDisplayName(kind)));
                    if (!wavio::writeWav(path, buffer, result.frames, 2, result.sampleRate)) {
                        job->error = QStringLiteral("%1 could not be written").arg(QDir::toNativeSeparators(path));
                        break;
                    }
                    // Frees this stem's floats before the file is read back, so both copies are
                    // not held at once. A plain clear() would keep the memory.
                    std::vector<float>().swap(buffer);
                    const QString clean = QDir::cleanPath(path);
                    AudioFile file = audio::loadFile(clean);
                    if (!file.ok) {
                        job->error = QStringLiteral("%1 could not be read back: %2")
                                         .arg(QFileInfo(clean).fileName(), file.error);
                        break;
                    }
                    // Paths and audio are added as a pair, and the loop stops at the first
                    // failure, so entry i of both belongs to kinds[i]. placeStems() indexes all
                    // three alike.
                    job->writtenPaths.push_back(clean);
                    job->stems.push_back(std::move(file));
                }
            }
        }
    } catch (const std::exception& e) {
        job->error = QString::fromUtf8(e.what());
    } catch (...) {
        job->error = QStringLiteral("the separator stopped with an error");
    }
    // Queued on the application object, so the lambda runs on the GUI thread. The window may be
    // gone by then, and the QPointer is tested there; the job lives on through the shared pointer.
    QMetaObject::invokeMethod(
        qApp,
        [guard, job] {
            if (guard)
                finishStemJob(*guard, job);
        },
        Qt::QueuedConnection);
}

void placeStems(MainWindow& w, const std::shared_ptr<StemJob>& job, morvellan::ClipData& original);

// Ends a job on the GUI thread, whatever its outcome. The thread, runner, timer and banner are
// cleared first, so each early return leaves the window ready for another separation. Every
// outcome except placing the stems removes the output folder.
void finishStemJob(MainWindow& w, const std::shared_ptr<StemJob>& job)
{
    // The worker queued this call as its last act, so the wait is short. After the join its
    // results can be read without a lock.
    if (w.stemThread.joinable())
        w.stemThread.join();
    StemRunner* runner = runnerOf(w);
    if (runner->job == job)
        runner->job.reset();
    if (runner->timer)
        runner->timer->stop();
    // The filter comes off the parent and the banner is hidden now, since deleteLater() destroys
    // it only when control is back in the event loop.
    if (stemsep::ProgressBanner* banner = runner->banner.data()) {
        if (QWidget* parent = banner->parentWidget())
            parent->removeEventFilter(banner);
        banner->hide();
        banner->deleteLater();
    }
    runner->banner.clear();

    // The window's load generation has moved on since the job began, so the clip id no longer
    // refers to the same load; the result is dropped without a message.
    if (job->generation != w.loadGeneration) {
        removeFolder(job->outputDir);
        return;
    }
    if (job->cancelled) {
        removeFolder(job->outputDir);
        w.flashStatus(QStringLiteral("Separate Stems: cancelled"));
        if (unattended(w))
            w.harnessNotes.append(QStringLiteral("stems: cancelled"));
        return;
    }
    if (!job->error.isEmpty()) {
        removeFolder(job->outputDir);
        if (unattended(w))
            w.harnessNotes.append(QStringLiteral("stems: failed: ") + job->error);
        else
            QMessageBox::warning(&w, QStringLiteral("Separate Stems"),
                                 QStringLiteral("\"%1\" could not be separated:\n%2").arg(job->clipName, job->error));
        return;
    }
    // The clip is looked up by its id, because it may have been deleted while the worker ran; a
    // pointer kept from the start could dangle.
    TimelineView* view = w.timeline.data();
    ClipItem* item = view ? view->clipItemForId(job->clipId) : nullptr;
    if (!item || !item->clip) {
        removeFolder(job->outputDir);
        w.flashStatus(QStringLiteral("Separate Stems: \"%1\" was deleted while it was being separated - the stems were "
                                     "not placed")
                          .arg(job->clipName));
        return;
    }
    placeStems(w, job, *item->clip);
}

// Copies the samples into a shared, constant buffer. The file's gain travels with them as the
// scale.
morvellan::Pcm16Buffer bufferOf(const AudioFile& file)
{
    morvellan::Pcm16Buffer b;
    b.pcm = std::make_shared<const std::vector<std::int16_t>>(file.samples);
    b.scale = file.gain;
    return b;
}

// Puts each stem on a track of its own as a copy of the original clip, then orders, mutes and
// groups, all in one undo macro. Needs a live timeline view, which finishStemJob() has made sure
// of by finding the clip in it.
void placeStems(MainWindow& w, const std::shared_ptr<StemJob>& job, morvellan::ClipData& original)
{
    TimelineView* view = w.timeline.data();
    // The files are registered with the asset bin and the window before any clip refers to them.
    for (std::size_t i = 0; i < job->writtenPaths.size(); ++i) {
        const QString& path = job->writtenPaths[i];
        const QString stem = stemsep::stemDisplayName(job->kinds[i]);
        AssetBin::instance().noteFile(path, AssetBin::Stem, QStringLiteral("%1 - %2").arg(job->clipName, stem));
        w.onAudioLoaded(path, job->stems[i]);
        w.addAssetFile(path, false);
    }
    // Gain, id and track are taken from the original now, before tracks and clips are added; the
    // mute step further down finds the clip again by this id.
    const double gainDb = normalisationGainDb(original);
    const int originalId = original.id;
    const int originalTrack = original.trackIndex;

    // Everything pushed until endMacro() undoes as one step. The loops below leave by break or
    // continue only: a return in between would leave the macro open.
    QUndoStack* stack = w.undoStack;
    if (stack)
        stack->beginMacro(QStringLiteral("Separate Stems"));
    bool ranOut = false;
    QList<int> placedTracks;
    QStringList placedNames;
    for (std::size_t i = 0; i < job->writtenPaths.size(); ++i) {
        MixerView* mixer = w.mixerViewWidget.data();
        if (!mixer) {
            ranOut = true;
            break;
        }
        // Tracks already given to a stem are excluded as well, so two stems cannot get the same
        // one. Only when no unused track is left is a new one added; a negative number from that
        // too ends the placing, and the stems placed so far stay.
        QSet<int> excluded = w.occupiedTracks();
        for (int t : placedTracks)
            excluded.insert(t);
        int track = mixer->firstUnusedTrack(excluded);
        if (track < 0)
            track = w.addTrackStep();
        if (track < 0) {
            ranOut = true;
            break;
        }
        const QString stem = stemsep::stemDisplayName(job->kinds[i]);
        w.renameTrack(track, stem);
        mixer->renameStrip(track, stem);

        // Starting from a copy keeps the original's position, length and other settings. What ties
        // a clip to its own file, channel, freeze, bounce or take is then reset, and id 0 stands
        // for a clip that has no id yet.
        morvellan::ClipData c = original;
        c.id = 0;
        c.filePath = job->writtenPaths[i];
        c.name = QStringLiteral("%1 (%2)").arg(job->clipName, stem);
        c.trackIndex = track;
        c.channels = job->stems[i].channels;
        c.sampleRate = job->stems[i].sampleRate;
        c.sourceAudio = bufferOf(job->stems[i]);
        c.playingAudio = c.sourceAudio;
        c.sourceCompanion.reset();
        c.playingCompanion.reset();
        c.isMuted = false;
        c.mutedUntilInstrument = false;
        c.targetMixerChannel = -1;
        c.freezeOfTrack = -1;
        c.followsSongTempo = false;
        c.bounceOfPattern.clear();
        c.bounceHash.clear();
        c.bounceNeeds.clear();
        c.takeNumber = 0;
        c.takeRating = 0;
        c.takeFavorite = false;
        // A stem has its own peak, so leaving it normalized would raise each by a different amount
        // and upset the balance. The original's gain is added to each instead: a clip peaking at
        // 16380 gives every stem about +6 dB.
        if (c.normalized) {
            c.normalized = false;
            c.gainDb += gainDb;
        }
        ClipItem* item = view->createClipFromData(c, true);
        if (!item || !item->clip)
            continue;
        w.setTrackColor(track, stemsep::stemColour(job->kinds[i]));
        if (stack)
            stack->push(new AddClipCommand(view, *item->clip));
        placedTracks.append(track);
        placedNames.append(stem);
    }

    if (!placedTracks.isEmpty()) {
        // The stems follow the clip's track and its sub-tracks, in kind order.
        const TrackTree& tree = view->tree;
        // True if the clip's track is among the ancestors of `t`. The step limit ends the walk
        // even if the parent links formed a loop.
        const auto insideClipTrack = [&](int t) {
            for (int p = tree.parent(t), steps = 0; p >= 0 && steps < 129; p = tree.parent(p), ++steps)
                if (p == originalTrack)
                    return true;
            return false;
        };
        // The anchor is the first track shown after the clip's track that is neither inside it nor
        // a new stem. It stays -1 when there is none.
        int anchor = -1;
        const int at = tree.displayOrder.indexOf(originalTrack);
        if (at >= 0)
            for (int k = at + 1; k < tree.displayOrder.size(); ++k) {
                const int t = tree.displayOrder[k];
                if (!insideClipTrack(t) && !placedTracks.contains(t)) {
                    anchor = t;
                    break;
                }
            }
        // Each stem goes before the same anchor, so a later one lands after the earlier ones and
        // kind order is kept.
        for (int t : placedTracks)
            view->placeTrackBefore(t, anchor);
    }

    // Muted only if a stem was really placed; otherwise the song would lose the sound with nothing
    // in its stead. A clip that is already muted gets no undo entry.
    ClipItem* originalItem = view->clipItemForId(originalId);
    if (job->muteOriginal && !placedTracks.isEmpty() && originalItem && originalItem->clip
        && !originalItem->clip->isMuted) {
        const morvellan::ClipProps before = morvellan::ClipProps::capture(*originalItem->clip);
        originalItem->clip->isMuted = true;
        originalItem->clip->mutedUntilInstrument = false;
        if (stack)
            stack->push(new ClipPropsCommand(view, originalId, before,
                                             morvellan::ClipProps::capture(*originalItem->clip),
                                             QStringLiteral("Mute Clip")));
        originalItem->update();
    }

    // A folder is made for two stems or more; a single one stays a plain track.
    if (placedTracks.size() >= 2) {
        const int folder = view->groupTracks(placedTracks);
        const QString folderName = (job->clipName + QStringLiteral(" stems")).trimmed();
        if (folder >= 0 && !folderName.isEmpty()) {
            w.renameTrack(folder, folderName);
            if (MixerView* mixer = w.mixerViewWidget.data())
                mixer->renameStrip(folder, folderName);
        }
    }
    if (stack)
        stack->endMacro();
    view->relayoutClips();
    w.refreshZoomLimits();
    w.markProjectModified();

    QString message;
    if (!placedTracks.isEmpty())
        message = QStringLiteral("Separated \"%1\" into %2 in %3 s%4")
                      .arg(job->clipName, placedNames.join(QStringLiteral(", ")),
                           QString::number(job->seconds, 'f', 1),
                           job->muteOriginal ? QStringLiteral(" - the original clip is muted") : QString());
    else
        message = QStringLiteral("Separate Stems: no track was free for the stems");
    if (ranOut)
        message += QStringLiteral(" (the project reached %1 tracks, so not every stem was placed)").arg(128);
    w.flashStatus(message);
    if (unattended(w))
        w.harnessNotes.append(QStringLiteral("stems: ") + message);
}

} // namespace

Seams& seams()
{
    static Seams s;
    return s;
}

// The first hit wins: the test seam, then the file named by the environment variable, then the one
// in the user's data folder. A variable naming a file that does not exist is passed over. An empty
// result means no model.
QString findModelForStems()
{
    if (seams().findModel)
        return seams().findModel();
    const QString named = qEnvironmentVariable("MORVELLAN_SEP_MODEL");
    if (!named.isEmpty() && QFileInfo(named).isFile())
        return named;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString inData = QDir(data).filePath(QStringLiteral("Morvellan/Models/stems.sepck"));
    return QFileInfo(inData).isFile() ? inData : QString();
}

// An empty answer or "all" gives all four kinds. Otherwise the words are matched exactly, without
// trimming, and the result is in kind order: "bass,drums" gives {1, 2}. If no word matches, the
// list is empty and the caller starts nothing.
std::vector<int> kindsFromAnswer(const QString& answer)
{
    std::vector<int> kinds;
    const QStringList items = answer.split(QLatin1Char(','));
    for (int kind = 0; kind < 4; ++kind)
        if (answer.isEmpty() || answer == QLatin1String("all") || items.contains(stemsep::stemSettingsName(kind)))
            kinds.push_back(kind);
    return kinds;
}

// Makes a clip name usable in file and folder names: the characters in the list become underscores
// and the length is held to 80. "Kick/Snare" gives "Kick_Snare"; a name with nothing left gives
// "Clip".
QString safeBaseName(const QString& displayName)
{
    QString base = displayName;
    for (QChar c : QStringLiteral("<>:\"/\\|?*"))
        base.replace(c, QLatin1Char('_'));
    base = base.trimmed().left(80);
    return base.isEmpty() ? QStringLiteral("Clip") : base;
}

// The time stamp separates most runs; if the folder already exists, " 2", " 3" and so on are added
// until a name is free. The clock is read again on each try. Nothing is created here.
QString freshFolderName(const QString& parent, const QString& base, const std::function<QDateTime()>& now)
{
    const QDir dir(parent);
    QString name = base + QStringLiteral(" stems ") + now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int n = 2; dir.exists(name); ++n)
        name = base + QStringLiteral(" stems ") + now().toString(QStringLiteral("yyyyMMdd-hhmmss"))
            + QStringLiteral(" %1").arg(n);
    return name;
}

// Takes the fraction done and the seconds so far, and assumes the rest goes at the same speed:
// 0.25 after 10 s gives "25% - about 30 s left". The estimate waits for 4% and 2 s, as earlier
// ones would jump about. From 90 s on it is rounded to whole minutes, so 90 s reads as 2 min.
QString progressText(double x, double t)
{
    QString text = QStringLiteral("%1%").arg(int(x * 100));
    if (x > 0.04 && t > 2) {
        const int left = int(std::ceil((1 - x) * t / x));
        if (left < 90)
            text += QStringLiteral(" - about %1 s left").arg(std::max(left, 1));
        else
            text += QStringLiteral(" - about %1 min left").arg((left + 30) / 60);
    }
    return text;
}

// The gain that normalising gives this clip, in dB, from the loudest sample in the part of the
// source it uses. Returns 0 for a clip that is not normalized or has no samples.
double normalisationGainDb(const morvellan::ClipData& clip)
{
    const std::vector<std::int16_t>& s = clip.sourceAudio.samples();
    if (!clip.normalized || s.empty())
        return 0.0;
    const std::int64_t c = std::max(1, clip.channels);
    const double r = clip.sampleRate > 0 ? clip.sampleRate : 44100;
    const std::int64_t total = std::int64_t(s.size()) / c;
    // The window is counted in frames and held within the audio, so the loop below cannot run past
    // the end. Without a window length, the clip's length is used.
    const std::int64_t start = std::min(std::int64_t(std::max(clip.sourceWindowStartSeconds, 0.0) * r), total);
    const double l = clip.sourceWindowSeconds > 0 ? clip.sourceWindowSeconds : clip.clipLengthSeconds;
    const std::int64_t end = std::min(start + std::int64_t(std::max(l, 0.0) * r), total);
    // Starting at 1 keeps the division valid for silence, which then gets the full limit of 64
    // times, about 36 dB. A peak above 32760 would give a factor below 1; the bound in the return
    // makes that 0 dB, so the result is never a cut.
    int peak = 1;
    for (std::int64_t i = c * start; i < c * end; ++i)
        peak = std::max(peak, std::abs(int(s[std::size_t(i)])));
    const double gain = std::min(32760.0 / peak, 64.0);
    return 20.0 * std::log10(std::max(gain, 1.0));
}

// Searches without runnerOf(), so merely asking does not create a runner.
bool separationRunning(MainWindow& w)
{
    const auto* runner = w.findChild<StemRunner*>(QString::fromLatin1(kRunnerName), Qt::FindDirectChildrenOnly);
    return runner && runner->job;
}

// Runs on each timer tick. Without a job or a banner there is nothing to show. Loading has no
// measure, so stage 0 changes only the text and leaves the bar alone.
void updateStemProgress(MainWindow& w)
{
    StemRunner* runner = runnerOf(w);
    const std::shared_ptr<StemJob> job = runner->job;
    stemsep::ProgressBanner* banner = runner->banner.data();
    if (!job || !banner)
        return;
    const int stage = job->stage.load();
    if (stage == 0) {
        banner->setDetail(QStringLiteral("Loading the separator..."));
    } else if (stage == 2) {
        banner->setProgress(1, QStringLiteral("Writing the stems..."));
    } else {
        const double x = job->progress.load();
        banner->setProgress(x, progressText(x, job->timer.elapsed() / 1000.0));
    }
}

// The entry point, on the GUI thread. It checks everything that can refuse the request before it
// makes a folder or thread, and returns as soon as the worker has started; the rest happens in
// finishStemJob().
void separateStemsFromClip(MainWindow& w, morvellan::ClipData* clip)
{
    if (!clip || !w.timeline || clip->kind == QLatin1String("pattern"))
        return;
    const QString name = displayNameOf(*clip);
    StemRunner* runner = runnerOf(w);
    if (runner->job) {
        w.flashStatus(QStringLiteral("Separate Stems: a separation is already running - wait for it, or cancel it"));
        return;
    }
    const QString model = findModelForStems();
    if (model.isEmpty()) {
        if (unattended(w))
            w.harnessNotes.append(QStringLiteral("stems: no separation model on this computer"));
        else
            QMessageBox::information(&w, QStringLiteral("Separate Stems"),
                                     QStringLiteral("Stem separation needs its model file, and this copy of Morvellan "
                                                    "does not have one yet.\n\nThe separator is built in; the model it "
                                                    "runs is not included until it can be shipped with Morvellan."));
        return;
    }
    if (clip->sourceAudio.samples().empty() || clip->channels <= 0) {
        w.flashStatus(QStringLiteral("Separate Stems: \"%1\" has not finished loading").arg(name));
        return;
    }

    bool accepted = false;
    std::vector<int> kinds;
    bool muteOriginal = true;
    const QString answer = qEnvironmentVariable("MORVELLAN_STEMS_ANSWER");
    // An unattended window, or an answer in the environment, skips the dialog. With no answer set,
    // an unattended run takes all four stems.
    if (unattended(w) || !answer.isEmpty()) {
        accepted = true;
        kinds = kindsFromAnswer(answer);
        muteOriginal = qEnvironmentVariable("MORVELLAN_STEMS_KEEP_ORIGINAL") != QLatin1String("1");
    } else {
        stemsep::StemDialog dialog(&w, name);
        if (seams().runDialog)
            seams().runDialog(dialog);
        else
            dialog.exec();
        // The dialog's own members are read, not the value of exec(), so a replaced runDialog only
        // has to fill them in.
        accepted = dialog.accepted;
        kinds = dialog.chosenKinds;
        muteOriginal = dialog.muteOriginal;
    }
    if (!accepted || kinds.empty())
        return;

    auto job = std::make_shared<StemJob>();
    // The job takes its own hold on the audio and copies the other values, so the worker never
    // goes back to the clip, which may change or be deleted meanwhile.
    job->audio = clip->sourceAudio;
    job->channels = clip->channels;
    job->sampleRate = clip->sampleRate > 0 ? clip->sampleRate : 44100;
    job->clipName = name;
    job->modelPath = model;
    job->kinds = kinds;
    job->muteOriginal = muteOriginal;
    // The id and the load generation are what finishStemJob() uses to find the clip again or to
    // see that it is out of date.
    job->clipId = w.timeline->assignClipId(clip);
    job->generation = w.loadGeneration;
    const QString base = safeBaseName(name);
    const QString parent = audioclips::scratchFolder(QStringLiteral("Stems"));
    const QString folder = QDir(parent).filePath(freshFolderName(parent, base, nowTime));
    if (!QDir().mkpath(folder)) {
        w.flashStatus(QStringLiteral("Separate Stems: could not make a folder for the stems in %1").arg(parent));
        return;
    }
    job->outputDir = folder;
    job->baseName = base;
    job->timer.start();
    blackbox::noteText(QStringLiteral("stems %1 (%2)").arg(name).arg(kinds.size()).toStdString());

    // Assigning to a std::thread that is still joinable ends the program, so an earlier one is
    // joined first.
    if (w.stemThread.joinable())
        w.stemThread.join();
    runner->job = job;
    // A window that is not shown gets neither banner nor timer; the separation runs and finishes
    // the same way without them.
    if (w.isVisible()) {
        runner->banner = new stemsep::ProgressBanner(&w, name, [job] { job->cancelRequested = true; });
        // The timer is made once and kept by the runner for later jobs; finishStemJob() only stops
        // it.
        if (!runner->timer) {
            runner->timer = new QTimer(runner);
            runner->timer->setInterval(100);
            MainWindow* window = &w;
            QObject::connect(runner->timer, &QTimer::timeout, runner, [window] { updateStemProgress(*window); });
        }
        runner->timer->start();
    }
    // Cleared after the join, when no earlier worker can still be reading it, and before the new
    // one starts, which would otherwise stop at once on a left-over request.
    w.stemCancel = false;
    w.stemThread = std::thread(runStemJob, QPointer<MainWindow>(&w), job, &w.stemCancel);
}

} // namespace stemflow
