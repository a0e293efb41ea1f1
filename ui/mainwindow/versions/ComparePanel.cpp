// The comparison engine: children, the cache, read-back and playback.
#include "ui/mainwindow/versions/ComparePanel.h"

#include "engine/audition/Audition.h"
#include "ui/mainwindow/versions/CompareRenders.h"
#include "ui/mainwindow/versions/ProjectDiff.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <cmath>

namespace versionab {

// The panel tests each function before calling it, so a set with some left empty works as well.
PreviewCalls PreviewCalls::engine()
{
    PreviewCalls calls;
    calls.load = [](const float* s, int frames, int channels, double rate) {
        return engine::loadPreview(s, frames, channels, rate);
    };
    calls.seek = [](double seconds) { engine::seekPreview(seconds); };
    calls.pause = [] { engine::pausePreview(); };
    calls.stop = [] { engine::stopPreview(); };
    calls.unload = [] { engine::unloadPreview(); };
    calls.position = [] { return engine::previewPositionSeconds(); };
    calls.isPlaying = [] { return engine::isPreviewPlaying(); };
    calls.volume = [] { return engine::previewVolume(); };
    calls.setVolume = [](float v) { engine::setPreviewVolume(v); };
    return calls;
}

// Neither timer starts here: playPoll runs during playback, renderTick during rendering.
ComparePanel::ComparePanel(QWidget* parent)
    : QWidget(parent), playPoll(new QTimer(this)), renderTick(new QTimer(this))
{
    hide();
    playPoll->setInterval(50);
    renderTick->setInterval(500);
    connect(playPoll, &QTimer::timeout, this, [this] { onPlayPoll(); });
    connect(renderTick, &QTimer::timeout, this, [this] { onRenderTick(); });
}

// Kills children that still run, removes their files and gives the preview its former volume back.
ComparePanel::~ComparePanel()
{
    stopAll();
}

void ComparePanel::notifyChanged()
{
    if (changed)
        changed();
}

QString ComparePanel::effectiveCacheFolder() const
{
    return cacheFolder.isEmpty() ? compareCacheFolder() : cacheFolder;
}

// A supplied clock wins; otherwise this is the time since the last startRenders(), or 0 before the
// first.
qint64 ComparePanel::nowMs() const
{
    if (clockMs)
        return clockMs();
    return renderClock.isValid() ? renderClock.elapsed() : 0;
}

// Tells a real time of 0 from the 0 that nowMs() returns when no clock has started.
bool ComparePanel::clockRuns() const
{
    return clockMs ? true : renderClock.isValid();
}

void ComparePanel::start(const QString& folder, const QByteArray& aBytes, const QByteArray& bBytes,
                         double songPosition)
{
    const bool running = state == CompareState::Rendering || state == CompareState::Ready
        || state == CompareState::Identical;
    // Asking again for the comparison that is running or done only notifies. After a failure or a
    // stop the same request goes through, so a retry works.
    if (running && folder == projectFolder && sides[0].projectBytes == aBytes && sides[1].projectBytes == bBytes) {
        notifyChanged();
        return;
    }
    // Must come before the slots are replaced below: it needs their process pointers and file
    // paths to end the old run.
    stopAll();
    projectFolder = folder;
    // Files of a run that ended without cleaning up (a crash) would count as
    // a second project in the folder.
    removeStaleCompareProjects(projectFolder);
    resumeAt = std::max(songPosition, 0.0);
    const QString cache = effectiveCacheFolder();
    const QByteArray* bytes[2] = { &aBytes, &bBytes };
    for (int i = 0; i < 2; ++i) {
        CompareSlot fresh;
        fresh.projectBytes = *bytes[i];
        // The key depends on the project bytes, so an unchanged version finds its earlier render
        // under the same cache path.
        fresh.key = compareRenderKey(fresh.projectBytes);
        fresh.cachePath = cache + QLatin1Char('/') + fresh.key + QStringLiteral(".wav");
        sides[i] = std::move(fresh);
    }
    QDir().mkpath(cache);
    pruneCompareCacheIn(cache, 10);
    currentSide = 0;
    // The generation survives the reset, so numbers keep rising from one comparison to the next.
    const int generation = analysis.generation;
    analysis = CompareAnalysis();
    analysis.generation = generation;
    // Equal keys end the run here, with no child started and the preview untouched.
    if (sides[0].key == sides[1].key) {
        state = CompareState::Identical;
        status = QStringLiteral("This version is the project exactly as it is now, so there is nothing to hear.");
        notifyChanged();
        return;
    }
    startRenders();
}

bool ComparePanel::startChild(int side)
{
    CompareSlot& slot = sides[side];
    auto* process = new QProcess(this);
    // Unless another program is set, the application runs its own executable as the renderer.
    process->setProgram(childProgram.isEmpty() ? QCoreApplication::applicationFilePath() : childProgram);
    // The child writes to the part path, never to the cache path, so an interrupted render cannot
    // be found as a cached one. The rate here is also the divisor parseProgress() uses for its
    // clock texts.
    process->setArguments({ QStringLiteral("--import-render"), slot.tempProjectPath, QStringLiteral("--out"),
                            slot.partPath, QStringLiteral("--deviceless-rate"), QStringLiteral("44100"),
                            QStringLiteral("--fast-settle") });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A value already present in the environment is left alone.
    if (!environment.contains(QStringLiteral("MORVELLAN_MIX_THREADS")))
        environment.insert(QStringLiteral("MORVELLAN_MIX_THREADS"), QStringLiteral("-1"));
    process->setProcessEnvironment(environment);
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this,
            [this, side](int code, QProcess::ExitStatus how) { onProcessFinished(side, code, how); });
    connect(process, &QProcess::errorOccurred, this,
            [this, side](QProcess::ProcessError error) { onProcessError(side, error); });
    connect(process, &QProcess::readyReadStandardOutput, this,
            [this, side] { RenderProcess::onOutput(*this, side); });
    // Set before start(), because a failed start can be reported from inside that call, and
    // onProcessError() ignores a slot without a process.
    slot.process = process;
    process->start(QIODevice::ReadWrite);
    return true;
}

// Starts a child for each side that has no cached render. With both cached it goes straight to
// reading them back.
void ComparePanel::startRenders()
{
    renderClock.restart();
    int started = 0;
    for (int i = 0; i < 2; ++i) {
        CompareSlot& slot = sides[i];
        if (compareRenderPresent(slot.cachePath)) {
            slot.progress = 1.0;
            continue;
        }
        // Part of the key goes into the name, which keeps the two sides' temporary projects apart.
        slot.tempProjectPath = projectFolder + QLatin1Char('/') + QLatin1String(kCompareTempPrefix)
            + slot.key.left(10) + QStringLiteral(".morvellan");
        slot.partPath = slot.cachePath + QStringLiteral(".part.wav");
        QFile file(slot.tempProjectPath);
        bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (written)
            written = file.write(slot.projectBytes) == slot.projectBytes.size();
        // This side has no process yet, so stopAll() would pass over its file; it is removed by
        // hand first. State and text are set after stopAll(), which resets both.
        if (!written) {
            file.close();
            QFile::remove(slot.tempProjectPath);
            stopAll();
            state = CompareState::Failed;
            status = QStringLiteral("Could not write a temporary project file in %1.")
                         .arg(QDir::toNativeSeparators(projectFolder));
            notifyChanged();
            return;
        }
        // Closing flushes the project to disk before the child opens it.
        file.close();
        // A part file left from an earlier run must not be mistaken for this one's output.
        QFile::remove(slot.partPath);
        startChild(i);
        ++started;
    }
    if (started > 0) {
        state = CompareState::Rendering;
        renderTick->start();
        status = started == 2
            ? QStringLiteral("Rendering both in the background. Your project is not touched; each version is "
                             "rendered once and remembered.")
            : QStringLiteral("Rendering one side in the background; the other is remembered from before.");
        notifyChanged();
        return;
    }
    readBackRenders();
}

void ComparePanel::onProcessFinished(int side, int exitCode, QProcess::ExitStatus exitStatus)
{
    CompareSlot& slot = sides[side];
    // The slot is already empty if the side was completed or stopped before this signal arrived.
    if (!slot.process)
        return;
    // Output still buffered in the pipe may hold the done line.
    RenderProcess::onOutput(*this, side);
    // That last read may have found the done line and completed the side, which clears the
    // pointer. Going on would finish it a second time.
    if (!slot.process)
        return;
    // Deletion is deferred because this runs inside the process's own signal.
    slot.process->deleteLater();
    slot.process = nullptr;
    onRenderFinished(side, exitStatus == QProcess::NormalExit && exitCode == 0);
}

void ComparePanel::onProcessError(int side, QProcess::ProcessError error)
{
    CompareSlot& slot = sides[side];
    // Only a failed start is handled here, since no finished signal follows it. A crash also
    // arrives through onProcessFinished().
    if (error != QProcess::FailedToStart || !slot.process)
        return;
    slot.process->disconnect(this);
    slot.process->deleteLater();
    slot.process = nullptr;
    onRenderFinished(side, false);
}

// Ends one side, whether it succeeded or not. The side that finishes last decides how the
// comparison goes on.
void ComparePanel::onRenderFinished(int side, bool completed)
{
    CompareSlot& slot = sides[side];
    if (!slot.tempProjectPath.isEmpty())
        QFile::remove(slot.tempProjectPath);
    slot.tempProjectPath.clear();
    // A good exit is not enough: the file must also be there and be a complete WAV before it may
    // take the cache name.
    if (completed && compareRenderPresent(slot.partPath) && compareWavComplete(slot.partPath)) {
        // QFile::rename() does not overwrite, so an existing file has to go first.
        QFile::remove(slot.cachePath);
        slot.failed = !QFile::rename(slot.partPath, slot.cachePath);
    } else {
        slot.failed = true;
    }
    if (slot.failed)
        QFile::remove(slot.partPath);
    else
        slot.progress = 1.0;
    slot.partPath.clear();

    // A failure also waits here until the other child is done. A cached side has no process, so a
    // single render decides at once.
    if (sides[1 - side].process)
        return;
    if (!sides[0].failed && !sides[1].failed) {
        readBackRenders();
        return;
    }
    renderTick->stop();
    state = CompareState::Failed;
    // If both sides failed, only A is named.
    status = QStringLiteral("%1 could not be rendered. An empty arrangement renders nothing; otherwise try again.")
                 .arg(sides[0].failed ? QStringLiteral("A (now)") : QStringLiteral("B (the version)"));
    notifyChanged();
}

void ComparePanel::readBackRenders()
{
    renderTick->stop();
    for (CompareSlot& slot : sides) {
        slot.samples.clear();
        int channels = 0;
        int rate = 0;
        const bool ok = decoder && decoder(slot.cachePath, slot.samples, channels, rate) && !slot.samples.empty()
            && channels > 0 && rate > 0;
        // The cached file is deleted too; otherwise the next start would find the same unreadable
        // render and fail again.
        if (!ok) {
            slot.samples.clear();
            QFile::remove(slot.cachePath);
            state = CompareState::Failed;
            status = QStringLiteral("A render could not be read back. Try again.");
            notifyChanged();
            return;
        }
        slot.channels = channels;
        slot.rate = rate;
        // Root mean square over the samples of all channels together: 0.5 and -0.5 give 0.5. The
        // check above rules out an empty list, so the division holds.
        double sum = 0.0;
        for (float x : slot.samples)
            sum += double(x) * x;
        slot.loudness = std::sqrt(sum / double(slot.samples.size()));
        slot.loaded = true;
    }
    const int generation = analysis.generation;
    analysis = analyseCompareRenders(sides[0].samples, sides[0].channels, sides[0].rate, sides[1].samples,
                                     sides[1].channels, sides[1].rate);
    // The fresh analysis starts at 0, so the number is carried over and raised by one.
    analysis.generation = generation + 1;
    // Read before loadCurrentSide() changes the volume. The flag must be set by then as well, or
    // applyLoudnessMatch() returns without doing anything.
    savedPreviewVolume = preview.volume ? preview.volume() : 1.0f;
    previewInUse = true;
    // Starts at the song position but at least a second before the end of A: song position 50 in a
    // 30 s render becomes 29.
    position = std::min(resumeAt, std::max(durationOf(0) - 1.0, 0.0));
    if (resumeAt < 0.5 && !analysis.regions.isEmpty())
        position = std::max(analysis.regions.first().start - 1.0, 0.0);
    loadCurrentSide();
    state = CompareState::Ready;
    status.clear();
    notifyChanged();
}

void ComparePanel::stopAll()
{
    playPoll->stop();
    renderTick->stop();
    for (CompareSlot& slot : sides) {
        if (QProcess* process = slot.process) {
            // Disconnected first, because waiting for the killed child would otherwise deliver its
            // finished signal and record a failed render.
            process->disconnect(this);
            process->kill();
            // Gives the child up to 2 s to exit, so that it no longer holds the files removed
            // next.
            process->waitForFinished(2000);
            process->deleteLater();
            slot.process = nullptr;
            if (!slot.tempProjectPath.isEmpty())
                QFile::remove(slot.tempProjectPath);
            if (!slot.partPath.isEmpty())
                QFile::remove(slot.partPath);
            slot.tempProjectPath.clear();
            slot.partPath.clear();
        }
        // Swapping with an empty vector releases the memory, which clear() would keep reserved.
        std::vector<float>().swap(slot.samples);
        slot.loaded = false;
    }
    // Only a comparison that took over the preview gives it back, so a volume that was never saved
    // is never written.
    if (previewInUse) {
        if (preview.stop)
            preview.stop();
        if (preview.unload)
            preview.unload();
        if (preview.setVolume)
            preview.setVolume(savedPreviewVolume);
        previewInUse = false;
    }
    playing = false;
    state = CompareState::Idle;
    status.clear();
}

void ComparePanel::parseProgress(int side, const QByteArray& line)
{
    // The fields are marker, phase, done, total and, for a load, an optional name. Names with
    // spaces span several fields and are joined again below.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 4)
        return;
    CompareSlot& slot = sides[side];
    const QByteArray phase = fields[1];
    const double done = fields[2].toDouble();
    const double total = fields[3].toDouble();
    const double fraction = total > 0 ? std::clamp(done / total, 0.0, 1.0) : 0.0;
    // Where progress will stand once the current step is done. Loading with 2 of 8 done gives
    // progress 0.0875 and a target of 0.13125, and easedProgress() moves between the two.
    const double next = total > 0 ? std::clamp((done + 1) / total, 0.0, 1.0) : 0.0;
    const double before = slot.progress;
    const qint64 now = nowMs();
    if (phase == "load") {
        // Loading fills 0 to 0.35, settling 0.35 to 0.40 and rendering the rest. Taking the
        // maximum keeps a late or repeated line from moving the bar back.
        slot.progress = std::max(slot.progress, 0.35 * fraction);
        slot.progressShown = std::max(slot.progressShown, 0.35 * next);
        const QString count = QString::number(qint64(done) + 1);
        const QString of = QString::number(qint64(total));
        if (fields.size() > 4) {
            const QString name = QString::fromUtf8(fields.mid(4).join(' '));
            slot.status = QStringLiteral("Loading plugins: %1 (%2 of %3)").arg(name, count, of);
        } else {
            slot.status = QStringLiteral("Loading plugins (%1 of %2)").arg(count, of);
        }
    } else if (phase == "settle") {
        slot.progress = std::max(slot.progress, 0.35 + 0.05 * fraction);
        slot.progressShown = std::max(slot.progressShown, 0.35 + 0.05 * next);
        slot.status = QStringLiteral("Restoring each plugin's sound");
    } else if (phase == "render") {
        // Half the render gives 0.7. The target follows the progress itself here, so easing adds
        // nothing in this phase.
        slot.progress = 0.4 + 0.6 * fraction;
        slot.progressShown = std::max(slot.progressShown, slot.progress);
        // The first render line starts the clock for the time estimate, leaving plug-in loading
        // out of it.
        if (slot.renderStartMs < 0)
            slot.renderStartMs = now;
        slot.renderFraction = fraction;
        slot.status = QStringLiteral("Rendering %1 of %2").arg(clockText(done / 44100.0), clockText(total / 44100.0));
    } else {
        return;
    }
    // Repeated lines without progress leave the time alone, so easing and the slow-loading hint
    // keep counting.
    if (slot.progress != before)
        slot.lastProgressMs = now;
}

double ComparePanel::easedProgress(int side) const
{
    const CompareSlot& slot = sides[side];
    if (slot.progress < slot.progressShown && clockRuns()) {
        const double waited = double(nowMs() - slot.lastProgressMs);
        // Approaches the target without passing 90% of the gap. After 8 s about 57% is covered:
        // from 0.0875 towards 0.13125 that shows roughly 0.112.
        return slot.progress + (slot.progressShown - slot.progress) * 0.9 * (1.0 - std::exp(-waited / 8000.0));
    }
    return slot.progress;
}

double ComparePanel::progressFraction() const
{
    // A side taken from the cache counts as complete, so a single render starts at one half.
    if (state == CompareState::Rendering)
        return (easedProgress(0) + easedProgress(1)) / 2.0;
    return state == CompareState::Ready ? 1.0 : 0.0;
}

QString ComparePanel::progressText() const
{
    if (state != CompareState::Rendering)
        return {};
    // The text describes the side that is further behind; on a tie that is A.
    const int behind = easedProgress(1) < easedProgress(0) ? 1 : 0;
    const CompareSlot& slot = sides[behind];
    const qint64 now = nowMs();
    QString text = slot.status.isEmpty() ? QStringLiteral("Starting") : slot.status;
    if (slot.renderStartMs < 0 && now - slot.lastProgressMs > 6000)
        text += QStringLiteral(" - some plugins take a while to load");
    double estimate = 0.0;
    for (const CompareSlot& s : sides) {
        if (s.progress >= 1.0)
            continue;
        // No estimate until every unfinished side has rendered 5%, as a smaller share makes a poor
        // basis.
        if (s.renderStartMs < 0 || s.renderFraction < 0.05)
            return text;
        // 10 s spent on 25% leaves 30 s. The larger value counts, because both children run at the
        // same time.
        estimate = std::max(estimate, double(now - s.renderStartMs) * (1.0 - s.renderFraction) / s.renderFraction);
    }
    if (estimate > 0.0) {
        // Rounded up to steps of 5 s, so 31 s reads as 35. From 60 s on it is rounded to minutes,
        // and 90 s reads as 2.
        const qint64 s = qint64(std::ceil(estimate / 1000.0 / 5.0)) * 5;
        if (s >= 60)
            text += QStringLiteral(" - about %1 min left").arg((s + 30) / 60);
        else
            text += QStringLiteral(" - about %1 s left").arg(std::max<qint64>(s, 5));
    }
    return text;
}

double ComparePanel::durationOf(int side) const
{
    const CompareSlot& slot = sides[side];
    if (slot.channels <= 0 || slot.rate <= 0)
        return 0.0;
    return double(slot.samples.size()) / slot.channels / slot.rate;
}

void ComparePanel::loadCurrentSide()
{
    const CompareSlot& slot = sides[currentSide];
    if (!slot.loaded)
        return;
    // The preview takes frames, not samples: 88200 stereo samples are 44100 frames.
    if (preview.load)
        preview.load(slot.samples.data(), int(slot.samples.size() / std::size_t(slot.channels)), slot.channels,
                     slot.rate);
    // The gain differs per side, so it is set again after each load.
    applyLoudnessMatch();
}

void ComparePanel::applyLoudnessMatch()
{
    if (!previewInUse)
        return;
    const double a = sides[0].loudness;
    const double b = sides[1].loudness;
    double gain = 1.0;
    // Turns the louder side down and never raises the quieter one: with 0.2 and 0.1, A plays at
    // 0.5 and B at 1.0. The lower limit on loudness avoids dividing by near silence.
    if (matchLoudness && a >= 0.000001 && b >= 0.000001)
        gain = std::clamp(std::min(a, b) / sides[currentSide].loudness, 0.05, 1.0);
    if (preview.setVolume)
        preview.setVolume(float(gain));
}

void ComparePanel::togglePlay()
{
    if (!previewInUse || state != CompareState::Ready)
        return;
    if (playing) {
        // Taken before pausing, so the next start resumes from this point.
        if (preview.position)
            position = preview.position();
        if (preview.pause)
            preview.pause();
        playing = false;
        playPoll->stop();
    } else {
        if (beforePlay)
            beforePlay();
        // Within the last 50 ms there is nothing left to hear, so playback begins again from the
        // start.
        if (position >= durationOf(currentSide) - 0.05)
            position = 0.0;
        // Seeking is also what starts the preview; no separate play call is made.
        if (preview.seek)
            preview.seek(position);
        playing = true;
        pollCount = 0;
        playPoll->start();
    }
    notifyChanged();
}

void ComparePanel::onPlayPoll()
{
    if (!playing)
        return;
    // Until sound is first seen, eight polls of 50 ms allow the preview to start. Once it has
    // played the count stays at 8, so the first silent poll ends playback and rewinds.
    if (preview.isPlaying && preview.isPlaying()) {
        pollCount = 8;
        if (preview.position)
            position = preview.position();
    } else if (++pollCount >= 8) {
        playing = false;
        position = 0.0;
        playPoll->stop();
    }
    notifyChanged();
}

void ComparePanel::seek(double seconds)
{
    if (state != CompareState::Ready)
        return;
    position = std::clamp(seconds, 0.0, std::max(durationOf(currentSide) - 0.05, 0.0));
    // Seeking while paused starts playback, with togglePlay() picking up the position just set.
    if (!playing) {
        togglePlay();
        return;
    }
    if (preview.seek)
        preview.seek(position);
    notifyChanged();
}

void ComparePanel::selectSide(int side)
{
    if ((side != 0 && side != 1) || side == currentSide || !sides[side].loaded)
        return;
    // Read before the other side is loaded into the preview in place of this one.
    double at = position;
    if (playing && preview.position)
        at = preview.position();
    currentSide = side;
    loadCurrentSide();
    // Paused, only the loaded side changes and the position stays. Playing, it continues at the
    // same time, held 50 ms short of the new side's end.
    if (playing) {
        position = std::min(at, std::max(durationOf(side) - 0.05, 0.0));
        if (preview.seek)
            preview.seek(position);
    }
    notifyChanged();
}

// Keeps the eased progress and the time left moving while the children print nothing.
void ComparePanel::onRenderTick()
{
    if (state == CompareState::Rendering)
        notifyChanged();
    else
        renderTick->stop();
}

} // namespace versionab

namespace RenderProcess {

void onOutput(versionab::ComparePanel& engine, int side)
{
    versionab::CompareSlot& slot = engine.sides[side];
    QProcess* process = slot.process;
    if (!process)
        return;
    slot.outputBuffer += process->readAllStandardOutput();
    bool done = false;
    // Only whole lines are taken; an unfinished tail stays in the buffer until the next read.
    for (qsizetype end = slot.outputBuffer.indexOf('\n'); end >= 0; end = slot.outputBuffer.indexOf('\n')) {
        const QByteArray line = slot.outputBuffer.left(end).trimmed();
        slot.outputBuffer.remove(0, end + 1);
        if (line.startsWith("MORVELLAN_RENDER_DONE"))
            done = true;
        else if (line.startsWith("MORVELLAN_RENDER_PROGRESS "))
            engine.parseProgress(side, line);
    }
    if (!done) {
        if (engine.changed)
            engine.changed();
        return;
    }
    // The done line completes the side without waiting for the child to exit. Disconnecting keeps
    // its later exit from being handled as a second result.
    process->disconnect(&engine);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // If the child has already exited, no further finished signal will come to delete the object.
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
    slot.process = nullptr;
    engine.onRenderFinished(side, true);
}

} // namespace RenderProcess
