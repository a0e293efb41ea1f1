#pragma once
// The window's decode workers: files are decoded off the GUI thread by at most
// workerLimit() threads, first in first out, and each result comes back to the
// GUI thread as a queued call. Failures are stamped so an unchanged file is not
// decoded again, and are gathered into one report when the last load ends.

#include "ui/shared/AudioLoader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class QWidget;

class AudioLoadPool : public QObject {
    Q_OBJECT
public:
    /** Hardware threads minus 2, kept to 2..8, then at most one per 2 GiB of memory (never below 2). */
    static int workerLimit(unsigned hardwareThreads, quint64 physicalBytes);
    /** workerLimit() of this machine, computed once. */
    static int processWorkerLimit();

    explicit AudioLoadPool(QWidget* window, int limit = processWorkerLimit());
    ~AudioLoadPool() override;

    /** Starts loading path unless it is cached, loading, or an unchanged known failure. [[ gui_thread ]] */
    void ensureAudioLoaded(const QString& path);
    /** True while a stamped failure stands for an unchanged file. */
    bool isKnownLoadFailure(const QString& path);
    bool isLoading(const QString& path) const { return loading.contains(path); }
    /** A file that moved while it is queued or decoding lands under its new path. [[ gui_thread ]] */
    void relocate(const QString& oldPath, const QString& newPath);
    int loadingCount() const { return int(loading.size()); }
    /** Decoded files; only filled while no `audioLoaded` hook takes them. */
    const QHash<QString, AudioPayload>& cache() const { return mediaCache; }
    /** Drops a decoded file from the cache. */
    void forget(const QString& path) { mediaCache.remove(path); }
    /** Raised while a project is applied: no report is shown meanwhile. */
    void setApplying(bool applying) { projectApplying = applying; }
    /** Paths already reported (also the ones found missing at open); they add no further line. */
    void markReported(const QString& path) { reportedPaths.insert(path); }
    /** The number of worker threads at work now; one that has finished may wait a turn to be joined. */
    int threadCount() const
    {
        std::lock_guard lock(poolMutex);
        return running;
    }

    // Hooks of the window; every one is optional.
    std::function<void(const QString&)> showLoadingOverlay;
    std::function<void()> hideLoadingOverlay;
    /** Takes each decoded file; the pool then keeps no copy of it. */
    std::function<void(const QString&, const AudioPayload&)> audioLoaded;
    std::function<void(const QString&, const QString&)> audioLoadFailed;
    std::function<void(const QString&)> flashStatus;
    /** Headless runs: the run's report lines; no message box then. */
    std::function<void(const QString&)> headlessReport;
    /** Shows the report box (text, informative text) and runs `closed` once it is gone; without it a
        modal warning box runs here. Lines that arrive meanwhile make a further box after it. */
    std::function<void(const QString&, const QString&, const std::function<void()>& closed)> presentReport;

public slots:
    void flushLoadFailureReport();

private slots:
    void onAudioLoaded(const QString& path, AudioPayload& payload);
    void onAudioLoadFailed(const QString& path, const QString& error);

private:
    struct Stamp {
        qint64 size = -1;
        qint64 modified = -1;
        qint64 checked = 0;
    };
    void deliverDecodedAudio(const QString& path, AudioPayload& payload, qint64 decodeMs);
    void audioLoadWorker(QString path);
    void workerEnded(std::thread::id id);
    void startWorker(const QString& path);
    static Stamp stampOf(const QString& path);

    QWidget* window;
    const int limit;
    QHash<QString, AudioPayload> mediaCache;
    QSet<QString> loading;
    QHash<QString, QString> relocatedLoads; // path a worker decodes -> path it lands under
    QHash<QString, Stamp> failureStamps;
    QStringList failureLines;
    QSet<QString> reportedPaths;
    bool projectApplying = false;
    bool reportShowing = false;
    QElapsedTimer firstLanding;
    std::vector<std::thread> workers;

    // Pool members, guarded by poolMutex.
    mutable std::mutex poolMutex;
    QStringList decodeQueue;
    int running = 0;
    std::atomic<bool> stopping { false };
};
