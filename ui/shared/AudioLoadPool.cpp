/*
 * Decodes audio files on a few worker threads and settles each result on the GUI thread. A request
 * enters `loading`, then starts a thread or waits in decodeQueue; a worker takes path after path
 * and posts each payload to deliverDecodedAudio(), which updates the overlay, passes the result on
 * and, once nothing is loading, has the gathered failures reported. Workers share only the queue,
 * the running count and the stop flag with the GUI side; the other containers stay on the GUI
 * thread and need no lock.
 */
#include "ui/shared/AudioLoadPool.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <system_error>

// With 12 threads and 8 GiB, 10 is kept to 8 and memory then lowers it to 4. An unknown thread
// count of 0 gives 2, and 0 bytes means unknown memory and skips that step.
int AudioLoadPool::workerLimit(unsigned hardwareThreads, quint64 physicalBytes)
{
    int n = std::clamp(int(hardwareThreads) - 2, 2, 8);
    if (physicalBytes != 0)
        n = std::max(2, std::min<int>(n, int(physicalBytes / (quint64(2) << 30))));
    return n;
}

int AudioLoadPool::processWorkerLimit()
{
    static const int n = [] {
        // sysconf() returns -1 when it has no answer; the byte count is then 0 and the thread
        // count alone decides.
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGE_SIZE);
        const quint64 bytes = pages > 0 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
        return workerLimit(std::thread::hardware_concurrency(), bytes);
    }();
    return n;
}

// A limit below 1 is raised to 1, since otherwise every path would queue with no worker to take
// it.
AudioLoadPool::AudioLoadPool(QWidget* window, int limit) : QObject(nullptr), window(window), limit(std::max(1, limit))
{
    qRegisterMetaType<AudioPayload>("AudioPayload");
}

AudioLoadPool::~AudioLoadPool()
{
    // Each worker finishes the file it is on and leaves the queue alone, so this can wait for a
    // long decode. The joins come before any member is destroyed, because workers still use the
    // mutex and the queue.
    stopping = true;
    for (std::thread& t : workers)
        if (t.joinable() && t.get_id() != std::this_thread::get_id())
            t.join();
}

void AudioLoadPool::ensureAudioLoaded(const QString& rawPath)
{
    const QString path = QDir::cleanPath(rawPath);
    if (mediaCache.contains(path) || loading.contains(path) || isKnownLoadFailure(path))
        return;
    loading.insert(path);
    if (showLoadingOverlay)
        showLoadingOverlay(tr("Loading %1").arg(QFileInfo(path).fileName()));
    std::unique_lock lock(poolMutex);
    // The slot is counted before the thread exists, so the limit holds. The lock is released first
    // because startWorker() takes the same mutex when no thread can be made.
    if (running < limit) {
        ++running;
        lock.unlock();
        startWorker(path);
    } else {
        decodeQueue.append(path);
    }
}

// A path still queued is swapped in place, or dropped if the new path is already loading. One that
// a worker has taken can't be changed, so its result is redirected on delivery.
void AudioLoadPool::relocate(const QString& oldPath, const QString& newPath)
{
    const QString from = QDir::cleanPath(oldPath);
    const QString to = QDir::cleanPath(newPath);
    if (from == to || !loading.contains(from))
        return;
    loading.remove(from);
    const bool landsAlready = loading.contains(to);
    loading.insert(to);
    {
        std::lock_guard lock(poolMutex);
        if (const qsizetype queued = decodeQueue.indexOf(from); queued >= 0) {
            // Not started yet: the new file is decoded instead, once.
            if (landsAlready)
                decodeQueue.removeAt(queued);
            else
                decodeQueue[queued] = to;
            return;
        }
    }
    // This can't come too late for a running decode: delivery is a queued call on this same thread
    // and reads the map only then.
    relocatedLoads.insert(from, to);
}

// Expects the caller to have counted the worker in `running`. If no thread starts, that count is
// undone and the failure is delivered at once, so the hooks run before ensureAudioLoaded()
// returns.
void AudioLoadPool::startWorker(const QString& path)
{
    try {
        workers.emplace_back([this, path] { audioLoadWorker(path); });
    } catch (const std::system_error& e) {
        // No thread: this job ends here and is reported as a failed load.
        {
            std::lock_guard lock(poolMutex);
            --running;
        }
        AudioPayload failed;
        failed.path = path;
        failed.error = tr("could not start a decode thread (%1)").arg(QString::fromLocal8Bit(e.what()));
        deliverDecodedAudio(path, failed, 0);
    }
}

void AudioLoadPool::audioLoadWorker(QString path)
{
    for (;;) {
        QElapsedTimer timer;
        timer.start();
        // One buffer travels to the GUI thread; nothing copies the samples on the way.
        auto payload = std::make_shared<AudioPayload>();
        try {
            *payload = audio::loadFile(path);
        } catch (...) {
            *payload = AudioPayload {};
            payload->path = path;
            payload->error = QStringLiteral("file could not be decoded (corrupt or unsupported encoding)");
        }
        const qint64 ms = timer.elapsed();
        // Runs the delivery on the pool's own thread. The shared pointer keeps the payload alive
        // after the worker has moved on to its next file.
        QMetaObject::invokeMethod(
            this, [this, path, payload, ms] { deliverDecodedAudio(path, *payload, ms); }, Qt::QueuedConnection);
        std::unique_lock lock(poolMutex);
        // Finding the queue empty and giving up the slot happen under one lock. Were they apart, a
        // path could be queued in between, with this worker still counted but no longer looking.
        if (stopping || decodeQueue.isEmpty()) {
            --running;
            lock.unlock();
            const std::thread::id id = std::this_thread::get_id();
            QMetaObject::invokeMethod(this, [this, id] { workerEnded(id); }, Qt::QueuedConnection);
            return;
        }
        path = decodeQueue.takeFirst();
    }
}

// Looks the thread up by id, because erasing others shifts positions in the vector. The worker
// posts this call as its last act, so the join is short.
void AudioLoadPool::workerEnded(std::thread::id id)
{
    const auto it = std::find_if(workers.begin(), workers.end(), [id](const std::thread& t) { return t.get_id() == id; });
    if (it == workers.end())
        return;
    it->join();
    workers.erase(it);
}

void AudioLoadPool::deliverDecodedAudio(const QString& decodedPath, AudioPayload& payload, qint64 decodeMs)
{
    QString path = decodedPath;
    if (const auto moved = relocatedLoads.find(decodedPath); moved != relocatedLoads.end()) {
        path = *moved;
        payload.path = path;
        relocatedLoads.erase(moved);
    }
    // Leaves the set before any hook runs, so the overlay counts only what remains and a hook may
    // request the same path again.
    loading.remove(path);
    if (headlessReport) {
        // The clock starts with the first delivery, so landing times are relative to that file,
        // not to the request.
        if (!firstLanding.isValid())
            firstLanding.start();
        headlessReport(QStringLiteral("decode %1: %2 ms (landed at %3 ms)")
                           .arg(QFileInfo(path).fileName())
                           .arg(decodeMs)
                           .arg(firstLanding.elapsed()));
    }
    if (loading.size() == 1) {
        if (showLoadingOverlay)
            showLoadingOverlay(tr("Loading %1").arg(QFileInfo(*loading.begin()).fileName()));
    } else if (loading.size() > 1) {
        if (showLoadingOverlay)
            showLoadingOverlay(tr("Loading audio (%1 files left)").arg(loading.size()));
    } else if (hideLoadingOverlay) {
        hideLoadingOverlay();
    }
    if (payload.ok)
        onAudioLoaded(path, payload);
    else
        onAudioLoadFailed(path, payload.error);
    // Tested after the hooks, since they may have started further loads; the report then waits for
    // those.
    if (loading.isEmpty())
        flushLoadFailureReport();
}

void AudioLoadPool::onAudioLoaded(const QString& rawPath, AudioPayload& payload)
{
    const QString path = QDir::cleanPath(rawPath);
    failureStamps.remove(path);
    // A payload taken by the hook does not enter the cache, so a later request for the path
    // decodes it again.
    if (audioLoaded)
        audioLoaded(path, payload);
    else
        mediaCache.insert(path, std::move(payload));
}

// A missing file keeps -1 for size and time. It thus matches its own stamp while it stays missing
// and counts as changed once it appears.
AudioLoadPool::Stamp AudioLoadPool::stampOf(const QString& path)
{
    Stamp s;
    const QFileInfo info(path);
    if (info.exists()) {
        s.size = info.size();
        s.modified = info.lastModified().toMSecsSinceEpoch();
    }
    s.checked = QDateTime::currentMSecsSinceEpoch();
    return s;
}

void AudioLoadPool::onAudioLoadFailed(const QString& rawPath, const QString& error)
{
    const QString path = QDir::cleanPath(rawPath);
    failureStamps.insert(path, stampOf(path));
    if (audioLoadFailed)
        audioLoadFailed(path, error);
    const QString name = QFileInfo(path).fileName();
    if (flashStatus)
        flashStatus(tr("Load failed: %1 - %2").arg(name, error));
    qWarning("Morvellan: audio load failed for \"%s\": %s", path.toUtf8().constData(), error.toUtf8().constData());
    // The hook and the status text fire on each failure, but a path adds only one line to the
    // report.
    if (!reportedPaths.contains(path)) {
        reportedPaths.insert(path);
        failureLines.append(QStringLiteral("%1  -  %2").arg(name, error));
    }
}

// For 2 seconds after a check the answer comes without touching the disk. A file that failed at 0
// ms and is asked about at 2500 ms is examined again; if unchanged, the next look is due at 4500
// ms. A changed file loses its stamp and may be decoded.
bool AudioLoadPool::isKnownLoadFailure(const QString& rawPath)
{
    const QString path = QDir::cleanPath(rawPath);
    const auto it = failureStamps.find(path);
    if (it == failureStamps.end())
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - it->checked < 2000)
        return true;
    const Stamp fresh = stampOf(path);
    if (fresh.size == it->size && fresh.modified == it->modified) {
        it->checked = now;
        return true;
    }
    failureStamps.erase(it);
    return false;
}

void AudioLoadPool::flushLoadFailureReport()
{
    // The lines stay gathered for a later call. While a box is open, this also stops a second one
    // from being stacked on it.
    if (projectApplying || reportShowing)
        return;
    if (headlessReport) {
        for (const QString& line : std::as_const(failureLines))
            headlessReport(QStringLiteral("decode failed: %1").arg(line));
        failureLines.clear();
        return;
    }
    // The lines are taken out before the box opens, because exec() runs an event loop in which new
    // failures can arrive; the next pass shows those.
    while (!failureLines.isEmpty()) {
        const QStringList lines = std::exchange(failureLines, {});
        const QString text = lines.size() == 1 ? tr("Could not import audio file")
                                               : tr("Could not import %1 audio files").arg(lines.size());
        reportShowing = true;
        if (presentReport) {
            // The box may close after the pool is gone, so the callback checks first. It then
            // clears the flag and flushes again for lines that came meanwhile.
            QPointer<AudioLoadPool> self(this);
            presentReport(text, lines.join(QLatin1Char('\n')), [self] {
                if (!self)
                    return;
                self->reportShowing = false;
                self->flushLoadFailureReport();
            });
            return;
        } else {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Morvellan"), text, QMessageBox::Ok, window);
            box.setInformativeText(lines.join(QLatin1Char('\n')));
            box.exec();
        }
        reportShowing = false;
    }
}
